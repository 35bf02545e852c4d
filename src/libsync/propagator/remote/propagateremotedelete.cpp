#include "propagator/remote/propagateremotedelete.h"

#include "propagator/halviopropagator.h"
#include "propagator/remote/remoteentryremoval.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPropagateRemoteDelete, "sync.propagator.remotedelete", QtInfoMsg)
}

namespace HVX {

void PropagateRemoteDelete::start()
{
    auto *p = propagator();
    if (p->_abortRequested) {
        return;
    }
    qCDebug(lcPropagateRemoteDelete) << _item->localName();
    // Changed on the server since discovery (for a folder: anything below it), the entry stays; the next run
    // brings the change down.
    p->_activeJobList.append(this);
    _removal = RemoteEntryRemoval::startFor(this, _item->isDirectory(), [this](bool) { done(SyncFileItem::Success); });
}

}
