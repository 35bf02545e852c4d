/*
 * Runs the whole tree in two phases: first _subJobs, then the deletions in _dirDeletionJobs. The
 * end of the first phase does not finish the root; slotSubJobsFinished keeps any error, drops
 * deletions near failed paths and asks for the next job. The following scheduling step then finds
 * _subJobs finished and starts on the deletions, whose end finishes the root. Folders with
 * deletions still waiting below them have their final record written from here.
 */
#include "propagator/propagaterootdirectory.h"

#include "common/asserts/asserts.h"
#include "common/filesystembase/filesystembase.h"
#include "propagator/halviopropagator.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcRootDirectory, "sync.propagator.directory", QtInfoMsg)
}

namespace HVX {

PropagateRootDirectory::PropagateRootDirectory(HalvioPropagator *propagator)
    : PropagateDirectory(propagator, SyncFileItemPtr::create(QStringLiteral("/")))
    , _dirDeletionJobs(propagator, QStringLiteral("/"), this)
{
    // The base constructor has connected _subJobs to the virtual slotSubJobsFinished, so that
    // signal already arrives in the override below.
    connect(&_dirDeletionJobs, &PropagatorJob::finished, this, &PropagateRootDirectory::slotDirDeletionJobsFinished);
}

qint64 PropagateRootDirectory::committedDiskSpace() const
{
    return _dirDeletionJobs.committedDiskSpace() + _subJobs.committedDiskSpace();
}

QList<PropagatorJob *> PropagateRootDirectory::deletionJobsBelow(const QString &path) const
{
    QList<PropagatorJob *> jobs;
    // A finished job is in neither list, since the composite takes it out of the running ones.
    for (const auto *list : {&_dirDeletionJobs._jobsToDo, &_dirDeletionJobs._runningJobs}) {
        for (auto *job : *list) {
            if (FileSystem::isChildPathOf2(job->path(), path).testFlag(FileSystem::ChildResult::IsChild)) {
                jobs.append(job);
            }
        }
    }
    return jobs;
}

void PropagateRootDirectory::writeRecordAfter(const SyncFileItemPtr &folder, const QList<PropagatorJob *> &jobs)
{
    // All the connections share this count. With three jobs, a success makes it 2, a failure then
    // sets it to 0, and the third returns at once, leaving the invalid ETag in the record.
    auto waiting = std::make_shared<qsizetype>(jobs.size());
    for (auto *job : jobs) {
        connect(job, &PropagatorJob::finished, this, [this, folder, waiting](SyncFileItem::Status status) {
            if (*waiting == 0) {
                return;
            }
            // Anything but success leaves the record as it is, for the next run to list the folder again.
            if (status != SyncFileItem::Success) {
                *waiting = 0;
                return;
            }
            if (--*waiting > 0) {
                return;
            }
            auto *p = propagator();
            const auto result = p->updateMetadata(*folder);
            if (!result) {
                qCWarning(lcRootDirectory) << "Error writing to the database for file" << folder->localName() << "with" << result.error();
                return;
            }
            p->commitJournalSoon(QStringLiteral("folder record after the deletions below it"));
        });
    }
}

bool PropagateRootDirectory::scheduleSelfOrChild()
{
    if (_state == Finished) {
        return false;
    }
    if (PropagateDirectory::scheduleSelfOrChild()) {
        return true;
    }
    // False from the base can also mean that jobs are still running, so the state is checked
    // before a deletion may start.
    if (_subJobs.state() == Finished) {
        return _dirDeletionJobs.scheduleSelfOrChild();
    }
    return false;
}

void PropagateRootDirectory::slotSubJobsFinished(SyncFileItem::Status status)
{
    if (status == SyncFileItem::Success || status == SyncFileItem::Conflict || status == SyncFileItem::Restoration) {
        propagator()->scheduleNextJob();
        return;
    }
    // Kept for the end, because the deletions may succeed and their status would hide this error.
    _errorStatus = status;
    if (_state != Finished) {
        auto *subJob = qobject_cast<PropagatorCompositeJob *>(sender());
        if (HV_ENSURE(subJob)) {
            // A deletion below a failed path could remove what the failure left behind.
            QStringList errorDirectories;
            for (auto it = subJob->_errors.cbegin(); it != subJob->_errors.cend(); ++it) {
                const QString &key = it.key();
                // A failed folder stands for itself, a failed file for its parent: "a/b/c.txt"
                // gives "a/b", which drops a deletion of "a/b/old" but leaves one of "a/x".
                errorDirectories.append(QFileInfo(propagator()->fullLocalPath(key)).isDir() ? key : QFileInfo(key).path());
            }
            // A dropped job never emits finished, so a record waiting for it in writeRecordAfter
            // keeps the invalid ETag.
            _dirDeletionJobs._jobsToDo.removeIf([&errorDirectories](PropagatorJob *job) {
                for (const auto &dir : errorDirectories) {
                    if (FileSystem::isChildPathOf2(job->path(), dir).testFlag(FileSystem::ChildResult::IsChild)) {
                        return true;
                    }
                }
                return false;
            });
        }
    }
    propagator()->scheduleNextJob();
}

void PropagateRootDirectory::slotDirDeletionJobsFinished(SyncFileItem::Status status)
{
    _state = Finished;
    // An error from the first phase wins: NormalError there and Success here give NormalError.
    Q_EMIT finished(_errorStatus != SyncFileItem::NoStatus ? _errorStatus : status);
}

// Does not call the base version, which would pass on the answer of _subJobs alone, before the
// deletions have stopped.
void PropagateRootDirectory::abort(PropagatorJob::AbortType abortType)
{
    if (_firstJob) {
        _firstJob->abort(Synchronous);
    }
    if (abortType == Asynchronous) {
        struct Flags
        {
            bool subJobsFinished = false;
            bool deletionsFinished = false;
        };
        auto flags = std::make_shared<Flags>();
        auto check = [this, flags] {
            if (flags->subJobsFinished && flags->deletionsFinished) {
                Q_EMIT abortFinished();
            }
        };
        // Both connections come before the abort calls, as a list with nothing running answers
        // immediately.
        connect(&_subJobs, &PropagatorJob::abortFinished, this, [flags, check] {
            flags->subJobsFinished = true;
            check();
        });
        connect(&_dirDeletionJobs, &PropagatorJob::abortFinished, this, [flags, check] {
            flags->deletionsFinished = true;
            check();
        });
    }
    _subJobs.abort(abortType);
    _dirDeletionJobs.abort(abortType);
}

}
