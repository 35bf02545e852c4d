/*
 * Asks a server's WebFinger endpoint for the instances of the logged-in user and returns their
 * URLs as the job's result. The token given to the constructor is kept as a ready header value and
 * sent with the request that startJob builds. When the reply ends, it has to pass the checks on
 * network error, status and JSON before its links are read. Links of another relation are skipped,
 * while a matching link that isAcceptableInstance refuses fails the whole job.
 */
#include "newwizard/jobs/webfingerinstancelookupjobfactory.h"

#include "abstractcorejob/corejob.h"
#include "accessmanager/accessmanager.h"
#include "common/utility/utility.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcWebFingerUserInfo, "sync.networkjob.webfingeruserinfojob", QtInfoMsg)

const QString serverInstanceRelation()
{
    // This is an identifier that is compared character by character with a link's "rel"; no
    // request goes to it.
    return QStringLiteral("http://webfinger.veltaro.eu/rel/server-instance");
}

// Makes a missing port comparable with a written one: https without a port equals https with port
// 443. Any scheme but https gets 80, which fits because the caller has ruled out all but http and
// https.
int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}
}

namespace HVX::Wizard::Jobs {

WebFingerInstanceLookupJobFactory::WebFingerInstanceLookupJobFactory(QNetworkAccessManager *nam, const QString &accessToken)
    : AbstractCoreJobFactory(nam)
    , _authorizationHeaderValue(QStringLiteral("Bearer %1").arg(accessToken))
{
}

WebFingerInstanceLookupJobFactory::~WebFingerInstanceLookupJobFactory() = default;

bool WebFingerInstanceLookupJobFactory::isAcceptableInstance(const QUrl &instance, const QUrl &loginUrl)
{
    // An instance with https passes whatever the login used; one with http passes only if the
    // login was http too. After an https login, an http instance is therefore refused.
    if (!instance.isValid() || (instance.scheme() != QLatin1String("https") && instance.scheme() != loginUrl.scheme())) {
        return false;
    }
    // Equal schemes alone are not enough: without this check, a login URL of some third scheme
    // would let an instance of that scheme through.
    if (instance.scheme() != QLatin1String("https") && instance.scheme() != QLatin1String("http")) {
        return false;
    }
    if (instance.host(QUrl::FullyDecoded).compare(loginUrl.host(QUrl::FullyDecoded), Qt::CaseInsensitive) != 0) {
        return false;
    }
    if (instance.scheme() == loginUrl.scheme()) {
        return instance.port(defaultPort(instance.scheme())) == loginUrl.port(defaultPort(loginUrl.scheme()));
    }
    // From http to https: the login's explicit port, or the default one of https.
    return instance.port(443) == loginUrl.port(443);
}

CoreJob *WebFingerInstanceLookupJobFactory::startJob(const QUrl &url, QObject *parent)
{
    // The account part is fixed to "me", so who is meant follows from the token. For the host
    // "box" the resource is "acct:me@box".
    const QString resource = QStringLiteral("acct:me@%1").arg(url.host(QUrl::FullyDecoded));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("resource"), resource);
    QNetworkRequest request(Utility::concatUrlPath(url, QStringLiteral("/.well-known/webfinger"), query));
    request.setRawHeader(QByteArrayLiteral("Authorization"), _authorizationHeaderValue.toUtf8());
    request.setAttribute(AccessManager::DontAddCredentialsAttribute, true);
    // Manual keeps Qt from using credentials cached by earlier requests, so the header set above
    // is what identifies the user.
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // The token must not follow a redirect elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    auto *job = new CoreJob(nam()->get(request), parent);
    QObject::connect(job->reply(), &QNetworkReply::finished, job, [job, url] {
        auto *reply = job->reply();
        const QByteArray body = reply->readAll();
        qCDebug(lcWebFingerUserInfo) << body;
        // The status has to be checked as well: with the manual policy a redirect ends without a
        // network error, for example with status 302, and would otherwise be parsed as an answer.
        if (reply->error() != QNetworkReply::NoError || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            setJobError(job, QCoreApplication::translate("WebFingerUserInfoJobFactory", "Failed to retrieve user info"));
            return;
        }
        QJsonParseError parseError;
        const auto document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            setJobError(job, parseError.errorString());
            return;
        }
        const QJsonObject object = document.object();
        qCDebug(lcWebFingerUserInfo) << "retrieved instances list for user" << object.value(QStringLiteral("subject")).toString();
        // A missing "links", or one that is not an array, gives an empty array here, and the job
        // then succeeds with an empty list.
        const QJsonArray links = object.value(QStringLiteral("links")).toArray();
        qCDebug(lcWebFingerUserInfo) << "found links:" << links;

        QList<QUrl> instances;
        for (const auto &value : links) {
            const QJsonObject link = value.toObject();
            const QString rel = link.value(QStringLiteral("rel")).toString();
            const QString href = link.value(QStringLiteral("href")).toString();
            // An entry that is not an object becomes an empty one, so its relation is empty and it
            // is skipped here too.
            if (rel != serverInstanceRelation()) {
                qCDebug(lcWebFingerUserInfo) << "skipping invalid link" << href << "with rel" << rel;
                continue;
            }
            const QUrl instance = QUrl::fromUserInput(href);
            if (!isAcceptableInstance(instance, url)) {
                qCWarning(lcWebFingerUserInfo) << "refusing instance" << instance << "named for" << url;
                setJobError(job,
                    QCoreApplication::translate("WebFingerUserInfoJobFactory", "The server named the instance %1, which is not on %2 or not reached securely")
                        .arg(instance.toDisplayString(), url.host(QUrl::FullyDecoded)));
                // Returning here drops the instances gathered so far, so the caller gets either a
                // list in which each entry passed the check or an error.
                return;
            }
            instances.append(instance);
        }
        // The receiver has to read the value as QList<QUrl>, the type it is wrapped in here.
        setJobResult(job, QVariant::fromValue(instances));
    });
    return job;
}

}
