#include "propagator/upload/putfilejob.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>

Q_LOGGING_CATEGORY(lcPutJob, "sync.networkjob.put", QtInfoMsg)

namespace HVX {

PUTFileJob::PUTFileJob(AccountPtr account, const QUrl &url, const QString &path, std::unique_ptr<QIODevice> device,
    const QMap<QByteArray, QByteArray> &headers, QObject *parent)
    : AbstractNetworkJob(std::move(account), url, path, parent)
    , _device(std::move(device))
    , _headers(headers)
{
    _device->setParent(this);
    setPriority(QNetworkRequest::LowPriority);
}

PUTFileJob::~PUTFileJob()
{
    // The device is a child of this job; let QObject delete it, not the unique pointer as well.
    (void)_device.release();
}

QIODevice *PUTFileJob::bodyDevice() const
{
    if (_device) {
        return _device.get();
    }
    return body().data();
}

void PUTFileJob::start()
{
    QNetworkRequest request;
    for (auto it = _headers.cbegin(); it != _headers.cend(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    sendRequest("PUT", request, std::move(_device));
    AbstractNetworkJob::start();
}

void PUTFileJob::newReplyHook(QNetworkReply *reply)
{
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
