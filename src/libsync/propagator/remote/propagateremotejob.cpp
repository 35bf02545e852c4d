/*
 * Passes an abort on to whatever removal or network job is still alive.
 */
#include "propagator/remote/propagateremotejob.h"

#include "abstractnetworkjob/abstractnetworkjob.h"
#include "propagator/remote/remoteentryremoval.h"

namespace HVX {

void PropagateRemoteJob::abort(PropagatorJob::AbortType abortType)
{
    // Both members are QPointers, null once their object is destroyed.
    if (_removal) {
        _removal->abort();
    }
    if (_job) {
        _job->abort();
    }
    if (abortType == PropagatorJob::Asynchronous) {
        Q_EMIT abortFinished();
    }
}

}
