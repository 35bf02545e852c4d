/*
 * Gathers the paths that a back end reports and passes them on in batches. addChanges() drops
 * ignored paths and starts a one-shot timer for the first batch entry; when it fires,
 * deliverChanges() empties the stores and emits the writes before the changed paths. Beside this
 * runs a self-test: once the back end is ready a file is touched, and if its notification does not
 * come back in time the watcher is marked unreliable.
 */
#include "folderwatcher/folderwatcher.h"

#include "common/filesystembase/filesystembase.h"
#include "common/utility/utility.h"
#include "filesystem/filesystem.h"
#include "folder/folder.h"
#include "folderwatcher/folderwatcherprivate.h"
#include "propagator/download/downloadtmpfilename.h"
#include "syncrunfilelog/syncrunfilelog.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

#include <filesystem>
#include <utility>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcFolderWatcher, "gui.folderwatcher", QtInfoMsg)

namespace HVX {

std::chrono::milliseconds FolderWatcher::NotificationDelay = 10s;
std::chrono::milliseconds FolderWatcher::TestNotificationTimeout = 15s;
std::chrono::milliseconds FolderWatcher::ReadyRetryInterval = 1s;

FolderWatcher::FolderWatcher(Folder *folder)
    : QObject(folder)
    , _folder(folder)
{
    // The delay is read once here, so a later change of NotificationDelay reaches only watchers
    // built afterwards.
    _timer.setInterval(NotificationDelay);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &FolderWatcher::deliverChanges);
}

FolderWatcher::~FolderWatcher() = default;

void FolderWatcher::init(const QString &root)
{
    // The earlier back end goes once the new one runs.
    auto previous = std::exchange(_d, std::make_unique<FolderWatcherPrivate>(this, root));
    // Only the stopped state is lifted by a new back end; unreliability from a failed test stays.
    _stopped = false;
}

void FolderWatcher::addChanges(QSet<QString> &&paths, const QSet<QString> &written, const QSet<QString> &placedByDownload)
{
    // In the order seen: a download after a write replaced the written file, a write after a download is the
    // user's.
    for (const QString &path : placedByDownload) {
        _writes.written.remove(path);
        _writes.placedByDownload.insert(path);
    }
    for (auto it = paths.begin(); it != paths.end();) {
        // The test file counts even when it is dropped below.
        if (!_testNotificationPath.isEmpty() && Utility::fileNamesEqual(*it, _testNotificationPath)) {
            qCDebug(lcFolderWatcher) << "The test notification arrived";
            _testNotificationPath.clear();
        }
        if (pathIsIgnored(*it)) {
            it = paths.erase(it);
        } else {
            ++it;
        }
    }
    // A write is kept only if its path passed the filter above, whereas downloads were recorded
    // without that test. A path in both sets of one call ends as written, because this loop runs
    // last.
    for (const QString &path : written) {
        if (paths.contains(path)) {
            _writes.written.insert(path);
            _writes.placedByDownload.remove(path);
        }
    }
    if (paths.isEmpty()) {
        return;
    }
    _changeSet.unite(paths);
    // A running timer is not restarted, so steady changes cannot put off the delivery: with a
    // delay of 10 s, changes at 0 s and 9 s both go out at 10 s. changesDetected is emitted once
    // per batch.
    if (!_timer.isActive()) {
        _timer.start();
        Q_EMIT changesDetected();
    }
}

void FolderWatcher::deliverChanges()
{
    // Both stores are emptied before anything is emitted, so changes that arrive while the
    // receivers run go into the next batch.
    const Writes writes = popWrites();
    const QSet<QString> changes = popChangeSet();
    if (!writes.written.isEmpty() || !writes.placedByDownload.isEmpty()) {
        qCInfo(lcFolderWatcher) << "Written in place:" << writes.written << "put in place by a download:" << writes.placedByDownload;
        Q_EMIT pathsWritten(writes.written, writes.placedByDownload);
    }
    if (changes.isEmpty()) {
        return;
    }
    qCInfo(lcFolderWatcher) << "Detected changes in paths:" << changes;
    Q_EMIT pathChanged(changes);
}

QSet<QString> FolderWatcher::popChangeSet()
{
    // Taking the set before the timer fires also ends the current batch; the next change then
    // starts a full delay and emits changesDetected again.
    _timer.stop();
    return std::exchange(_changeSet, {});
}

FolderWatcher::Writes FolderWatcher::popWrites()
{
    return std::exchange(_writes, {});
}

bool FolderWatcher::isInternalFile(const QString &path) const
{
    // A file system that ignores case may report a path in another case than the one stored, so
    // the comparison follows it.
    const auto cs = Utility::fsCasePreserving() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // The journal and its side files ("-wal", "-shm", "-journal").
    if (path.startsWith(_folder->journalDb()->databaseFilePath(), cs)) {
        return true;
    }
    // Without a slash lastIndexOf() gives -1, so mid(0) takes the whole path as the file name.
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (isDownloadTmpFileName(fileName)) {
        return true;
    }
    // The sync-run log and its rotated copies, in the root.
    const QString log = _folder->path() + SyncRunFileLog::fileName();
    // The dot limits the prefix match to rotated copies; a file whose name merely begins like the
    // log's is not caught.
    return path.compare(log, cs) == 0 || path.startsWith(log + QLatin1Char('.'), cs);
}

bool FolderWatcher::pathIsIgnored(const QString &path) const
{
    if (isInternalFile(path)) {
        qCDebug(lcFolderWatcher) << "* Ignoring file" << path;
        return true;
    }
    if (QFileInfo::exists(path)) {
        // A conflict file is reported even when the exclude rules match it.
        const bool ignored = _folder->isFileExcludedAbsolute(path) && !Utility::isConflictFile(path);
        if (ignored) {
            qCDebug(lcFolderWatcher) << "* Ignoring file" << path;
        }
        return ignored;
    }

    // Removed or moved away: kept only when the journal knows it.
    std::error_code error;
    // The weak form accepts a path whose last parts no longer exist, as is the case here. Root and
    // path are both resolved, since a symbolic link in just one of them would spoil the relative
    // path.
    const auto canonical = std::filesystem::weakly_canonical(FileSystem::toFilesystemPath(path), error);
    std::filesystem::path root;
    if (!error) {
        root = std::filesystem::weakly_canonical(FileSystem::toFilesystemPath(_folder->path()), error);
    }
    if (error) {
        qCDebug(lcFolderWatcher) << "* Failed to lookup record for path:" << path << "error:" << QString::fromStdString(error.message());
        // A path that cannot be resolved is kept: a needless notification costs less than a lost
        // one.
        return false;
    }
    auto relative = canonical.lexically_relative(root);
    if (relative.empty()) {
        relative = canonical;
    }
    // The journal is asked by the path below the root: for root /data/sync, the removed
    // /data/sync/a/b.txt is looked up as a/b.txt.
    if (_folder->journalDb()->getFileRecord(FileSystem::fromFilesystemPath(relative)).isValid()) {
        qCDebug(lcFolderWatcher) << "* Not ignoring removed file" << path;
        return false;
    }
    qCDebug(lcFolderWatcher) << "* Ignoring file" << path << "It no longer exists and we don't have it in the database.";
    return true;
}

void FolderWatcher::startNotificatonTest(const QString &path)
{
    _testNotificationPath = path;
    startNotificationTestWhenReady();
}

void FolderWatcher::startNotificationTestWhenReady()
{
    // An empty path means that no test is pending, which also ends the retries.
    if (_testNotificationPath.isEmpty()) {
        return;
    }
    // Tries again at each interval, without a limit, until a back end exists and reports ready; a
    // file touched earlier could go unnoticed.
    if (!_d || !_d->isReady()) {
        QTimer::singleShot(ReadyRetryInterval, this, &FolderWatcher::startNotificationTestWhenReady);
        return;
    }
    touchTestFile();
    QTimer::singleShot(TestNotificationTimeout, this, [this] {
        // The path doubles as the pending mark: addChanges() clears it on arrival, so a path still
        // set here means that nothing came.
        if (!_testNotificationPath.isEmpty()) {
            markUnreliable(tr("The watcher did not receive a test notification."));
        }
        _testNotificationPath.clear();
    });
}

void FolderWatcher::touchTestFile()
{
    const auto path = FileSystem::toFilesystemPath(_testNotificationPath);
    if (QFile::exists(_testNotificationPath)) {
        // Counting up from the stored time changes it on every call, even on two within the same
        // second.
        FileSystem::setModTime(path, FileSystem::getModTime(path) + 1);
        return;
    }
    // Missing at a first start: making it is as good a change as touching it.
    QFile file(_testNotificationPath);
    // Append keeps the content if the file has appeared since the check, where WriteOnly alone
    // would truncate it. A failure is only logged here; the timeout then reports the missing
    // notification.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qCWarning(lcFolderWatcher) << "Could not make the test file" << _testNotificationPath << file.errorString();
    }
}

void FolderWatcher::markUnreliable(const QString &message, bool stopped)
{
    // Read before either flag changes, so becameUnreliable goes out only on the step from reliable
    // to unreliable and later causes are just logged.
    const bool wasReliable = isReliable();
    if (stopped) {
        _stopped = true;
    } else {
        _isReliable = false;
    }
    if (!wasReliable) {
        qCInfo(lcFolderWatcher) << "Already unreliable:" << message;
        return;
    }
    qCWarning(lcFolderWatcher) << "The watcher of" << _folder->path() << "is unreliable from now on:" << message;
    Q_EMIT becameUnreliable(message);
}

int FolderWatcher::testLinuxWatchCount() const
{
    // -1 stands for no back end, to tell it from a back end with 0 watches.
    return _d ? _d->watchCount() : -1;
}

}
