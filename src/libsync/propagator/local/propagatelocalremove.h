#pragma once

#include "veltarosynclib.h"

#include "propagator/propagateitemjob.h"

namespace HVX {

// Deletes a local file or folder that the server removed, or moves it to the trash.
class HVX_SYNC_EXPORT PropagateLocalRemove : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

public Q_SLOTS:
    void start() override;

private:
    // False after it has reported the failure through done.
    bool removeRecursively(const QString &absolute);

    bool _moveToTrash = false;
};

}
