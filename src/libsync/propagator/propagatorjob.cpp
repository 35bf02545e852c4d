/*
 * Holds the base of all jobs: the path, the guarded link to the propagator, and a default abort.
 */
#include "propagator/propagatorjob.h"

#include "propagator/halviopropagator.h"

namespace HVX {

PropagatorJob::PropagatorJob(HalvioPropagator *propagator, const QString &path)
    : PropagatorJob(propagator, path, propagator)
{
}

PropagatorJob::PropagatorJob(HalvioPropagator *propagator, const QString &path, QObject *parent)
    : QObject(parent)
    , _path(path)
    , _propagator(propagator)
{
}

HalvioPropagator *PropagatorJob::propagator() const
{
    return _propagator.data();
}

void PropagatorJob::abort(PropagatorJob::AbortType abortType)
{
    // There is nothing to stop here, but a composite counts on one answer from each job it aborts
    // asynchronously.
    if (abortType == Asynchronous) {
        Q_EMIT abortFinished(SyncFileItem::NormalError);
    }
}

}
