/*
 * Downloads a file into a device, optionally continuing a partial one. start() sends the request,
 * slotMetaDataChanged() checks the reply's headers, and only when it accepts them does
 * slotReadyRead() begin to copy the body. A bandwidth manager, if present, steers the copying
 * through the choke flag and the quota; whatever it holds back stays in the reply, and each change
 * queues another slotReadyRead(). finished() lifts these limits, copies the rest and closes the
 * device. Errors found here are kept in the job's own text and status.
 */
#include "networkjobs/getfilejob/getfilejob.h"

#include "abstractnetworkjob/networkerrortext.h"
#include "common/utility/utility.h"

// The bandwidth manager comes with the upload jobs; until then downloads run unthrottled.
#include "propagator/bandwidth/bandwidthmanager.h"

#include <QtCore/QIODevice>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkReply>


namespace {
Q_LOGGING_CATEGORY(lcGetJob, "sync.networkjob.get", QtInfoMsg)

constexpr qint64 throttledReadBufferSize = 16 * 1024;
// Bounds what the reply holds when the disk is slower than the network.
constexpr qint64 readBufferSize = 2 * 1024 * 1024;
// The most that one pass of the copy loop moves from the reply to the device.
constexpr qint64 copyBufferSize = 64 * 1024;
}

namespace HVX {

GETFileJob::GETFileJob(AccountPtr account, const QUrl &baseUrl, const QString &path, QIODevice *device,
    const QMap<QByteArray, QByteArray> &headers, const QString &expectedEtagForResume, qint64 resumeStart, QObject *parent)
    : AbstractNetworkJob(std::move(account), baseUrl, path, parent)
    , _device(device)
    , _requestHeaders(headers)
    , _expectedEtag(expectedEtagForResume)
    , _resumeStart(resumeStart)
{
    connect(this, &AbstractNetworkJob::networkError, this, &GETFileJob::slotNetworkError);
    setPriority(QNetworkRequest::LowPriority);
    // File content never comes from the disk cache: a copy there would be stale, and the look-up costs a
    // file access for every download.
    setCacheLoadControl(QNetworkRequest::AlwaysNetwork);
}

// Also covers a job destroyed before finished() has run, so that the manager keeps no pointer to
// it.
GETFileJob::~GETFileJob()
{
    if (_bandwidthManager) {
        _bandwidthManager->unregisterDownloadJob(this);
    }
}

void GETFileJob::start()
{
    // Asks for everything from the resume position on: with 1000 bytes present the header is
    // "bytes=1000-". Whether the server obeyed is checked in slotMetaDataChanged().
    if (_resumeStart > 0) {
        _requestHeaders.insert(QByteArrayLiteral("Range"), "bytes=" + QByteArray::number(_resumeStart) + '-');
        _requestHeaders.insert(QByteArrayLiteral("Accept-Ranges"), QByteArrayLiteral("bytes"));
        qCDebug(lcGetJob) << "Retry with range " << _requestHeaders.value(QByteArrayLiteral("Range"));
    }

    QNetworkRequest request;
    for (auto it = _requestHeaders.cbegin(); it != _requestHeaders.cend(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    if (!_bandwidthManager.isNull()) {
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    sendRequest(QByteArrayLiteral("GET"), request);

    qCDebug(lcGetJob) << "bandwidth manager" << !_bandwidthManager.isNull() << _choked << _bandwidthLimited;
    if (_bandwidthManager) {
        _bandwidthManager->registerDownloadJob(this);
    }
    AbstractNetworkJob::start();
}

// Qt takes a size of 0 as unlimited. With any other size it stops reading from the network once
// the buffer is full, which is how a job that does not read slows the sender down.
void GETFileJob::setReadBufferSize(QNetworkReply *reply, qint64 size) const
{
    // Unthrottled, the buffer only bounds the memory; an error body is read whole in either case.
    reply->setReadBufferSize(_bandwidthManager.isNull() && size != 0 ? readBufferSize : size);
}

void GETFileJob::newReplyHook(QNetworkReply *reply)
{
    setReadBufferSize(reply, throttledReadBufferSize);
    connect(reply, &QNetworkReply::metaDataChanged, this, &GETFileJob::slotMetaDataChanged);
    // Body data that is still unread at the end is fetched on finished. The readyRead signal is
    // connected only after the headers were accepted.
    connect(reply, &QNetworkReply::finished, this, &GETFileJob::slotReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &GETFileJob::downloadProgress);
}

void GETFileJob::refuse(const QString &message)
{
    // Text and status are set before abort(), so that whatever the abort triggers already finds
    // them.
    _errorString = message;
    _errorStatus = SyncFileItem::NormalError;
    abort();
}

// Decides from the headers whether the body may reach the device. Each early return leaves
// _bodyAccepted false, and slotReadyRead() then copies nothing.
void GETFileJob::slotMetaDataChanged()
{
    auto *reply = this->reply();
    if (!reply) {
        return;
    }
    setReadBufferSize(reply, throttledReadBufferSize);

    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (httpStatus == 301 || httpStatus == 302 || httpStatus == 303 || httpStatus == 307 || httpStatus == 308 || httpStatus == 401) {
        // Redirects and authentication are the base's; such a body never reaches the device.
        disconnect(reply, &QNetworkReply::finished, this, &GETFileJob::slotReadyRead);
        disconnect(reply, &QNetworkReply::readyRead, this, &GETFileJob::slotReadyRead);
        return;
    }
    if (httpStatus < 200 || httpStatus >= 300) {
        // The caller parses the whole error body.
        setReadBufferSize(reply, 0);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        return;
    }

    // The server's own header takes precedence over the standard one.
    QByteArray etagHeader = reply->rawHeader(QByteArrayLiteral("HV-ETag"));
    if (etagHeader.isEmpty()) {
        etagHeader = reply->rawHeader(QByteArrayLiteral("ETag"));
    }
    _etag = Utility::normalizeEtag(QString::fromUtf8(etagHeader));
    if (_etag.isEmpty()) {
        qCWarning(lcGetJob) << "No E-Tag reply by server, considering it invalid";
        refuse(tr("No E-Tag received from server, check Proxy/Gateway"));
        return;
    }
    // The part already on disk belongs to another version; appending to it would mix two files.
    if (!_expectedEtag.isEmpty() && _expectedEtag != _etag) {
        qCWarning(lcGetJob) << "We received a different E-Tag for resuming!" << _expectedEtag << "vs" << _etag;
        _otherVersion = true;
        refuse(tr("We received a different E-Tag for resuming. Retrying next time."));
        return;
    }

    // Stays 0 without a Content-Range header, meaning that the body starts at the beginning of the
    // file.
    qint64 start = 0;
    // The length of the range sent, when the server names its end.
    qint64 rangeLength = -1;
    const QString contentRange = QString::fromUtf8(reply->rawHeader(QByteArrayLiteral("Content-Range")));
    if (!contentRange.isEmpty()) {
        static const QRegularExpression rx(QStringLiteral("bytes (\\d+)-(\\d+)?"));
        const auto match = rx.match(contentRange);
        if (match.hasMatch()) {
            start = match.captured(1).toLongLong();
            if (match.hasCaptured(2)) {
                // Both ends are inclusive: "bytes 500-999/1000" gives start 500 and length 500.
                rangeLength = match.captured(2).toLongLong() - start + 1;
            }
        }
    }
    // A server that ignores the range sends the whole file: the expected length of the rest does not apply
    // to it, the length of the whole file does.
    const bool wholeFile = contentRange.isEmpty() && _resumeStart > 0;
    // If 500 bytes are expected after a resume at 500 and the server sends the whole file, the
    // Content-Length must be 1000. An expected length of -1 means unknown and skips the
    // comparison.
    const qint64 expectedLength = _expectedContentLength != -1 && wholeFile ? _expectedContentLength + _resumeStart : _expectedContentLength;

    bool lengthOk = false;
    _contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthOk);
    if (!lengthOk) {
        _contentLength = 0;
    }
    if (lengthOk && expectedLength != -1 && _contentLength != expectedLength) {
        qCWarning(lcGetJob) << "We received a different content length than expected!" << expectedLength << "vs" << _contentLength << contentRange;
        // A reply at odds with itself is no version of the file at all.
        _otherVersion = rangeLength == -1 || rangeLength == _contentLength;
        refuse(tr("We received an unexpected download Content-Length."));
        return;
    }

    // Two cases differ here: a range that starts elsewhere is refused, while a reply without a
    // range is the whole file and is accepted from the start.
    if (start != _resumeStart) {
        qCWarning(lcGetJob) << "Wrong content-range: " << contentRange << " while expecting start was" << _resumeStart;
        if (!contentRange.isEmpty()) {
            refuse(tr("Server returned wrong content-range"));
            return;
        }
        // The server sends the whole file: start the device over.
        _device->close();
        if (!_device->open(QIODevice::WriteOnly)) {
            refuse(_device->errorString());
            return;
        }
        // The device begins at 0 again, and currentDownloadPosition() must not report the old
        // offset.
        _resumeStart = 0;
    }

    const QVariant lastModified = reply->header(QNetworkRequest::LastModifiedHeader);
    if (!lastModified.isNull()) {
        _lastModified = Utility::qDateTimeToTime_t(lastModified.toDateTime());
    }

    // Reached only after all header checks; from here on the body may be written.
    _bodyAccepted = true;
    connect(reply, &QNetworkReply::readyRead, this, &GETFileJob::slotReadyRead);
}

// Copies what the reply holds in chunks until it is empty or a limit stops it. With 150 KiB
// waiting the chunks are 64, 64 and 22 KiB.
void GETFileJob::slotReadyRead()
{
    auto *reply = this->reply();
    if (!_bodyAccepted || !reply) {
        return;
    }
    const qint64 bufferSize = std::min(reply->bytesAvailable(), copyBufferSize);
    QByteArray buffer(std::max<qint64>(bufferSize, 0), Qt::Uninitialized);

    while (reply->bytesAvailable() > 0) {
        // The unread data stays in the reply; setChoked() queues a new call when the flag changes.
        if (_choked) {
            qCWarning(lcGetJob) << "Download choked";
            return;
        }
        qint64 toRead = bufferSize;
        if (_bandwidthLimited) {
            // A quota of 10 KiB allows one read of at most 10 KiB and is then 0, so the next pass
            // stops until giveBandwidthQuota() is called.
            toRead = std::min(_bandwidthQuota, bufferSize);
            if (toRead == 0) {
                qCWarning(lcGetJob) << "Out of bandwidth quota";
                return;
            }
            _bandwidthQuota -= toRead;
        }
        if (toRead == 0) {
            return;
        }
        const qint64 read = reply->read(buffer.data(), toRead);
        if (read < 0) {
            _errorString = networkReplyErrorString(*reply);
            _errorStatus = SyncFileItem::NormalError;
            qCWarning(lcGetJob) << "Error while reading from device: " << _errorString;
            abort();
            return;
        }
        const qint64 written = _device->write(buffer.data(), read);
        // A short write, as on a full disk, counts as a failure, because going on would leave a
        // gap in the file.
        if (written != read) {
            _errorString = _device->errorString();
            _errorStatus = SyncFileItem::NormalError;
            qCWarning(lcGetJob) << "Error while writing to file" << written << read << _errorString;
            abort();
            return;
        }
    }
}

void GETFileJob::finished()
{
    // The manager lets go of the job first, then the limits are lifted. With a limit still in
    // force slotReadyRead() could return early, and closing the device would leave the file short.
    if (_bandwidthManager) {
        _bandwidthManager->unregisterDownloadJob(this);
    }
    // Nothing limits the rest any more.
    _choked = false;
    _bandwidthLimited = false;
    auto *r = reply();
    if (r && r->bytesAvailable() && _bodyAccepted) {
        slotReadyRead();
    }
    _device->close();
}

// Only a timeout gets its own text and the fatal status here; for other network errors
// errorString() falls back to the base class.
void GETFileJob::slotNetworkError()
{
    if (timedOut()) {
        qCWarning(lcGetJob) << "timeout";
        _errorString = tr("Connection Timeout");
        _errorStatus = SyncFileItem::FatalError;
    }
}

QString GETFileJob::errorString() const
{
    return _errorString.isEmpty() ? AbstractNetworkJob::errorString() : _errorString;
}

// Never less than the resume position: with a resume at 500, a device still at 0 gives 500 and one
// at 700 gives 700.
qint64 GETFileJob::currentDownloadPosition() const
{
    if (_device && _device->pos() > 0 && _device->pos() > _resumeStart) {
        return _device->pos();
    }
    return _resumeStart;
}

void GETFileJob::setBandwidthLimited(bool limited)
{
    if (_bandwidthLimited == limited) {
        return;
    }
    _bandwidthLimited = limited;
    // Queued, so the copying runs later from the event loop and not inside the caller's call.
    QMetaObject::invokeMethod(this, &GETFileJob::slotReadyRead, Qt::QueuedConnection);
}

void GETFileJob::setChoked(bool choked)
{
    if (_choked == choked) {
        return;
    }
    _choked = choked;
    QMetaObject::invokeMethod(this, &GETFileJob::slotReadyRead, Qt::QueuedConnection);
}

void GETFileJob::giveBandwidthQuota(qint64 quota)
{
    // Replaces what is left of the previous quota; unused bytes do not add up.
    _bandwidthQuota = quota;
    qCDebug(lcGetJob) << "Got" << quota << "bytes";
    QMetaObject::invokeMethod(this, &GETFileJob::slotReadyRead, Qt::QueuedConnection);
}

}
