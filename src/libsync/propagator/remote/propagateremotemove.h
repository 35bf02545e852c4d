#pragma once

#include "veltarosynclib.h"

#include "propagator/remote/propagateremotejob.h"

namespace HVX {

class SyncJournalDb;

// Carries a local rename or move to the server and re-keys the entry's journal record.
class HVX_SYNC_EXPORT PropagateRemoteMove : public PropagateRemoteJob
{
    Q_OBJECT
public:
    using PropagateRemoteJob::PropagateRemoteJob;

    JobParallelism parallelism() const override { return _item->isDirectory() ? WaitForFinished : FullParallelism; }
    void start() override;

    // Rewrites the selective-sync block list below a moved folder; false when the list cannot be read.
    static bool adjustSelectiveSync(SyncJournalDb *journal, const QString &from, const QString &to);

private Q_SLOTS:
    void slotMoveJobFinished();
    void finalize();

};

}
