/*
 * Sends a MOVE whose Destination header holds the percent-encoded target path, adds the caller's
 * extra headers and logs the outcome.
 */
#include "propagator/remote/movejob.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcMoveJob, "sync.networkjob.move", QtInfoMsg)
}

namespace HVX {

MoveJob::MoveJob(AccountPtr account, const QUrl &url, const QString &path, const QString &destination,
    const QMap<QByteArray, QByteArray> &extraHeaders, QObject *parent)
    : AbstractNetworkJob(std::move(account), url, path, parent)
    , _destination(destination)
    , _extraHeaders(extraHeaders)
{
}

QByteArray MoveJob::destinationHeader(const QString &destination)
{
    // Characters such as spaces are escaped while the slashes still separate the folders: "/a b/c"
    // becomes "/a%20b/c".
    return QUrl::toPercentEncoding(destination, QByteArrayLiteral("/"));
}

void MoveJob::start()
{
    QNetworkRequest request;
    request.setRawHeader(QByteArrayLiteral("Destination"), destinationHeader(_destination));
    // Set after Destination: an extra header of the same name would replace the one above.
    for (auto it = _extraHeaders.cbegin(); it != _extraHeaders.cend(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    sendRequest(QByteArrayLiteral("MOVE"), request);
    AbstractNetworkJob::start();
}

void MoveJob::finished()
{
    qCInfo(lcMoveJob) << "MOVE of" << reply()->request().url() << "FINISHED WITH STATUS" << replyStatusString();
}

}
