#pragma once

#include "veltarosynclib.h"

#include "propagator/propagateitemjob.h"

namespace HVX {

// Renames or moves a local file or folder as the server did.
class HVX_SYNC_EXPORT PropagateLocalRename : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    JobParallelism parallelism() const override { return _item->isDirectory() ? WaitForFinished : FullParallelism; }

public Q_SLOTS:
    void start() override;
};

}
