/*
 * Creates a folder on the server with MKCOL, then asks for its metadata with a PROPFIND and writes
 * the journal record. When a file has to go first, start() runs a RemoteEntryRemoval whose
 * callback sends the MKCOL; otherwise the MKCOL goes out directly. An answer of 201 or 405 leads
 * on to the PROPFIND, and success() writes the record only after that has answered. The job is in
 * the propagator's _activeJobList while it waits for the MKCOL, and again while it waits for the
 * PROPFIND.
 */
#include "propagator/remote/propagateremotemkdir.h"

#include "networkjobs/webdav/mkcoljob.h"
#include "networkjobs/webdav/propfindjob.h"
#include "propagator/halviopropagator.h"
#include "propagator/networkerrorstatus.h"
#include "propagator/remote/remoteentryremoval.h"
#include "propagator/remote/remotereply.h"
#include "propagator/remote/singleentrypropfind.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPropagateRemoteMkdir, "sync.propagator.remotemkdir", QtInfoMsg)
}

namespace HVX {

void PropagateRemoteMkdir::start()
{
    auto *p = propagator();
    if (p->_abortRequested) {
        return;
    }
    qCDebug(lcPropagateRemoteMkdir) << _item->localName();
    p->_activeJobList.append(this);
    if (!_deleteFirst) {
        slotStartMkcolJob();
        return;
    }
    // A file stands where the folder goes: it goes only while it is as discovery saw it, and the folder
    // follows.
    _removal = RemoteEntryRemoval::startFor(this, false, [this](bool) { slotStartMkcolJob(); });
}

void PropagateRemoteMkdir::slotStartMkcolJob()
{
    auto *p = propagator();
    // Asked again, since an abort may have been requested while the file was being removed.
    if (p->_abortRequested) {
        return;
    }
    qCDebug(lcPropagateRemoteMkdir) << _item->localName();
    auto *job = new MkColJob(p->account(), p->webDavUrl(), p->fullRemotePath(_item->localName()), {}, this);
    _job = job;
    connect(job, &MkColJob::finishedWithError, this, &PropagateRemoteMkdir::slotMkcolJobFinished);
    connect(job, &MkColJob::finishedWithoutError, this, &PropagateRemoteMkdir::slotMkcolJobFinished);
    job->start();
}

void PropagateRemoteMkdir::slotMkcolJobFinished()
{
    auto *p = propagator();
    p->_activeJobList.removeOne(this);
    HV_ASSERT(_job);
    // Built before the checks, which read the HTTP status from the item.
    const RemoteReply reply(_job.data(), *_item);

    // 405: the folder exists already, which is what was wanted.
    if (_item->_httpErrorCode != 405) {
        if (reply.error != QNetworkReply::NoError) {
            done(statusForNetworkError(reply.error, _item->_httpErrorCode, &p->_anotherSyncNeeded), _job->errorString());
            return;
        }
        // A reply without a network error can still carry another status, such as 200, which does
        // not confirm a new folder.
        if (_item->_httpErrorCode != 201) {
            done(SyncFileItem::NormalError, reply.wrongStatusText(201));
            return;
        }
    }

    _item->_fileId = _job->reply()->rawHeader("HV-FileId");
    p->_activeJobList.append(this);

    // What stands there may also be a file that another device put at the name since discovery.
    const bool existed = _item->_httpErrorCode == 405;
    QList<QByteArray> properties{privateDavNamespace + QByteArrayLiteral(":permissions")};
    // An answer without the HV-FileId header leaves the id null, so the PROPFIND has to supply it.
    if (_item->_fileId.isNull()) {
        properties.append(privateDavNamespace + QByteArrayLiteral(":fileid"));
    }
    // After a 201 the entry is known to be a folder; only a 405 leaves its type open.
    if (existed) {
        properties.append(QByteArrayLiteral("resourcetype"));
    }
    // Addressed with the URL and path of the MKCOL job, so that it describes the same entry.
    auto *propfind = SingleEntryPropfind::create(
        _job->account(), _job->baseUrl(), _job->path(), properties, this,
        [this, existed](const QMap<QString, QString> &props) {
            propagator()->_activeJobList.removeOne(this);
            if (existed && !SingleEntryPropfind::isCollection(props)) {
                doneChangedOnServer(tr("»%1« is a file on the server since discovery; the folder was not made there").arg(_item->localName()));
                return;
            }
            _item->_remotePerm = RemotePermissions::fromServerString(props.value(QStringLiteral("permissions")));
            if (_item->_fileId.isNull()) {
                _item->_fileId = props.value(QStringLiteral("fileid")).toUtf8();
            }
            success();
        },
        [this](const QString &error) {
            // The folder stays on the server; without its metadata it gets no journal record.
            propagator()->_activeJobList.removeOne(this);
            done(SyncFileItem::NormalError, error);
        });
    propfind->start();
}

void PropagateRemoteMkdir::success()
{
    // Recorded without entity tag, so that the next discovery lists the folder's contents.
    SyncFileItem item(*_item);
    // Cleared on a copy, so _item keeps its own value.
    item._etag.clear();
    const auto result = propagator()->updateMetadata(item);
    if (result.isError()) {
        done(SyncFileItem::FatalError, tr("Error writing metadata to the database: %1").arg(result.error()));
        return;
    }
    done(SyncFileItem::Success);
}

}
