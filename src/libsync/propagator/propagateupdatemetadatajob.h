#pragma once

#include "veltarosynclib.h"

#include "propagator/propagateitemjob.h"

namespace HVX {

// Writes the journal record (and placeholder state) of an item whose content is already in sync.
class HVX_SYNC_EXPORT PropagateUpdateMetaDataJob : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

public Q_SLOTS:
    void start() override;
};

}
