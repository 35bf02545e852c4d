/*
 * Turns the sorted list of discovered changes into a tree of jobs and runs it, a few jobs at a
 * time, until the root job finishes or is aborted. Scheduling works through the event loop: each
 * pass starts at most one job and asks for another pass while the tree still has work. Journal
 * writes are gathered into delayed commits, numbered so that a job can insist on its own being
 * stored. It also tracks folders whose records have moved, so that paths taken from discovery can
 * be matched to the journal's present ones. The result is announced once, guarded by
 * _finishedEmitted.
 */
#include "propagator/halviopropagator.h"

#include "common/asserts/asserts.h"
#include "common/journal/syncjournaldb.h"
#include "discovery/discoveryphase.h"
#include "propagator/download/disksyncqueue.h"
#include "propagator/local/propagatelocalremove.h"
#include "propagator/propagaterootdirectory.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include <cmath>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcPropagator, "sync.propagator", QtInfoMsg)

QString withSlash(const QString &path)
{
    // Later code can append relative names directly; an empty path becomes "/".
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool isInside(const QString &child, const QString &parent)
{
    return HVX::FileSystem::isChildPathOf2(child, parent).testFlag(HVX::FileSystem::ChildResult::IsChild);
}
}

namespace HVX {

HalvioPropagator::HalvioPropagator(AccountPtr account, const SyncOptions &options, const QUrl &webDavUrl, const QString &localDir,
    const QString &remoteFolder, SyncJournalDb *journal)
    : _journal(journal)
    , _account(std::move(account))
    , _syncOptions(options)
    , _localDir(withSlash(localDir))
    , _remoteFolder(withSlash(remoteFolder))
    , _webDavUrl(webDavUrl)
    , _diskSyncQueue(std::make_unique<DiskSyncQueue>())
{
    qRegisterMetaType<PropagatorJob::AbortType>("PropagatorJob::AbortType");
    qRegisterMetaType<SyncFileItem::Status>("SyncFileItem::Status");
}

HalvioPropagator::~HalvioPropagator()
{
    // The pool's work is stopped before the jobs are destroyed, and the journal is committed last
    // so that writes made up to then are included.
    _poolTasks.cancel();
    _poolTasks.waitForAll();
    _rootJob.reset();
    _diskSyncQueue.reset();
    commitJournal();
}

// Gathers writes into one commit: the first starts the timer, later ones join it. The returned
// number can be given to commitJournalUpTo. The context also serves as the mark that something is
// pending, so an empty one would leave the write without a commit.
quint64 HalvioPropagator::commitJournalSoon(const QString &context)
{
    if (_pendingCommit.isEmpty()) {
        QTimer::singleShot(journalCommitDelay, this, &HalvioPropagator::commitJournal);
    }
    _pendingCommit = context;
    return ++_journalWrites;
}

// Commits at once unless the given write is already stored. If writes 7 to 9 went into the last
// commit, asking for 8 does nothing, while asking for 10 commits now.
void HalvioPropagator::commitJournalUpTo(quint64 write)
{
    if (_journalWritesCommitted < write) {
        commitJournal();
    }
}

void HalvioPropagator::commitJournal()
{
    // The timer also fires after an earlier explicit commit, and then there may be nothing left to
    // do.
    if (_pendingCommit.isEmpty()) {
        return;
    }
    _journal->commit(std::exchange(_pendingCommit, QString()));
    _journalWritesCommitted = _journalWrites;
}

// Builds the tree in one pass and depends on the order of the set: a folder has to come before its
// contents, and these have to follow it without a gap, because only the current folders are
// remembered.
void HalvioPropagator::start(SyncFileItemSet &&items)
{
    _rootJob = std::make_unique<PropagateRootDirectory>(this);

    std::vector<std::pair<QString, PropagateDirectory *>> directories;
    directories.emplace_back(QString(), _rootJob.get());
    PropagatorJob *removedDirectory = nullptr;
    QString conflictDirectory;

    for (const auto &item : items) {
        const auto instruction = item->instruction();
        // What lies below a removed folder goes with that folder, so its entries mostly get no job
        // of their own.
        if (removedDirectory && isInside(item->localName(), removedDirectory->path())) {
            auto *removedDirJob = qobject_cast<PropagateDirectory *>(removedDirectory);
            if (instruction == CSyncEnums::CSYNC_INSTRUCTION_REMOVE) {
                if (removedDirJob) {
                    removedDirJob->increaseAffectedCount();
                    // The folder's removal checks each entry against what discovery saw of it.
                    if (auto *localRemove = qobject_cast<PropagateLocalRemove *>(removedDirJob->_firstJob.get())) {
                        localRemove->addEntryBelow(item);
                    }
                }
                continue;
            }
            if (item->isDirectory()
                && (instruction == CSyncEnums::CSYNC_INSTRUCTION_NEW || instruction == CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE)) {
                if (removedDirJob) {
                    removedDirJob->increaseAffectedCount();
                }
                continue;
            }
            if (instruction == CSyncEnums::CSYNC_INSTRUCTION_NONE || instruction == CSyncEnums::CSYNC_INSTRUCTION_IGNORE) {
                continue;
            }
            // A rename is legitimate here, as the entry is moved out of the removed folder; it
            // goes on to be scheduled like other items.
            if (instruction != CSyncEnums::CSYNC_INSTRUCTION_RENAME) {
                qCWarning(lcPropagator) << "WARNING:  Job within a removed directory?  This should not happen!" << item;
            }
        }

        if (!conflictDirectory.isEmpty()) {
            if (isInside(item->destination(), conflictDirectory)) {
                qCInfo(lcPropagator) << "Skipping job inside CONFLICT directory" << item->localName() << item->instruction();
                item->setInstruction(CSyncEnums::CSYNC_INSTRUCTION_NONE);
                continue;
            }
            conflictDirectory.clear();
        }

        // Goes back up to the folder that holds the item: after "a/b", the entry "a/c.txt" drops
        // "a/b" and stops at "a". The root's empty path has to count as the parent of all, since
        // nothing else ends the loop.
        while (!isInside(item->destination(), directories.back().first)) {
            directories.pop_back();
        }

        if (item->isDirectory()) {
            auto *dir = new PropagateDirectory(this, item);
            if (instruction == CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE && item->_direction == SyncFileItem::Up) {
                // The folder replaces a file on the server; its contents follow in the next run.
                for (const auto &other : items) {
                    if (other != item && isInside(other->destination(), item->destination())) {
                        other->setInstruction(CSyncEnums::CSYNC_INSTRUCTION_NONE);
                        _anotherSyncNeeded = true;
                    }
                }
            }
            if (instruction == CSyncEnums::CSYNC_INSTRUCTION_REMOVE) {
                // Remembered for the entries that follow, which are tested against its path at the
                // top of the loop.
                removedDirectory = dir;
                // The folders above write their records with the server's ETag only once this has succeeded.
                _rootJob->addDeleteJob(dir);
            } else {
                directories.back().second->appendJob(dir);
            }
            directories.emplace_back(item->destination(), dir);
        } else {
            if (instruction == CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE) {
                // The job is created at once, not left as a task, because the items below the
                // replaced entry need its path and it has to run with the deletions.
                auto *job = createJob(item);
                removedDirectory = job;
                if (job) {
                    _rootJob->addDeleteJob(job);
                }
            } else {
                directories.back().second->appendTask(item);
            }
            if (instruction == CSyncEnums::CSYNC_INSTRUCTION_CONFLICT) {
                // If a folder is in the way of this file, the entries below it follow next and are
                // skipped in this run.
                conflictDirectory = item->localName();
            }
        }
    }

    connect(_rootJob.get(), &PropagatorJob::finished, this, &HalvioPropagator::emitFinished);
    _jobScheduled = false;
    scheduleNextJob();
}

// Several requests before the next turn of the event loop become one. The timer also keeps a job
// that calls this from running the scheduler inside its own call.
void HalvioPropagator::scheduleNextJob()
{
    if (_jobScheduled) {
        return;
    }
    _jobScheduled = true;
    QTimer::singleShot(0, this, &HalvioPropagator::scheduleNextJobImpl);
}

void HalvioPropagator::scheduleNextJobImpl()
{
    // Cleared first, so that a job started below can ask for the next pass.
    _jobScheduled = false;
    if (!_rootJob) {
        return;
    }
    const auto active = _activeJobList.size();
    if (active < maximumActiveTransferJob()) {
        if (_rootJob->scheduleSelfOrChild()) {
            scheduleNextJob();
        }
    } else if (active < hardMaximumActiveJob()) {
        // Quick jobs do not count against the transfer limit. With a limit of 3 and 4 active jobs,
        // two of the first three being quick, 4 is less than 2 + 3 and one more may start. The
        // hard maximum still applies.
        qsizetype quick = 0;
        const auto considered = std::min<qsizetype>(maximumActiveTransferJob(), active);
        for (qsizetype i = 0; i < considered; ++i) {
            if (_activeJobList.at(i)->isLikelyFinishedQuickly()) {
                ++quick;
            }
        }
        if (active < quick + maximumActiveTransferJob()) {
            qCDebug(lcPropagator) << "Can pump in another request! activeJobs =" << active;
            if (_rootJob->scheduleSelfOrChild()) {
                scheduleNextJob();
            }
        }
    }
}

int HalvioPropagator::hardMaximumActiveJob() const
{
    // An option of 0 still allows one job, without which nothing would ever run.
    const int p = _syncOptions._parallelNetworkJobs();
    return p == 0 ? 1 : p;
}

int HalvioPropagator::maximumActiveTransferJob() const
{
    // With a bandwidth manager, transfers run one at a time.
    if (!_bandwidthManager.isNull()) {
        return 1;
    }
    const int p = _syncOptions._parallelNetworkJobs();
    if (p == 0) {
        return 1;
    }
    return std::max(3, static_cast<int>(std::ceil(p * 0.5)));
}

void HalvioPropagator::abort()
{
    if (_abortRequested) {
        return;
    }
    _abortRequested = true;
    // A job waiting for a read hears no more of it; the read ends at its next look at the flag.
    _poolTasks.cancel();
    _poolTasks.waitForAll();
    // Without a root job no one would report the end, so it is announced here.
    if (!_rootJob) {
        if (!_finishedEmitted) {
            Q_EMIT finished(false);
        }
        _finishedEmitted = true;
        return;
    }
    connect(_rootJob.get(), &PropagatorJob::abortFinished, this, &HalvioPropagator::emitFinished);
    auto *root = _rootJob.get();
    // Queued because the abort may be requested from within one of the jobs' own calls, which
    // should return first.
    QMetaObject::invokeMethod(root, [root] { root->abort(PropagatorJob::Asynchronous); }, Qt::QueuedConnection);
    // Jobs that do not answer within five seconds are aborted synchronously by abortTimeout.
    QTimer::singleShot(5000, this, &HalvioPropagator::abortTimeout);
}

void HalvioPropagator::abortTimeout()
{
    if (_rootJob) {
        _rootJob->abort(PropagatorJob::Synchronous);
    }
    // The timer is not stopped by a regular end, so the result may already have been announced.
    if (!_finishedEmitted) {
        Q_EMIT finished(false);
    }
    _finishedEmitted = true;
}

void HalvioPropagator::emitFinished(SyncFileItem::Status status)
{
    // Committed before the signal, so that receivers find the journal up to date.
    commitJournal();
    if (!_finishedEmitted) {
        Q_EMIT finished(status == SyncFileItem::Success);
    }
    _finishedEmitted = true;
}

QString HalvioPropagator::adjustRenamedPath(const QString &original) const
{
    return HVX::adjustRenamedPath(_renamedDirectories, original);
}

// Translates the journal path seen by discovery to where the record is now, after folders above it
// were moved. If the records of "a" went to "b", "a/x" becomes "b/x".
QString HalvioPropagator::currentJournalPath(const SyncFileItem &item) const
{
    return HVX::adjustRenamedPath(_movedRecordFolders, item._journalPath);
}

bool HalvioPropagator::moveRecordsWithFolder(const SyncFileItem &folder)
{
    QStringList moved;
    if (!_journal->moveFileRecordsBelow(currentJournalPath(folder), folder._renameTarget, &moved)
        || !_journal->moveDownloadTmpFilesBelow(currentJournalPath(folder), folder._renameTarget)) {
        return false;
    }
    for (const QString &path : std::as_const(moved)) {
        _recordsMovedWithFolder.insert(path);
    }
    // Entered only after both moves succeeded. currentJournalPath uses this map, so an earlier
    // entry would make the calls above search under the new path.
    _movedRecordFolders.insert(folder._journalPath, folder._renameTarget);
    return true;
}

// Tells whether the folder's move has already done all that the item needs, so that its own step
// can be left out. That takes a file in its final place, a record that was really among those
// moved, and a journal path that now translates to the target; if one is missing, the item is
// processed as usual.
bool HalvioPropagator::finishedWithFolderMove(const SyncFileItem &item)
{
    // Placeholders of the other modes take their new state in the entry's own step.
    if (!item._recordMovesWithFolder || _syncOptions._vfs->mode() != Vfs::Mode::Off || item.localName() != item._renameTarget
        || !_recordsMovedWithFolder.contains(item._renameTarget) || currentJournalPath(item) != item._renameTarget) {
        return false;
    }
    if (item.isDirectory()) {
        _renamedDirectories.insert(item.localName(), item._renameTarget);
    }
    return true;
}

void HalvioPropagator::reportProgress(const SyncFileItem &item, qint64 bytes)
{
    Q_EMIT progress(item, bytes);
}

void HalvioPropagator::reportFileTotal(const SyncFileItem &item, qint64 newSize)
{
    Q_EMIT updateFileTotal(item, newSize);
}

}
