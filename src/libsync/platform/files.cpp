/*
 * Carries out Windows-style file calls with Linux system calls and answers with Windows error
 * codes. Calls given a path mostly turn it into a Place first, which is a folder handle plus a
 * name below a sync root or the whole path elsewhere, and then make one *at call on it. Where
 * attributes or permission bits are read or set, the entry is opened as an Entry, so that the
 * check and the change meet the same inode through its /proc path. Content reads go through
 * openContentAt and readContent, which check the handle after opening and run the test hooks
 * shared by all threads. An error in a Place or Entry has to be tested before its handle is used.
 */
#include "platform/files.h"

#include "platform/faults.h"
#include "platform/folders.h"
#include "platform/syncroots.h"
#include "platform/winerror.h"

#include <QtCore/QMutex>

#include <atomic>
#include <string>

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

    // Where an entry is reached: below a registered sync root its folder's handle and its name, and a link at the
    // entry is not followed either; elsewhere the whole path, as it is.
    struct Place
    {
        // Owns the descriptor that fd repeats, so a Place must outlive each call made with its fd.
        Folders::Handle folder;
        // With AT_FDCWD and the whole path as the name, an *at call resolves the path as the plain
        // call would: an absolute path from the root, a relative one from the working directory.
        int fd = AT_FDCWD;
        std::filesystem::path name;
        bool belowRoot = false;
        uint32_t error = WinError::Success;

        // For the *at calls that follow a link at the entry unless told not to.
        int leafFlags() const { return belowRoot ? AT_SYMLINK_NOFOLLOW : 0; }
        int openFlags() const { return belowRoot ? O_NOFOLLOW : 0; }
    };

    // Outside a sync root the answer has no error and no folder handle. Below one, the error of
    // the folder lookup is handed on in the Place, and the caller has to test it before it uses
    // fd.
    Place placeOf(const std::filesystem::path &path, Folders::Access access)
    {
        auto parent = SyncRoots::parentOf(path, access);
        Place place;
        if (!parent.belowRoot) {
            place.name = path;
            return place;
        }
        place.belowRoot = true;
        place.error = parent.error;
        place.folder = std::move(parent.folder);
        // Read from the Place after the move, since only then does its handle hold the folder.
        place.fd = place.folder.fd();
        place.name = parent.name;
        return place;
    }

    // The status of the entry at its place; none when its folder was refused or it cannot be read.
    std::optional<struct stat> statusAt(const Place &place, int flags)
    {
        struct stat st = {};
        // The error comes first in the condition, so that a refused folder's fd never reaches
        // fstatat.
        if (place.error != WinError::Success || ::fstatat(place.fd, place.name.c_str(), &st, flags) != 0) {
            return std::nullopt;
        }
        return st;
    }

    // The path that names the inode of an open handle and nothing else, for the calls that take no handle.
    std::string handlePath(int handle)
    {
        // Handle 7 gives "/proc/self/fd/7". An O_PATH handle is refused by fchmod and fgetxattr,
        // while chmod and getxattr on this path reach its inode even after the entry was renamed.
        // The text is good only while the handle is open, because the number may be reused later.
        return "/proc/self/fd/" + std::to_string(handle);
    }

    // The entry itself opened without access to its data, with its status; a link below a root as the link.
    struct Entry
    {
        Folders::Handle handle;
        struct stat st = {};
        uint32_t error = WinError::Success;
    };

    // O_PATH needs no read permission on the entry and does not wait at a FIFO. The handle and the
    // status belong to the same inode, so callers can decide by st and then act through the
    // handle.
    Entry openEntry(const std::filesystem::path &path, Folders::Access access)
    {
        Entry entry;
        const auto place = placeOf(path, access);
        if (place.error != WinError::Success) {
            entry.error = place.error;
            return entry;
        }
        // With O_NOFOLLOW, O_PATH opens a link as itself. Without it, outside a sync root, the
        // target is opened, and st describes the target.
        entry.handle = Folders::Handle(::openat(place.fd, place.name.c_str(), O_PATH | O_CLOEXEC | place.openFlags()));
        if (!entry.handle.isValid() || ::fstat(entry.handle.fd(), &entry.st) != 0) {
            entry.error = WinError::lastError();
        }
        return entry;
    }

    // Extended attributes belong to files and folders only, never to a link.
    bool hasFlagAttribute(int handle, const struct stat &st, const char *name)
    {
        char value = 0;
        // The mark is the presence of the attribute, not its value: an empty value gives 0 and
        // counts as set. The buffer of one byte fits what setFlagAttribute writes.
        return !S_ISLNK(st.st_mode) && ::getxattr(handlePath(handle).c_str(), name, &value, 1) >= 0;
    }

    Kind kindOf(const struct stat &st)
    {
        return S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : S_ISLNK(st.st_mode) ? Kind::Link : Kind::Other;
    }

    // Setting a mark that is there and clearing one that is missing both succeed, so callers may
    // repeat either.
    uint32_t setFlagAttribute(const Entry &entry, const char *name, bool set)
    {
        if (S_ISLNK(entry.st.st_mode)) {
            return WinError::FileInvalid;
        }
        const auto path = handlePath(entry.handle.fd());
        if (set) {
            // Flags of 0 let setxattr create the attribute or replace it.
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
        // A bare name such as "a.txt" has an empty parent path, which cannot be opened; its folder
        // is the working directory.
        return flushFolder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
    }

    // A file moved to another device: copied, then the origin removed.
    uint32_t copyAcrossDevices(const std::filesystem::path &from, const std::filesystem::path &to, uint32_t flags)
    {
        std::error_code ec;
        // The link itself is looked at, not its target. Links, folders and special files, and an
        // origin that is gone, are not copied and get the answer for different devices.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(from, ec))) {
            return WinError::NotSameDevice;
        }
        const auto options = (flags & Move::ReplaceExisting) ? std::filesystem::copy_options::overwrite_existing
                                                             : std::filesystem::copy_options::none;
        if (!std::filesystem::copy_file(from, to, options, ec)) {
            // copy_file can answer false without setting ec when it copied nothing because of the
            // target; that case becomes AlreadyExists.
            return ec ? WinError::fromErrno(ec.value()) : WinError::AlreadyExists;
        }
        if (flags & Move::WriteThrough) {
            const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
        }
        // The origin goes only after the copy succeeded. When it cannot be removed the error is
        // returned and both files remain.
        if (::unlink(from.c_str()) != 0) {
            return WinError::lastError();
        }
        return WinError::Success;
    }

    // In nanoseconds; in whole seconds where a test makes the file system keep no finer change times.
    qint64 changeTimeOf(const struct stat &st)
    {
        if (Faults::take(Faults::Point::WholeSecondChangeTimes)) {
            // With 5 s and 250 ns this gives 5000000000, the line below 5000000250. The cast comes
            // before the multiplication so that it is done in 64 bits.
            return static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000;
        }
        return static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    }

    // A test's hook, called from any thread; costs one atomic load while none is set.
    template <typename... Args>
    class TestHook
    {
    public:
        void set(std::function<void(Args...)> hook)
        {
            // Flag and function change under one lock. A caller that sees the new flag early waits
            // at the mutex and then copies the matching function.
            QMutexLocker lock(&_mutex);
            _isSet = static_cast<bool>(hook);
            _hook = std::move(hook);
        }
        void operator()(Args... args)
        {
            // Read without the mutex, so a call that runs while a hook is being set may still pass
            // it by.
            if (!_isSet) {
                return;
            }
            // The hook runs from a copy after the mutex is released, so it may call set() itself
            // or block without holding up other threads. It also means that a call already under
            // way can still run a hook after set() has replaced it.
            std::function<void(Args...)> hook;
            {
                QMutexLocker lock(&_mutex);
                hook = _hook;
            }
            // The hook may have been emptied between the flag test and the lock, and calling an
            // empty std::function throws.
            if (hook) {
                hook(args...);
            }
        }

    private:
        QMutex _mutex;
        std::function<void(Args...)> _hook;
        std::atomic<bool> _isSet{false};
    };

    TestHook<const std::filesystem::path &> beforeContentOpen;
    TestHook<const std::filesystem::path &> afterContentOpen;
    TestHook<const std::filesystem::path &> afterContentComparison;
    TestHook<int, qint64, qint64> onContentRead;
    std::atomic<qint64> contentOpenCount{0};

    // Takes, changes or releases the lock over all bytes without waiting. The zeroed structure
    // matters beyond the fields set here: open-file-description locks require l_pid to be 0.
    uint32_t rangeLock(int handle, short type)
    {
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0; // to the end, however far the file grows
        if (::fcntl(handle, F_OFD_SETLK, &lock) != 0) {
            // Both codes mean that another open file description holds a conflicting lock.
            return (errno == EAGAIN || errno == EACCES) ? WinError::LockViolation : WinError::lastError();
        }
        return WinError::Success;
    }
}

OpenResult open(const std::filesystem::path &path, uint32_t access, uint32_t shareMode, uint32_t disposition, bool followSymlinks, bool async)
{
    return open(path, access, shareMode, disposition, followSymlinks, async, Folders::Access::Look);
}

// The entry is looked at first, because its kind decides how it can be opened: a folder never for
// writing, and an unfollowed link only with O_PATH. Access, kind and disposition then add up to
// the flags of a single openat. Reading and writing a file gives O_RDWR and a lock, while the same
// request on a folder gives O_RDONLY and a lock.
OpenResult open(const std::filesystem::path &path, uint32_t access, uint32_t shareMode, uint32_t disposition, bool followSymlinks,
    bool async, Folders::Access folderAccess)
{
    Q_UNUSED(async) // no overlapped I/O here: the folder watcher uses inotify
    const auto place = placeOf(path, folderAccess);
    if (place.error != WinError::Success) {
        return {InvalidHandle, place.error};
    }
    // Below a sync root a link is never followed, also not at the entry itself.
    followSymlinks = followSymlinks && !place.belowRoot;
    struct stat st = {};
    // When nothing is there both kind tests below are false, and the disposition decides whether
    // the entry is created.
    const bool exists = ::fstatat(place.fd, place.name.c_str(), &st, followSymlinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    const bool isDir = exists && S_ISDIR(st.st_mode);
    const bool isLink = exists && S_ISLNK(st.st_mode);

    const bool read = access & (Access::GenericRead | Access::ListDirectory);
    // Linux refuses to open a folder for writing, so that part of the request is dropped.
    // GenericWrite alone on a folder therefore leaves no data access and ends as an O_PATH handle
    // without a lock.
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
        // O_TRUNC goes only with write access, as POSIX leaves its effect on a read-only open
        // undefined.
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
    // The kernel ignores O_CREAT beside O_PATH, so nothing would be created. Without O_PATH the
    // access mode is O_RDONLY, as its value is 0; dataAccess stays false, so no lock is taken.
    if (flags & O_CREAT) {
        flags &= ~O_PATH;
    }

    // The umask of the process takes its bits from 0666: with 022 a new file gets 0644.
    const int fd = ::openat(place.fd, place.name.c_str(), flags, 0666);
    if (fd < 0) {
        return {InvalidHandle, WinError::lastError()};
    }
    // Share::None maps to the exclusive lock, any other mode to the shared one. Two opens with
    // Share::Read live side by side, and a third with Share::None fails at once with
    // SharingViolation thanks to LOCK_NB. O_PATH handles are left out because flock refuses them.
    if (dataAccess && ::flock(fd, (shareMode == Share::None ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        // Worked out before the close below, which may change errno.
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

// All checks are made on the open handle, so what is put at the path afterwards cannot change the
// file that is read. Each failure after the open closes the handle, and a successful result passes
// it to the caller, who closes it.
OpenResult openContentAt(int folder, const std::filesystem::path &name, quint64 inode, const std::filesystem::path &path)
{
    // Counted before the open, so failed attempts count too.
    ++contentOpenCount;
    beforeContentOpen(path);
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
    // Inode 0 means that any regular file will do. With inode 42 given, a file replaced by one
    // with inode 57 is refused even though the name is the same.
    if (!S_ISREG(st.st_mode) || (inode != 0 && st.st_ino != inode)) {
        ::close(fd);
        return {InvalidHandle, WinError::FileInvalid};
    }
    // Shared locks get along with each other, so this fails only while an open that shares nothing
    // holds the file.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        const uint32_t error = errno == EWOULDBLOCK ? WinError::SharingViolation : WinError::lastError();
        ::close(fd);
        return {InvalidHandle, error};
    }
    // Only the open itself must not wait; reads block as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Runs with the handle checked and locked.
    afterContentOpen(path);
    return {fd, WinError::Success};
}

void setBeforeContentOpenForTesting(std::function<void(const std::filesystem::path &)> hook)
{
    beforeContentOpen.set(std::move(hook));
}

void setAfterContentComparisonForTesting(std::function<void(const std::filesystem::path &)> hook)
{
    afterContentComparison.set(std::move(hook));
}

void contentCompared(const std::filesystem::path &path)
{
    afterContentComparison(path);
}

void setAfterContentOpenForTesting(std::function<void(const std::filesystem::path &)> hook)
{
    afterContentOpen.set(std::move(hook));
}

// May return fewer bytes than asked for before the end of the file, so a caller that needs them
// all goes on at offset plus count until it gets 0. A read interrupted by a signal is repeated
// here, without calling the hook again. On success error is left untouched.
qint64 readContent(int handle, qint64 offset, char *data, qint64 length, int *error)
{
    onContentRead(handle, offset, length);
    for (;;) {
        const ssize_t count = ::pread(handle, data, static_cast<size_t>(length), static_cast<off_t>(offset));
        if (count >= 0) {
            return count;
        }
        if (errno != EINTR) {
            if (error) {
                *error = errno;
            }
            return -1;
        }
    }
}

void setOnContentReadForTesting(std::function<void(int handle, qint64 offset, qint64 length)> hook)
{
    onContentRead.set(std::move(hook));
}

qint64 contentOpens()
{
    return contentOpenCount;
}

// InvalidHandle is accepted and ignored, so the handle of a failed open can be passed here. Locks
// taken through the handle end with its last descriptor.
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
    // The lock type has to fit the access mode, as the kernel refuses a write lock on a read-only
    // handle. Read-only handles therefore share the lock, while a handle that can write excludes
    // all others. The mask strips the other status flags before the comparison.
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

// Works for O_PATH handles too, as informationAt uses it: fstat accepts them, and the hidden mark
// is read by the handle's /proc path.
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
    info.hidden = hasFlagAttribute(handle, st, hiddenAttributeName);
    info.inode = st.st_ino;
    // For a folder st_size tells how the file system stores its entries, not an amount of content.
    info.size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    info.modtime = st.st_mtim.tv_sec;
    info.changeTime = changeTimeOf(st);
    return info;
}

// The handle lives only for this call. Its error is stored before the close, which may change
// errno.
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

// One status call without opening the entry, cheaper than informationAt when only the kind is
// wanted.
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
    const auto place = placeOf(path, Folders::Access::Look);
    // The Place is kept in a variable of its own because the flags for the last step depend on it.
    const auto st = statusAt(place, place.leafFlags());
    return st ? std::optional<qint64>(st->st_mtim.tv_sec) : std::nullopt;
}

uint32_t setModificationTime(const std::filesystem::path &path, qint64 seconds)
{
    // The access time given as it is rather than left out: inotify reports a change of the modification time
    // alone as a write (IN_MODIFY), one of both times as a change of attributes, and the client setting a
    // file's time must not look like a write in place to the folder watcher.
    const auto place = placeOf(path, Folders::Access::Metadata);
    if (place.error != WinError::Success) {
        return place.error;
    }
    // Read for the access time, which is written back unchanged together with the new modification
    // time.
    struct stat st = {};
    if (::fstatat(place.fd, place.name.c_str(), &st, place.leafFlags()) != 0) {
        return WinError::lastError();
    }
    // Zeroed, so the modification time gets 0 nanoseconds and modificationTime reads back the same
    // seconds.
    struct timespec times[2] = {};
    times[0] = st.st_atim;
    times[1].tv_sec = static_cast<time_t>(seconds);
    if (::utimensat(place.fd, place.name.c_str(), times, place.leafFlags()) != 0) {
        return WinError::lastError();
    }
    return WinError::Success;
}

namespace {
    // None comes back only for an entry that could not be opened or read, so setAttributes can
    // answer with entry.error in that case.
    std::optional<uint32_t> attributesOf(const Entry &entry)
    {
        if (entry.error != WinError::Success) {
            return std::nullopt;
        }
        const auto &st = entry.st;
        uint32_t result = 0;
        // The owner's bit alone decides: 0464 counts as read-only although the group may write.
        if (!(st.st_mode & S_IWUSR)) {
            result |= Attribute::ReadOnly;
        }
        if (hasFlagAttribute(entry.handle.fd(), st, hiddenAttributeName)) {
            result |= Attribute::Hidden;
        }
        if (hasFlagAttribute(entry.handle.fd(), st, systemAttributeName)) {
            result |= Attribute::System;
        }
        if (S_ISDIR(st.st_mode)) {
            result |= Attribute::Directory;
            // A junction: another device than the folder that holds it.
            struct stat parent = {};
            // Seen from the root of a mounted file system, ".." is the folder that holds the mount
            // point, on the other device. At "/" it is the folder itself, so the devices agree. If
            // the look fails the bit is left out.
            if (::fstatat(entry.handle.fd(), "..", &parent, 0) == 0 && parent.st_dev != st.st_dev) {
                result |= Attribute::ReparsePoint;
            }
        }
        return result;
    }
}

std::optional<uint32_t> attributes(const std::filesystem::path &path)
{
    return attributesOf(openEntry(path, Folders::Access::Look));
}

// Only bits that differ from the current state are written. Directory and ReparsePoint in wanted
// are ignored. The steps are not undone: when a later one fails, the earlier changes stay.
uint32_t setAttributes(const std::filesystem::path &path, uint32_t wanted)
{
    const auto entry = openEntry(path, Folders::Access::Attributes);
    const auto current = attributesOf(entry);
    if (!current) {
        return entry.error;
    }
    if ((*current & Attribute::Hidden) != (wanted & Attribute::Hidden)) {
        if (const auto error = setFlagAttribute(entry, hiddenAttributeName, wanted & Attribute::Hidden)) {
            return error;
        }
    }
    if ((*current & Attribute::System) != (wanted & Attribute::System)) {
        if (const auto error = setFlagAttribute(entry, systemAttributeName, wanted & Attribute::System)) {
            return error;
        }
    }
    // Comes after the two marks, since writing a user attribute needs write permission on the
    // entry, which setting read-only takes away.
    if ((*current & Attribute::ReadOnly) != (wanted & Attribute::ReadOnly)) {
        // Setting read-only removes all write bits, clearing it gives back the owner's alone: 0664
        // becomes 0444, and then 0644.
        const mode_t mode = (wanted & Attribute::ReadOnly) ? (entry.st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (entry.st.st_mode | S_IWUSR);
        if (S_ISLNK(entry.st.st_mode)) {
            return WinError::FileInvalid;
        }
        if (::chmod(handlePath(entry.handle.fd()).c_str(), mode & 07777) != 0) {
            return WinError::lastError();
        }
    }
    return WinError::Success;
}

uint32_t setHiddenAttribute(const std::filesystem::path &path, bool hidden)
{
    const auto entry = openEntry(path, Folders::Access::Attributes);
    if (entry.error != WinError::Success) {
        return entry.error;
    }
    // One call where the state is already right: a missing mark needs no look first.
    if (hidden && hasFlagAttribute(entry.handle.fd(), entry.st, hiddenAttributeName)) {
        return WinError::Success;
    }
    return setFlagAttribute(entry, hiddenAttributeName, hidden);
}

std::optional<uint32_t> permissions(const std::filesystem::path &path)
{
    const auto entry = openEntry(path, Folders::Access::Look);
    if (entry.error != WinError::Success) {
        return std::nullopt;
    }
    // The mask removes the file type: 0100644 becomes 0644.
    return static_cast<uint32_t>(entry.st.st_mode & 07777);
}

uint32_t setPermissions(const std::filesystem::path &path, uint32_t mode)
{
    const auto entry = openEntry(path, Folders::Access::Attributes);
    if (entry.error != WinError::Success) {
        return entry.error;
    }
    // A link's own bits mean nothing, and its target is not ours to change.
    if (S_ISLNK(entry.st.st_mode)) {
        return WinError::FileInvalid;
    }
    if (::chmod(handlePath(entry.handle.fd()).c_str(), mode & 07777) != 0) {
        return WinError::lastError();
    }
    return WinError::Success;
}

uint32_t removeFile(const std::filesystem::path &path, Folders::Access access)
{
    const auto place = placeOf(path, access);
    if (place.error != WinError::Success) {
        return place.error;
    }
    // Unlinking removes a link itself and never follows it, so no flag for the last step is
    // needed. Without AT_REMOVEDIR a folder is refused.
    return ::unlinkat(place.fd, place.name.c_str(), 0) == 0 ? WinError::Success : WinError::lastError();
}

uint32_t removeFolder(const std::filesystem::path &path, Folders::Access access)
{
    const auto place = placeOf(path, access);
    if (place.error != WinError::Success) {
        return place.error;
    }
    // AT_REMOVEDIR accepts nothing but an empty folder.
    return ::unlinkat(place.fd, place.name.c_str(), AT_REMOVEDIR) == 0 ? WinError::Success : WinError::lastError();
}

uint32_t makeFolder(const std::filesystem::path &path, Folders::Access access)
{
    const auto place = placeOf(path, access);
    if (place.error != WinError::Success) {
        return place.error;
    }
    // The umask takes its bits from 0777. An existing entry of any kind, a dangling link included,
    // makes the call fail.
    return ::mkdirat(place.fd, place.name.c_str(), 0777) == 0 ? WinError::Success : WinError::lastError();
}

std::optional<quint64> fileIndex(const std::filesystem::path &path)
{
    // The temporary Place lives to the end of the full expression, so its folder handle is still
    // open inside statusAt.
    const auto st = statusAt(placeOf(path, Folders::Access::Look), AT_SYMLINK_NOFOLLOW);
    return st ? std::optional<quint64>(st->st_ino) : std::nullopt;
}

std::optional<qint64> changeTime(const std::filesystem::path &path)
{
    const auto st = statusAt(placeOf(path, Folders::Access::Look), AT_SYMLINK_NOFOLLOW);
    return st ? std::optional<qint64>(changeTimeOf(*st)) : std::nullopt;
}

std::optional<FileId> fileId(const std::filesystem::path &path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    // Inode numbers are unique only within one device, so both are needed to tell two files apart.
    return FileId{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

uint32_t move(const std::filesystem::path &from, const std::filesystem::path &to, uint32_t flags)
{
    return move(from, to, flags, Folders::Access::Move);
}

// Both places are resolved before anything is changed, and an error of the origin is reported
// before one of the target.
uint32_t move(const std::filesystem::path &from, const std::filesystem::path &to, uint32_t flags, Folders::Access access)
{
    const auto origin = placeOf(from, access);
    const auto target = placeOf(to, access);
    for (const auto *place : {&origin, &target}) {
        if (place->error != WinError::Success) {
            return place->error;
        }
    }
    // RENAME_NOREPLACE makes the kernel refuse an existing target in the same step as the rename.
    // A separate look beforehand would leave a gap in which another entry could appear and be
    // overwritten.
    const int rc = (flags & Move::ReplaceExisting)
        ? ::renameat(origin.fd, origin.name.c_str(), target.fd, target.name.c_str())
        : ::renameat2(origin.fd, origin.name.c_str(), target.fd, target.name.c_str(), RENAME_NOREPLACE);
    // The copy needs all of it: EXDEV, CopyAllowed, and both paths outside a sync root. Otherwise
    // the error of the rename is the answer.
    if (rc != 0) {
        // A copy reads and writes by path: never below a sync root.
        if (errno == EXDEV && (flags & Move::CopyAllowed) && !origin.belowRoot && !target.belowRoot) {
            return copyAcrossDevices(from, to, flags);
        }
        return WinError::lastError();
    }
    if (flags & Move::WriteThrough) {
        // An error here comes after the rename has been done, so the entry is at its new path even
        // though the call reports a failure.
        return syncParentFolder(to);
    }
    return WinError::Success;
}

Result<void, QString> rename(const std::filesystem::path &from, const std::filesystem::path &to)
{
    return rename(from, to, Folders::Access::Move);
}

// Never replaces a target and never copies: a target on another device is a failure like any
// other.
Result<void, QString> rename(const std::filesystem::path &from, const std::filesystem::path &to, Folders::Access access, uint32_t *code)
{
    const auto origin = placeOf(from, access);
    const auto target = placeOf(to, access);
    for (const auto *place : {&origin, &target}) {
        if (place->error != WinError::Success) {
            if (code) {
                *code = place->error;
            }
            // A link on the way reads as one.
            return qt_error_string(ELOOP);
        }
    }
    if (::renameat2(origin.fd, origin.name.c_str(), target.fd, target.name.c_str(), RENAME_NOREPLACE) != 0) {
        if (code) {
            *code = WinError::lastError();
        }
        // Uses the errno of the rename once more after lastError has been called, so that function
        // must leave errno as it is.
        return qt_error_string(errno);
    }
    return {};
}

// The first pass opens the files and starts their write-back, the second waits for each. Errors
// and handles share the index of the input: if the second of three files cannot be opened, its
// error stands at index 1 and the other two are still flushed. All files are open at the same
// time, so the length of the list counts against the process's limit of descriptors.
std::vector<uint32_t> flushFiles(const std::vector<std::filesystem::path> &files)
{
    std::vector<uint32_t> errors(files.size(), WinError::Success);
    std::vector<int> handles(files.size(), InvalidHandle);
    for (size_t i = 0; i < files.size(); ++i) {
        const auto place = placeOf(files[i], Folders::Access::Flush);
        if (place.error != WinError::Success) {
            errors[i] = place.error;
            continue;
        }
        handles[i] = ::openat(place.fd, place.name.c_str(), O_RDONLY | O_CLOEXEC | place.openFlags());
        if (handles[i] < 0) {
            errors[i] = WinError::lastError();
            continue;
        }
        // A length of 0 reaches to the end of the file.
        startWriteback(handles[i], 0, 0);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (handles[i] < 0) {
            continue;
        }
        // fdatasync writes the data and the metadata needed to read it back, such as a new size,
        // but may leave out the times.
        if (::fdatasync(handles[i]) != 0) {
            errors[i] = WinError::lastError();
        }
        ::close(handles[i]);
    }
    return errors;
}

// Syncing a file does not by itself make its name in the folder durable; that takes an fsync of
// the folder.
uint32_t flushFolder(const std::filesystem::path &folder)
{
    auto below = SyncRoots::folderAt(folder, 0, true, Folders::Access::Flush);
    if (below.belowRoot && below.error != WinError::Success) {
        return below.error;
    }
    // Either way the Handle owns the descriptor and closes it on return. O_DIRECTORY makes the
    // open fail for anything but a folder.
    const Folders::Handle dir = below.belowRoot ? std::move(below.folder) : Folders::Handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isValid()) {
        return WinError::lastError();
    }
    return ::fsync(dir.fd()) == 0 ? WinError::Success : WinError::lastError();
}

// Only a head start: neither metadata nor the drive's own cache is flushed, so a file that must
// last still needs flushFiles. The result is ignored for that reason.
void startWriteback(int handle, qint64 offset, qint64 length)
{
    ::sync_file_range(handle, offset, length, SYNC_FILE_RANGE_WRITE);
}

// Waits for write-back already running, starts it for pages that are still dirty and waits for
// that too. It gives no more durability than startWriteback.
void waitForWriteback(int handle, qint64 offset, qint64 length)
{
    ::sync_file_range(handle, offset, length, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

// Offset 0 and length 0 cover the whole file. As mere advice its failure changes nothing about the
// data read, so the result is dropped.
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
    // lstat keeps a link that leads to a mount point from counting as one.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    // The root folder has no relative part and is compared with itself, which gives false.
    const auto parentPath = path.has_relative_path() ? (path / "..") : path;
    if (::stat(parentPath.c_str(), &parent) != 0) {
        return false;
    }
    return st.st_dev != parent.st_dev;
}

}
