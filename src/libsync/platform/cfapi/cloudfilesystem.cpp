/*
 * Tracks connections, data transfers and renames under one mutex, and lets a requesting thread
 * sleep until the provider answers. A request is first registered under a new key, then announced
 * through invoke, then waited for; the provider answers from its callback or a later call with
 * that key. Each answer changes the shared entry and wakes the waiters, which check their own
 * condition again. Disconnecting answers whatever is still open, so no waiter is left to its
 * timeout.
 */
#include "platform/cfapi/cloudfilesystem.h"

#include "platform/cfapi/cloudfilerecord.h"
#include "platform/cfapi/modelpaths.h"
#include "platform/winerror.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HVX::PlatformLayer::CloudFiles {

namespace {
    using WinError::hresultFromWin32;
    constexpr int64_t blockSize = 4096;



    // Writes the block at its offset and gives the file its times back; 0 or a Windows error.
    uint32_t writeBlock(int fd, const struct timespec times[2], const void *buffer, int64_t offset, int64_t length)
    {
        uint32_t error = WinError::Success;
        const char *data = static_cast<const char *>(buffer);
        // pwrite may store fewer bytes than asked, so the loop goes on from what is done.
        for (int64_t done = 0; done < length;) {
            const auto written = ::pwrite(fd, data + done, size_t(length - done), off_t(offset + done));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                // Fetched right after the failed pwrite, before futimens can change errno.
                error = WinError::lastError();
                break;
            }
            done += written;
        }
        ::futimens(fd, times);
        return error;
    }
}

// Runs with _mutex held and wakes nobody; callers do that where another thread may be waiting.
// Resetting fd keeps a second call from closing a descriptor number that has since been reused.
void CloudFileSystem::Transfer::end(NtStatus endStatus)
{
    done = true;
    status = endStatus;
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

CloudFileSystem &CloudFileSystem::instance()
{
    // Never deleted, so threads still running at process exit don't meet a destroyed mutex.
    static CloudFileSystem *system = new CloudFileSystem;
    return *system;
}

CloudFileSystem::CloudFileSystem()
{
    // Requests wait on these threads for the provider, so there are enough for many at once.
    _threads.setMaxThreadCount(32);
}

void CloudFileSystem::runOnWorker(std::function<void()> work)
{
    _threads.start(std::move(work));
}

std::chrono::milliseconds CloudFileSystem::requestTimeout() const
{
    QMutexLocker lock(&_mutex);
    return _requestTimeout;
}

void CloudFileSystem::setRequestTimeout(std::chrono::milliseconds timeout)
{
    QMutexLocker lock(&_mutex);
    _requestTimeout = timeout;
}

HResult CloudFileSystem::connect(const QString &root, const CallbackRegistration *table, const void *context, uint32_t flags, ConnectionKey *key)
{
    if (!table || !key) {
        return hresultFromWin32(WinError::InvalidParameter);
    }
    auto connection = std::make_shared<Connection>();
    connection->root = QDir::cleanPath(root);
    // The table has no length: an entry of type None must end it, or the loop runs past its end.
    for (const CallbackRegistration *entry = table; entry->type != CallbackType::None; ++entry) {
        connection->table.push_back(*entry);
    }
    connection->context = context;
    connection->flags = flags;
    QMutexLocker lock(&_mutex);
    for (const auto &other : std::as_const(_connections)) {
        // Paths are compared after cleanPath, so "/data/sync/" and "/data/sync" are the same root.
        if (other->root == connection->root) {
            return hresultFromWin32(WinError::CloudFileAlreadyConnected);
        }
    }
    // The counter is shared with newKey, so a connection never has the same key as a transfer or
    // rename.
    connection->key = ++_nextKey;
    _connections.insert(connection->key, connection);
    *key = connection->key;
    return 0;
}

HResult CloudFileSystem::disconnect(ConnectionKey key)
{
    QMutexLocker lock(&_mutex);
    // Removing the connection first means invoke finds nothing from here on and no new callback
    // starts.
    const auto connection = _connections.take(key);
    if (!connection) {
        return hresultFromWin32(WinError::CloudFileProviderNotRunning);
    }
    for (auto it = _transfers.begin(); it != _transfers.end();) {
        if (it.value()->connection != key) {
            ++it;
            continue;
        }
        if (!it.value()->done) {
            it.value()->end(Status::CloudFileProviderNotRunning);
        }
        // A waiter holds its own shared pointer, so it can still read the status after the entry
        // is gone.
        it = _transfers.erase(it);
    }
    // Renames are only marked, not erased, because waitForRename looks its entry up by key and
    // removes it itself.
    for (auto &rename : _renames) {
        if (rename.connection == key && !rename.acknowledged) {
            rename.acknowledged = true;
            rename.status = Status::CloudFileProviderNotRunning;
        }
    }
    _changed.wakeAll();
    // Callbacks that have already started may still use the context, so this returns only once
    // they are finished. The wait releases the mutex, which they need to finish. Calling this from
    // a callback of the same connection would wait for itself.
    while (connection->running > 0) {
        _changed.wait(&_mutex);
    }
    return 0;
}

std::optional<CloudFileSystem::ConnectionView> CloudFileSystem::connectionOf(const QString &path) const
{
    QMutexLocker lock(&_mutex);
    for (const auto &connection : _connections) {
        if (ModelPaths::isInside(path, connection->root)) {
            return ConnectionView{connection->key, connection->root, connection->flags};
        }
    }
    return std::nullopt;
}

// True means that the callback ran, not that the request succeeded; the outcome comes through the
// wait methods. False means no connection, no entry of that type or a null callback, so nobody
// will answer.
bool CloudFileSystem::invoke(ConnectionKey key, CallbackType type, CallbackInfo &info, const CallbackParameters &parameters)
{
    QMutexLocker lock(&_mutex);
    const auto connection = _connections.value(key);
    if (!connection) {
        return false;
    }
    const auto entry = std::find_if(connection->table.cbegin(), connection->table.cend(), [type](const auto &e) { return e.type == type; });
    if (entry == connection->table.cend() || !entry->callback) {
        return false;
    }
    info.connectionKey = key;
    info.callbackContext = connection->context;
    // Counted before the lock is released, so a disconnect in between sees the callback and waits
    // for it.
    ++connection->running;
    // The callback may answer at once through transferData or ackRename, which take the same
    // mutex. The local shared pointer keeps the table behind entry alive meanwhile.
    lock.unlock();
    entry->callback(&info, &parameters);
    lock.relock();
    --connection->running;
    _changed.wakeAll();
    return true;
}

TransferKey CloudFileSystem::newKey()
{
    QMutexLocker lock(&_mutex);
    return ++_nextKey;
}

// Must come before the callback is invoked, or an immediate answer finds no transfer and is
// refused. If the file can't be opened the transfer is registered all the same, and the first
// valid block then fails with FileNotFound. The times saved here are put back after each block, so
// filling in content doesn't look like an edit.
void CloudFileSystem::beginTransfer(ConnectionKey connection, TransferKey key, const QString &path, int64_t fileSize)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->connection = connection;
    transfer->path = path;
    transfer->fileSize = fileSize;
    transfer->fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    struct stat st = {};
    if (transfer->fd >= 0 && ::fstat(transfer->fd, &st) == 0) {
        transfer->times[0] = st.st_atim;
        transfer->times[1] = st.st_mtim;
    }
    QMutexLocker lock(&_mutex);
    _transfers.insert(key, transfer);
}

// Needs _mutex held; the wait gives it up and takes it back. The deadline spans the whole wait, so
// wakeups meant for other requests don't extend it. The condition is tested once more on timeout,
// as the answer may have come just then.
bool CloudFileSystem::waitUntil(const std::function<bool()> &ended)
{
    QDeadlineTimer deadline(_requestTimeout);
    while (!ended()) {
        if (!_changed.wait(&_mutex, deadline)) {
            return ended();
        }
    }
    return true;
}

NtStatus CloudFileSystem::waitForTransfer(TransferKey key)
{
    QMutexLocker lock(&_mutex);
    const auto transfer = _transfers.value(key);
    if (!transfer) {
        return Status::CloudFileUnsuccessful;
    }
    // Ended requests stay known until their connection goes: the provider may still report progress.
    if (!waitUntil([&transfer] { return transfer->done; })) {
        // Ending the transfer here makes transferData refuse blocks that arrive after the timeout.
        transfer->end(Status::CloudFileRequestTimeout);
    }
    return transfer->status;
}

// Whichever ending comes first wins: a finished transfer keeps its status and false is returned.
// The optional outputs are filled only on true.
bool CloudFileSystem::failTransfer(TransferKey key, NtStatus status, ConnectionKey *connection, QString *path, int64_t *fileSize)
{
    QMutexLocker lock(&_mutex);
    const auto transfer = _transfers.value(key);
    if (!transfer || transfer->done) {
        return false;
    }
    if (connection) {
        *connection = transfer->connection;
    }
    if (path) {
        *path = transfer->path;
    }
    if (fileSize) {
        *fileSize = transfer->fileSize;
    }
    transfer->end(status);
    _changed.wakeAll();
    return true;
}

// Walks the ranges by rising offset and stops at the first gap. With a size of 10000 and ranges
// 0-4096 and 8192-10000, end stays at 4096 and the result is false; once 4096-8192 arrives, end
// reaches 10000.
bool CloudFileSystem::covers(const Transfer &transfer) const
{
    int64_t end = 0;
    for (auto it = transfer.received.cbegin(); it != transfer.received.cend() && it.key() <= end; ++it) {
        end = std::max(end, it.value());
    }
    return end >= transfer.fileSize;
}

HResult CloudFileSystem::transferData(const OperationInfo &info, const OperationParameters::TransferData &data, QString *path)
{
    QMutexLocker lock(&_mutex);
    if (!_connections.contains(info.connectionKey)) {
        return hresultFromWin32(WinError::CloudFileProviderNotRunning);
    }
    const auto transfer = _transfers.value(info.transferKey);
    if (!transfer || transfer->connection != info.connectionKey || transfer->done) {
        return hresultFromWin32(WinError::CloudFileInvalidRequest);
    }
    *path = transfer->path;
    // A failure status ends the request without any data; the call itself still returns 0, because
    // the report was accepted.
    if (data.completionStatus != Status::Success) {
        transfer->end(data.completionStatus);
        _changed.wakeAll();
        return 0;
    }
    // Blocks start at multiples of 4096 bytes and are such multiples long, except the one that ends the file.
    const int64_t end = data.offset + data.length;
    // For a size of 10000, offset 8192 with length 1808 passes since it ends the file, while
    // offset 4096 with length 1000 is refused. A refused block leaves the transfer open, so the
    // provider can send it again.
    if (!data.buffer || data.offset < 0 || data.length <= 0 || end > transfer->fileSize || data.offset % blockSize != 0
        || (data.length % blockSize != 0 && end != transfer->fileSize)) {
        return hresultFromWin32(WinError::CloudFileInvalidRequest);
    }
    if (transfer->fd < 0) {
        return hresultFromWin32(WinError::FileNotFound);
    }
    const uint32_t error = writeBlock(transfer->fd, transfer->times, data.buffer, data.offset, data.length);
    if (error != WinError::Success) {
        return hresultFromWin32(error);
    }
    // A new offset starts at 0; a block sent again keeps the larger end, so a shorter repeat can't
    // shrink the range.
    auto &rangeEnd = transfer->received[data.offset];
    rangeEnd = std::max(rangeEnd, end);
    if (covers(*transfer)) {
        // Goes through the open descriptor, so it reaches the right file even if it was renamed
        // meanwhile. The record has to be updated before end, which closes that descriptor.
        const auto file = std::filesystem::path("/proc/self/fd") / std::to_string(transfer->fd);
        if (auto record = CloudFileRecord::read(file)) {
            record->partial = false;
            record->write(file);
        }
        transfer->end(Status::Success);
        _changed.wakeAll();
    }
    return 0;
}

HResult CloudFileSystem::reportProgress(ConnectionKey connection, TransferKey key, QString *path) const
{
    QMutexLocker lock(&_mutex);
    if (!_connections.contains(connection)) {
        return hresultFromWin32(WinError::CloudFileProviderNotRunning);
    }
    const auto transfer = _transfers.value(key);
    // Unlike transferData, a finished transfer is accepted here.
    if (!transfer || transfer->connection != connection) {
        return hresultFromWin32(WinError::CloudFileInvalidRequest);
    }
    *path = transfer->path;
    return 0;
}

void CloudFileSystem::beginRename(ConnectionKey connection, TransferKey key)
{
    QMutexLocker lock(&_mutex);
    _renames.insert(key, {connection, false, Status::Success});
}

NtStatus CloudFileSystem::waitForRename(TransferKey key)
{
    QMutexLocker lock(&_mutex);
    if (!_renames.contains(key)) {
        return Status::CloudFileUnsuccessful;
    }
    // The entry is looked up again at each check, since other renames may come and go while the
    // lock is released.
    const bool ended = waitUntil([this, key] { return _renames[key].acknowledged; });
    // Removed on timeout too, so a late acknowledgement is refused as an invalid request.
    const Rename rename = _renames.take(key);
    return ended ? rename.status : Status::CloudFileRequestTimeout;
}

HResult CloudFileSystem::ackRename(const OperationInfo &info, NtStatus status)
{
    QMutexLocker lock(&_mutex);
    if (!_connections.contains(info.connectionKey)) {
        return hresultFromWin32(WinError::CloudFileProviderNotRunning);
    }
    const auto it = _renames.find(info.transferKey);
    // Only the first answer counts, and only from the connection the rename was registered for.
    if (it == _renames.end() || it->connection != info.connectionKey || it->acknowledged) {
        return hresultFromWin32(WinError::CloudFileInvalidRequest);
    }
    it->acknowledged = true;
    it->status = status;
    _changed.wakeAll();
    return 0;
}

}
