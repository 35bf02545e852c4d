/*
 * Sends a DELETE for one path, with an If-Match header when an entity tag was set, and logs the
 * outcome.
 */
#include "propagator/remote/deletejob.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcDeleteJob, "sync.networkjob.delete", QtInfoMsg)
}

namespace HVX {

DeleteJob::DeleteJob(AccountPtr account, const QUrl &url, const QString &path, QObject *parent)
    : AbstractNetworkJob(std::move(account), url, path, parent)
{
}

void DeleteJob::start()
{
    QNetworkRequest request;
    // Without a tag the header is left out, so the server deletes whatever stands at the path.
    if (!_ifMatch.isEmpty()) {
        request.setRawHeader(QByteArrayLiteral("If-Match"), _ifMatch);
    }
    sendRequest(QByteArrayLiteral("DELETE"), request);
    AbstractNetworkJob::start();
}

void DeleteJob::finished()
{
    qCInfo(lcDeleteJob) << "DELETE of" << reply()->request().url() << "FINISHED WITH STATUS" << replyStatusString();
}

}
