#pragma once

#include "veltarosynclib.h"

#include "propagator/propagatorjob.h"

#include <QtCore/QList>
#include <QtCore/QMap>

namespace HVX {

// Runs its children in order, side by side until one that must finish first, and collects their errors.
class HVX_SYNC_EXPORT PropagatorCompositeJob : public PropagatorJob
{
    Q_OBJECT
public:
    PropagatorCompositeJob(HalvioPropagator *propagator, const QString &path);
    // Embedded in another job, which owns it.
    PropagatorCompositeJob(HalvioPropagator *propagator, const QString &path, QObject *owner);

    void appendJob(PropagatorJob *job);
    void appendTask(const SyncFileItemPtr &item);

    bool scheduleSelfOrChild() override;
    JobParallelism parallelism() const override;
    qint64 committedDiskSpace() const override;

    QList<PropagatorJob *> _jobsToDo;
    SyncFileItemSet _tasksToDo;
    QList<PropagatorJob *> _runningJobs;
    QMap<QString, SyncFileItem::Status> _errors;
    qsizetype _abortsCount = 0;

public Q_SLOTS:
    void abort(HVX::PropagatorJob::AbortType abortType) override;

private Q_SLOTS:
    bool possiblyRunNextJob(HVX::PropagatorJob *next);
    void slotSubJobFinished(HVX::SyncFileItem::Status status);
    void slotSubJobAbortFinished();
    void finalize();
};

}
