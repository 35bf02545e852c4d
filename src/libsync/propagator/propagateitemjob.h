#pragma once

#include "veltarosynclib.h"

#include "propagator/propagatorjob.h"

#include <QtCore/QCoreApplication>

namespace HVX {

// A leaf of the job tree: carries out one sync item and ends exactly once through `done`.
class HVX_SYNC_EXPORT PropagateItemJob : public PropagatorJob
{
    Q_OBJECT
public:
    PropagateItemJob(HalvioPropagator *propagator, const SyncFileItemPtr &item);
    ~PropagateItemJob() override;

    bool scheduleSelfOrChild() override;

    // Stores the outcome in the item, keeps the error blacklist, reports the item and tells the parent.
    virtual void done(SyncFileItem::Status status, const QString &errorString = QString());
    // Ends the item whose server entry changed since discovery (a refused condition, a check listing that
    // differs): a soft error that asks for another run, which decides from a fresh listing. Nothing failed, so
    // no blacklist row holds the item back from that run, and an old one goes.
    void doneChangedOnServer(const QString &errorString);
    // The same for a local entry that the user changed since discovery: the next run sees the change.
    void doneChangedHere(const QString &errorString);
    // doneChangedHere when a call on the entry at the path failed because its folder is no longer the one listed
    // (a link put in its place); false otherwise, and the caller ends the item as it would.
    bool doneIfFolderNotAsListed(const QString &absolutePath, const QString &errorString);

    SyncFileItemPtr _item;

public Q_SLOTS:
    virtual void start() = 0;

protected:
    // An outcome that has already counted against the blacklist (a directory whose own job failed, an item
    // skipped for its blacklist row) finishes without counting again; counting it twice would lengthen the
    // ignore time of every failure.
    void finish(SyncFileItem::Status status, const QString &errorString, bool updateBlacklist);

private:
    void doneForTheNextRun(const QString &errorString);
    void wipeBlacklistEntries();

    bool _changedSinceDiscovery = false;
};

}
