#include "propagator/remote/propagateremotedelete.h"

#include "common/journal/syncjournaldb.h"
#include "propagator/halviopropagator.h"
#include "propagator/networkerrorstatus.h"
#include "propagator/remote/deletejob.h"
#include "propagator/remote/remotereply.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <QtNetwork/QNetworkReply>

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
    auto *job = new DeleteJob(p->account(), p->webDavUrl(), p->fullRemotePath(_item->localName()), this);
    // Changed on the server since discovery (for a folder: anything below it), the entry stays; the next run
    // brings the change down.
    // A folder that this run moved something out of has changed by our own hand, so its old ETag would refuse
    // the removal for good; such a folder goes without the condition.
    const QString folderPrefix = _item->localName() + QLatin1Char('/');
    const bool movedOutOfByUs = _item->isDirectory()
        && std::any_of(p->_remoteMoveSources.cbegin(), p->_remoteMoveSources.cend(), [&](const QString &source) { return source.startsWith(folderPrefix); });
    if (!_item->_etag.isEmpty() && _item->_etag != QLatin1String("empty_etag") && _item->_etag != HalvioPropagator::invalidEtag() && !movedOutOfByUs) {
        job->setEtag(_item->_etag.toUtf8());
    }
    _job = job;
    connect(_job.data(), &AbstractNetworkJob::finishedSignal, this, &PropagateRemoteDelete::slotDeleteJobFinished);
    p->_activeJobList.append(this);
    _job->start();
}

void PropagateRemoteDelete::slotDeleteJobFinished()
{
    auto *p = propagator();
    p->_activeJobList.removeOne(this);
    HV_ASSERT(_job);
    const RemoteReply reply(_job.data(), *_item);

    if (reply.error == QNetworkReply::NoError || reply.error == QNetworkReply::ContentNotFoundError) {
        // 404: the entry is gone on the server already.
        if (_item->_httpErrorCode == 204 || _item->_httpErrorCode == 404) {
            const QString journalPath = p->currentJournalPath(*_item);
            p->_journal->deleteFileRecord(journalPath, _item->isDirectory());
            if (_item->_httpErrorCode == 404) {
                // Gone by another hand, perhaps with a folder above it moved: what that folder holds now is
                // only learnt by listing it again.
                p->_journal->schedulePathForRemoteDiscovery(journalPath);
            }
            p->_journal->commit(QStringLiteral("Remote Remove"));
            done(SyncFileItem::Success);
            return;
        }
        done(SyncFileItem::NormalError, reply.wrongStatusText(204));
        return;
    }
    done(statusForNetworkError(reply.error, _item->_httpErrorCode, &p->_anotherSyncNeeded), _job->errorString());
}

}
