#include "common/journal/syncjournaldb.h"
#include "syncengine/syncengine.h"

namespace HVX {

namespace {
    // Whether the character right after a prefix separates a path segment: "/" and everything below it.
    bool isSeparatorAfter(const QString &path, qsizetype position)
    {
        return position < path.size() && path.at(position) <= QLatin1Char('/');
    }
}

void SyncEngine::setLocalDiscoveryOptions(LocalDiscoveryStyle style, std::set<QString> paths)
{
    _localDiscoveryStyle = style;
    _localDiscoveryPaths = std::move(paths);

    // Files with an unfinished upload are always listed locally.
    for (const auto &info : _journal->getUploadInfos()) {
        _localDiscoveryPaths.insert(info._path);
    }

    // No entry may lie inside another.
    const QString *previous = nullptr;
    for (auto it = _localDiscoveryPaths.begin(); it != _localDiscoveryPaths.end();) {
        const QString &entry = *it;
        if (previous && entry.startsWith(*previous)
            && (previous->endsWith(QLatin1Char('/')) || entry.size() == previous->size() || isSeparatorAfter(entry, previous->size()))) {
            it = _localDiscoveryPaths.erase(it);
            continue;
        }
        previous = &entry;
        ++it;
    }
}

bool SyncEngine::shouldDiscoverLocally(const QString &path) const
{
    if (_localDiscoveryStyle == Full) {
        return true;
    }

    auto it = _localDiscoveryPaths.lower_bound(path);
    if (it != _localDiscoveryPaths.end() && it->startsWith(path)) {
        if (*it == path || path.isEmpty()) {
            return true;
        }
        // The path is a parent of a listed entry.
        for (; it != _localDiscoveryPaths.end() && it->startsWith(path); ++it) {
            if (it->at(path.size()) == QLatin1Char('/')) {
                return true;
            }
        }
        return false;
    }

    if (it == _localDiscoveryPaths.begin()) {
        return false;
    }
    --it;
    // The path lies inside a listed entry.
    return path.startsWith(*it) && (it->endsWith(QLatin1Char('/')) || isSeparatorAfter(path, it->size()));
}

}
