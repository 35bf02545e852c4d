#pragma once

#include "veltarosynclib.h"

#include "propagator/remote/propagateremotejob.h"

namespace HVX {

class RemoteFolderCheck;

// Removes a file or a folder on the server and drops its journal records. The removal holds only while the
// entry is as discovery saw it: on condition of its ETag, or after a listing that shows it so.
class HVX_SYNC_EXPORT PropagateRemoteDelete : public PropagateRemoteJob
{
    Q_OBJECT
public:
    using PropagateRemoteJob::PropagateRemoteJob;

    bool isLikelyFinishedQuickly() const override { return !_item->isDirectory(); }
    void start() override;

public Q_SLOTS:
    void abort(HVX::PropagatorJob::AbortType abortType) override;

private Q_SLOTS:
    void slotDeleteJobFinished();

private:
    void sendDelete(const QByteArray &ifMatch);
    // Lists the entry, then removes it on condition of the ETag listed, or right after the listing when the
    // server lists a form that no condition matches.
    void checkEntry();
    void checkFolder();
    void deleteAsListed(const QString &listedEtag);
    void keepChanged(const QString &path);
    void removed(bool alreadyGone);

    QPointer<RemoteFolderCheck> _check;
    // The condition was sent in the journal's normalised form: a refusal may only mean that the server lists
    // the ETag in another form.
    bool _checkWhenRefused = false;
};

}
