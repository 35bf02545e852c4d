#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>

namespace HVX {

class SyncJournalDb;

// Recall files of the branded edition: a downloaded list of paths whose files are copied beside themselves.
class HVX_SYNC_EXPORT VeskRecallFeature
{
public:
    static bool isRecallFile(const QString &relativePath);
    static void handleRecallFile(const QString &recallFilePath, const QString &syncFolderPath, SyncJournalDb *journal);
    // The path with "_.sys.admin#recall#-" and the current UTC time inserted before the extension.
    static QString recallCopyName(const QString &path);
};

}
