#pragma once

#include "veltaroguilib.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

namespace HVX {

// Which watch descriptor watches which folder of a tree, by the folder's path relative to the root ("" for the
// root itself), in both directions.
class HVX_GUI_EXPORT WatchTree
{
public:
    void insert(int watch, const QString &relativePath);
    // Empty for the root, null for an unknown watch.
    QString path(int watch) const { return _paths.value(watch); }
    bool contains(int watch) const { return _paths.contains(watch); }
    int watch(const QString &relativePath) const { return _watches.value(relativePath, -1); }
    void remove(int watch);
    // The watches of the folder and every folder below it.
    QList<int> subtree(const QString &relativePath) const;
    // The folder and everything below it moved: the watches stay, their paths change.
    void move(const QString &from, const QString &to);
    void clear();
    int size() const { return static_cast<int>(_paths.size()); }

private:
    static bool isAtOrBelow(const QString &path, const QString &folder);

    QHash<int, QString> _paths;
    QHash<QString, int> _watches;
};

}
