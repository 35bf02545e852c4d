#pragma once

#include "veltarosynclib.h"

#include "propagator/propagateitemjob.h"

namespace HVX {

// Reports an item that discovery ignored or could not handle, without touching anything.
class HVX_SYNC_EXPORT PropagateIgnoreJob : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

public Q_SLOTS:
    void start() override;
};

}
