#pragma once

#include "veltarosynclib.h"

#include "propagator/propagatedirectory.h"

namespace HVX {

// The root of the job tree: everything else first, then the removals of folders and type-changed files.
class HVX_SYNC_EXPORT PropagateRootDirectory : public PropagateDirectory
{
    Q_OBJECT
public:
    explicit PropagateRootDirectory(HalvioPropagator *propagator);

    void addDeleteJob(PropagatorJob *job) { _dirDeletionJobs.appendJob(job); }
    // The jobs of the deletion list below the path that have not finished yet.
    QList<PropagatorJob *> deletionJobsBelow(const QString &path) const;
    // Writes the folder's record with its own ETag once every one of the jobs has succeeded.
    void writeRecordAfter(const SyncFileItemPtr &folder, const QList<PropagatorJob *> &jobs);

    bool scheduleSelfOrChild() override;
    qint64 committedDiskSpace() const override;
    JobParallelism parallelism() const override { return WaitForFinished; }

    PropagatorCompositeJob _dirDeletionJobs;
    SyncFileItem::Status _errorStatus = SyncFileItem::NoStatus;

public Q_SLOTS:
    void abort(HVX::PropagatorJob::AbortType abortType) override;

private Q_SLOTS:
    void slotSubJobsFinished(HVX::SyncFileItem::Status status) override;
    void slotDirDeletionJobsFinished(HVX::SyncFileItem::Status status);
};

}
