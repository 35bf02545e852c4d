/*
 * Streams a device as the body of a PUT with the caller's headers, passes the reply's upload
 * progress on as its own signal, and closes the device at the end.
 */
#include "propagator/upload/putfilejob.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>

Q_LOGGING_CATEGORY(lcPutJob, "sync.networkjob.put", QtInfoMsg)

namespace HVX {

PUTFileJob::PUTFileJob(AccountPtr account, const QUrl &url, const QString &path, std::unique_ptr<QIODevice> device,
    const QMap<QByteArray, QByteArray> &headers, QObject *parent)
    : AbstractNetworkJob(std::move(account), url, path, parent)
    , _device(device.release())
    , _headers(headers)
{
    // The constructor released the unique_ptr, so this parent is what deletes the device. The
    // device must not be null.
    _device->setParent(this);
    setPriority(QNetworkRequest::LowPriority);
}

QIODevice *PUTFileJob::bodyDevice() const
{
    // Can be null, so callers test the result before use.
    return _device.data();
}

void PUTFileJob::start()
{
    QNetworkRequest request;
    for (auto it = _headers.cbegin(); it != _headers.cend(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    sendRequest(QByteArrayLiteral("PUT"), request, _device);
    AbstractNetworkJob::start();
}

void PUTFileJob::newReplyHook(QNetworkReply *reply)
{
    // Connected per reply, so progress also follows a reply that replaces an earlier one.
    connect(reply, &QNetworkReply::uploadProgress, this, &PUTFileJob::uploadProgress);
}

void PUTFileJob::finished()
{
    if (QIODevice *device = bodyDevice()) {
        device->close();
    }
    if (lcPutJob().isInfoEnabled() && reply()) {
        qCInfo(lcPutJob) << "PUT of" << reply()->request().url().toString() << "FINISHED WITH STATUS"
                         << replyStatusString() << reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                         << reply()->attribute(QNetworkRequest::HttpReasonPhraseAttribute);
    }
}

}
