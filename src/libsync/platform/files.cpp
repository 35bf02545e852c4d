#include "platform/files.h"

#include "platform/faults.h"
#include "platform/winerror.h"

#include <QtCore/QMutex>

#include <atomic>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace HVX::PlatformLayer::Files {

namespace {
    const char hiddenAttributeName[] = "user.veltaro.hidden";
    const char systemAttributeName[] = "user.veltaro.system";

    bool hasFlagAttribute(const std::filesystem::path &path, const char *name, bool isLink)
    {
        char value = 0;
        const auto size = isLink ? ::lgetxattr(path.c_str(), name, &value, 1) : ::getxattr(path.c_str(), name, &value, 1);
        return size >= 0;
    }

    bool hasHiddenAttribute(const std::filesystem::path &path, bool isLink)
    {
        return hasFlagAttribute(path, hiddenAttributeName, isLink);
    }

    Kind kindOf(const struct stat &st)
    {
        return S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : S_ISLNK(st.st_mode) ? Kind::Link : Kind::Other;
    }

    // The mark of the open entry itself. A handle for metadata only (O_PATH) has its attributes read through its
    // entry in /proc, which is the handle's own file; a link carries none (as lgetxattr of one answers).
    bool hasHiddenMark(int handle, Kind kind)
    {
        if (kind == Kind::Link) {
            return false;
        }
        char value = 0;
        if (::fgetxattr(handle, hiddenAttributeName, &value, 1) >= 0) {
            return true;
        }
        if (errno != EBADF) {
            return false;
        }
        char procPath[32];
        std::snprintf(procPath, sizeof(procPath), "/proc/self/fd/%d", handle);
        return ::getxattr(procPath, hiddenAttributeName, &value, 1) >= 0;
    }

    uint32_t setFlagAttribute(const std::filesystem::path &path, const char *name, bool set)
    {
        if (set) {
            if (::setxattr(path.c_str(), name, "1", 1, 0) != 0) {
                return WinError::lastError();
            }
        } else if (::removexattr(path.c_str(), name) != 0 && errno != ENODATA) {
            return WinError::lastError();
        }
        return WinError::Success;
    }

    uint32_t syncParentFolder(const std::filesystem::path &path)
    {
        return flushFolder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
    }

    // A file moved to another device: copied, then the origin removed.
    uint32_t copyAcrossDevices(const std::filesystem::path &from, const std::filesystem::path &to, uint32_t flags)
    {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(from, ec))) {
            return WinError::NotSameDevice;
        }
        const auto options = (flags & Move::ReplaceExisting) ? std::filesystem::copy_options::overwrite_existing
                                                             : std::filesystem::copy_options::none;
        if (!std::filesystem::copy_file(from, to, options, ec)) {
            return ec ? WinError::fromErrno(ec.value()) : WinError::AlreadyExists;
        }
        if (flags & Move::WriteThrough) {
            const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
        }
        if (::unlink(from.c_str()) != 0) {
            return WinError::lastError();
        }
        return WinError::Success;
    }

    // In nanoseconds; in whole seconds where a test makes the file system keep no finer change times.
    qint64 changeTimeOf(const struct stat &st)
    {
        if (Faults::take(Faults::Point::WholeSecondChangeTimes)) {
            return static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000;
        }
        return static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    }

    QMutex contentOpenHookMutex;
    std::function<void(const std::filesystem::path &)> contentOpenHook;
    std::atomic<bool> hasContentOpenHook{false};
    std::atomic<qint64> contentOpenCount{0};

    uint32_t rangeLock(int handle, short type)
    {
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0; // to the end, however far the file grows
        if (::fcntl(handle, F_OFD_SETLK, &lock) != 0) {
            return (errno == EAGAIN || errno == EACCES) ? WinError::LockViolation : WinError::lastError();
        }
        return WinError::Success;
    }
}

OpenResult open(const std::filesystem::path &path, uint32_t access, uint32_t shareMode, uint32_t disposition, bool followSymlinks, bool async)
{
    Q_UNUSED(async) // no overlapped I/O here: the folder watcher uses inotify
    struct stat st = {};
    const bool exists = (followSymlinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
    const bool isDir = exists && S_ISDIR(st.st_mode);
    const bool isLink = exists && S_ISLNK(st.st_mode);

    const bool read = access & (Access::GenericRead | Access::ListDirectory);
    const bool write = (access & Access::GenericWrite) && !isDir;
    // O_NONBLOCK keeps an open of a FIFO or a device from waiting for a peer.
    int flags = O_CLOEXEC | O_NONBLOCK;
    const bool dataAccess = (read || write) && !isLink;
    if (!dataAccess) {
        flags |= O_PATH;
    } else if (read && write) {
        flags |= O_RDWR;
    } else if (write) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    if (!followSymlinks) {
        flags |= O_NOFOLLOW;
    }
    switch (disposition) {
    case Disposition::CreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case Disposition::CreateAlways:
        flags |= O_CREAT | (write ? O_TRUNC : 0);
        break;
    case Disposition::OpenAlways:
        flags |= O_CREAT;
        break;
    case Disposition::TruncateExisting:
        flags |= write ? O_TRUNC : 0;
        break;
    case Disposition::OpenExisting:
        break;
    default:
        return {InvalidHandle, WinError::InvalidParameter};
    }
    if (flags & O_CREAT) {
        flags &= ~O_PATH;
    }

    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        return {InvalidHandle, WinError::lastError()};
    }
    if (dataAccess && ::flock(fd, (shareMode == Share::None ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const uint32_t error = errno == EWOULDBLOCK ? WinError::SharingViolation : WinError::lastError();
        ::close(fd);
        return {InvalidHandle, error};
    }
    if (dataAccess) {
        // Only the open itself must not wait; reads and writes block as usual.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return {fd, WinError::Success};
}

OpenResult openContent(const std::filesystem::path &path, quint64 inode)
{
    return openContentAt(AT_FDCWD, path, inode, path);
}

OpenResult openContentAt(int folder, const std::filesystem::path &name, quint64 inode, const std::filesystem::path &path)
{
    ++contentOpenCount;
    if (hasContentOpenHook) {
        std::function<void(const std::filesystem::path &)> hook;
        {
            QMutexLocker lock(&contentOpenHookMutex);
            hook = contentOpenHook;
        }
        if (hook) {
            hook(path);
        }
    }
    // Not through open(): its look at the entry comes before the open, and another entry may be there by then.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // O_NOFOLLOW answers a link with ELOOP.
        return {InvalidHandle, errno == ELOOP ? WinError::FileInvalid : WinError::lastError()};
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        const uint32_t error = WinError::lastError();
        ::close(fd);
        return {InvalidHandle, error};
    }
    if (!S_ISREG(st.st_mode) || (inode != 0 && st.st_ino != inode)) {
        ::close(fd);
        return {InvalidHandle, WinError::FileInvalid};
    }
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        const uint32_t error = errno == EWOULDBLOCK ? WinError::SharingViolation : WinError::lastError();
        ::close(fd);
        return {InvalidHandle, error};
    }
    // Only the open itself must not wait; reads block as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {fd, WinError::Success};
}

void setBeforeContentOpenForTesting(std::function<void(const std::filesystem::path &)> hook)
{
    QMutexLocker lock(&contentOpenHookMutex);
    hasContentOpenHook = static_cast<bool>(hook);
    contentOpenHook = std::move(hook);
}

qint64 contentOpens()
{
    return contentOpenCount;
}

void close(int handle)
{
    if (handle != InvalidHandle) {
        ::close(handle);
    }
}

uint32_t lockWholeFile(int handle)
{
    const int mode = ::fcntl(handle, F_GETFL);
    if (mode < 0) {
        return WinError::lastError();
    }
    return rangeLock(handle, (mode & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK);
}

uint32_t unlockWholeFile(int handle)
{
    return rangeLock(handle, F_UNLCK);
}

uint32_t seek(int handle, qint64 offset)
{
    if (::lseek(handle, offset, SEEK_SET) < 0) {
        return WinError::lastError();
    }
    return WinError::Success;
}

std::optional<Information> information(int handle, const std::filesystem::path &path, uint32_t *error)
{
    Q_UNUSED(path)
    return information(handle, error);
}

std::optional<Information> information(int handle, uint32_t *error)
{
    struct stat st = {};
    if (::fstat(handle, &st) != 0) {
        if (error) {
            *error = WinError::lastError();
        }
        return std::nullopt;
    }
    Information info;
    info.kind = kindOf(st);
    info.hidden = hasHiddenMark(handle, info.kind);
    info.inode = st.st_ino;
    info.size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    info.modtime = st.st_mtim.tv_sec;
    info.changeTime = changeTimeOf(st);
    return info;
}

std::optional<Information> informationAt(int folder, const std::filesystem::path &name, uint32_t *error)
{
    const int fd = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (error) {
            *error = WinError::lastError();
        }
        return std::nullopt;
    }
    auto info = information(fd, error);
    ::close(fd);
    return info;
}

std::optional<Kind> kindAt(int folder, const std::filesystem::path &name)
{
    struct stat st = {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return kindOf(st);
}

std::optional<qint64> modificationTime(const std::filesystem::path &path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<qint64>(st.st_mtim.tv_sec);
}

uint32_t setModificationTime(const std::filesystem::path &path, qint64 seconds)
{
    // The access time given as it is rather than left out: inotify reports a change of the modification time
    // alone as a write (IN_MODIFY), one of both times as a change of attributes, and the client setting a
    // file's time must not look like a write in place to the folder watcher.
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) {
        return WinError::lastError();
    }
    struct timespec times[2] = {};
    times[0] = st.st_atim;
    times[1].tv_sec = static_cast<time_t>(seconds);
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        return WinError::lastError();
    }
    return WinError::Success;
}

std::optional<uint32_t> attributes(const std::filesystem::path &path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    uint32_t result = 0;
    if (!(st.st_mode & S_IWUSR)) {
        result |= Attribute::ReadOnly;
    }
    if (hasHiddenAttribute(path, false)) {
        result |= Attribute::Hidden;
    }
    if (hasFlagAttribute(path, systemAttributeName, false)) {
        result |= Attribute::System;
    }
    if (S_ISDIR(st.st_mode)) {
        result |= Attribute::Directory;
    }
    if (isJunction(path)) {
        result |= Attribute::ReparsePoint;
    }
    return result;
}

uint32_t setAttributes(const std::filesystem::path &path, uint32_t wanted)
{
    const auto current = attributes(path);
    if (!current) {
        return WinError::lastError();
    }
    if ((*current & Attribute::Hidden) != (wanted & Attribute::Hidden)) {
        if (const auto error = setFlagAttribute(path, hiddenAttributeName, wanted & Attribute::Hidden)) {
            return error;
        }
    }
    if ((*current & Attribute::System) != (wanted & Attribute::System)) {
        if (const auto error = setFlagAttribute(path, systemAttributeName, wanted & Attribute::System)) {
            return error;
        }
    }
    if ((*current & Attribute::ReadOnly) != (wanted & Attribute::ReadOnly)) {
        struct stat st = {};
        if (::stat(path.c_str(), &st) != 0) {
            return WinError::lastError();
        }
        const mode_t mode = (wanted & Attribute::ReadOnly) ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
        if (::chmod(path.c_str(), mode & 07777) != 0) {
            return WinError::lastError();
        }
    }
    return WinError::Success;
}

uint32_t setHiddenAttribute(const std::filesystem::path &path, bool hidden)
{
    // One call where the state is already right: a missing mark needs no look first.
    if (hidden && hasHiddenAttribute(path, false)) {
        return WinError::Success;
    }
    return setFlagAttribute(path, hiddenAttributeName, hidden);
}

std::optional<quint64> fileIndex(const std::filesystem::path &path)
{
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return st.st_ino;
}

std::optional<qint64> changeTime(const std::filesystem::path &path)
{
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return changeTimeOf(st);
}

std::optional<FileId> fileId(const std::filesystem::path &path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileId{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

uint32_t move(const std::filesystem::path &from, const std::filesystem::path &to, uint32_t flags)
{
    const int rc = (flags & Move::ReplaceExisting) ? ::rename(from.c_str(), to.c_str())
                                                   : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0) {
        if (errno == EXDEV && (flags & Move::CopyAllowed)) {
            return copyAcrossDevices(from, to, flags);
        }
        return WinError::lastError();
    }
    if (flags & Move::WriteThrough) {
        return syncParentFolder(to);
    }
    return WinError::Success;
}

Result<void, QString> rename(const std::filesystem::path &from, const std::filesystem::path &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        return qt_error_string(errno);
    }
    return {};
}

std::vector<uint32_t> flushFiles(const std::vector<std::filesystem::path> &files)
{
    std::vector<uint32_t> errors(files.size(), WinError::Success);
    std::vector<int> handles(files.size(), InvalidHandle);
    for (size_t i = 0; i < files.size(); ++i) {
        handles[i] = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (handles[i] < 0) {
            errors[i] = WinError::lastError();
            continue;
        }
        startWriteback(handles[i], 0, 0);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (handles[i] < 0) {
            continue;
        }
        if (::fdatasync(handles[i]) != 0) {
            errors[i] = WinError::lastError();
        }
        ::close(handles[i]);
    }
    return errors;
}

uint32_t flushFolder(const std::filesystem::path &folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return WinError::lastError();
    }
    const int rc = ::fsync(dir);
    const uint32_t error = rc == 0 ? WinError::Success : WinError::lastError();
    ::close(dir);
    return error;
}

void startWriteback(int handle, qint64 offset, qint64 length)
{
    ::sync_file_range(handle, offset, length, SYNC_FILE_RANGE_WRITE);
}

void waitForWriteback(int handle, qint64 offset, qint64 length)
{
    ::sync_file_range(handle, offset, length, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

void adviseSequentialRead(int handle)
{
    ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void readAhead(int handle, qint64 offset, qint64 length)
{
    ::posix_fadvise(handle, offset, length, POSIX_FADV_WILLNEED);
}

bool isJunction(const std::filesystem::path &path)
{
    struct stat st = {};
    struct stat parent = {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    const auto parentPath = path.has_relative_path() ? (path / "..") : path;
    if (::stat(parentPath.c_str(), &parent) != 0) {
        return false;
    }
    return st.st_dev != parent.st_dev;
}

}
