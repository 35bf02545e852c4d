/*
 * Runs the transfer half of a download: the GET writes into _device, and its end is judged before
 * the content goes any further. Control passes through signals, from startFullDownload to
 * slotGetFinished, then through the checksum validator to transmissionChecksumValidated or
 * slotChecksumFail, and on success to downloadFinished. The received bytes may be held in memory
 * by the device or lie on disk under _tmpFile's name, so size, removal and reading go through the
 * temporaryFile helpers. While the GET runs the job sits in the propagator's active list, which
 * limits how much runs at once.
 */
#include "propagator/download/propagatedownloadfile.h"

#include "account/account.h"
#include "common/checksums/bestchecksum.h"
#include "common/checksums/checksumheader.h"
#include "common/checksums/computechecksum.h"
#include "common/checksums/validatechecksumheader.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "filesystem/filesystem.h"
#include "networkjobs/getfilejob/getfilejob.h"
#include "propagator/halviopropagator.h"
#include "propagator/networkerrorstatus.h"

#include <QtCore/QBuffer>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcDownload, "sync.propagator.download", QtInfoMsg)
}

namespace HVX {

// Counts the bytes that this job has still to write. With a size of 1000, a resume at 400 and 250
// bytes received it gives 350. The clamp keeps the result at 0 when the server sends more than
// discovery announced.
qint64 PropagateDownloadFile::committedDiskSpace() const
{
    if (_state == Running) {
        return std::clamp<qint64>(_item->_size - _resumeStart - _downloadedBytes, 0, _item->_size);
    }
    return 0;
}

// Only an asynchronous abort is answered with abortFinished; a synchronous caller gets no signal
// and must not wait for one.
void PropagateDownloadFile::abort(PropagatorJob::AbortType abortType)
{
    if (_job) {
        _job->abort();
    }
    if (_waitingForRead) {
        // The read's answer does not come after an abort.
        _waitingForRead = false;
        propagator()->_activeJobList.removeOne(this);
    }
    if (abortType == Asynchronous) {
        Q_EMIT abortFinished();
    }
}

void PropagateDownloadFile::startFullDownload()
{
    auto *p = propagator();
    // The job is a child of this object, while _job is a QPointer that turns null if the job is
    // deleted first. That is why the slots test it before use.
    _job = new GETFileJob(p->account(), p->webDavUrl(), p->fullRemotePath(_item->localName()), &_device, {}, _expectedEtagForResume,
        _resumeStart, this);
    _job->setBandwidthManager(p->_bandwidthManager);
    // Only the rest is expected on a resume: a size of 1000 with 400 bytes already there leaves
    // 600.
    _job->setExpectedContentLength(_item->_size - _resumeStart);
    connect(_job.data(), &AbstractNetworkJob::finishedSignal, this, &PropagateDownloadFile::slotGetFinished);
    connect(_job.data(), &GETFileJob::downloadProgress, this, &PropagateDownloadFile::slotDownloadProgress);
    // The entry must be taken out again when the GET ends, which slotGetFinished does first of
    // all; one left behind would take up a transfer slot for good.
    p->_activeJobList.append(this);
    _job->start();
}

void PropagateDownloadFile::slotDownloadProgress(qint64 received, qint64)
{
    if (!_job) {
        return;
    }
    // A whole-file answer to a resumed download starts the temporary file over.
    _resumeStart = _job->resumeStart();
    // The received count covers this request alone, so the resumed part is added for the progress.
    // After a resume at 400, 100 received bytes are reported as 500.
    _downloadedBytes = received;
    propagator()->reportProgress(*_item, _resumeStart + received);
}

void PropagateDownloadFile::slotGetFinished()
{
    auto *p = propagator();
    // Done before the checks so that none of the early returns below keeps the slot occupied.
    p->_activeJobList.removeOne(this);

    GETFileJob *job = _job.data();
    QNetworkReply *reply = job ? job->reply() : nullptr;
    if (!job || !reply) {
        done(SyncFileItem::NormalError, tr("The file could not be downloaded completely."));
        return;
    }

    // Without an HTTP answer, as after a failed connection, the attribute is empty and the code
    // becomes 0. Such errors then take the branch for codes below 400 further down.
    _item->_httpErrorCode = static_cast<quint16>(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    _item->_responseTimeStamp = job->responseTimestamp();
    _item->_requestId = job->requestId();

    // Tested ahead of the reply's error, so that this case ends as a local change and not as a
    // network failure.
    if (_device.notAsListed()) {
        // The temporary file could not be made: its folder is not the one discovery saw.
        _device.abandon();
        doneChangedHere(_device.writeError());
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // A 416 counts only if a range was asked for. For example, a resume at 700 fails this way
        // when the server's file has just 500 bytes.
        const bool badRange = job->resumeStart() > 0 && _item->_httpErrorCode == 416;
        const bool notFound = _item->_httpErrorCode == 404;
        // The server's file was replaced since discovery: a part of the old version is of no use.
        const bool otherVersion = job->otherVersion();
        if (badRange) {
            qCWarning(lcDownload) << "server replied 416 to our range request, trying again without";
            p->_anotherSyncNeeded = true;
        }
        if (notFound) {
            qCWarning(lcDownload) << "server replied 404, assuming file was deleted";
        }
        // A part that is empty or can't be continued goes together with its journal entry, so the
        // next run does not try to resume from it. After other errors both stay, and the received
        // bytes can be used again.
        if (temporaryFileExists() && (temporaryFileSize() == 0 || badRange || notFound || otherVersion)) {
            removeTemporaryFile();
            p->_journal->setDownloadInfo(_item->localName(), SyncJournalDb::DownloadInfo());
        }
        if (otherVersion) {
            doneChangedOnServer(tr("»%1« changed on the server since discovery and was not downloaded").arg(_item->localName()));
            return;
        }
        // The status set here takes precedence over the general mapping of network errors below.
        if (badRange) {
            job->setErrorStatus(SyncFileItem::SoftError);
        } else if (notFound) {
            job->setErrorString(tr("The file was deleted from server"));
            job->setErrorStatus(SyncFileItem::SoftError);
            // The server no longer has what the journal led us to expect, so the path is looked up
            // there again in the next discovery.
            p->_journal->schedulePathForRemoteDiscovery(_item->localName().toUtf8());
        }

        QByteArray errorBody;
        QString errorString;
        if (notFound) {
            errorString = job->errorString();
        } else if (_item->_httpErrorCode < 400) {
            // Below 400 the server has reported no HTTP error, so there is no error body to read a
            // message from.
            errorString = job->errorString();
        } else {
            errorString = job->errorStringParsingBody(&errorBody);
        }
        // The mapping is only asked when the job has no status of its own; it may also request
        // another sync through the flag passed to it.
        const auto status = job->errorStatus() != SyncFileItem::NoStatus
            ? job->errorStatus()
            : statusForNetworkError(reply->error(), _item->_httpErrorCode, &p->_anotherSyncNeeded, errorBody);
        done(status, errorString);
        return;
    }

    // The answer's ETag and time replace those from discovery, since they belong to the content
    // just received. A missing value leaves the item as it was.
    if (!job->etag().isEmpty()) {
        _item->_etag = job->etag();
    }
    if (job->lastModified() != 0) {
        _item->_modtime = job->lastModified();
    }
    // Closed before the error and the size are read, as the last write may only fail here.
    _device.close();
    if (!_device.writeError().isEmpty()) {
        done(SyncFileItem::NormalError, _device.writeError());
        return;
    }

    const qint64 tmpSize = temporaryFileSize();
    bool hasLength = false;
    // A missing header also converts to 0; hasLength tells it from a length that the server really
    // stated as 0.
    const qint64 bodySize = reply->rawHeader(QByteArrayLiteral("Content-Length")).toLongLong(&hasLength);
    const QByteArray encoding = reply->rawHeader(QByteArrayLiteral("content-encoding")).toLower();
    // Over HTTP/2 a compressed body's length is not the file's.
    const bool compressed = reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool() && (encoding == "gzip" || encoding == "deflate");
    if (!compressed) {
        if (hasLength && tmpSize > 0 && bodySize == 0) {
            qCDebug(lcDownload) << bodySize << _item->_size << tmpSize << job->resumeStart();
            removeTemporaryFile();
            done(SyncFileItem::SoftError, tr("Broken webserver returned empty content length for non-empty file on resume"));
            return;
        }
        // The body has to account for what was added to the file. After a resume at 400, a length
        // of 600 needs 1000 bytes on disk; with 950 the download is incomplete. The temporary file
        // is kept in that case.
        if (bodySize > 0 && bodySize != tmpSize - job->resumeStart()) {
            qCDebug(lcDownload) << bodySize << "!=" << tmpSize << job->resumeStart();
            p->_anotherSyncNeeded = true;
            done(SyncFileItem::SoftError, tr("The file could not be downloaded completely."));
            return;
        }
    }
    // Also reached for compressed bodies, which skip the length checks above. A file that was
    // announced as empty passes.
    if (tmpSize == 0 && _item->_size > 0) {
        removeTemporaryFile();
        done(SyncFileItem::NormalError,
            tr("The downloaded file is empty despite the server announced it should have been %1.").arg(Utility::octetsToString(_item->_size)));
        return;
    }

    if (reply->rawHeader(QByteArrayLiteral("HV-Conflict")) == "1") {
        _conflictRecord.path = _item->localName().toUtf8();
        _conflictRecord.basePath = reply->rawHeader(QByteArrayLiteral("HV-ConflictInitialBasePath"));
        _conflictRecord.baseFileId = reply->rawHeader(QByteArrayLiteral("HV-ConflictBaseFileId"));
        _conflictRecord.baseEtag = reply->rawHeader(QByteArrayLiteral("HV-ConflictBaseEtag"));
        const QByteArray mtime = reply->rawHeader(QByteArrayLiteral("HV-ConflictBaseMtime"));
        // Set only when the header was sent, so that a missing time is not recorded as 0.
        if (!mtime.isEmpty()) {
            _conflictRecord.baseModtime = mtime.toLongLong();
        }
    }

    auto *validator = new ValidateChecksumHeader(this);
    // The job goes on in one of these two slots; this method returns without having accepted the
    // content.
    connect(validator, &ValidateChecksumHeader::validated, this, &PropagateDownloadFile::transmissionChecksumValidated);
    connect(validator, &ValidateChecksumHeader::validationFailed, this, &PropagateDownloadFile::slotChecksumFail);
    // The body was hashed as it arrived; the file is read again only for a resumed download or another algorithm.
    const QByteArray header = findBestChecksum(reply->rawHeader(QByteArrayLiteral("HV-Checksum")));
    // Held data need not exist as a file yet, so for another algorithm the validator is given the
    // bytes themselves instead of a name to read.
    if (_device.holdsData() && ChecksumHeader::parseChecksumHeader(header).type() != _device.checksumType()) {
        validator->start(temporaryFileContent(), header);
        return;
    }
    validator->start(_tmpFile.fileName(), header, _device.checksumType(), _device.checksum());
}

bool PropagateDownloadFile::temporaryFileExists() const
{
    // Held data is asked for first in these helpers, because the file on disk may then be absent
    // or be an older part.
    return _device.holdsData() || _tmpFile.exists();
}

qint64 PropagateDownloadFile::temporaryFileSize() const
{
    return _device.holdsData() ? _device.heldData().size() : _tmpFile.size();
}

void PropagateDownloadFile::removeTemporaryFile()
{
    // Also a partial file that a whole-file answer was to replace.
    const bool onDisk = !_device.holdsData() || _tmpFile.exists();
    // The device lets go of the file before it is removed. Whether there is anything on disk is
    // settled beforehand, because abandoning can change what the device holds.
    _device.abandon();
    if (onDisk) {
        FileSystem::remove(_tmpFile.fileName());
    }
}

std::unique_ptr<QIODevice> PropagateDownloadFile::temporaryFileContent() const
{
    // Either device is handed over unopened, and opening it is up to the receiver. The buffer has
    // its own QByteArray, so it does not depend on the device keeping the data.
    if (_device.holdsData()) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(_device.heldData());
        return buffer;
    }
    return std::make_unique<QFile>(_tmpFile.fileName());
}

void PropagateDownloadFile::slotChecksumFail(const QString &errorMessage)
{
    // The next attempt downloads the whole file again under the stored temporary name.
    removeTemporaryFile();
    propagator()->_anotherSyncNeeded = true;
    done(SyncFileItem::SoftError, errorMessage);
}

void PropagateDownloadFile::transmissionChecksumValidated(CheckSums::Algorithm checksumType, const QByteArray &checksum)
{
    const auto contentChecksumType = propagator()->account()->capabilities().preferredUploadChecksumType();
    if (contentChecksumType == checksumType || contentChecksumType != CheckSums::Algorithm::PARSE_ERROR) {
        contentChecksumComputed(checksumType, checksum);
        return;
    }
    auto *computeChecksum = new ComputeChecksum(this);
    computeChecksum->setChecksumType(contentChecksumType);
    connect(computeChecksum, &ComputeChecksum::done, this, &PropagateDownloadFile::contentChecksumComputed);
    computeChecksum->start(temporaryFileContent());
}

// The header is put into the item before downloadFinished, so the steps from there on can take it
// from the item.
void PropagateDownloadFile::contentChecksumComputed(CheckSums::Algorithm checksumType, const QByteArray &checksum)
{
    _item->_checksumHeader = ChecksumHeader(checksumType, checksum).makeChecksumHeader();
    downloadFinished();
}

}
