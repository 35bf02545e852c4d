#include "scheduling/syncscheduler.h"

#include "common/asserts/asserts.h"
#include "configfile/configfile.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "networkinformation/networkinformation.h"
#include "scheduling/etagwatcher.h"
#include "scheduling/folderpriorityqueue.h"
#include "syncengine/syncengine.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

using namespace std::chrono_literals;

namespace {
Q_LOGGING_CATEGORY(lcSyncScheduler, "gui.scheduler.syncscheduler", QtInfoMsg)

template <typename T>
QString debugText(const T &value)
{
    QString text;
    QDebug(&text).noquote() << value;
    return text.trimmed();
}
}

namespace HVX {

std::chrono::milliseconds SyncScheduler::PeriodicPassIntervalForTesting = {};

SyncScheduler::SyncScheduler(FolderMan *parent)
    : QObject(parent)
    , _pauseSyncWhenMetered(ConfigFile().pauseSyncWhenMetered())
    , _queue(std::make_unique<FolderPriorityQueue>())
    , _etagWatcher(new ETagWatcher(parent, this))
    , _periodicTimer(new QTimer(this))
{
    const auto interval = PeriodicPassIntervalForTesting > 0ms ? PeriodicPassIntervalForTesting : ConfigFile().fullLocalDiscoveryInterval() + 120000ms;
    _periodicTimer->setInterval(interval);
    connect(_periodicTimer, &QTimer::timeout, this, &SyncScheduler::periodicPass);
    _periodicTimer->start();
}

SyncScheduler::~SyncScheduler() = default;

void SyncScheduler::enqueueFolder(Folder *folder, Priority priority)
{
    // Once its journal opens, the folder queues its run itself when its back end has started.
    if (folder->isWaitingForJournal()) {
        folder->openJournalAgain();
        return;
    }
    if (!folder->canSync()) {
        qCWarning(lcSyncScheduler) << "Cannot enqueue folder" << folder->path() << ": folder is marked as cannot sync";
        return;
    }
    const QString current = _currentSync
        ? QStringLiteral("current sync %1 %2 for %3").arg(_currentSync->path(), debugText(_currentSync->syncState()), debugText(_syncTimer))
        : QStringLiteral("no current sync running");
    qCInfo(lcSyncScheduler) << "Enqueue" << folder->path() << priority << "QueueSize:" << _queue->size() << "scheduler is active:" << _running
                            << current;

    if (folder != _currentSync) {
        folder->setSyncState(SyncResult::Queued);
    }
    _queue->enqueue(folder, priority);

    if (_currentSync) {
        if (_currentSync->isSyncRunning()) {
            return;
        }
        HV_ENSURE(_currentSync->isSyncRunning());
        _currentSync.clear();
    }
    startNext();
}

void SyncScheduler::startNext()
{
    if (!_running) {
        qCInfo(lcSyncScheduler) << "Scheduler is paused, next sync is not started";
        return;
    }
    if (_currentSync) {
        qCInfo(lcSyncScheduler) << "Another sync is already running, waiting for that to finish before starting a new sync";
        return;
    }
    while (true) {
        if (_queue->empty()) {
            qCInfo(lcSyncScheduler) << "Queue is empty, no sync to start";
            return;
        }
        if (!_queue->top().folder) {
            _queue->dropTop();
            continue;
        }
        const auto [folder, priority] = _queue->pop();
        _currentSync = folder;
        if (!folder->canSync()) {
            qCInfo(lcSyncScheduler) << "Skipping sync of" << folder->path() << "because it is not ready";
            enqueueFolder(folder, priority);
            _currentSync.clear();
            continue;
        }
        if (_pauseSyncWhenMetered && NetworkInformation::instance()->isMetered()) {
            if (priority == Priority::High) {
                qCInfo(lcSyncScheduler) << "Scheduler is paused due to metered internet connection, BUT next sync is HIGH priority, so allow sync to start";
            } else {
                _queue->enqueue(folder, priority);
                _currentSync.clear();
                qCInfo(lcSyncScheduler) << "Scheduler is paused due to metered internet connection, next sync is not started";
                return;
            }
        }
        QPointer<Folder> guard = folder;
        connect(
            folder, &Folder::syncFinished, this,
            [guard, this](const SyncResult &result) {
                if (guard) {
                    onSyncFinished(guard, result);
                }
            },
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
        qCInfo(lcSyncScheduler) << "Starting sync for" << folder->path() << "QueueSize:" << _queue->size();
        folder->startSync();
        _syncTimer.reset();
        return;
    }
}

void SyncScheduler::onSyncFinished(Folder *folder, const SyncResult &result)
{
    qCInfo(lcSyncScheduler) << "Sync finished for" << folder->path() << "with status" << result.status();
    _currentSync.clear();
    startNext();
}

void SyncScheduler::start()
{
    _running = true;
    QTimer::singleShot(0, this, &SyncScheduler::startNext);
    Q_EMIT isRunningChanged();
}

void SyncScheduler::stop()
{
    _running = false;
    Q_EMIT isRunningChanged();
}

bool SyncScheduler::isFolderQueued(const Folder *folder) const
{
    return _queue->contains(folder);
}

std::optional<SyncScheduler::Priority> SyncScheduler::queuedPriority(const Folder *folder) const
{
    return _queue->priorityOf(folder);
}

void SyncScheduler::setPauseSyncWhenMetered(bool pause)
{
    _pauseSyncWhenMetered = pause;
    if (!pause) {
        startNext();
    }
}

void SyncScheduler::terminateCurrentSync(const QString &reason)
{
    if (!_currentSync || !_currentSync->isReady()) {
        return;
    }
    qCInfo(lcSyncScheduler) << "folder" << _currentSync->path() << _currentSync->syncState() << "Terminating!";
    if (_currentSync->syncEngine().isSyncRunning()) {
        _currentSync->syncEngine().abort(reason);
    } else {
        HV_ENSURE(_currentSync->syncEngine().isSyncRunning());
    }
    _currentSync.clear();
}

void SyncScheduler::periodicPass()
{
    for (auto *folder : FolderMan::instance()->folders()) {
        if ((folder->isReady() || folder->isWaitingForJournal()) && folder->accountState()
            && folder->accountState()->state() == AccountState::Connected) {
            enqueueFolder(folder, Priority::Low);
        }
    }
}

}
