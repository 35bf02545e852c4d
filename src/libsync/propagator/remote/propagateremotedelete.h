#pragma once

#include "veltarosynclib.h"

#include "propagator/remote/propagateremotejob.h"

namespace HVX {

// Removes a file or a folder on the server and drops its journal records. The removal holds only while the
// entry is as discovery saw it: on condition of its ETag, or after a listing that shows it so.
class HVX_SYNC_EXPORT PropagateRemoteDelete : public PropagateRemoteJob
{
    Q_OBJECT
public:
    using PropagateRemoteJob::PropagateRemoteJob;

    bool isLikelyFinishedQuickly() const override { return !_item->isDirectory(); }
    void start() override;
};

}
