/*
 * Carries a single item from its start to its one end. scheduleSelfOrChild starts the job, and the
 * start() of a subclass leads to done() or one of its variants, which all meet in finish(). There
 * the status is settled, the blacklist brought up to date, the transfer slot freed, and the item
 * and the parent told, in that order. The variants for changed entries set _changedSinceDiscovery
 * first, which keeps done() from adding a blacklist row.
 */
#include "propagator/propagateitemjob.h"

#include "common/asserts/asserts.h"
#include "common/filesystembase/filesystembase.h"
#include "common/journal/syncjournaldb.h"
#include "propagator/blacklist.h"
#include "propagator/halviopropagator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>

namespace {
Q_LOGGING_CATEGORY(lcPropagator, "sync.propagator", QtInfoMsg)
}

namespace HVX {

PropagateItemJob::PropagateItemJob(HalvioPropagator *propagator, const SyncFileItemPtr &item)
    : PropagatorJob(propagator, item->destination())
    , _item(item)
{
}

PropagateItemJob::~PropagateItemJob()
{
    if (auto *p = propagator()) {
        p->_activeJobList.removeAll(this);
    }
}

bool PropagateItemJob::scheduleSelfOrChild()
{
    if (_state != NotYetStarted) {
        return false;
    }
    qCInfo(lcPropagator) << "Starting propagation of" << _item << "by" << this;
    // Set before start(), which may finish the job at once; set afterwards, it would overwrite
    // Finished.
    _state = Running;
    if (thread() == QCoreApplication::instance()->thread()) {
        start();
    } else {
        QMetaObject::invokeMethod(this, &PropagateItemJob::start);
    }
    return true;
}

void PropagateItemJob::done(SyncFileItem::Status status, const QString &errorString)
{
    finish(status, errorString, !_changedSinceDiscovery);
}

void PropagateItemJob::doneChangedOnServer(const QString &errorString)
{
    qCInfo(lcPropagator) << _item->localName() << "changed on the server since discovery:" << errorString;
    // Where the journal keeps the item's records now: below a folder this run moved, its new place.
    propagator()->_journal->schedulePathForRemoteDiscovery(propagator()->currentRecordPath(*_item));
    doneForTheNextRun(errorString);
}

void PropagateItemJob::doneChangedHere(const QString &errorString)
{
    qCInfo(lcPropagator) << _item->localName() << "changed here since discovery:" << errorString;
    doneForTheNextRun(errorString);
}

bool PropagateItemJob::doneIfFolderNotAsListed(const QString &absolutePath, const QString &errorString)
{
    if (!FileSystem::folderNotAsListed(absolutePath)) {
        return false;
    }
    doneChangedHere(errorString);
    return true;
}

void PropagateItemJob::doneForTheNextRun(const QString &errorString)
{
    propagator()->_anotherSyncNeeded = true;
    // The soft error below does not remove old rows, so they go here. The flag must be set before
    // done(), which reads it.
    wipeBlacklistEntries();
    _changedSinceDiscovery = true;
    // Through the job's own done, which may have more to do at the end.
    done(SyncFileItem::SoftError, errorString);
}

void PropagateItemJob::wipeBlacklistEntries()
{
    if (!_item->_hasBlacklistEntry) {
        return;
    }
    auto *journal = propagator()->_journal;
    journal->wipeErrorBlacklistEntry(_item->localName());
    // A moved item can have a row under its old path as well as its current one, and either could
    // hold it back.
    if (_item->_journalPath != _item->localName()) {
        journal->wipeErrorBlacklistEntry(_item->_journalPath);
    }
}

void PropagateItemJob::finish(SyncFileItem::Status statusArg, const QString &errorString, bool updateBlacklist)
{
    HV_ENFORCE(state() != Finished);
    _state = Finished;

    SyncFileItem::Status status = statusArg;
    _item->_status = status;
    // A restoration that worked is reported as such. A failed one adds to the reason already
    // there: "A" and a new error "B" become "A; Restoration Failed: B".
    if (_item->_isRestoration) {
        if (status == SyncFileItem::Success || status == SyncFileItem::Conflict) {
            status = SyncFileItem::Restoration;
        } else {
            _item->_errorString += QCoreApplication::translate("PropagateItemJob", "; Restoration Failed: %1").arg(errorString);
        }
    } else if (_item->_errorString.isEmpty()) {
        _item->_errorString = errorString;
    }

    auto *p = propagator();
    // Once an abort is under way, errors may just be its result, so they become soft. A fatal one
    // then no longer calls abort() again at the end.
    if (p->_abortRequested && (status == SyncFileItem::NormalError || status == SyncFileItem::FatalError)) {
        status = SyncFileItem::SoftError;
    }
    _item->_status = status;

    // Other statuses, such as Conflict or FileIgnored, neither add a row nor remove one.
    switch (status) {
    case SyncFileItem::FatalError:
    case SyncFileItem::NormalError:
    case SyncFileItem::SoftError:
    case SyncFileItem::DetailError:
    case SyncFileItem::Message:
        if (updateBlacklist) {
            blacklistUpdate(p->_journal, *_item);
        }
        break;
    case SyncFileItem::Success:
    case SyncFileItem::Restoration:
        wipeBlacklistEntries();
        break;
    default:
        break;
    }

    const auto finalStatus = _item->_status;
    if (finalStatus == SyncFileItem::SoftError || finalStatus == SyncFileItem::NormalError || finalStatus == SyncFileItem::FatalError
        || !_item->_errorString.isEmpty()) {
        qCWarning(lcPropagator) << "Could not complete propagation of" << _item->destination() << "by" << this << "with status"
                                << finalStatus << "and error:" << _item->_errorString;
    } else {
        qCInfo(lcPropagator) << "Completed propagation of" << _item->destination() << "by" << this << "with status" << finalStatus;
    }

    // An ended job no longer holds a transfer slot, whatever path it ended on. Until its deletion later on, a
    // scheduling step would find the slot taken, and with one slot (transfer limits) nothing asks again.
    p->_activeJobList.removeAll(this);

    // A directory item passes here twice: its own job sets the flag, and the folder job's later
    // finish() finds it set and reports the item. Files are reported the first time.
    if (!_item->isDirectory() || _item->_ownJobFinished) {
        Q_EMIT p->itemCompleted(_item);
    } else {
        _item->_ownJobFinished = true;
    }
    Q_EMIT finished(finalStatus);
    // Comes after the signal, so the parent has already taken this job off its running list and
    // the abort does not reach it.
    if (finalStatus == SyncFileItem::FatalError) {
        p->abort();
    }
}

}
