/*
 * Sends the whole file as the body of one PUT, with its checksum and total length as headers.
 * doStartUpload opens a device on the shared file handle and gives it to the job; slotPutFinished
 * evaluates the reply, has the local file checked and then finalizes the item. An ETag in the
 * reply is what counts as the server's confirmation and sets _finished. Nothing is stored for
 * resuming, so another attempt sends every byte again.
 */
#include "propagator/upload/propagateuploadfilev1.h"

#include "propagator/bandwidth/bandwidthmanager.h"
#include "propagator/halviopropagator.h"
#include "propagator/remote/remotereply.h"
#include "propagator/upload/putfilejob.h"
#include "propagator/upload/uploaddevice.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcPropagateUploadV1, "sync.propagator.upload.v1", QtInfoMsg)
}

namespace HVX {

void PropagateUploadFileV1::doStartUpload()
{
    auto *p = propagator();
    // Only bytes that match a checksum go up.
    if (_transmissionChecksumHeader.isEmpty()) {
        abortWithError(SyncFileItem::SoftError, tr("Checksum computation failed"));
        return;
    }
    p->reportProgress(*_item, 0);

    auto requestHeaders = headers();
    requestHeaders[QByteArrayLiteral("HV-Total-Length")] = QByteArray::number(_item->_size);
    qCInfo(lcPropagateUploadV1) << p->fullRemotePath(_item->localName()) << _transmissionChecksumHeader;
    requestHeaders[QByteArrayLiteral("HV-Checksum")] = _transmissionChecksumHeader;

    auto device = std::make_unique<UploadDevice>(_file, 0, _item->_size, _hash, p->_bandwidthManager.data());
    if (!device->open(QIODevice::ReadOnly)) {
        qCWarning(lcPropagateUploadV1) << "Could not prepare upload device: " << device->errorString();
        abortWithError(SyncFileItem::SoftError, device->errorString());
        return;
    }
    // The raw pointer is taken before the move below, which leaves device empty. The job owns the
    // body from then on.
    UploadDevice *body = device.get();
    if (!sendsBody(body)) {
        return;
    }
    auto *job = new PUTFileJob(p->account(), p->webDavUrl(), p->fullRemotePath(_item->localName()), std::move(device), requestHeaders, this);
    addChildJob(job);
    connect(job, &AbstractNetworkJob::finishedSignal, this, &PropagateUploadFileV1::slotPutFinished);
    connect(job, &PUTFileJob::uploadProgress, this, &PropagateUploadFileV1::slotUploadProgress);
    connect(job, &PUTFileJob::uploadProgress, body, &UploadDevice::slotJobUploadProgress);
    adjustLastJobTimeout(job, _item->_size);
    job->start();
    p->_activeJobList.append(this);
}

void PropagateUploadFileV1::slotPutFinished()
{
    auto *job = qobject_cast<PUTFileJob *>(sender());
    auto *p = propagator();
    // Done before any return, so that the entry made in doStartUpload is removed whatever the
    // outcome.
    p->_activeJobList.removeOne(this);
    if (_finished || !job) {
        return;
    }
    // If the local file caused the failure, the item has already ended here, and the reply must
    // not end it again.
    if (endedByShrunkFile() || endedByChangedContent()) {
        return;
    }

    const RemoteReply answer(job, *_item);

    QNetworkReply *reply = job->reply();
    if (!reply || reply->error() != QNetworkReply::NoError) {
        commonErrorHandling(job);
        return;
    }
    // 202 is no network error, but it says only that the request was accepted, not that the file
    // is stored, so it cannot count as success.
    if (_item->_httpErrorCode == 202) {
        done(SyncFileItem::NormalError, tr("The server did ask for a removed legacy feature (polling)"));
        return;
    }

    const QString etag = replyEtag(reply);
    _finished = !etag.isEmpty();
    const bool modtimeConfirmed = reply->rawHeader("X-HV-Mtime") == "accepted";
    const QByteArray fileId = reply->rawHeader("HV-FileID");
    // The local file is checked even without an ETag, so a file that changed meanwhile ends the
    // item for another run and not with the error below. The values are captured as copies because
    // the callback may run after the reply is gone.
    checkLocalFileAfterReply(_finished, QUrl(), [this, etag, modtimeConfirmed, fileId] {
        if (!_finished) {
            done(SyncFileItem::NormalError, tr("The server did not acknowledge the last chunk. (No e-tag was present)"));
            return;
        }
        if (!modtimeConfirmed) {
            // Harmless for the next run: the record keeps the local file's time and the server's ETag.
            qCInfo(lcPropagateUploadV1) << "The server did not confirm the modification time" << _sentModtime << "of" << _item->localName();
        }
        takeFileId(fileId);
        _item->_etag = etag;
        finalize();
    });
}

void PropagateUploadFileV1::slotUploadProgress(qint64 sent, qint64 total)
{
    // A signal of 0 of 0 bytes says nothing about progress, and passing it on would set the
    // display back to the start.
    if (sent == 0 && total == 0) {
        return;
    }
    propagator()->reportProgress(*_item, sent);
}

void PropagateUploadFileV1::abort(PropagatorJob::AbortType abortType)
{
    abortNetworkJobs(abortType, [abortType](AbstractNetworkJob *job) {
        // A body that was handed over completely is left to finish: its reply may still confirm the upload.
        if (auto *put = qobject_cast<PUTFileJob *>(job)) {
            if (abortType == PropagatorJob::Asynchronous) {
                // Applies to asynchronous aborts only; any other abort type cuts the PUT
                // regardless. With 6 of 10 bytes read the job is aborted, with all 10 read it may
                // finish. A body that no longer exists does not hold back the abort.
                QIODevice *device = put->bodyDevice();
                return !(device && device->atEnd());
            }
        }
        return true;
    });
}

}
