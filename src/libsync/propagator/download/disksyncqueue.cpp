#include "propagator/download/disksyncqueue.h"

#include "common/utility/utility.h"
#include "common/utility/winutility.h"
#include "filesystem/filesystem.h"
#include "platform/files.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include <map>

namespace {
Q_LOGGING_CATEGORY(lcDiskSync, "sync.propagator.disksync", QtInfoMsg)

using Kind = HVX::DiskSyncQueue::Kind;

QString errorText(uint32_t code)
{
    return code == 0 ? QString() : HVX::Utility::formatWinError(static_cast<int32_t>(code));
}

// On the worker: the files first, all at once, then each folder once however many requests name it.
QStringList writeToDisk(const QList<std::pair<QString, Kind>> &requests)
{
    QStringList errors;
    errors.reserve(requests.size());
    std::vector<std::filesystem::path> files;
    std::map<QString, QString> folders;
    for (const auto &[path, kind] : requests) {
        if (kind == Kind::FileData) {
            files.push_back(HVX::FileSystem::toFilesystemPath(path));
        } else {
            folders.emplace(path, QString());
        }
    }
    const auto fileErrors = HVX::PlatformLayer::Files::flushFiles(files);
    for (auto &[folder, error] : folders) {
        error = errorText(HVX::PlatformLayer::Files::flushFolder(HVX::FileSystem::toFilesystemPath(folder)));
    }
    size_t file = 0;
    for (const auto &[path, kind] : requests) {
        errors.append(kind == Kind::FileData ? errorText(fileErrors[file++]) : folders[path]);
    }
    return errors;
}
}

namespace HVX {

DiskSyncQueue::DiskSyncQueue(QObject *parent)
    : QObject(parent)
{
    _pool.setMaxThreadCount(1);
    connect(&_watcher, &QFutureWatcher<QStringList>::finished, this, &DiskSyncQueue::batchFinished);
}

DiskSyncQueue::~DiskSyncQueue()
{
    _pool.waitForDone();
}

void DiskSyncQueue::flush(const QString &path, Kind kind, QObject *context, Callback then)
{
    _waiting.append({path, kind, context, std::move(then)});
    if (_running.isEmpty() && !_startQueued) {
        // Whatever else finishes in this pass of the event loop joins the batch.
        _startQueued = true;
        QTimer::singleShot(0, this, &DiskSyncQueue::startBatch);
    }
}

void DiskSyncQueue::startBatch()
{
    _startQueued = false;
    if (!_running.isEmpty() || _waiting.isEmpty()) {
        return;
    }
    _running.swap(_waiting);
    QList<std::pair<QString, Kind>> requests;
    requests.reserve(_running.size());
    for (const auto &request : std::as_const(_running)) {
        requests.append({request.path, request.kind});
    }
    ++_batches;
    _batchTimer.start();
    qCDebug(lcDiskSync) << "Writing" << requests.size() << "files and folders to the disk";
    _watcher.setFuture(QtConcurrent::run(&_pool, writeToDisk, requests));
}

void DiskSyncQueue::batchFinished()
{
    const QStringList errors = _watcher.future().result();
    const QList<Request> done = std::exchange(_running, {});
    qCDebug(lcDiskSync) << "Wrote" << done.size() << "files and folders to the disk in" << _batchTimer.elapsed() << "ms";
    QStringList files;
    QStringList folders;
    for (const auto &request : done) {
        (request.kind == Kind::FileData ? files : folders).append(request.path);
    }
    const QPointer<DiskSyncQueue> alive(this);
    Q_EMIT batchWritten(files, folders);
    if (!alive) {
        return;
    }
    // The next batch goes to the disk while this one's requesters carry on.
    startBatch();
    for (qsizetype i = 0; i < done.size() && alive; ++i) {
        const auto &request = done.at(i);
        if (!errors.at(i).isEmpty()) {
            qCWarning(lcDiskSync) << "Could not write" << request.path << "to the disk:" << errors.at(i);
        }
        if (request.context) {
            request.then(errors.at(i));
        }
    }
}

}
