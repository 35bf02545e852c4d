#pragma once

#include "veltarosynclib.h"

#include "propagator/remote/propagateremotejob.h"

namespace HVX {


// Removes a file or a folder on the server and drops its journal records.
class HVX_SYNC_EXPORT PropagateRemoteDelete : public PropagateRemoteJob
{
    Q_OBJECT
public:
    using PropagateRemoteJob::PropagateRemoteJob;

    bool isLikelyFinishedQuickly() const override { return !_item->isDirectory(); }
    void start() override;

private Q_SLOTS:
    void slotDeleteJobFinished();

};

}
