#include "propagator/remote/propagateremotedelete.h"

#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "networkjobs/webdav/propfindjob.h"
#include "propagator/halviopropagator.h"
#include "propagator/networkerrorstatus.h"
#include "propagator/remote/deletejob.h"
#include "propagator/remote/remotefoldercheck.h"
#include "propagator/remote/remotereply.h"
#include "propagator/remote/singleentrypropfind.h"

#include <QtCore/QLoggingCategory>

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
    // Changed on the server since discovery (for a folder: anything below it), the entry stays; the next run
    // brings the change down.
    if (_item->isDirectory() && RemoteFolderCheck::movedAwayBelow(p->_remoteMoveSources, _item->localName())) {
        // This run's own moves gave the folder a new ETag: what is left in it is checked first.
        checkFolder();
        return;
    }
    if (_item->_etag.isEmpty() || _item->_etag == QLatin1String("empty_etag") || _item->_etag == HalvioPropagator::invalidEtag()) {
        sendDelete({});
        return;
    }
    if (_item->_listedEtag.isEmpty() || Utility::normalizeEtag(_item->_listedEtag) != _item->_etag) {
        // Taken from the journal, which keeps the ETag normalised.
        _checkWhenRefused = true;
        sendDelete('"' + _item->_etag.toUtf8() + '"');
        return;
    }
    const QByteArray condition = Utility::strongEtagCondition(_item->_listedEtag);
    if (condition.isEmpty()) {
        checkEntry();
        return;
    }
    sendDelete(condition);
}

void PropagateRemoteDelete::abort(PropagatorJob::AbortType abortType)
{
    if (_check) {
        _check->abort();
    }
    PropagateRemoteJob::abort(abortType);
}

void PropagateRemoteDelete::sendDelete(const QByteArray &ifMatch)
{
    auto *p = propagator();
    auto *job = new DeleteJob(p->account(), p->webDavUrl(), p->fullRemotePath(_item->localName()), this);
    job->setIfMatch(ifMatch);
    _job = job;
    connect(_job.data(), &AbstractNetworkJob::finishedSignal, this, &PropagateRemoteDelete::slotDeleteJobFinished);
    p->_activeJobList.append(this);
    _job->start();
}

void PropagateRemoteDelete::checkEntry()
{
    auto *p = propagator();
    auto *job = SingleEntryPropfind::create(p->account(), p->webDavUrl(), p->fullRemotePath(_item->localName()), {QByteArrayLiteral("getetag")}, this,
        [this](const QMap<QString, QString> &properties) {
            propagator()->_activeJobList.removeOne(this);
            const QString listed = properties.value(QStringLiteral("getetag"));
            if (Utility::normalizeEtag(listed) != _item->_etag) {
                keepChanged(_item->localName());
                return;
            }
            deleteAsListed(listed);
        },
        [this](const QString &error) {
            auto *p = propagator();
            p->_activeJobList.removeOne(this);
            if (_job && _job->httpStatusCode() == 404) {
                removed(true);
                return;
            }
            done(SyncFileItem::NormalError, error.isEmpty() && _job ? _job->errorString() : error);
        });
    _job = job;
    p->_activeJobList.append(this);
    job->start();
}

void PropagateRemoteDelete::checkFolder()
{
    auto *p = propagator();
    _check = new RemoteFolderCheck(p->account(), p->webDavUrl(), p->remotePath(), _item->localName(), p->currentJournalPath(*_item),
        p->_remoteMoveSources, p->_journal, this);
    const auto finished = [this] {
        propagator()->_activeJobList.removeOne(this);
        _check->deleteLater();
    };
    connect(_check.data(), &RemoteFolderCheck::unchanged, this, [this, finished](const QString &listedEtag) {
        finished();
        deleteAsListed(listedEtag);
    });
    connect(_check.data(), &RemoteFolderCheck::changed, this, [this, finished](const QString &path) {
        finished();
        keepChanged(path);
    });
    connect(_check.data(), &RemoteFolderCheck::failed, this, [this, finished](const QString &error) {
        finished();
        done(SyncFileItem::NormalError, error);
    });
    p->_activeJobList.append(this);
    _check->start();
}

void PropagateRemoteDelete::deleteAsListed(const QString &listedEtag)
{
    if (propagator()->_abortRequested) {
        return;
    }
    // A weak ETag matches no condition; the listing just now stands for it.
    sendDelete(Utility::strongEtagCondition(listedEtag));
}

void PropagateRemoteDelete::keepChanged(const QString &path)
{
    // As for a refused condition: the entry stays, and the next run brings the change down.
    propagator()->_anotherSyncNeeded = true;
    doneChangedOnServer(tr("»%1« changed on the server since discovery and was not removed").arg(path));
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
            removed(_item->_httpErrorCode == 404);
            return;
        }
        done(SyncFileItem::NormalError, reply.wrongStatusText(204));
        return;
    }
    if (_item->_httpErrorCode == 412 && std::exchange(_checkWhenRefused, false)) {
        qCInfo(lcPropagateRemoteDelete) << "Condition refused for" << _item->localName() << ", listing it to compare";
        checkEntry();
        return;
    }
    done(statusForNetworkError(reply.error, _item->_httpErrorCode, &p->_anotherSyncNeeded), _job->errorString());
}

void PropagateRemoteDelete::removed(bool alreadyGone)
{
    auto *p = propagator();
    const QString journalPath = p->currentJournalPath(*_item);
    p->_journal->deleteFileRecord(journalPath, _item->isDirectory());
    if (alreadyGone) {
        // Gone by another hand, perhaps with a folder above it moved: what that folder holds now is
        // only learnt by listing it again.
        p->_journal->schedulePathForRemoteDiscovery(journalPath);
    }
    p->_journal->commit(QStringLiteral("Remote Remove"));
    done(SyncFileItem::Success);
}

}
