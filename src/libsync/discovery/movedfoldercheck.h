#pragma once

#include "veltarosynclib.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <atomic>
#include <optional>

namespace HVX {

class SyncJournalDb;

// Whether a folder that carries the inode number of one the journal knows is that folder. A freed number goes
// to new folders too, so it is that folder only when it holds one of the files the journal records below the
// old place: at its own place there, of any inode and content (saved by rename), or elsewhere below as
// recorded. Or when the journal knows of no file there. One walk of a folder answers for every folder in it,
// so that each file is read once in a discovery however deep the candidates lie.
// The walks block and run where blocking is allowed (walk()); the answers they found are kept by the owner of
// the check, on its own thread (merge(), knownAnswer()).
class HVX_SYNC_EXPORT MovedFolderCheck
{
public:
    struct Answer
    {
        QString originalPath;
        bool holdsFile = false;
    };
    // What one walk found.
    struct Walk
    {
        // None when the listing could not be read or the walk was cancelled: that proves nothing.
        std::optional<bool> holdsFile;
        // A folder of the walk was no longer the one listed (a link, another folder, gone): the folder walked is
        // left undecided, neither moved nor new.
        bool notAsListed = false;
        QString localPath;
        // By local path: the folders whose walk was complete or found a file.
        QHash<QString, Answer> answers;
        qint64 filesVisited = 0;
    };

    // Walks the folder at the local path (below the root), listed with the inode that the journal records for a
    // folder at the original path. Each folder is read through a handle opened beneath the root, no link followed,
    // and checked to be the one listed (its inode). Reads the journal (whose calls lock themselves) and the files;
    // ends early once the flag is raised.
    static Walk walk(SyncJournalDb &journal, const QString &localDir, const QString &localPath, const QString &originalPath, quint64 inode,
        const std::atomic<bool> *cancelled = nullptr);
    // Keeps what a walk found.
    void merge(const Walk &walk);
    // The answer for the folder from the walks merged so far; none when no walk answered for it.
    std::optional<bool> knownAnswer(SyncJournalDb &journal, const QString &localPath, const QString &originalPath) const;

    // The known answer, or one walk now (of the folder of that inode, any when 0). A listing or journal that
    // cannot be read proves nothing.
    bool holdsRecordedFile(
        SyncJournalDb &journal, const QString &localDir, const QString &localPath, const QString &originalPath, quint64 inode = 0);

    // Whether a walk merged found the folder at the local path, or one below it, not as listed.
    bool notAsListed(const QString &localPath) const { return _notAsListed.contains(localPath); }

    // How many files the walks merged looked at so far.
    qint64 filesVisited() const { return _filesVisited; }

private:
    QHash<QString, Answer> _answers;
    QSet<QString> _notAsListed;
    qint64 _filesVisited = 0;
};

}
