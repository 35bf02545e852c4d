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

    QMutex mutex;
    std::vector<Entry> entries;

    std::filesystem::path normal(const std::filesystem::path &path)
    {
        auto result = path.lexically_normal();
        if (!result.has_filename() && result.has_relative_path()) {
            result = result.parent_path();
        }
        return result;
    }

    // The root that holds the path, the innermost when roots nest, with the path relative to it ("." for the
    // root itself).
    std::shared_ptr<Folders::Handle> lookup(const std::filesystem::path &absolute, std::filesystem::path *relative)
    {
        const auto path = normal(absolute);
        QMutexLocker lock(&mutex);
        std::shared_ptr<Folders::Handle> found;
        size_t foundLength = 0;
        // The newest registration of a root serves.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            const auto rel = path.lexically_relative(it->root);
            if (rel.empty() || *rel.begin() == "..") {
                continue;
            }
            const auto length = it->root.native().size();
            if (!found || length > foundLength) {
                found = it->handle;
                foundLength = length;
                *relative = rel;
            }
        }
        return found;
    }
}

Registration::Registration(const std::filesystem::path &root)
    : _root(normal(root))
{
    auto opened = Folders::openRoot(_root);
    _error = opened.error;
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
        if (it->handle == _handle) {
            entries.erase(it);
            break;
        }
    }
}

Parent parentOf(const std::filesystem::path &absolute, Folders::Access access)
{
    Parent result;
    std::filesystem::path relative;
    const auto root = lookup(absolute, &relative);
    if (!root || relative == ".") {
        return result;
    }
    result.belowRoot = true;
    result.name = relative.filename();
    const auto folderPath = normal(absolute).parent_path();
    Folders::beforeAccess(folderPath, access);
    auto opened = Folders::openBelow(root->fd(), relative.parent_path(), 0, false);
    result.folder = std::move(opened.handle);
    result.error = opened.error;
    return result;
}

Folder folderAt(const std::filesystem::path &absolute, quint64 inode, bool forListing, Folders::Access access)
{
    Folder result;
    std::filesystem::path relative;
    const auto root = lookup(absolute, &relative);
    if (!root) {
        return result;
    }
    result.belowRoot = true;
    Folders::beforeAccess(normal(absolute), access);
    auto opened = Folders::openBelow(root->fd(), relative == "." ? std::filesystem::path() : relative, inode, forListing);
    result.folder = std::move(opened.handle);
    result.error = opened.error;
    return result;
}

Folder folderToList(const std::filesystem::path &absolute, quint64 inode, Folders::Access access)
{
    auto result = folderAt(absolute, inode, /*forListing*/ true, access);
    if (!result.belowRoot) {
        auto opened = Folders::openForListing(absolute);
        result.folder = std::move(opened.handle);
        result.error = opened.error;
    }
    return result;
}

}
