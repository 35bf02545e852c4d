#pragma once

#include "veltarosynclib.h"

#include "propagator/propagateitemjob.h"

#include <QtCore/QPointer>

namespace HVX {

class AbstractNetworkJob;
class SyncJournalDb;

// Carries a local rename or move to the server and re-keys the entry's journal record.
class HVX_SYNC_EXPORT PropagateRemoteMove : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    JobParallelism parallelism() const override { return _item->isDirectory() ? WaitForFinished : FullParallelism; }
    void start() override;

    // Rewrites the selective-sync block list below a moved folder; false when the list cannot be read.
    static bool adjustSelectiveSync(SyncJournalDb *journal, const QString &from, const QString &to);

public Q_SLOTS:
    void abort(HVX::PropagatorJob::AbortType abortType) override;

private Q_SLOTS:
    void slotMoveJobFinished();
    void finalize();

private:
    QPointer<AbstractNetworkJob> _job;
};

}
