/*
 * Opens folders as descriptors, lists them and runs a test hook before accesses. Each opening
 * function hands its raw descriptor to `checked`, which either wraps it in a `Handle` or closes
 * it, so no caller sees an unverified one. `list` reads through a duplicate and leaves closing the
 * given descriptor to its owner. The hook is shared by all threads and guarded by a mutex, with an
 * atomic flag in front.
 */
#include "platform/folders.h"

#include "platform/winerror.h"

#include <QtCore/QMutex>

#include <atomic>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace HVX::PlatformLayer::Folders {

namespace {
    QMutex hookMutex;
    std::function<void(const std::filesystem::path &, Access)> accessHook;
    std::atomic<bool> hasAccessHook{false};

    // Takes ownership of fd on every path. The test runs on the open descriptor and not on the
    // path, so a later swap of the path cannot change what was verified. An inode of 0 accepts any
    // folder.
    Opened checked(int fd, quint64 inode)
    {
        struct stat st = {};
        if (::fstat(fd, &st) != 0) {
            // Taken before `close`, which may overwrite errno.
            const uint32_t error = WinError::lastError();
            ::close(fd);
            return {Handle(), error};
        }
        if (!S_ISDIR(st.st_mode) || (inode != 0 && st.st_ino != inode)) {
            ::close(fd);
            return {Handle(), WinError::FileInvalid};
        }
        return {Handle(fd), WinError::Success};
    }
}

Opened openRoot(const std::filesystem::path &root)
{
    const int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return {Handle(), errno == ENOTDIR ? WinError::FileInvalid : WinError::lastError()};
    }
    return checked(fd, 0);
}

Opened openBelow(int root, const std::filesystem::path &relative, quint64 inode, bool forListing)
{
    // Zeroed because openat2 refuses a nonzero mode when nothing is created.
    struct open_how how = {};
    how.flags = O_DIRECTORY | O_CLOEXEC | (forListing ? O_RDONLY : O_PATH);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // The kernel answers an empty path with ENOENT, so the root itself is asked for as ".".
    const auto name = relative.empty() ? std::filesystem::path(".") : relative;
    int fd = -1;
    do {
        // EAGAIN means a rename or mount during the walk kept the kernel from proving that the
        // path stayed beneath the root; the lookup is simply repeated.
        fd = static_cast<int>(::syscall(SYS_openat2, root, name.c_str(), &how, sizeof(how)));
    } while (fd < 0 && errno == EAGAIN);
    if (fd < 0) {
        // A link on the way answers ELOOP, a step outside the root EXDEV, a file on the way ENOTDIR.
        switch (errno) {
        case ELOOP:
        case EXDEV:
        case ENOTDIR:
            return {Handle(), WinError::FileInvalid};
        default:
            return {Handle(), WinError::lastError()};
        }
    }
    return checked(fd, inode);
}

Opened openForListing(const std::filesystem::path &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return {Handle(), errno == ENOTDIR ? WinError::FileInvalid : WinError::lastError()};
    }
    return checked(fd, 0);
}

// The folder must be open for reading: an O_PATH descriptor ends in an error here. A duplicate
// shares its read position with the original, so the rewind below lets a second listing start at
// the first entry again.
Listing list(int folder)
{
    Listing result;
    // On a handle of its own: the stream owns and moves what it reads from.
    const int fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR *dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        result.error = WinError::lastError();
        // `fdopendir` takes the descriptor over only when it succeeds; after a failure it is still
        // ours to close.
        if (fd >= 0) {
            ::close(fd);
        }
        return result;
    }
    ::rewinddir(dir);
    while (true) {
        // `readdir` returns null both at the end and on failure, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        const struct dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                result.error = WinError::lastError();
            }
            break;
        }
        const char *name = entry->d_name;
        // Skips exactly "." and ".."; names such as ".x" and "..x" stay.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
            continue;
        }
        const auto kind = entry->d_type == DT_REG ? Files::Kind::File
            : entry->d_type == DT_DIR             ? Files::Kind::Folder
            : entry->d_type == DT_LNK             ? Files::Kind::Link
                                                  : Files::Kind::Other;
        result.entries.emplace_back(std::filesystem::path(name), kind);
    }
    ::closedir(dir);
    return result;
}

void setBeforeAccessForTesting(std::function<void(const std::filesystem::path &, Access)> hook)
{
    QMutexLocker lock(&hookMutex);
    // Set before the move, which leaves `hook` in an unspecified state.
    hasAccessHook = static_cast<bool>(hook);
    accessHook = std::move(hook);
}

void beforeAccess(const std::filesystem::path &folder, Access access)
{
    // Spares runs without a hook the mutex.
    if (!hasAccessHook) {
        return;
    }
    std::function<void(const std::filesystem::path &, Access)> hook;
    {
        QMutexLocker lock(&hookMutex);
        // Copied so that the call happens outside the lock: a hook may then replace or clear
        // itself without a deadlock. The copy can be empty if the hook was cleared after the flag
        // was read.
        hook = accessHook;
    }
    if (hook) {
        hook(folder, access);
    }
}

}
