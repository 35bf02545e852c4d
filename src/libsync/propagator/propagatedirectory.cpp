/*
 * Runs one folder of the sync in two stages: the folder's own job, then the composite that holds
 * its contents. The propagator calls scheduleSelfOrChild again and again, and _firstJob becoming
 * null is what opens the way to the contents. When the contents have ended, slotSubJobsFinished
 * writes the folder's journal record, with an invalid ETag while deletions below it are still
 * waiting. Both stages share _item, whose _ownJobFinished flag decides when the folder is reported
 * as completed.
 */
#include "propagator/propagatedirectory.h"

#include "common/asserts/asserts.h"
#include "common/journal/syncjournaldb.h"
#include "filesystem/filesystem.h"
#include "propagator/halviopropagator.h"
#include "propagator/propagaterootdirectory.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcDirectory, "sync.propagator.directory", QtInfoMsg)
}

namespace HVX {

PropagateDirectory::PropagateDirectory(HalvioPropagator *propagator, const SyncFileItemPtr &item)
    : PropagateItemJob(propagator, item)
    , _firstJob(propagator->createJob(item))
    , _subJobs(propagator, item->destination(), this)
{
    if (_firstJob) {
        connect(_firstJob.get(), &PropagatorJob::finished, this, &PropagateDirectory::slotFirstJobFinished);
        // Follow-up jobs of the folder's own job run among its contents.
        _firstJob->_associatedComposite = &_subJobs;
    }
    connect(&_subJobs, &PropagatorJob::finished, this, &PropagateDirectory::slotSubJobsFinished);
}

PropagateDirectory::~PropagateDirectory() = default;

void PropagateDirectory::increaseAffectedCount()
{
    // Nothing is counted for a folder without an own job, or once that job has ended.
    if (_firstJob) {
        _firstJob->_item->_affectedItems++;
    }
}

PropagatorJob::JobParallelism PropagateDirectory::parallelism() const
{
    // One job that must finish first, own or running below, makes the whole folder hold back its
    // later siblings.
    if ((_firstJob && _firstJob->parallelism() != FullParallelism) || _subJobs.parallelism() != FullParallelism) {
        return WaitForFinished;
    }
    return FullParallelism;
}

bool PropagateDirectory::scheduleSelfOrChild()
{
    if (_state == Finished) {
        return false;
    }
    if (_state == NotYetStarted) {
        _state = Running;
    }
    if (_firstJob && _firstJob->state() == NotYetStarted) {
        return _firstJob->scheduleSelfOrChild();
    }
    // The contents need the folder in place, so nothing below starts while its own job runs.
    if (_firstJob && _firstJob->state() == Running) {
        return false;
    }
    return _subJobs.scheduleSelfOrChild();
}

void PropagateDirectory::slotFirstJobFinished(SyncFileItem::Status status)
{
    // The job is still inside its finish() when this slot runs, so it is deleted later, not here.
    // The null pointer lets scheduleSelfOrChild move on.
    _firstJob.release()->deleteLater();

    if (status == SyncFileItem::Success || status == SyncFileItem::Conflict || status == SyncFileItem::Restoration) {
        propagator()->scheduleNextJob();
        return;
    }
    // The own job has already counted this failure, hence the false for the blacklist. It also set
    // _ownJobFinished, so this second finish() is the one that reports the item.
    if (_state != Finished) {
        abort(Synchronous);
        finish(status, QString(), false);
    }
}

void PropagateDirectory::abort(PropagatorJob::AbortType abortType)
{
    if (_firstJob) {
        _firstJob->abort(Synchronous);
    }
    // Connected before the abort below, because a composite with nothing running answers from
    // inside the call. The own job was aborted synchronously, so just one answer goes up.
    if (abortType == Asynchronous) {
        connect(&_subJobs, &PropagatorJob::abortFinished, this, &PropagatorJob::abortFinished);
    }
    _subJobs.abort(abortType);
}

void PropagateDirectory::slotSubJobsFinished(SyncFileItem::Status status)
{
    if (HV_ENSURE(!_item->isEmpty())) {
        // An own job that ended in Conflict or Restoration still lets the contents run, but the
        // folder then ends with that status.
        if (_item->_ownJobFinished && _item->_status != SyncFileItem::Success) {
            qCWarning(lcDirectory) << "PropagateDirectory completed with" << status << "the dirctory job itself is marked as" << _item->_status;
            done(_item->_status, QString());
            return;
        }
        if (status == SyncFileItem::Success) {
            auto *p = propagator();
            const auto instruction = _item->instruction();
            if (instruction == CSyncEnums::CSYNC_INSTRUCTION_RENAME && _item->_journalPath != _item->_renameTarget) {
                p->_journal->deleteFileRecord(_item->_journalPath, true);
            }
            // Done after the contents, since creating entries in a folder changes its modification
            // time.
            if (instruction == CSyncEnums::CSYNC_INSTRUCTION_NEW && _item->_direction == SyncFileItem::Down
                && !FileSystem::setModTime(FileSystem::toFilesystemPath(p->fullLocalPath(_item->destination())), _item->_modtime)) {
                // The user may have moved or removed the new folder meanwhile; the next run finds where it went.
                qCWarning(lcDirectory) << "Could not set the modification time of" << _item->destination();
            }
            if (instruction == CSyncEnums::CSYNC_INSTRUCTION_RENAME || instruction == CSyncEnums::CSYNC_INSTRUCTION_NEW
                || instruction == CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA) {
                // A folder may get here without an own job. finish() reports a directory only when
                // this flag is set, so without it the item would never be announced.
                _item->_ownJobFinished = true;
                _item->_status = SyncFileItem::Success;
                // Removals and type changes below wait for the end of the run. Until they are done the record
                // must not say that the folder is as the server has it, or a run stopped in between would
                // never list the folder again and lose them.
                auto *root = p->rootJob();
                const auto deferred = root ? root->deletionJobsBelow(_item->destination()) : QList<PropagatorJob *>();
                // A copy takes the invalid ETag. _item keeps the real one, which writeRecordAfter
                // needs when the deletions have succeeded.
                SyncFileItem record(*_item);
                if (!deferred.isEmpty()) {
                    record._etag = HalvioPropagator::invalidEtag();
                }
                const auto result = p->updateMetadata(record);
                if (!result) {
                    qCWarning(lcDirectory) << "Error writing to the database for file" << _item->localName() << "with" << result.error();
                    done(SyncFileItem::FatalError, QCoreApplication::translate("PropagateDirectory", "Error updating metadata: %1").arg(result.error()));
                    return;
                }
                if (!deferred.isEmpty()) {
                    root->writeRecordAfter(_item, deferred);
                }
            }
            if (_item->_ownJobFinished) {
                done(_item->_status, QString());
                return;
            }
        }
    }
    // Reached when something below failed, or when the folder had no work of its own. No record is
    // written here, and the parent gets the contents' status while the item keeps its own.
    _state = Finished;
    Q_EMIT finished(status);
    if (_item->_ownJobFinished) {
        Q_EMIT propagator()->itemCompleted(_item);
    }
}

}
