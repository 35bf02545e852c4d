#pragma once

#include "veltarosynclib.h"

#include "propagator/propagateitemjob.h"

#include <QtCore/QPointer>

namespace HVX {

class AbstractNetworkJob;

// Creates one folder on the server (after removing a file in its place when asked) and records it with its
// file id and permissions.
class HVX_SYNC_EXPORT PropagateRemoteMkdir : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    void setDeleteFirst(bool enabled) { _deleteFirst = enabled; }

    bool isLikelyFinishedQuickly() const override { return true; }
    void start() override;

public Q_SLOTS:
    void abort(HVX::PropagatorJob::AbortType abortType) override;

private Q_SLOTS:
    void slotStartMkcolJob();
    void slotMkcolJobFinished();
    void success();

private:
    QPointer<AbstractNetworkJob> _job;
    bool _deleteFirst = false;
};

}
