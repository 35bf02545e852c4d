#pragma once

#include "veltarosynclib.h"

#include "common/result/result.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

// The file calls of the file-system layer, in Windows terms (access masks, share modes, dispositions,
// attributes, move flags and error codes), carried out with the Linux calls that do the same:
// - sharing: an open that asks for data access takes a whole-file flock, exclusive when it shares nothing and
//   shared otherwise, so an open that shares nothing fails with a sharing violation while another open of the
//   file lives, and the other way round (as on Windows); opens without data access take none;
// - byte-range locks: open-file-description locks, which also conflict between two opens of one process;
// - the read-only attribute: the owner's write permission; the hidden attribute: the extended attribute
//   "user.veltaro.hidden" (names starting with a dot are hidden by convention, which discovery decides itself);
//   the system attribute: the extended attribute "user.veltaro.system";
// - junctions: a folder that is a mount point (another device than its parent);
// - moves: renameat2 with RENAME_NOREPLACE, or rename when replacing; across devices a file is copied.
// Below a registered sync root (SyncRoots) every call reaches the entry through its folder opened from the root's
// handle, no link followed on the way nor at the entry itself (the calls taking a Folders::Access say for what);
// a folder on the way that is no longer a folder of the root (a link, another kind of entry) answers FileInvalid.
// Elsewhere the path is taken as it is.
namespace HVX::PlatformLayer::Folders {
enum class Access;
}

namespace HVX::PlatformLayer::Files {

namespace Access {
    constexpr uint32_t None = 0;
    constexpr uint32_t ListDirectory = 0x1;
    constexpr uint32_t GenericWrite = 0x40000000;
    constexpr uint32_t GenericRead = 0x80000000;
}
namespace Share {
    constexpr uint32_t None = 0;
    constexpr uint32_t Read = 0x1;
    constexpr uint32_t Write = 0x2;
    constexpr uint32_t Delete = 0x4;
    constexpr uint32_t All = Read | Write | Delete;
}
namespace Disposition {
    constexpr uint32_t CreateNew = 1;
    constexpr uint32_t CreateAlways = 2;
    constexpr uint32_t OpenExisting = 3;
    constexpr uint32_t OpenAlways = 4;
    constexpr uint32_t TruncateExisting = 5;
}
namespace Attribute {
    constexpr uint32_t ReadOnly = 0x1;
    constexpr uint32_t Hidden = 0x2;
    constexpr uint32_t System = 0x4;
    constexpr uint32_t Directory = 0x10;
    constexpr uint32_t ReparsePoint = 0x400;
}
namespace Move {
    constexpr uint32_t ReplaceExisting = 0x1;
    constexpr uint32_t CopyAllowed = 0x2;
    constexpr uint32_t WriteThrough = 0x8;
}

constexpr int InvalidHandle = -1;

struct OpenResult
{
    int handle = InvalidHandle;
    uint32_t error = 0;
};

// Opens like CreateFileW with backup semantics: folders open too (for reading only).
HVX_SYNC_EXPORT OpenResult open(
    const std::filesystem::path &path, uint32_t access, uint32_t shareMode, uint32_t disposition, bool followSymlinks, bool async);
// The same for the given kind of access (the other is a Look).
HVX_SYNC_EXPORT OpenResult open(const std::filesystem::path &path, uint32_t access, uint32_t shareMode, uint32_t disposition,
    bool followSymlinks, bool async, Folders::Access folderAccess);
HVX_SYNC_EXPORT void close(int handle);

// Opens the content of a file for reading, shared with every other open, as CreateFileW does with
// FILE_FLAG_OPEN_REPARSE_POINT: a link at the path is opened as itself, never followed, and the open waits for
// no peer (a FIFO, a device). The open handle is then checked: a regular file, and the one of the inode given
// unless that is 0. Anything else (a link, a FIFO, a device, a folder, another inode) is closed again and
// answered with FileInvalid; a path that names nothing with FileNotFound or PathNotFound.
HVX_SYNC_EXPORT OpenResult openContent(const std::filesystem::path &path, quint64 inode);
// The same for the entry of the name in the folder of the handle; path is the entry's whole path, for the hook.
HVX_SYNC_EXPORT OpenResult openContentAt(int folder, const std::filesystem::path &name, quint64 inode, const std::filesystem::path &path);
// For tests: called with the path at each openContent, on the thread that opens, before the open; empty to
// stop. A test can put something else at the path there, as a user can at any moment.
HVX_SYNC_EXPORT void setBeforeContentOpenForTesting(std::function<void(const std::filesystem::path &)> hook);
// For tests: called with the path of a file whose content was compared with another file's (a download's check
// of the file it is to replace), on the thread that compared, once the comparison and its look at the file's
// metadata are over; empty to stop. A test can change the file there, before the answer is acted on.
HVX_SYNC_EXPORT void setAfterContentComparisonForTesting(std::function<void(const std::filesystem::path &)> hook);
// Calls that hook, for the comparisons.
HVX_SYNC_EXPORT void contentCompared(const std::filesystem::path &path);
// For tests: called with the path once openContent holds the checked handle, before it returns; empty to stop.
// A test can swap the entry there, after the check and before anything is read.
HVX_SYNC_EXPORT void setAfterContentOpenForTesting(std::function<void(const std::filesystem::path &)> hook);
// Reads up to length bytes at the offset of a handle that openContent gave, without moving its file pointer:
// the count, 0 at the end of the file, -1 on failure with the errno in error when given.
HVX_SYNC_EXPORT qint64 readContent(int handle, qint64 offset, char *data, qint64 length, int *error = nullptr);
// For tests: called at each readContent, on the thread that reads, before the read; empty to stop.
HVX_SYNC_EXPORT void setOnContentReadForTesting(std::function<void(int handle, qint64 offset, qint64 length)> hook);
// How many times openContent was called, since the program started.
HVX_SYNC_EXPORT qint64 contentOpens();

// Locks and unlocks the whole file (LockFile/UnlockFile over all bytes); 0 or the error code.
HVX_SYNC_EXPORT uint32_t lockWholeFile(int handle);
HVX_SYNC_EXPORT uint32_t unlockWholeFile(int handle);

// Moves the handle's file pointer to the offset from the start; 0 or the error code.
HVX_SYNC_EXPORT uint32_t seek(int handle, qint64 offset);

// What an entry is, links never followed.
enum class Kind { File, Folder, Link, Other };

// What GetFileInformationByHandle tells of an open handle.
struct Information
{
    Kind kind = Kind::Other;
    bool hidden = false;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modtime = 0;
    // The status change time in nanoseconds since the Unix epoch.
    qint64 changeTime = 0;
};
// Everything read through the handle (the hidden mark too), so that no link on a path is followed. None on
// failure; the error code is in error when given.
HVX_SYNC_EXPORT std::optional<Information> information(int handle, uint32_t *error = nullptr);
// What the entry of the name in the folder of the handle is, opened as itself for its metadata only (a link is
// not followed, a FIFO not waited for); none when it cannot be opened (gone meanwhile), the error in error.
HVX_SYNC_EXPORT std::optional<Information> informationAt(int folder, const std::filesystem::path &name, uint32_t *error = nullptr);
// The kind alone of the entry of the name in the folder of the handle; none when it cannot be read.
HVX_SYNC_EXPORT std::optional<Kind> kindAt(int folder, const std::filesystem::path &name);

// The modification time of a path (links followed outside a sync root) in whole seconds since the Unix epoch, none
// when it cannot be read. Seconds all the way: a count of nanoseconds ends in 2262.
HVX_SYNC_EXPORT std::optional<qint64> modificationTime(const std::filesystem::path &path);
// Sets the modification time of a path (links followed outside a sync root) and leaves its access time; 0 or the
// error code. A file system that stores a narrower range keeps the nearest time it can.
HVX_SYNC_EXPORT uint32_t setModificationTime(const std::filesystem::path &path, qint64 seconds);

// The attribute bits of a path (links followed outside a sync root), none when they cannot be read.
HVX_SYNC_EXPORT std::optional<uint32_t> attributes(const std::filesystem::path &path);
// Sets the hidden, system and read-only bits as given; 0 or the error code.
HVX_SYNC_EXPORT uint32_t setAttributes(const std::filesystem::path &path, uint32_t attributes);
// Sets or clears the hidden bit alone, leaving the others as they are; 0 or the error code.
HVX_SYNC_EXPORT uint32_t setHiddenAttribute(const std::filesystem::path &path, bool hidden);
// The permission bits of an entry (links followed outside a sync root), none when they cannot be read.
HVX_SYNC_EXPORT std::optional<uint32_t> permissions(const std::filesystem::path &path);
// Sets the permission bits of an entry, never of a link's target below a sync root; 0 or the error code.
HVX_SYNC_EXPORT uint32_t setPermissions(const std::filesystem::path &path, uint32_t mode);
// Removes a file or a link (DeleteFileW); 0 or the error code.
HVX_SYNC_EXPORT uint32_t removeFile(const std::filesystem::path &path, Folders::Access access);
// Removes an empty folder (RemoveDirectoryW); 0 or the error code.
HVX_SYNC_EXPORT uint32_t removeFolder(const std::filesystem::path &path, Folders::Access access);
// Makes a folder (CreateDirectoryW); 0 or the error code (AlreadyExists when something is there).
HVX_SYNC_EXPORT uint32_t makeFolder(const std::filesystem::path &path, Folders::Access access);
// The file index of an entry (links not followed), read without opening it where the system allows that.
HVX_SYNC_EXPORT std::optional<quint64> fileIndex(const std::filesystem::path &path);
// The status change time of an entry (links not followed) in nanoseconds, as Information has it.
HVX_SYNC_EXPORT std::optional<qint64> changeTime(const std::filesystem::path &path);

// What names one file for as long as it exists (the volume serial number and the file index that
// GetFileInformationByHandle tells): the device and the inode of the entry, links followed.
struct FileId
{
    quint64 volume = 0;
    quint64 index = 0;
    friend bool operator==(const FileId &, const FileId &) = default;
};
// None when the entry cannot be read (it does not exist, or its drive is gone).
HVX_SYNC_EXPORT std::optional<FileId> fileId(const std::filesystem::path &path);

// MoveFileExW; 0 or the error code. With WriteThrough the move has reached the disk when it returns.
HVX_SYNC_EXPORT uint32_t move(const std::filesystem::path &from, const std::filesystem::path &to, uint32_t flags);
// The same for the given kind of access (the other is a Move). Below a sync root a file is never copied.
HVX_SYNC_EXPORT uint32_t move(const std::filesystem::path &from, const std::filesystem::path &to, uint32_t flags, Folders::Access access);
// MoveFileExW without flags, on one volume, with the system's own text on failure: the error code of move() is
// one for several causes (an entry that may not be renamed and a folder that may not be written are both
// AccessDenied).
HVX_SYNC_EXPORT Result<void, QString> rename(const std::filesystem::path &from, const std::filesystem::path &to);
// The same for the given kind of access (the other is a Move); with the error code when code is given.
HVX_SYNC_EXPORT Result<void, QString> rename(
    const std::filesystem::path &from, const std::filesystem::path &to, Folders::Access access, uint32_t *code = nullptr);

// FlushFileBuffers of each file, so that their data is on the disk; the error code of each (0 on success).
// Their write-back is started together first, so that the file system writes them in one go.
HVX_SYNC_EXPORT std::vector<uint32_t> flushFiles(const std::vector<std::filesystem::path> &files);
// The folder's entries reach the disk, which a write-through move waits for; 0 or the error code.
HVX_SYNC_EXPORT uint32_t flushFolder(const std::filesystem::path &folder);
// Starts writing a byte range of an open file to the disk without waiting for it, and waits for such a range.
// Spreads the cost of a later flush over the time the file is written; nothing happens where it is not needed.
HVX_SYNC_EXPORT void startWriteback(int handle, qint64 offset, qint64 length);
HVX_SYNC_EXPORT void waitForWriteback(int handle, qint64 offset, qint64 length);
// Tells the system that the file is read from start to end, and to read a byte range ahead without waiting,
// so that reading from the disk overlaps with what is done with the data; nothing where it is not needed.
HVX_SYNC_EXPORT void adviseSequentialRead(int handle);
HVX_SYNC_EXPORT void readAhead(int handle, qint64 offset, qint64 length);

// Whether the path is a junction (a mount point); false when it cannot be read.
HVX_SYNC_EXPORT bool isJunction(const std::filesystem::path &path);

}
