#pragma once

#include "veltarosynclib.h"

#include "common/filesystembase/filesystembase.h"
#include "filesystem/filechangedinfo.h"
#include "filesystem/recordedstate.h"

#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace HVX {
class ListedFile;
}

namespace HVX::FileSystem {

struct RemoveEntry
{
    QString path;
    bool isDir = false;
};

struct RemoveError
{
    RemoveEntry entry;
    QString error;
    // The folder was not the one listed (a link, another folder): left as it is.
    bool notAsListed = false;
};

HVX_SYNC_EXPORT QString canonicalPath(const QString &path);
// In long-path form; a path whose tail does not exist yet gets its existing head resolved.
HVX_SYNC_EXPORT std::filesystem::path canonicalPath(const std::filesystem::path &path);

// What the metadata of an entry tells against what was seen of it, its content not opened: Changed, Same, or
// ContentDecides (size and time as seen, the inode or the change time not, and a checksum to compare with).
// A link, a FIFO or a device is a change, and none is followed or opened. now is what was read of the entry.
struct MetadataVerdict
{
    RecordedState::Verdict verdict = RecordedState::Verdict::Changed;
    FileChangedInfo now;
};
HVX_SYNC_EXPORT MetadataVerdict compareMetadata(const std::filesystem::path &path, const FileChangedInfo &previousInfo);
// The entry as it is now (links not followed): type, size, modification time, inode and change time; no
// modification time when nothing is there.
HVX_SYNC_EXPORT FileChangedInfo metadataOf(const std::filesystem::path &path);
// Whether two reads of an entry's metadata agree: type, size, modification time, inode and change time.
HVX_SYNC_EXPORT bool sameMetadata(const FileChangedInfo &a, const FileChangedInfo &b);
// Whether the entry is still what was read of it.
HVX_SYNC_EXPORT bool metadataStill(const std::filesystem::path &path, const FileChangedInfo &seen);

// Reads the file that seen describes (blocking: for the thread pool) through its listed handle: whether it holds
// the content of the checksum, and stayed as seen until after the read, which begins past the tick of its change
// time so that a later write shows in it. Anything else, a raised cancel flag too, answers false.
HVX_SYNC_EXPORT bool contentAsSeen(
    const QString &absolutePath, const FileChangedInfo &seen, const QByteArray &checksumHeader, const std::atomic<bool> *cancelled);

// compareMetadata(), and the content when that decides: blocking, never for the thread of the windows.
HVX_SYNC_EXPORT bool fileChanged(const std::filesystem::path &path, const FileChangedInfo &previousInfo);
// Neither file is followed through a link nor waited for; one that is no regular file is unequal.
HVX_SYNC_EXPORT bool fileEquals(const QString &fn1, const QString &fn2);
// Reads both through their handles; a raised cancel flag ends the comparison as unequal.
HVX_SYNC_EXPORT bool fileEquals(const ListedFile &file1, const ListedFile &file2, const std::atomic<bool> *cancelled = nullptr);

enum class Equality {
    Equal,
    Different,
    // The local file is no longer the regular file that seen describes (gone, a link, a FIFO, another inode).
    NotAsSeen,
};
// Compares the file that seen describes with another (blocking: for the thread pool), as contentAsSeen reads it:
// Equal only when it stayed as seen until after the read.
HVX_SYNC_EXPORT Equality equalsAsSeen(
    const QString &absolutePath, const FileChangedInfo &seen, const QString &other, const std::atomic<bool> *cancelled);

HVX_SYNC_EXPORT std::optional<quint64> getInode(const std::filesystem::path &filename);
// The change time as a local listing reads it.
HVX_SYNC_EXPORT std::optional<qint64> getChangeTime(const std::filesystem::path &filename);
// The current time when the file cannot be read.
HVX_SYNC_EXPORT qint64 getModTime(const std::filesystem::path &filename);
HVX_SYNC_EXPORT qint64 getSize(const std::filesystem::path &filename);
// As getSize, with nothing for a file that is not there: for a file the user may have removed or renamed since
// it was seen, which the caller handles.
HVX_SYNC_EXPORT std::optional<qint64> getSizeIfExists(const std::filesystem::path &filename);
HVX_SYNC_EXPORT qint64 getSize(const QFileInfo &info);
HVX_SYNC_EXPORT bool setModTime(const std::filesystem::path &filename, qint64 modTime, Outcome *outcome = nullptr);

HVX_SYNC_EXPORT qint64 fileTimeToTime_t(std::filesystem::file_time_type fileTime);
HVX_SYNC_EXPORT std::filesystem::file_time_type time_tToFileTime(qint64 time);

// Removes the folder with everything in it, depth first, through handles (WalkedFolder). Locked files stay and are
// listed; the folder is removed only when everything inside it was. Links and junctions are removed as entries, never
// followed; a folder that is no longer the one listed is not entered and stays (an error with notAsListed).
HVX_SYNC_EXPORT bool removeRecursively(
    const QString &path, QList<RemoveEntry> &removed, QList<RemoveEntry> &locked, QList<RemoveError> &errors);

// What a removal of a folder tree leaves in place, and how it takes a file away.
struct RemoveRules
{
    // True for an entry that must stay; a folder kept is not entered, and the folders above a kept entry stay.
    std::function<bool(const RemoveEntry &entry)> keep;
    // Takes one file (or link) away; FileSystem::remove when not set.
    std::function<bool(const QString &path, QString *error)> remove;
};

// As above, with the entries the rules keep listed in kept.
HVX_SYNC_EXPORT bool removeRecursively(const QString &path, const RemoveRules &rules, QList<RemoveEntry> &removed,
    QList<RemoveEntry> &kept, QList<RemoveEntry> &locked, QList<RemoveError> &errors);

}
