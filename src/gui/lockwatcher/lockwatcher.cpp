#include "lockwatcher/lockwatcher.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcLockWatcher, "gui.lockwatcher", QtInfoMsg)
}

namespace HVX {

LockWatcher::LockWatcher(QObject *parent)
    : QObject(parent)
{
}

LockWatcher::~LockWatcher() = default;

void LockWatcher::addFile(const QString &path, FileSystem::LockMode mode)
{
    qCInfo(lcLockWatcher) << "Watching for lock of" << path << mode << "being released";
    _watchedPaths.insert({path, static_cast<int>(mode)});
}

bool LockWatcher::contains(const QString &path, FileSystem::LockMode mode) const
{
    return _watchedPaths.contains({path, static_cast<int>(mode)});
}

}
