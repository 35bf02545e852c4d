/*
 * Walks a folder tree depth first through open directory descriptors instead of repeated path
 * lookups. open() yields the top folder, entries() lists it relative to its descriptor, and
 * child() opens one listed entry in that same descriptor and compares it with what the listing
 * gave. walk() ties these together through the recursive walkBelow(). The device number of the top
 * folder is handed down to each child, so the walk stays on one file system. Failures travel as a
 * WinError code beside an invalid handle, with FileInvalid meaning that the entry is not the
 * folder expected.
 */
#include "filesystem/folderwalk.h"

#include "common/filesystembase/filesystembase.h"
#include "platform/syncroots.h"
#include "platform/winerror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HVX {

using namespace PlatformLayer;

namespace {
    // With these flags a link or a plain file in the last segment fails with ELOOP or ENOTDIR,
    // which is why both are turned into FileInvalid below.
    constexpr int listingFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

    quint64 deviceOf(const Folders::Handle &handle)
    {
        struct stat st = {};
        return handle.isValid() && ::fstat(handle.fd(), &st) == 0 ? static_cast<quint64>(st.st_dev) : 0;
    }
}

WalkedFolder::WalkedFolder(Folders::Handle handle, uint32_t error, QString path, quint64 device)
    : _handle(std::move(handle))
    , _error(error)
    , _path(std::move(path))
    , _device(device)
{
}

WalkedFolder WalkedFolder::open(const QString &path, Folders::Access access)
{
    const auto native = FileSystem::toFilesystemPath(path);
    auto below = SyncRoots::folderAt(native, 0, true, access);
    Folders::Handle handle;
    uint32_t error = WinError::Success;
    if (below.belowRoot) {
        handle = std::move(below.folder);
        error = below.error;
    } else {
        handle = Folders::Handle(::open(native.c_str(), listingFlags));
        if (!handle.isValid()) {
            error = errno == ELOOP || errno == ENOTDIR ? WinError::FileInvalid : WinError::lastError();
        }
    }
    // Taken before the handle is moved: within the call below the order in which arguments are
    // evaluated is not fixed, so deviceOf() could otherwise see an emptied handle.
    const auto device = deviceOf(handle);
    return WalkedFolder(std::move(handle), error, path, device);
}

WalkedFolder WalkedFolder::child(const Entry &entry, Folders::Access access) const
{
    Folders::beforeAccess(FileSystem::toFilesystemPath(entry.path), access);
    Folders::Handle handle(::openat(_handle.fd(), entry.name.c_str(), listingFlags));
    uint32_t error = WinError::Success;
    if (!handle.isValid()) {
        error = errno == ELOOP || errno == ENOTDIR ? WinError::FileInvalid : WinError::lastError();
    } else {
        // The name may have been given to another folder between the listing and the open, so the
        // opened one is compared. An inode number is unique only within its device, hence both are
        // tested: listed as inode 10 and opened as inode 12 gives FileInvalid.
        struct stat st = {};
        if (::fstat(handle.fd(), &st) != 0) {
            // Read before the handle is dropped, since closing a descriptor may change errno.
            error = WinError::lastError();
            handle = Folders::Handle();
        } else if (st.st_ino != entry.inode || st.st_dev != _device) {
            error = WinError::FileInvalid;
            handle = Folders::Handle();
        }
    }
    return WalkedFolder(std::move(handle), error, entry.path, _device);
}

bool WalkedFolder::notAsListed() const
{
    return _error == WinError::FileInvalid;
}

std::vector<WalkedFolder::Entry> WalkedFolder::entries() const
{
    std::vector<Entry> result;
    // An unopened folder looks like an empty one here; callers tell them apart with isValid().
    if (!isValid()) {
        return result;
    }
    const QString prefix = _path.endsWith(QLatin1Char('/')) ? _path : _path + QLatin1Char('/');
    for (const auto &[name, kind] : Folders::list(_handle.fd()).entries) {
        Q_UNUSED(kind) // the entry itself tells its device too
        struct stat st = {};
        // Describes a link itself and not its target, so a link to a folder gets isDir false and
        // is visited but not entered.
        if (::fstatat(_handle.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone since it was listed.
            continue;
        }
        // A folder on which another file system is mounted has a different st_dev and is likewise
        // only visited. The inode kept here is what child() compares later.
        result.push_back({name, prefix + FileSystem::fromFilesystemPath(name), S_ISDIR(st.st_mode) && st.st_dev == _device,
            static_cast<quint64>(st.st_ino)});
    }
    return result;
}

namespace {
    // The listing of a folder is complete before its first visit. Each level keeps its descriptor
    // open while the levels below it are walked, so a tree ten folders deep holds about ten at
    // once.
    bool walkBelow(const WalkedFolder &folder, Folders::Access access, const std::function<bool(const WalkedFolder::Entry &)> &visit,
        bool *notAsListed)
    {
        for (const auto &entry : folder.entries()) {
            // A stop asked for by visit leaves notAsListed at the false that walk() set.
            if (!visit(entry)) {
                return false;
            }
            if (!entry.isDir) {
                continue;
            }
            const auto child = folder.child(entry, access);
            if (!child.isValid()) {
                if (notAsListed) {
                    *notAsListed = child.notAsListed();
                }
                return false;
            }
            if (!walkBelow(child, access, visit, notAsListed)) {
                return false;
            }
        }
        return true;
    }
}

bool WalkedFolder::walk(const QString &path, Folders::Access access, const std::function<bool(const Entry &)> &visit, bool *notAsListed)
{
    if (notAsListed) {
        *notAsListed = false;
    }
    const auto folder = open(path, access);
    if (folder.error() == WinError::FileNotFound || folder.error() == WinError::PathNotFound) {
        // Nothing there holds anything.
        return true;
    }
    if (!folder.isValid()) {
        if (notAsListed) {
            *notAsListed = folder.notAsListed();
        }
        return false;
    }
    return walkBelow(folder, access, visit, notAsListed);
}

}
