/*
 * Starts the thread that watches a folder tree and carries its signals to the watcher. The
 * connections are queued with the watcher as context, so the slots run on the watcher's thread and
 * may touch its members without a lock. Changed paths end in addChanges, while a failure or the
 * watch limit ends in markUnreliable.
 */
#include "folderwatcher/folderwatcherprivate.h"

#include "folderwatcher/folderwatcher.h"
#include "folderwatcher/watcherthread.h"

namespace HVX {

std::atomic<bool> FolderWatcherPrivate::mutedForTesting = false;
std::atomic<int> FolderWatcherPrivate::watchLimitForTesting = 0;

FolderWatcherPrivate::FolderWatcherPrivate(FolderWatcher *parent, const QString &path)
    : _parent(parent)
    , _thread(std::make_unique<WatcherThread>(this, path))
{
    connect(
        _thread.get(), &WatcherThread::changed, parent,
        [parent](const QSet<QString> &paths, const QSet<QString> &written, const QSet<QString> &placedByDownload) {
            // The arguments arrive const and addChanges takes an rvalue, so it is given a copy.
            parent->addChanges(QSet<QString>(paths), written, placedByDownload);
        },
        Qt::QueuedConnection);
    connect(_thread.get(), &WatcherThread::lostChanges, parent, &FolderWatcher::lostChanges, Qt::QueuedConnection);
    connect(
        _thread.get(), &WatcherThread::watchLimitReached, parent,
        [parent](int watched) {
            parent->markUnreliable(FolderWatcher::tr("The system's limit of watched folders was reached after %n folders: changes in the "
                                                     "other folders are only found by scanning the whole folder.",
                nullptr, watched));
        },
        Qt::QueuedConnection);
    connect(
        _thread.get(), &WatcherThread::failed, parent,
        [parent](const QString &reason, bool rootGone) {
            Q_EMIT parent->lostChanges();
            parent->markUnreliable(FolderWatcher::tr("The watcher stopped: %1.").arg(reason), rootGone);
        },
        Qt::QueuedConnection);
    // Started after the connections are made, so that no early signal is lost.
    _thread->start();
}

FolderWatcherPrivate::~FolderWatcherPrivate()
{
    // The thread calls setReady on this object, so it must have ended before the members go.
    _thread->stop();
    _thread->wait();
    _thread.reset();
}

int FolderWatcherPrivate::watchCount() const
{
    return _thread->watchCount();
}

}
