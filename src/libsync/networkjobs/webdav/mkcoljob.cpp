/*
 * Sends a MKCOL request without a body and turns its reply into one of two signals. start() builds
 * the headers and sends the request before it calls the base class's start(); finished() then
 * decides by the reply's error alone.
 */
#include "networkjobs/webdav/mkcoljob.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcMkCol, "sync.networkjob.mkcol", QtInfoMsg)
}

namespace HVX {

MkColJob::MkColJob(AccountPtr account, const QUrl &url, const QString &path, const QMap<QByteArray, QByteArray> &extraHeaders,
    QObject *parent)
    : AbstractNetworkJob(std::move(account), url, path, parent)
    , _extraHeaders(extraHeaders)
{
}

void MkColJob::start()
{
    QNetworkRequest request;
    request.setRawHeader(QByteArrayLiteral("Content-Length"), QByteArrayLiteral("0"));
    // Set after Content-Length, so an extra header of that name replaces the 0 given above.
    for (auto it = _extraHeaders.cbegin(); it != _extraHeaders.cend(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    sendRequest(QByteArrayLiteral("MKCOL"), request);
    AbstractNetworkJob::start();
}

void MkColJob::finished()
{
    qCInfo(lcMkCol) << "MKCOL of" << reply()->request().url() << "FINISHED WITH STATUS" << replyStatusString();
    if (reply()->error() != QNetworkReply::NoError) {
        Q_EMIT finishedWithError(reply());
    } else {
        Q_EMIT finishedWithoutError();
    }
}

}
