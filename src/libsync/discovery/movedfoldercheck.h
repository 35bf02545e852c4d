#pragma once

#include "veltarosynclib.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

namespace HVX {

class SyncJournalDb;

// Whether a folder that carries the inode number of one the journal knows is that folder. A freed number goes
// to new folders too, so it is that folder only when it holds one of the files the journal records below the
// old place: at its own place there, of any inode and content (saved by rename), or elsewhere below as
// recorded. Or when the journal knows of no file there. One walk of a folder answers for every folder in it,
// so that each file is read once in a discovery however deep the candidates lie.
class HVX_SYNC_EXPORT MovedFolderCheck
{
public:
    // The folder at the local path (below the root), whose inode the journal records for a folder at the
    // original path. A listing or journal that cannot be read proves nothing.
    bool holdsRecordedFile(SyncJournalDb &journal, const QString &localDir, const QString &localPath, const QString &originalPath);

    // How many files the walks looked at so far.
    qint64 filesVisited() const { return _filesVisited; }

private:
    struct Answer
    {
        QString originalPath;
        bool holdsFile = false;
    };

    std::optional<bool> walk(SyncJournalDb &journal, const QString &localDir, const QString &localPath, const QString &originalPath);

    // By local path: the folders whose walk was complete or found a file.
    QHash<QString, Answer> _answers;
    qint64 _filesVisited = 0;
};

}
