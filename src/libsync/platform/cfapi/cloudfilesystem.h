#pragma once

#include "platform/cfapi/cftypes.h"

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QThreadPool>
#include <QtCore/QWaitCondition>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace HVX::PlatformLayer::CloudFiles {

// The running state of the Cloud Files model: connected sync roots, the content requests and renames that
// wait for the provider's answer, and the system's worker threads. Internal to the model; cldapi.h and
// driver.h are its faces.
class CloudFileSystem
{
public:
    static CloudFileSystem &instance();

    void runOnWorker(std::function<void()> work);
    QThreadPool *threads() { return &_threads; }

    std::chrono::milliseconds requestTimeout() const;
    void setRequestTimeout(std::chrono::milliseconds timeout);

    struct ConnectionView
    {
        ConnectionKey key = 0;
        QString root;
        uint32_t flags = 0;
    };

    HResult connect(const QString &root, const CallbackRegistration *table, const void *context, uint32_t flags, ConnectionKey *key);
    // Waits for the callbacks still running on the connection; its waiting requests fail.
    HResult disconnect(ConnectionKey key);
    // The connection of the sync root that holds the path.
    std::optional<ConnectionView> connectionOf(const QString &path) const;
    // Calls the connection's callback of that type on this thread; false when there is no such connection or
    // callback. The connection and context fields of the info are filled in.
    bool invoke(ConnectionKey key, CallbackType type, CallbackInfo &info, const CallbackParameters &parameters);

    TransferKey newKey();

    // Content requests: the provider answers with TRANSFER_DATA until the whole file is on disk, or with a
    // failure status.
    void beginTransfer(ConnectionKey connection, TransferKey key, const QString &path, int64_t fileSize);
    // The request's end status; RequestTimeout when the deadline passed first (the request is then dropped).
    NtStatus waitForTransfer(TransferKey key);
    // Ends a waiting request with a status; false when none waits under the key. Tells the request's
    // connection, file and size when asked.
    bool failTransfer(TransferKey key, NtStatus status, ConnectionKey *connection = nullptr, QString *path = nullptr, int64_t *fileSize = nullptr);
    HResult transferData(const OperationInfo &info, const OperationParameters::TransferData &data, QString *path);
    HResult reportProgress(ConnectionKey connection, TransferKey key, QString *path) const;

    void beginRename(ConnectionKey connection, TransferKey key);
    NtStatus waitForRename(TransferKey key);
    HResult ackRename(const OperationInfo &info, NtStatus status);

private:
    CloudFileSystem();

    struct Connection
    {
        ConnectionKey key = 0;
        QString root;
        std::vector<CallbackRegistration> table;
        const void *context = nullptr;
        uint32_t flags = 0;
        int running = 0;
    };

    struct Transfer
    {
        ConnectionKey connection = 0;
        QString path;
        int64_t fileSize = 0;
        // Byte ranges on disk, start to end.
        QMap<int64_t, int64_t> received;
        bool done = false;
        NtStatus status = Status::Success;
        // The file as opened by the request: its data arrives there even when the file is renamed meanwhile.
        int fd = -1;
        // Hydration keeps the file's times as the placeholder has them.
        struct timespec times[2] = {};

        // Marks the request ended and lets go of the file.
        void end(NtStatus endStatus);
        ~Transfer() { end(status); }
    };

    struct Rename
    {
        ConnectionKey connection = 0;
        bool acknowledged = false;
        NtStatus status = Status::Success;
    };

    // Called with the mutex held; waits for the request's end or the deadline.
    bool waitUntil(const std::function<bool()> &ended);
    bool covers(const Transfer &transfer) const;

    mutable QMutex _mutex;
    QWaitCondition _changed;
    QMap<ConnectionKey, std::shared_ptr<Connection>> _connections;
    QMap<TransferKey, std::shared_ptr<Transfer>> _transfers;
    QMap<TransferKey, Rename> _renames;
    ConnectionKey _nextKey = 0x1000;
    std::chrono::milliseconds _requestTimeout{60000};
    QThreadPool _threads;
};

}
