#include "lockwatcher/lockwatcher.h"

#include "common/utility/utility.h"

#include <QtCore/QList>
#include <QtCore/QLoggingCategory>

using namespace std::chrono_literals;

namespace {
Q_LOGGING_CATEGORY(lcLockWatcher, "gui.lockwatcher", QtInfoMsg)
}

namespace HVX {

LockWatcher::LockWatcher(QObject *parent)
    : QObject(parent)
{
    connect(&_timer, &QTimer::timeout, this, &LockWatcher::checkFiles);
    _timer.start(20s);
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

void LockWatcher::removeFilesBelow(const QString &folderPath)
{
    const auto cs = Utility::fsCasePreserving() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    _watchedPaths.removeIf([&](const QPair<QString, int> &entry) { return entry.first.startsWith(folderPath, cs); });
}

void LockWatcher::setCheckInterval(std::chrono::milliseconds interval)
{
    _timer.start(interval);
}

void LockWatcher::checkFiles()
{
    // Receivers may add files; those are checked next time.
    const auto watched = _watchedPaths;
    QList<QPair<QString, int>> released;
    for (const auto &entry : watched) {
        const auto mode = static_cast<FileSystem::LockMode>(entry.second);
        if (FileSystem::isFileLocked(entry.first, mode)) {
            continue;
        }
        qCInfo(lcLockWatcher) << "Lock of" << entry.first << mode << "was released";
        Q_EMIT fileUnlocked(entry.first, mode);
        released.append(entry);
    }
    for (const auto &entry : std::as_const(released)) {
        _watchedPaths.remove(entry);
    }
}

}
