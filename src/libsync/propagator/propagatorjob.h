#pragma once

#include "veltarosynclib.h"

#include "syncfileitem/syncfileitem.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

namespace HVX {

class HalvioPropagator;
class PropagatorCompositeJob;

// A node of the propagation job tree. Every job belongs to one propagator and reports through `finished`.
class HVX_SYNC_EXPORT PropagatorJob : public QObject
{
    Q_OBJECT
public:
    enum AbortType {
        Synchronous = 0,
        Asynchronous = 1,
    };
    Q_ENUM(AbortType)

    enum JobState {
        NotYetStarted = 0,
        Running = 1,
        Finished = 2,
    };
    Q_ENUM(JobState)

    enum JobParallelism {
        FullParallelism = 0,
        WaitForFinished = 1,
    };
    Q_ENUM(JobParallelism)

    // The propagator becomes the QObject parent.
    PropagatorJob(HalvioPropagator *propagator, const QString &path);

    virtual JobParallelism parallelism() const { return FullParallelism; }
    virtual bool isLikelyFinishedQuickly() const { return false; }
    // Bytes that the job still has to write to the local disk.
    virtual qint64 committedDiskSpace() const { return 0; }

    JobState state() const { return _state; }
    void setState(JobState state) { _state = state; }
    const QString &path() const { return _path; }

    HalvioPropagator *propagator() const;

    // The composite that receives follow-up jobs of this one (such as the upload of a conflict copy).
    PropagatorCompositeJob *_associatedComposite = nullptr;

public Q_SLOTS:
    virtual void abort(HVX::PropagatorJob::AbortType abortType);
    // Starts this job or one below it; true when something was started.
    virtual bool scheduleSelfOrChild() = 0;

Q_SIGNALS:
    void finished(HVX::SyncFileItem::Status status);
    void abortFinished(HVX::SyncFileItem::Status status = SyncFileItem::NormalError);

protected:
    // For composites embedded in another job: owned by that job, not by the propagator.
    PropagatorJob(HalvioPropagator *propagator, const QString &path, QObject *parent);

    QString _path;
    JobState _state = NotYetStarted;

private:
    // Guarded: jobs that die with the propagator must not reach into it any more.
    QPointer<HalvioPropagator> _propagator;
};

}
