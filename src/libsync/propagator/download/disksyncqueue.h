#pragma once

#include "veltarosynclib.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFutureWatcher>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QThreadPool>

#include <functional>
#include <optional>

namespace HVX {

// Makes files' data and folders' entries durable off the main thread, many at a time: requests made while
// a batch is on the disk wait for the next one, so a run of small downloads pays one flush per batch and not
// one per file. Each requester goes on only once its own request is on the disk, so that the journal never
// records as done what a crash could still take away. Small files can be handed over whole: they are
// created, written and flushed on the worker.
class HVX_SYNC_EXPORT DiskSyncQueue : public QObject
{
    Q_OBJECT
public:
    enum class Kind {
        FileData, // the file's content
        Folder, // the entries of a folder, for instance a file moved into it
    };
    // Empty when the request is on the disk, else the error text.
    using Callback = std::function<void(const QString &error)>;

    explicit DiskSyncQueue(QObject *parent = nullptr);
    // Waits for a batch that is on its way to the disk; the callbacks of unfinished requests are dropped.
    ~DiskSyncQueue() override;

    // Calls `then` on this object's thread once the path is durable, unless `context` is gone by then.
    void flush(const QString &path, Kind kind, QObject *context, Callback then);
    // Creates the file, a new one (in its folder as reached from the sync root), with the data and the hidden
    // mark, then as flush with FileData.
    // `beforeCreation` runs on this object's thread when the batch starts, unless `context` is gone.
    void writeHidden(const QString &path, const QByteArray &data, QObject *context, std::function<void()> beforeCreation, Callback then);

    // The number of batches written so far.
    int batchCount() const { return _batches; }

Q_SIGNALS:
    // A batch is on the disk; emitted before its requesters go on.
    void batchWritten(const QStringList &files, const QStringList &folders);

private:
    struct Request
    {
        QString path;
        Kind kind;
        QPointer<QObject> context;
        Callback then;
        // For a file written here: its content, and what must happen before it appears.
        std::optional<QByteArray> data;
        std::function<void()> beforeCreation;
    };

    void enqueue(Request &&request);

    void startBatch();
    void batchFinished();

    QList<Request> _waiting;
    QList<Request> _running;
    bool _startQueued = false;
    int _batches = 0;
    QElapsedTimer _batchTimer;
    QThreadPool _pool;
    QFutureWatcher<QStringList> _watcher;
};

}
