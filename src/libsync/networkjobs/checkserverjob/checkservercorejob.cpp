/*
 * Runs the probe as a chain of requests: the constructor sends the first, and each finished reply
 * goes through slotFinished() to followRedirect(), which either sends the next hop or leaves the
 * reply to evaluate(). The hops share the remaining redirect count and the flags for temporary and
 * too many redirects, which evaluate() reads at the end. The outcome is one result or one error.
 */
#include "networkjobs/checkserverjob/checkservercorejob.h"

#include "common/utility/utility.h"
#include "networkjobs/checkserverjob/checkserverjobresult.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcCheckServer, "sync.checkserverjob", QtInfoMsg)

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
}

namespace HVX {

CheckServerCoreJob::CheckServerCoreJob(
    QNetworkAccessManager *nam, const QNetworkRequest &request, const QUrl &serverUrl, int maxRedirects, QObject *parent)
    : CoreJob(nam->get(request), parent)
    , _nam(nam)
    , _request(request)
    , _serverUrl(serverUrl)
    , _redirectsLeft(maxRedirects)
{
    watch(reply());
}

void CheckServerCoreJob::watch(QNetworkReply *reply)
{
    connect(reply, &QNetworkReply::finished, this, &CheckServerCoreJob::slotFinished);
}

void CheckServerCoreJob::slotFinished()
{
    auto *current = reply();
    // When a hop was sent, the job waits for the new reply; this one is not judged.
    if (followRedirect(current)) {
        return;
    }
    evaluate(current);
}

// A redirect refused here is not an error yet: evaluate() then sees the reply with its redirect
// status and fails the job.
bool CheckServerCoreJob::followRedirect(QNetworkReply *current)
{
    const int status = current->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl location = current->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (current->error() != QNetworkReply::NoError || !isRedirectStatus(status) || location.isEmpty()) {
        return false;
    }
    // The location may be relative, so it is resolved against the address of this reply, not of
    // the first request.
    const QUrl target = current->url().resolved(location);
    // No less safe than before: never from https to http.
    if (current->url().scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https")) {
        qCWarning(lcCheckServer) << "Refusing the insecure redirect to" << target;
        return false;
    }
    // With 5 redirects allowed, the sixth one ends up here.
    if (_redirectsLeft <= 0) {
        _tooManyRedirects = true;
        return false;
    }
    --_redirectsLeft;
    // One temporary hop marks the whole chain; evaluate() then accepts no final address other than
    // the one asked for.
    if (status == 302 || status == 307) {
        _onlyPermanentRedirects = false;
    }
    // A copy of the first request keeps its headers and the manual redirect policy; only the
    // address changes.
    QNetworkRequest next(_request);
    next.setUrl(target);
    setReply(_nam->get(next));
    watch(reply());
    return true;
}

void CheckServerCoreJob::evaluate(QNetworkReply *reply)
{
    // Drops the file name to get the server's base address: a path /sub/status.php becomes /sub/.
    QUrl targetUrl = reply->url().adjusted(QUrl::RemoveFilename);

    if (targetUrl.scheme() == QLatin1String("https") && reply->error() == QNetworkReply::NoError
        && reply->sslConfiguration().sessionTicket().isEmpty()) {
        qCWarning(lcCheckServer) << "No SSL session identifier / session ticket is used, this might impact sync performance negatively.";
    }

    if (!Utility::urlEqual(targetUrl, _serverUrl)) {
        if (!_onlyPermanentRedirects) {
            qCWarning(lcCheckServer) << "We got a temporary moved server aborting";
            setError(QStringLiteral("Illegal redirect by server"));
            return;
        }
        // After permanent redirects only, the new address is adopted and handed out with the
        // result.
        _serverUrl = targetUrl;
    }

    if (_tooManyRedirects) {
        const QString text = QStringLiteral("Too many redirects");
        qCWarning(lcCheckServer) << "error:" << text;
        setError(text);
        return;
    }

    // A reply without any HTTP status, as after a failed connection, gives 0 and ends in the last
    // error.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 200 && reply->bytesAvailable() > 0) {
        // Reads at most 4096 bytes and leaves them in the reply. A longer body is cut there and no
        // longer parses.
        const QByteArray body = reply->peek(4096);
        QJsonParseError parseError;
        const auto document = QJsonDocument::fromJson(body, &parseError);
        // Only logged here: a document that failed to parse has an empty object, so the missing
        // "installed" key below sets the error.
        if (parseError.error != QJsonParseError::NoError || document.isNull()) {
            qCWarning(lcCheckServer) << "status.php from server is not valid JSON!" << body << reply->request().url()
                                     << parseError.errorString();
        }
        qCInfo(lcCheckServer) << "status.php returns: " << document << " " << reply->error() << " Reply: " << reply;
        if (document.object().contains(QStringLiteral("installed"))) {
            setResult(QVariant::fromValue(CheckServerJobResult(document.object(), _serverUrl)));
        } else {
            qCWarning(lcCheckServer) << "No proper answer on " << reply->url();
            setError(QStringLiteral("Did not receive expected reply from server"));
        }
        return;
    }
    qCWarning(lcCheckServer) << "error: status.php replied" << status;
    setError(QStringLiteral("Invalid HTTP status code received for status.php: %1").arg(status));
}

}
