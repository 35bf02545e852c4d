#pragma once

#include "veltarosynclib.h"

#include "platform/files.h"

#include <QtCore/QtGlobal>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

// Folders reached from a handle of the sync root, as Windows does with names opened relative to a folder handle
// and reparse points opened as themselves: no link below the root is followed, and nothing resolves to a place
// outside it. Every call below the root goes through such a handle, so a folder swapped for a link (to anywhere)
// is seen at the moment it is used, not only when it was listed.
namespace HVX::PlatformLayer::Folders {

// What a run is about to do below a folder; tests swap the folder right before one of them.
enum class Access {
    List,
    ContentRead,
    Walk,
    TemporaryFile,
    Placement,
    NewFolder,
    Move,
    Removal,
    ConflictCopy,
    // Times of an entry.
    Metadata,
    // Hidden and read-only marks and permissions of an entry.
    Attributes,
    // A look at an entry without changing it: its status, an open that only tells whether it is in use.
    Look,
    // Making an entry's data or a folder's entries durable.
    Flush,
};

// Owns one handle and closes it.
class HVX_SYNC_EXPORT Handle
{
public:
    Handle() = default;
    explicit Handle(int fd)
        : _fd(fd)
    {
    }
    ~Handle() { Files::close(_fd); }
    Handle(Handle &&other) noexcept
        : _fd(std::exchange(other._fd, Files::InvalidHandle))
    {
    }
    Handle &operator=(Handle &&other) noexcept
    {
        std::swap(_fd, other._fd);
        return *this;
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    int fd() const { return _fd; }
    bool isValid() const { return _fd != Files::InvalidHandle; }

private:
    int _fd = Files::InvalidHandle;
};

struct Opened
{
    Handle handle;
    uint32_t error = 0;
};

// Opens a sync root as a folder. A link at the root's own path is followed (where the user keeps the root is
// theirs to choose); the handle is checked to be a folder.
HVX_SYNC_EXPORT Opened openRoot(const std::filesystem::path &root);

// Opens the folder at the relative path beneath the root's handle (an empty path: the root again). No component
// may be a link, and nothing may resolve outside the root. With an inode other than 0 the folder must be the one
// of that inode. A handle for listing can be read; any other only reaches names below it (and cannot be read:
// a folder that may be passed but not listed opens too).
// Errors: FileInvalid when a component is a link, something else than a folder or of another inode; PathNotFound
// or FileNotFound when it is gone; AccessDenied.
HVX_SYNC_EXPORT Opened openBelow(int root, const std::filesystem::path &relative, quint64 inode, bool forListing);

// Opens a folder by its path for listing, outside any registered root: links on the way are followed, as a
// listing by path does.
HVX_SYNC_EXPORT Opened openForListing(const std::filesystem::path &folder);

// The names in a folder opened for listing, each with the kind the listing tells (Other where it tells none:
// the caller asks the entry itself). The handle stays open and is not moved.
struct Listing
{
    std::vector<std::pair<std::filesystem::path, Files::Kind>> entries;
    // Success, or why the listing failed or was cut short (then entries is not the whole folder).
    uint32_t error = 0;
};
HVX_SYNC_EXPORT Listing list(int folder);

// For tests: called with the absolute path of the folder and the access at each openBelow that a caller made
// for it (see SyncRoots::parentOf), on the thread that opens, right before the open; empty to stop. A test can
// swap the folder there, as a user can at any moment.
HVX_SYNC_EXPORT void setBeforeAccessForTesting(std::function<void(const std::filesystem::path &folder, Access access)> hook);
HVX_SYNC_EXPORT void beforeAccess(const std::filesystem::path &folder, Access access);

}
