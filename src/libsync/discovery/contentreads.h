#pragma once

#include "veltarosynclib.h"

#include "common/checksums/checksumalgorithms.h"
#include "discovery/movedfoldercheck.h"
#include "filesystem/recordedstate.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <atomic>
#include <map>
#include <vector>

namespace HVX {

class SyncJournalDb;

// What the analysis of one folder's entries reads of the disk: the contents of its files, each through one
// handle that must be the file listed (its inode), and the walks of its folders that may have moved here. All of
// it is gathered before the analysis and read in one go where blocking is allowed (read(), on the thread pool);
// the analysis then looks the answers up and reads nothing itself.
class HVX_SYNC_EXPORT ContentReads
{
public:
    struct FileAnswer
    {
        // The entry was no longer the file listed (a link, a FIFO, a folder, another file took its name, or it is
        // gone): nothing was read.
        bool notAsListed = false;
        // The content against the checksum of the record, when that was asked for.
        RecordedState::Content recorded = RecordedState::Content::Other;
        // Read in the tick of its change time, a second write in that tick would not show.
        bool readInChangeTick = false;
        // By type: the checksum header made of the content, empty when it could not be made.
        std::map<CheckSums::Algorithm, QByteArray> checksums;

        // The header made of the content in the type of the one given; empty when none was made.
        QByteArray checksumLike(const QByteArray &header) const;
    };
    struct Answers
    {
        // By entry name.
        QHash<QString, FileAnswer> files;
        std::vector<MovedFolderCheck::Walk> walks;
    };

    // The content of the file of that name (below the folder) against the checksum of its record.
    void compareWithRecord(const QString &name, const QString &absolutePath, quint64 inode, qint64 changeTime, const QByteArray &checksumHeader);
    // The checksum of the file's content in the type of the header given.
    void checksumLike(const QString &name, const QString &absolutePath, quint64 inode, const QByteArray &checksumHeader);
    // A walk of the folder at the local path (below the root), listed with the inode, that may be the one known
    // at the original path.
    void walk(const QString &localPath, const QString &originalPath, quint64 inode);
    bool isEmpty() const { return _files.isEmpty() && _walks.empty(); }

    // Blocks. Once the flag is raised it ends early; what it answers then is not to be used.
    Answers read(SyncJournalDb &journal, const QString &localDir, const std::atomic<bool> *cancelled) const;

private:
    struct File
    {
        QString absolutePath;
        quint64 inode = 0;
        qint64 changeTime = 0;
        QByteArray recordedChecksum;
        std::vector<CheckSums::Algorithm> checksumTypes;
    };
    File &file(const QString &name, const QString &absolutePath, quint64 inode);

    // In the order of the names, as the analysis takes them.
    QMap<QString, File> _files;
    struct Walk
    {
        QString localPath;
        QString originalPath;
        quint64 inode = 0;
        friend bool operator==(const Walk &, const Walk &) = default;
    };
    std::vector<Walk> _walks;
};

}
