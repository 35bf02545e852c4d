/*
 * Keeps two hashes that mirror each other, from watch to path and from path to watch. Every change
 * goes through both, so that a path has one watch and a watch one path.
 */
#include "folderwatcher/watchtree.h"

namespace HVX {

void WatchTree::insert(int watch, const QString &relativePath)
{
    // The system gives the same descriptor again for a folder that is watched already.
    remove(watch);
    // A folder made anew at a known path gets a new descriptor; the old one must not keep claiming
    // the path.
    if (const int previous = _watches.value(relativePath, -1); previous != -1) {
        _paths.remove(previous);
    }
    _paths.insert(watch, relativePath);
    _watches.insert(relativePath, watch);
}

void WatchTree::remove(int watch)
{
    const auto it = _paths.constFind(watch);
    if (it == _paths.cend()) {
        return;
    }
    // The path may belong to a newer watch by now, whose entry has to stay.
    if (_watches.value(it.value(), -1) == watch) {
        _watches.remove(it.value());
    }
    _paths.erase(it);
}

bool WatchTree::isAtOrBelow(const QString &path, const QString &folder)
{
    if (folder.isEmpty()) {
        return true;
    }
    // The separator check keeps "ab" from counting as below "a", while "a/b" does.
    return path.startsWith(folder) && (path.size() == folder.size() || path.at(folder.size()) == QLatin1Char('/'));
}

QList<int> WatchTree::subtree(const QString &relativePath) const
{
    QList<int> result;
    for (auto it = _paths.cbegin(); it != _paths.cend(); ++it) {
        if (isAtOrBelow(it.value(), relativePath)) {
            result.append(it.key());
        }
    }
    return result;
}

void WatchTree::move(const QString &from, const QString &to)
{
    const QList<int> moved = subtree(from);
    for (const int watch : moved) {
        _watches.remove(_paths.value(watch));
    }
    for (const int watch : moved) {
        QString &path = _paths[watch];
        // Moving "a" to "b/c" turns "a/x" into "b/c" plus "/x".
        path = to + path.mid(from.size());
        // A folder that stood at the target before was replaced by the move.
        if (const int replaced = _watches.value(path, -1); replaced != -1) {
            _paths.remove(replaced);
        }
        _watches.insert(path, watch);
    }
}

void WatchTree::clear()
{
    _paths.clear();
    _watches.clear();
}

}
