#pragma once

#include "veltaroguilib.h"

#include <QtCore/QString>

namespace HVX {

class SyncFileItem;

// The plain-text record of a folder's sync runs, ".VeltaroSync.log" in the folder root. The folder drives it
// through these three calls; the writer itself is not here yet, so the calls record nothing.
class HVX_GUI_EXPORT SyncRunFileLog
{
public:
    SyncRunFileLog();
    ~SyncRunFileLog();

    // The folder path ends in "/".
    void start(const QString &folderPath);
    void logItem(const SyncFileItem &item);
    void finish();

    // The log's file name in the folder root; the folder also watches it to test its change notifications.
    static QString fileName();
};

}
