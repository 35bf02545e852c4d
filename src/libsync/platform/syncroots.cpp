/*
 * Keeps a process-wide list of registered root folders, each with an open handle, and opens the
 * folders below them relative to that handle. A Registration adds its root on construction and
 * takes it out on destruction. parentOf, folderAt and folderToList bring the path to normal form,
 * let lookup find the innermost root, call Folders::beforeAccess and then open the rest of the
 * path. Paths are compared as text, so both sides must be in the same normal form.
 */
#include "platform/syncroots.h"

#include "platform/winerror.h"

#include <QtCore/QMutex>

#include <vector>

namespace HVX::PlatformLayer::SyncRoots {

namespace {
    struct Entry
    {
        std::filesystem::path root;
        std::shared_ptr<Folders::Handle> handle;
    };

    // Guards entries; it is held for the list work alone, not while folders are opened.
    QMutex mutex;
    std::vector<Entry> entries;

    std::filesystem::path normal(const std::filesystem::path &path)
    {
        auto result = path.lexically_normal();
        // "/a/b/" has no file name after normalising, so its parent "/a/b" is taken; "/" has no
        // relative part and stays.
        if (!result.has_filename() && result.has_relative_path()) {
            result = result.parent_path();
        }
        return result;
    }

    // Whether an absolute path is already in its normal form but for a trailing slash: no empty, "." or ".."
    // component. The file calls ask for every entry they reach, so the common case is compared as it is.
    bool isPlain(const std::string &path)
    {
        if (path.empty() || path.front() != '/' || path.find("//") != std::string::npos) {
            return false;
        }
        // Only whole components count: "/a/.hidden" and "/a/..b" are plain, while "/a/./b" and
        // "/a/.." are not.
        for (size_t at = path.find("/."); at != std::string::npos; at = path.find("/.", at + 1)) {
            const size_t next = at + 2;
            if (next == path.size() || path[next] == '/' || (path[next] == '.' && (next + 1 == path.size() || path[next + 1] == '/'))) {
                return false;
            }
        }
        return true;
    }

    // The absolute path in its normal form, without a trailing slash.
    std::string normalForm(const std::filesystem::path &path)
    {
        std::string result = isPlain(path.native()) ? path.native() : normal(path).native();
        // isPlain lets trailing slashes through, so they go here; the size check keeps "/" itself.
        while (result.size() > 1 && result.back() == '/') {
            result.pop_back();
        }
        return result;
    }

    // The root that holds the path (in normal form), the innermost when roots nest, with the path relative to
    // it (empty for the root itself).
    std::shared_ptr<Folders::Handle> lookup(const std::string &path, std::string *relative)
    {
        QMutexLocker lock(&mutex);
        // A shared copy keeps the handle open for the caller even if the registration ends right
        // after the lock is released.
        std::shared_ptr<Folders::Handle> found;
        size_t foundLength = 0;
        // The newest registration of a root serves.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            const std::string &root = it->root.native();
            const bool isRoot = path == root;
            // The character after the root must be a slash, or "/a/bc" would pass as below "/a/b".
            // The root "/" already ends in one.
            const bool below = path.size() > root.size() && path.compare(0, root.size(), root) == 0
                && (root == "/" || path[root.size()] == '/');
            if (!isRoot && !below) {
                continue;
            }
            // With roots "/s" and "/s/in", the path "/s/in/x" yields the second and "x". The
            // strict comparison keeps the newest of equal roots, which this backward walk meets
            // first.
            if (!found || root.size() > foundLength) {
                found = it->handle;
                foundLength = root.size();
                *relative = isRoot ? std::string() : path.substr(root == "/" ? 1 : root.size() + 1);
            }
        }
        return found;
    }
}

Registration::Registration(const std::filesystem::path &root)
    : _root(normalForm(root))
{
    auto opened = Folders::openRoot(_root);
    _error = opened.error;
    // A root that cannot be opened is not listed; the missing handle later tells the destructor
    // that there is nothing to remove.
    if (_error != WinError::Success) {
        return;
    }
    _handle = std::make_shared<Folders::Handle>(std::move(opened.handle));
    QMutexLocker lock(&mutex);
    entries.push_back({_root, _handle});
}

Registration::~Registration()
{
    if (!_handle) {
        return;
    }
    QMutexLocker lock(&mutex);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // Matched by handle, not by path, because the same root may be registered more than once.
        if (it->handle == _handle) {
            entries.erase(it);
            break;
        }
    }
}

// For the root "/s" and the path "/s/a/b.txt", this opens "a" and returns the name "b.txt". The
// root itself has no parent below a root, so it is answered like a path outside.
Parent parentOf(const std::filesystem::path &absolute, Folders::Access access)
{
    Parent result;
    const std::string path = normalForm(absolute);
    std::string relative;
    const auto root = lookup(path, &relative);
    if (!root || relative.empty()) {
        return result;
    }
    result.belowRoot = true;
    const size_t slash = relative.rfind('/');
    result.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    Folders::beforeAccess(path.substr(0, path.rfind('/')), access);
    auto opened = Folders::openBelow(root->fd(), slash == std::string::npos ? std::string() : relative.substr(0, slash), 0, false);
    result.folder = std::move(opened.handle);
    result.error = opened.error;
    return result;
}

// Unlike parentOf, this accepts the root itself, with an empty relative path.
Folder folderAt(const std::filesystem::path &absolute, quint64 inode, bool forListing, Folders::Access access)
{
    Folder result;
    const std::string path = normalForm(absolute);
    std::string relative;
    const auto root = lookup(path, &relative);
    if (!root) {
        return result;
    }
    result.belowRoot = true;
    Folders::beforeAccess(path, access);
    auto opened = Folders::openBelow(root->fd(), relative, inode, forListing);
    result.folder = std::move(opened.handle);
    result.error = opened.error;
    return result;
}

Folder folderToList(const std::filesystem::path &absolute, quint64 inode, Folders::Access access)
{
    auto result = folderAt(absolute, inode, /*forListing*/ true, access);
    // Outside the roots the folder is opened by its path, without the inode or beforeAccess;
    // belowRoot stays false, so the caller can tell.
    if (!result.belowRoot) {
        auto opened = Folders::openForListing(absolute);
        result.folder = std::move(opened.handle);
        result.error = opened.error;
    }
    return result;
}

}
