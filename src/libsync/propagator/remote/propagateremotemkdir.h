#pragma once

#include "veltarosynclib.h"

#include "propagator/remote/propagateremotejob.h"

namespace HVX {


// Creates one folder on the server (after removing a file in its place when asked) and records it with its
// file id and permissions.
class HVX_SYNC_EXPORT PropagateRemoteMkdir : public PropagateRemoteJob
{
    Q_OBJECT
public:
    using PropagateRemoteJob::PropagateRemoteJob;

    void setDeleteFirst(bool enabled) { _deleteFirst = enabled; }

    bool isLikelyFinishedQuickly() const override { return true; }
    void start() override;

private Q_SLOTS:
    void slotStartMkcolJob();
    void slotMkcolJobFinished();
    void success();

private:
    bool _deleteFirst = false;
};

}
