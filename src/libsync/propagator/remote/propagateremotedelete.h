#pragma once

#include "veltarosynclib.h"

#include "propagator/propagateitemjob.h"

#include <QtCore/QPointer>

namespace HVX {

class AbstractNetworkJob;

// Removes a file or a folder on the server and drops its journal records.
class HVX_SYNC_EXPORT PropagateRemoteDelete : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    bool isLikelyFinishedQuickly() const override { return !_item->isDirectory(); }
    void start() override;

public Q_SLOTS:
    void abort(HVX::PropagatorJob::AbortType abortType) override;

private Q_SLOTS:
    void slotDeleteJobFinished();

private:
    QPointer<AbstractNetworkJob> _job;
};

}
