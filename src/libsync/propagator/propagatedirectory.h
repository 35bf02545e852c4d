/*
 * Declares the job for a folder, which embeds its contents as a composite and so is both an item
 * and a branch of the tree.
 */
#pragma once

#include "veltarosynclib.h"

#include "propagator/propagateitemjob.h"
#include "propagator/propagatorcompositejob.h"

#include <memory>

namespace HVX {

// A folder of the item set: first the folder's own job, then its contents.
class HVX_SYNC_EXPORT PropagateDirectory : public PropagateItemJob
{
    Q_OBJECT
public:
    PropagateDirectory(HalvioPropagator *propagator, const SyncFileItemPtr &item);
    ~PropagateDirectory() override;

    void appendJob(PropagatorJob *job) { _subJobs.appendJob(job); }
    void appendTask(const SyncFileItemPtr &item) { _subJobs.appendTask(item); }
    void increaseAffectedCount();

    bool scheduleSelfOrChild() override;
    JobParallelism parallelism() const override;
    qint64 committedDiskSpace() const override { return _subJobs.committedDiskSpace(); }

    // Null when there is no own job or it has ended.
    std::unique_ptr<PropagateItemJob> _firstJob;
    PropagatorCompositeJob _subJobs;

public Q_SLOTS:
    void abort(HVX::PropagatorJob::AbortType abortType) override;
    // Empty because the overridden scheduleSelfOrChild does the starting.
    void start() override { }

private Q_SLOTS:
    void slotFirstJobFinished(HVX::SyncFileItem::Status status);
    // Virtual so that the root can start its deletions here instead of finishing.
    virtual void slotSubJobsFinished(HVX::SyncFileItem::Status status);
};

}
