/*
 * Reads the outcome of a request once, into plain values and the item's request fields, so that
 * callers can judge it without the reply.
 */
#include "propagator/remote/remotereply.h"

#include "abstractnetworkjob/abstractnetworkjob.h"
#include "syncfileitem/syncfileitem.h"

namespace HVX {

RemoteReply::RemoteReply(AbstractNetworkJob *job, SyncFileItem &item)
{
    if (QNetworkReply *reply = job ? job->reply() : nullptr) {
        error = reply->error();
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    }
    // Written even without a job or reply: the code is then 0, which replaces that of an earlier
    // request.
    item._httpErrorCode = static_cast<quint16>(status);
    if (job) {
        item._responseTimeStamp = job->responseTimestamp();
        item._requestId = job->requestId();
    }
}

QString RemoteReply::wrongStatusText(int expected) const
{
    return tr("Wrong HTTP code returned by server. Expected %1, but received \"%2 %3\".").arg(expected).arg(status).arg(reasonPhrase);
}

}
