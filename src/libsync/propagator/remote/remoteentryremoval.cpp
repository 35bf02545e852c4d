/*
 * Deletes one entry on the server and then drops its journal records. start() picks the route: a
 * DELETE at once, a PROPFIND of the entry first, or a RemoteFolderCheck when this run moved
 * entries out of the folder. A check that finds nothing changed goes on to deleteAsListed(), which
 * builds the condition from the ETag just listed; one that finds a change goes to keep().
 * deleteFinished() turns the answer to the DELETE into removed, changed or failed, or falls back
 * to checkEntry() once. startFor() ties these signals to the job that waits for them.
 */
#include "propagator/remote/remoteentryremoval.h"

#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "networkjobs/webdav/propfindjob.h"
#include "propagator/halviopropagator.h"
#include "propagator/networkerrorstatus.h"
#include "propagator/propagateitemjob.h"
#include "propagator/remote/deletejob.h"
#include "propagator/remote/remotefoldercheck.h"
#include "propagator/remote/remotereply.h"
#include "propagator/remote/singleentrypropfind.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>

#include <utility>

namespace {
Q_LOGGING_CATEGORY(lcRemoteEntryRemoval, "sync.propagator.remoteentryremoval", QtInfoMsg)
}

namespace HVX {

RemoteEntryRemoval::RemoteEntryRemoval(HalvioPropagator *propagator, const SyncFileItemPtr &item, bool isFolder, QObject *parent)
    : QObject(parent)
    , _propagator(propagator)
    , _item(item)
    , _isFolder(isFolder)
{
}

RemoteEntryRemoval *RemoteEntryRemoval::startFor(PropagateItemJob *job, bool isFolder, const std::function<void(bool alreadyGone)> &removed)
{
    // The job is the parent and the context of the connections, so neither outlives it. The slots
    // use deleteLater() because the removal is still emitting the signal when they run.
    auto *removal = new RemoteEntryRemoval(job->propagator(), job->_item, isFolder, job);
    connect(removal, &RemoteEntryRemoval::removed, job, [removal, removed](bool alreadyGone) {
        removal->deleteLater();
        removed(alreadyGone);
    });
    connect(removal, &RemoteEntryRemoval::changed, job, [job, removal](const QString &path) {
        removal->deleteLater();
        job->doneChangedOnServer(removal->keptText(path));
    });
    connect(removal, &RemoteEntryRemoval::failed, job, [job, removal](SyncFileItem::Status status, const QString &error) {
        removal->deleteLater();
        job->done(status, error);
    });
    removal->start();
    return removal;
}

void RemoteEntryRemoval::start()
{
    const QString &etag = _item->_etag;
    if (_isFolder && RemoteFolderCheck::movedAwayBelow(_propagator->_remoteMoveSources, _item->localName())) {
        // This run's own moves gave the folder a new ETag: what is left in it is checked first.
        checkFolder();
        return;
    }
    // Without an ETag to compare, the DELETE goes out unconditionally.
    if (etag.isEmpty() || etag == QLatin1String("empty_etag") || etag == HalvioPropagator::invalidEtag()) {
        sendDelete({});
        return;
    }
    // _listedEtag is the form the server wrote, _etag the normalised one; they belong together
    // only if normalising the first gives the second.
    if (_item->_listedEtag.isEmpty() || Utility::normalizeEtag(_item->_listedEtag) != etag) {
        if (_propagator->_etagsListedInAnotherForm) {
            // The journal's normalised form would only be refused.
            checkEntry();
            return;
        }
        // The quotes rebuild a header value from the normalised tag: abc is sent as "abc". If the
        // server answers 412, deleteFinished() lists the entry before it decides.
        _checkWhenRefused = true;
        sendDelete('"' + etag.toUtf8() + '"');
        return;
    }
    const QByteArray condition = Utility::strongEtagCondition(_item->_listedEtag);
    // An ETag with no strong form, such as a weak one, cannot serve in If-Match, so the entry is
    // listed and compared instead.
    if (condition.isEmpty()) {
        checkEntry();
        return;
    }
    sendDelete(condition);
}

void RemoteEntryRemoval::abort()
{
    if (_check) {
        _check->abort();
    }
    if (_job) {
        // Disconnected first, so that the aborted request does not come back through
        // deleteFinished().
        _job->disconnect(this);
        _job->abort();
    }
}

QString RemoteEntryRemoval::keptText(const QString &path) const
{
    if (path == _item->localName()) {
        return tr("»%1« changed on the server since discovery and was not removed").arg(path);
    }
    return tr("»%1« was not removed: »%2« in it changed on the server since discovery").arg(_item->localName(), path);
}

void RemoteEntryRemoval::sendDelete(const QByteArray &ifMatch)
{
    auto *job = new DeleteJob(_propagator->account(), _propagator->webDavUrl(), _propagator->fullRemotePath(_item->localName()), this);
    job->setIfMatch(ifMatch);
    _job = job;
    connect(job, &AbstractNetworkJob::finishedSignal, this, &RemoteEntryRemoval::deleteFinished);
    job->start();
}

void RemoteEntryRemoval::deleteFinished()
{
    const RemoteReply reply(_job.data(), *_item);
    if (reply.error == QNetworkReply::NoError || reply.error == QNetworkReply::ContentNotFoundError) {
        // 404: the entry is gone on the server already.
        if (reply.status == 204 || reply.status == 404) {
            finishRemoval(reply.status == 404);
            return;
        }
        // A success status other than 204, such as 202, does not confirm the removal, so the
        // journal stays as it is.
        Q_EMIT failed(SyncFileItem::NormalError, reply.wrongStatusText(204));
        return;
    }
    if (reply.status == 412) {
        // The flag is cleared as it is read: a second 412, after the listing, is taken as a change
        // and ends in keep().
        if (std::exchange(_checkWhenRefused, false)) {
            qCInfo(lcRemoteEntryRemoval) << "Condition refused for" << _item->localName() << ", listing it to compare";
            checkEntry();
            return;
        }
        keep(_item->localName());
        return;
    }
    Q_EMIT failed(statusForNetworkError(reply.error, reply.status, &_propagator->_anotherSyncNeeded), _job->errorString());
}

void RemoteEntryRemoval::checkEntry()
{
    auto *p = _propagator;
    auto *job = SingleEntryPropfind::create(p->account(), p->webDavUrl(), p->fullRemotePath(_item->localName()), {QByteArrayLiteral("getetag")}, this,
        [this](const QMap<QString, QString> &properties) {
            const QString listed = properties.value(QStringLiteral("getetag"));
            if (Utility::normalizeEtag(listed) != _item->_etag) {
                keep(_item->localName());
                return;
            }
            deleteAsListed(listed);
        },
        [this](const QString &error) {
            // A 404 to the listing counts as a removal by someone else, just as it does to the
            // DELETE.
            if (_job && _job->httpStatusCode() == 404) {
                finishRemoval(true);
                return;
            }
            Q_EMIT failed(SyncFileItem::NormalError, error.isEmpty() && _job ? _job->errorString() : error);
        });
    _job = job;
    job->start();
}

void RemoteEntryRemoval::checkFolder()
{
    auto *p = _propagator;
    // The server path and the journal path are passed separately, since moves of this run may have
    // made them differ.
    _check = new RemoteFolderCheck(p->account(), p->webDavUrl(), p->remotePath(), _item->localName(), p->currentJournalPath(*_item),
        p->_remoteMoveSources, p->_journal, this);
    connect(_check.data(), &RemoteFolderCheck::unchanged, this, [this](const QString &listedEtag) {
        _check->deleteLater();
        deleteAsListed(listedEtag);
    });
    connect(_check.data(), &RemoteFolderCheck::changed, this, [this](const QString &path) {
        _check->deleteLater();
        keep(path);
    });
    connect(_check.data(), &RemoteFolderCheck::failed, this, [this](const QString &error) {
        _check->deleteLater();
        Q_EMIT failed(SyncFileItem::NormalError, error);
    });
    _check->start();
}

void RemoteEntryRemoval::deleteAsListed(const QString &listedEtag)
{
    // An abort may have been requested while the listing was on its way.
    if (_propagator->_abortRequested) {
        return;
    }
    // A weak ETag matches no condition; the listing just now stands for it.
    sendDelete(Utility::strongEtagCondition(listedEtag));
}

void RemoteEntryRemoval::keep(const QString &path)
{
    qCInfo(lcRemoteEntryRemoval) << _item->localName() << "stays on the server:" << path << "changed since discovery";
    Q_EMIT changed(path);
}

void RemoteEntryRemoval::finishRemoval(bool alreadyGone)
{
    auto *p = _propagator;
    const QString journalPath = p->currentJournalPath(*_item);
    p->_journal->deleteFileRecord(journalPath, _isFolder);
    if (alreadyGone) {
        // Gone by another hand, perhaps with a folder above it moved: what that folder holds now is
        // only learnt by listing it again. The folders above, not the path itself: what replaces the entry
        // there records the ETag the server gave it.
        const qsizetype slash = journalPath.lastIndexOf(QLatin1Char('/'));
        // For "a/b/c.txt" the last slash is at 3 and "a/b" is scheduled; an entry at the top level
        // has no slash and schedules the empty path, the sync root.
        p->_journal->schedulePathForRemoteDiscovery(slash < 0 ? QString() : journalPath.left(slash));
    }
    p->_journal->commit(QStringLiteral("Remote Remove"));
    // Emitted last, after the commit, as the receiver may go straight on to create a folder at the
    // same path.
    Q_EMIT removed(alreadyGone);
}

}
