/*
 * Schedules a list of child jobs and gathers their results. Children move from _tasksToDo through
 * _jobsToDo to _runningJobs, and a call to scheduleSelfOrChild starts at most one piece of work.
 * When a child finishes, slotSubJobFinished removes it, notes an error and asks the propagator for
 * the next step, or finalizes if nothing is left. An abort goes to the running children, and their
 * answers are counted down to a single abortFinished.
 */
#include "propagator/propagatorcompositejob.h"

#include "common/asserts/asserts.h"
#include "propagator/halviopropagator.h"
#include "propagator/propagateitemjob.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcDirectory, "sync.propagator.directory", QtInfoMsg)
}

namespace HVX {

PropagatorCompositeJob::PropagatorCompositeJob(HalvioPropagator *propagator, const QString &path)
    : PropagatorJob(propagator, path)
{
}

PropagatorCompositeJob::PropagatorCompositeJob(HalvioPropagator *propagator, const QString &path, QObject *owner)
    : PropagatorJob(propagator, path, owner)
{
}

void PropagatorCompositeJob::appendJob(PropagatorJob *job)
{
    // Lets the job add follow-up jobs to the list it runs in.
    job->_associatedComposite = this;
    _jobsToDo.append(job);
}

void PropagatorCompositeJob::appendTask(const SyncFileItemPtr &item)
{
    _tasksToDo.insert(item);
}

PropagatorJob::JobParallelism PropagatorCompositeJob::parallelism() const
{
    // Waiting children do not count, so the answer changes as children start and end.
    for (const auto *job : _runningJobs) {
        if (job->parallelism() != FullParallelism) {
            return job->parallelism();
        }
    }
    return FullParallelism;
}

qint64 PropagatorCompositeJob::committedDiskSpace() const
{
    qint64 needed = 0;
    for (const auto *job : _runningJobs) {
        needed += job->committedDiskSpace();
    }
    return needed;
}

bool PropagatorCompositeJob::scheduleSelfOrChild()
{
    if (_state == Finished) {
        return false;
    }
    if (_state == NotYetStarted) {
        _state = Running;
    }

    // Iterate over a copy: starting a child may finish another one synchronously.
    const auto running = _runningJobs;
    // Running children come first, so an open folder gets more of its contents going before a new
    // sibling starts.
    for (auto *job : running) {
        HV_ASSERT(job->state() == Running);
        if (possiblyRunNextJob(job)) {
            return true;
        }
        if (job->parallelism() == WaitForFinished) {
            return false;
        }
    }

    // Tasks become jobs one at a time, and not before the ready jobs are used up. Those that yield
    // no job are skipped until one does.
    while (_jobsToDo.isEmpty() && !_tasksToDo.empty()) {
        const auto item = *_tasksToDo.begin();
        _tasksToDo.erase(_tasksToDo.begin());
        if (auto *job = propagator()->createJob(item)) {
            appendJob(job);
            break;
        }
        qCWarning(lcDirectory) << "Useless task found for file" << item->destination() << "instruction" << item->instruction();
    }

    if (!_jobsToDo.isEmpty()) {
        auto *next = _jobsToDo.takeFirst();
        // Listed before it starts, because a child that finishes at once is looked up in this list
        // by slotSubJobFinished.
        _runningJobs.append(next);
        return possiblyRunNextJob(next);
    }

    if (_tasksToDo.empty() && _runningJobs.isEmpty()) {
        // Queued so that finished does not reach the parent in the middle of its scheduling loop.
        // Repeated calls may queue several; finalize ignores the later ones.
        QMetaObject::invokeMethod(this, &PropagatorCompositeJob::finalize, Qt::QueuedConnection);
    }
    return false;
}

bool PropagatorCompositeJob::possiblyRunNextJob(PropagatorJob *next)
{
    // A running child comes through here again, and a second connection would call the slot twice
    // for one end.
    if (next->state() == NotYetStarted) {
        connect(next, &PropagatorJob::finished, this, &PropagatorCompositeJob::slotSubJobFinished);
    }
    return next->scheduleSelfOrChild();
}

void PropagatorCompositeJob::slotSubJobFinished(SyncFileItem::Status status)
{
    auto *subJob = qobject_cast<PropagatorJob *>(sender());
    HV_ASSERT(subJob);
    if (!subJob) {
        return;
    }
    subJob->deleteLater();

    HV_ENFORCE(_runningJobs.removeAll(subJob) == 1);

    switch (status) {
    case SyncFileItem::FatalError:
    case SyncFileItem::NormalError:
    case SyncFileItem::SoftError:
    case SyncFileItem::DetailError:
    case SyncFileItem::BlacklistedError:
        // The root uses these paths to decide which deletions to drop.
        _errors.insert(subJob->path(), status);
        break;
    default:
        break;
    }

    if (!_jobsToDo.isEmpty() || !_tasksToDo.empty() || !_runningJobs.isEmpty()) {
        propagator()->scheduleNextJob();
    } else {
        finalize();
    }
}

void PropagatorCompositeJob::finalize()
{
    if (_state == Finished) {
        return;
    }
    _state = Finished;
    if (_errors.isEmpty()) {
        Q_EMIT finished(SyncFileItem::Success);
    } else {
        // The map is sorted by path, so with errors at "a" and "b" the status of "b" goes up,
        // whichever came first.
        Q_EMIT finished(_errors.last());
    }
}

void PropagatorCompositeJob::abort(PropagatorJob::AbortType abortType)
{
    if (!_runningJobs.isEmpty()) {
        // Set to the full number before the loop, as children may answer inside abort(); counting
        // along the way could reach zero too early.
        _abortsCount = _runningJobs.size();
        const auto running = _runningJobs;
        for (auto *job : running) {
            if (abortType == Asynchronous) {
                connect(job, &PropagatorJob::abortFinished, this, &PropagatorCompositeJob::slotSubJobAbortFinished);
            }
            job->abort(abortType);
        }
    } else if (abortType == Asynchronous) {
        // With nothing running no child would answer, and the caller would wait for ever.
        Q_EMIT abortFinished();
    }
}

void PropagatorCompositeJob::slotSubJobAbortFinished()
{
    if (--_abortsCount == 0) {
        Q_EMIT abortFinished();
    }
}

}
