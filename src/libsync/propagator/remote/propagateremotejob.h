#pragma once

#include "veltarosynclib.h"

#include "propagator/propagateitemjob.h"

#include <QtCore/QPointer>

namespace HVX {

class AbstractNetworkJob;
class RemoteEntryRemoval;

// An item job that runs one WebDAV request at a time on the server (deletion, move, folder creation).
class HVX_SYNC_EXPORT PropagateRemoteJob : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

public Q_SLOTS:
    // Aborts the request in flight; an asynchronous abort is reported at once.
    void abort(HVX::PropagatorJob::AbortType abortType) override;

protected:
    QPointer<AbstractNetworkJob> _job;
    // The removal of the server's entry at the item's path, while it runs.
    QPointer<RemoteEntryRemoval> _removal;
};

}
