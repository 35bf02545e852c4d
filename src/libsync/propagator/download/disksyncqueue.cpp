#include "propagator/download/disksyncqueue.h"

#include "common/utility/utility.h"
#include "common/utility/winutility.h"
#include "filesystem/filesystem.h"
#include "platform/files.h"
#include "platform/winerror.h"
#include "propagator/download/writewholefile.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFile>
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

struct Work
{
    QString path;
    Kind kind;
    std::optional<QByteArray> data;
};

// Creates a new file with its content and the hidden mark; the error text, else empty.
QString createFile(const QString &path, const QByteArray &data)
{
    const auto opened = HVX::openTemporaryFile(path, HVX::TemporaryFileOpen::New);
    if (opened.handle == HVX::PlatformLayer::Files::InvalidHandle) {
        return opened.error == HVX::PlatformLayer::WinError::FileInvalid ? HVX::FileSystem::notAsListedText(path) : errorText(opened.error);
    }
    QFile file(path);
    if (!file.open(opened.handle, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        HVX::PlatformLayer::Files::close(opened.handle);
        return file.errorString();
    }
    if (const QString error = HVX::writeWholeData(file, data, path); !error.isEmpty()) {
        return error;
    }
    file.close();
    HVX::FileSystem::setFileHidden(path, true);
    return QString();
}

// On the worker: new files are written, then the files are flushed all at once, then each folder once
// however many requests name it.
QStringList writeToDisk(const QList<Work> &requests)
{
    QStringList errors(requests.size());
    std::vector<std::filesystem::path> files;
    std::vector<qsizetype> fileRequests;
    std::map<QString, QString> folders;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const auto &request = requests.at(i);
        if (request.kind == Kind::Folder) {
            folders.emplace(request.path, QString());
            continue;
        }
        if (request.data) {
            errors[i] = createFile(request.path, *request.data);
            if (!errors[i].isEmpty()) {
                continue;
            }
        }
        files.push_back(HVX::FileSystem::toFilesystemPath(request.path));
        fileRequests.push_back(i);
    }
    const auto fileErrors = HVX::PlatformLayer::Files::flushFiles(files);
    for (size_t f = 0; f < fileErrors.size(); ++f) {
        errors[fileRequests[f]] = errorText(fileErrors[f]);
    }
    for (auto &[folder, error] : folders) {
        error = errorText(HVX::PlatformLayer::Files::flushFolder(HVX::FileSystem::toFilesystemPath(folder)));
    }
    for (qsizetype i = 0; i < requests.size(); ++i) {
        if (requests.at(i).kind == Kind::Folder) {
            errors[i] = folders[requests.at(i).path];
        }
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
    enqueue({path, kind, context, std::move(then), std::nullopt, {}});
}

void DiskSyncQueue::writeHidden(const QString &path, const QByteArray &data, QObject *context, std::function<void()> beforeCreation, Callback then)
{
    enqueue({path, Kind::FileData, context, std::move(then), data, std::move(beforeCreation)});
}

void DiskSyncQueue::enqueue(Request &&request)
{
    _waiting.append(std::move(request));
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
    QList<Work> requests;
    requests.reserve(_running.size());
    for (const auto &request : std::as_const(_running)) {
        if (request.beforeCreation && request.context) {
            request.beforeCreation();
        }
        requests.append({request.path, request.kind, request.data});
    }
    ++_batches;
    _batchTimer.start();
    qCDebug(lcDiskSync) << "Writing" << requests.size() << "files and folders to the disk";
    _watcher.setFuture(QtConcurrent::run(&_pool, writeToDisk, std::move(requests)));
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
