#pragma once

#include "veltaroguilib.h"

#include "common/utility/chronoelapsedtimer.h"
#include "syncresult/syncresult.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <chrono>
#include <memory>

class QTimer;

namespace HVX {

class ETagWatcher;
class Folder;
class FolderMan;
class FolderPriorityQueue;

// Runs one folder's sync at a time, the queued folder of the highest priority first, and holds syncs back on a
// metered connection when the user asked for that.
class HVX_GUI_EXPORT SyncScheduler : public QObject
{
    Q_OBJECT
public:
    enum class Priority : uint8_t {
        Low = 0,
        Medium = 1,
        High = 2,
    };
    Q_ENUM(Priority)

    explicit SyncScheduler(FolderMan *parent);
    ~SyncScheduler() override;

    void enqueueFolder(Folder *folder, Priority priority);
    void startNext();

    // The first attempt comes from the event loop.
    void start();
    // A running sync goes on to its end.
    void stop();
    bool isRunning() const { return _running; }

    Folder *currentSync() const { return _currentSync.data(); }
    bool hasCurrentSync() const { return !_currentSync.isNull(); }
    bool isFolderQueued(const Folder *folder) const;

    void setPauseSyncWhenMetered(bool pause);
    void terminateCurrentSync(const QString &reason);

    // How often every ready folder of a connected account is queued: read by the constructor, so tests set it
    // before the scheduler is made. Empty: the configured full local discovery interval plus two minutes.
    static std::chrono::milliseconds PeriodicPassIntervalForTesting;

Q_SIGNALS:
    void isRunningChanged();

private:
    void periodicPass();
    void onSyncFinished(Folder *folder, const SyncResult &result);

    bool _running = false;
    bool _pauseSyncWhenMetered;
    QPointer<Folder> _currentSync;
    std::unique_ptr<FolderPriorityQueue> _queue;
    Utility::ChronoElapsedTimer _syncTimer;
    ETagWatcher *_etagWatcher;
    QTimer *_periodicTimer;
};

}
