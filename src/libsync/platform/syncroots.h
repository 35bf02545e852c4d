#pragma once

#include "veltarosynclib.h"

#include "platform/folders.h"

#include <filesystem>
#include <memory>

// The sync roots of the runs under way, each opened once as a folder when its run starts. While a root is
// registered, every call that reaches an entry below it goes through the root's handle (Folders::openBelow):
// a folder swapped for a link on the way is refused, not followed.
namespace HVX::PlatformLayer::SyncRoots {

// Registers the root for as long as it lives. Registrations of one root may overlap (the newest handle serves).
class HVX_SYNC_EXPORT Registration
{
public:
    explicit Registration(const std::filesystem::path &root);
    ~Registration();
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;

    // Success, or why the root could not be opened as a folder (then nothing is registered).
    uint32_t error() const { return _error; }

private:
    std::filesystem::path _root;
    std::shared_ptr<Folders::Handle> _handle;
    uint32_t _error = 0;
};

// An entry's folder, opened beneath the registered root that holds the entry.
struct Parent
{
    // False when no registered root holds the path: the caller reaches it by its path, as before.
    bool belowRoot = false;
    Folders::Handle folder;
    // The entry's name in that folder.
    std::filesystem::path name;
    // Success, or why the folder could not be opened (FileInvalid: a link, another folder or no folder on the way).
    uint32_t error = 0;
};

// The folder that holds the entry at the absolute path, for the given access.
HVX_SYNC_EXPORT Parent parentOf(const std::filesystem::path &absolute, Folders::Access access);

struct Folder
{
    bool belowRoot = false;
    Folders::Handle folder;
    uint32_t error = 0;
};
// The folder at the absolute path itself (the root, or one below it), checked to have the inode unless it is 0.
HVX_SYNC_EXPORT Folder folderAt(const std::filesystem::path &absolute, quint64 inode, bool forListing, Folders::Access access);
// The folder at the absolute path opened for listing: as folderAt below a registered root, else by its path
// (Folders::openForListing) with belowRoot false.
HVX_SYNC_EXPORT Folder folderToList(const std::filesystem::path &absolute, quint64 inode, Folders::Access access);

}
