#include "folderwatcher/folderwatcher.h"

#include "folder/folder.h"

#include <utility>

namespace HVX {

FolderWatcher::FolderWatcher(Folder *folder)
    : QObject(folder)
    , _folder(folder)
{
}

FolderWatcher::~FolderWatcher() = default;

void FolderWatcher::init(const QString &root)
{
    _root = root;
}

QSet<QString> FolderWatcher::popChangeSet()
{
    return std::exchange(_changeSet, {});
}

bool FolderWatcher::isReliable() const
{
    // Without a back end nothing is watched.
    return false;
}

void FolderWatcher::startNotificatonTest(const QString &path)
{
    _testNotificationPath = path;
}

}
