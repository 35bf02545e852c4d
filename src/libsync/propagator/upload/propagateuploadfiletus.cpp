/*
 * Uploads a file in one or more requests that run one at a time, each covering the bytes from
 * _currentOffset up to the server's chunk limit. A POST creates the upload and carries the first
 * bytes, PATCH requests to _location carry the rest, and a HEAD asks how far the server got. All
 * their replies end in slotChunkFinished, which judges them by the _requestKind, _requestStart and
 * _requestSize set before the job was started. A good reply moves _currentOffset, then the local
 * file is checked, and continueAfterReply sends the next chunk or finishes the item.
 */
#include "propagator/upload/propagateuploadfiletus.h"

#include "account/account.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "networkjobs/simplenetworkjob/simplenetworkjob.h"
#include "networkjobs/webdav/propfindjob.h"
#include "propagator/bandwidth/bandwidthmanager.h"
#include "propagator/halviopropagator.h"
#include "propagator/remote/remotereply.h"
#include "propagator/remote/singleentrypropfind.h"
#include "propagator/upload/tusrequests.h"
#include "propagator/upload/uploaddevice.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcPropagateUploadTUS, "sync.propagator.upload.tus", QtDebugMsg)

QString percentOf(quint64 part, qint64 whole)
{
    // An empty file counts as complete, which also avoids a division by zero. 5 of 20 bytes gives
    // "25.0%".
    return whole > 0 ? QString::number(100.0 * static_cast<double>(part) / static_cast<double>(whole), 'f', 1) + QLatin1Char('%')
                     : QStringLiteral("100%");
}
}

namespace HVX {

PropagateUploadFileTUS::PropagateUploadFileTUS(HalvioPropagator *propagator, const SyncFileItemPtr &item)
    : PropagateUploadFileCommon(propagator, item)
{
}

PropagateUploadFileTUS::~PropagateUploadFileTUS() = default;

quint64 PropagateUploadFileTUS::chunkSize() const
{
    // A maxChunkSize of 0 means no limit. With 25 bytes, a limit of 10 and offset 20, the chunk is
    // the remaining 5. The subtraction is signed and clamped at 0, as an unsigned one would wrap
    // to a huge size if the offset were past the end.
    const qint64 rest = _item->_size - static_cast<qint64>(_currentOffset);
    const auto maxChunkSize = static_cast<qint64>(propagator()->account()->capabilities().tusSupport().maxChunkSize);
    return static_cast<quint64>(std::max<qint64>(0, maxChunkSize != 0 ? std::min(rest, maxChunkSize) : rest));
}

void PropagateUploadFileTUS::doStartUpload()
{
    auto *p = propagator();
    if (_transmissionChecksumHeader.isEmpty()) {
        abortWithError(SyncFileItem::SoftError, tr("Checksum computation failed"));
        return;
    }
    p->reportProgress(*_item, 0);
    p->_activeJobList.append(this);

    const auto info = p->_journal->getUploadInfo(_item->localName());
    // The stored upload is continued only if size, modification time and checksum all match the
    // current file; otherwise new bytes would be appended to the beginning of other content.
    if (info._valid && info._url.isValid() && info._size == _item->_size && info._modtime == _item->_modtime
        && info._contentChecksum == _item->_checksumHeader) {
        _location = info._url;
        // The journal gives only the URL here. _currentOffset stays 0 until the HEAD reply tells
        // how much the server holds.
        sendOffsetQuery(RequestKind::ResumeQuery);
        return;
    }
    startNextChunk();
}

void PropagateUploadFileTUS::sendOffsetQuery(RequestKind kind)
{
    auto *job = new SimpleNetworkJob(propagator()->account(), _location, QString(), QByteArrayLiteral("HEAD"), TusRequests::offsetRequest(), this);
    // The resume probe runs before anything else of the upload; only the recovery belongs to the aborted requests.
    if (kind == RequestKind::RecoveryQuery) {
        addChildJob(job);
    }
    _requestKind = kind;
    _requestStart = _currentOffset;
    // A query sends no bytes, so the size from an earlier chunk must not remain for the evaluation
    // of the reply.
    _requestSize = 0;
    connect(job, &AbstractNetworkJob::finishedSignal, this, &PropagateUploadFileTUS::slotChunkFinished);
    job->start();
}

std::unique_ptr<UploadDevice> PropagateUploadFileTUS::prepareDevice(quint64 chunkSize)
{
    // Each chunk gets its own device, but they share _file and _hash, so the checksum runs on
    // across the chunks. A null result means that the item has already been ended, so the caller
    // only returns.
    auto device = std::make_unique<UploadDevice>(
        _file, static_cast<qint64>(_currentOffset), static_cast<qint64>(chunkSize), _hash, propagator()->_bandwidthManager.data());
    if (!device->open(QIODevice::ReadOnly)) {
        qCWarning(lcPropagateUploadTUS) << "Could not prepare upload device: " << device->errorString();
        abortWithError(SyncFileItem::SoftError, device->errorString());
        return nullptr;
    }
    if (!sendsBody(device.get())) {
        return nullptr;
    }
    return device;
}

void PropagateUploadFileTUS::startNextChunk()
{
    auto *p = propagator();
    if (p->_abortRequested) {
        return;
    }
    const quint64 chunk = chunkSize();
    auto device = prepareDevice(chunk);
    if (!device) {
        return;
    }
    // Taken before the device is moved into the job. It becomes null when the device is destroyed,
    // and the progress handler below tests for that.
    QPointer<UploadDevice> body = device.get();
    const QString remotePath = p->fullRemotePath(_item->localName());

    SimpleNetworkJob *job = nullptr;
    // The offset alone selects the request. 25 bytes with a limit of 10 become a POST for the
    // first 10, a PATCH at 10 and a PATCH of 5 at 20. An empty file is a POST with an empty body.
    if (_currentOffset != 0) {
        qCDebug(lcPropagateUploadTUS) << "Starting to patch upload:" << remotePath;
        job = new SimpleNetworkJob(p->account(), _location, QString(), QByteArrayLiteral("PATCH"), std::move(device),
            TusRequests::chunkRequest(headers(), _currentOffset, chunk), this);
        _requestKind = RequestKind::Chunk;
    } else {
        qCDebug(lcPropagateUploadTUS) << "Starting creation with upload:" << remotePath;
        const QByteArray metadata = TusRequests::uploadMetadata(remotePath, _transmissionChecksumHeader, _sentModtime);
        job = new SimpleNetworkJob(p->account(), p->webDavUrl(), QString(), QByteArrayLiteral("POST"), std::move(device),
            TusRequests::creationRequest(headers(), chunk, static_cast<quint64>(_item->_size), metadata), this);
        _requestKind = RequestKind::Creation;
    }
    _requestStart = _currentOffset;
    _requestSize = chunk;
    job->setPriority(QNetworkRequest::LowPriority);
    qCDebug(lcPropagateUploadTUS) << "Offset:" << _currentOffset << percentOf(_currentOffset, _item->_size) << "Chunk:" << chunk
                                  << percentOf(chunk, _item->_size);

    addChildJob(job);
    connect(job, &AbstractNetworkJob::finishedSignal, this, &PropagateUploadFileTUS::slotChunkFinished);
    // A copy, because _currentOffset moves on with the reply. Progress counts from the start of
    // the file: 4 bytes sent of a chunk that starts at 10 are reported as 14.
    const quint64 start = _currentOffset;
    job->addNewReplyHook([this, body, start](QNetworkReply *reply) {
        connect(reply, &QNetworkReply::uploadProgress, this, [this, body, start](qint64 sent, qint64 total) {
            if (body) {
                body->slotJobUploadProgress(sent, total);
            }
            propagator()->reportProgress(*_item, static_cast<qint64>(start) + sent);
        });
    });
    job->start();
}

void PropagateUploadFileTUS::restartUpload()
{
    qCInfo(lcPropagateUploadTUS) << "The server no longer knows the upload" << _location << "of" << _item->localName() << ", starting over";
    sendAgain();
}

void PropagateUploadFileTUS::sendAgain()
{
    // All three must be reset before the next chunk: the journal record so that no later run
    // resumes the old upload, the URL because slotChunkFinished takes a new Location only while it
    // is empty, and the offset because 0 selects the POST.
    propagator()->_journal->setUploadInfo(_item->localName(), SyncJournalDb::UploadInfo());
    _location.clear();
    _currentOffset = 0;
    startNextChunk();
}

void PropagateUploadFileTUS::failUpload(const QString &error)
{
    // The stored upload is not to be trusted any more; the next run starts a new one.
    propagator()->_journal->setUploadInfo(_item->localName(), SyncJournalDb::UploadInfo());
    abortWithError(SyncFileItem::NormalError, error);
}

void PropagateUploadFileTUS::slotChunkFinished()
{
    auto *job = qobject_cast<SimpleNetworkJob *>(sender());
    if (!job || state() == Finished) {
        return;
    }
    // Comes before the reply is looked at: these checks have already ended the item when they
    // return true, and the error handling below would end it a second time.
    if (endedByShrunkFile() || endedByChangedContent()) {
        return;
    }
    auto *p = propagator();
    QNetworkReply *reply = job->reply();
    const RemoteReply answer(job, *_item);

    const bool isQuery = _requestKind == RequestKind::ResumeQuery || _requestKind == RequestKind::RecoveryQuery;
    if (!reply || reply->error() != QNetworkReply::NoError) {
        const int status = _item->_httpErrorCode;
        // Only the resume probe starts over when the upload is gone. The same status for a chunk
        // or a recovery query goes to the common error handling.
        if (_requestKind == RequestKind::ResumeQuery && (status == 404 || status == 410)) {
            restartUpload();
            return;
        }
        const bool recoverable = reply && (reply->error() == QNetworkReply::TimeoutError || job->timedOut() || status == 409);
        // Asks for the server's offset at most once in a row per offset. If a PATCH at 10 times
        // out and the HEAD answers 10, the chunk is sent again, and a second time-out at 10 is an
        // error. If the HEAD answers 15, a failure there may recover again. A creation that timed
        // out has no URL to ask, and a failed query is not followed by another.
        if (recoverable && !_location.isEmpty() && !isQuery && _recoveryOffset != _currentOffset) {
            qCWarning(lcPropagateUploadTUS) << p->fullRemotePath(_item->localName()) << "Encountered a timeout -> get progress for"
                                            << _location;
            _recoveryOffset = _currentOffset;
            sendOffsetQuery(RequestKind::RecoveryQuery);
            return;
        }
        commonErrorHandling(job);
        return;
    }

    // The server's number is checked against what this request sent before anything relies on it.
    // A refused offset also drops the journal record, so the next run does not resume from it.
    const auto offset = TusRequests::confirmedOffset(
        reply->rawHeader("Upload-Offset"), _requestStart, _requestSize, static_cast<quint64>(_item->_size), isQuery);
    if (offset.isError()) {
        qCWarning(lcPropagateUploadTUS) << "Refusing the reply to" << job->verb() << "of" << _item->localName() << ":" << offset.error();
        failUpload(offset.error());
        return;
    }
    p->reportProgress(*_item, static_cast<qint64>(*offset));
    _currentOffset = *offset;
    // A query can get here as well: if the server already holds every byte, the upload finishes
    // without sending another body.
    _finished = _currentOffset == static_cast<quint64>(_item->_size);

    if (_location.isEmpty()) {
        const QUrl location(QString::fromUtf8(reply->rawHeader("Location")));
        // A relative Location such as /up/7 takes scheme and host from the reply's URL. Once set,
        // the URL stays the same for the remaining chunks.
        _location = location.isRelative() ? reply->url().resolved(location) : location;
    }
    if (!_finished && !_location.isValid()) {
        abortWithError(SyncFileItem::SoftError, tr("Upload did not receive a Content-Location."));
        return;
    }

    // Everything needed from the reply is copied now, because the check of the local file may call
    // back later, when the reply may no longer exist.
    const RequestKind kind = _requestKind;
    const QString etag = replyEtag(reply);
    const QByteArray permissions = reply->rawHeader("HV-Perm");
    const QByteArray fileId = reply->rawHeader("HV-FileID");
    checkLocalFileAfterReply(_finished, _location, [this, kind, etag, permissions, fileId] { continueAfterReply(kind, etag, permissions, fileId); });
}

void PropagateUploadFileTUS::continueAfterReply(RequestKind kind, const QString &etag, const QByteArray &permissions, const QByteArray &fileId)
{
    auto *p = propagator();
    if (!_finished) {
        // One record after the creation is enough: later chunks use the same URL, and a resuming
        // run asks the server for the offset. The commit makes the record available to a later run
        // even if this one is cut off.
        if (kind == RequestKind::Creation) {
            SyncJournalDb::UploadInfo info = _item->toUploadInfo();
            info._url = _location;
            p->_journal->setUploadInfo(_item->localName(), info);
            p->_journal->commit(QStringLiteral("Upload info"));
        }
        startNextChunk();
        return;
    }

    if (!permissions.isEmpty()) {
        _item->_remotePerm = RemotePermissions::fromServerString(QString::fromUtf8(permissions));
    }
    // The item needs both an ETag and permissions. If the final reply lacks either and the item
    // has no permissions from before, a PROPFIND fetches them together with the file id.
    if (!etag.isEmpty() && !_item->_remotePerm.isNull()) {
        finalize(etag, fileId);
        return;
    }

    // Lowered while the properties are still awaited. The success callback raises it again before
    // it calls finalize, which logs a critical message otherwise.
    _finished = false;
    auto *propfind = SingleEntryPropfind::create(p->account(), p->webDavUrl(), p->fullRemotePath(_item->localName()),
        {privateDavNamespace + QByteArrayLiteral(":fileid"), privateDavNamespace + QByteArrayLiteral(":permissions"),
            QByteArrayLiteral("getetag")},
        this,
        [this](const QMap<QString, QString> &properties) {
            _finished = true;
            _item->_remotePerm = RemotePermissions::fromServerString(properties.value(QStringLiteral("permissions")));
            finalize(Utility::normalizeEtag(properties.value(QStringLiteral("getetag"))), properties.value(QStringLiteral("fileid")).toUtf8());
        },
        [this](const QString &error) {
            done(SyncFileItem::FatalError,
                error.isEmpty() ? QCoreApplication::translate("PropagateUploadFileCommon", "The server did not provide the file permissions") : error);
        });
    addChildJob(propfind);
    propfind->start();
}

void PropagateUploadFileTUS::finalize(const QString &etag, const QByteArray &fileId)
{
    if (!_finished) {
        qCCritical(lcPropagateUploadTUS) << "Finalizing the upload of" << _item->localName() << "before the server confirmed it";
    }
    // The ETag and file id must be in the item before the base class finalizes it.
    _item->_etag = etag;
    takeFileId(fileId);
    propagator()->_activeJobList.removeOne(this);
    PropagateUploadFileCommon::finalize();
}

void PropagateUploadFileTUS::abort(PropagatorJob::AbortType abortType)
{
    // Every child request may be cut, even one whose body is completely sent. Where the journal
    // holds the upload's URL, a later run asks the server how much arrived.
    abortNetworkJobs(abortType, [](AbstractNetworkJob *) { return true; });
}

}
