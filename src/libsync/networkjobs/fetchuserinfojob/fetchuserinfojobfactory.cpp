/*
 * Builds the Authorization header once, for basic or bearer credentials, and sends it with each
 * user request a factory starts. The reply is handled in a lambda that sets either an error or the
 * result on the job: first the transport and HTTP status are checked, then the JSON, and last the
 * user's names are taken out of the nested answer.
 */
#include "networkjobs/fetchuserinfojob/fetchuserinfojobfactory.h"

#include "abstractcorejob/corejob.h"
#include "common/utility/utility.h"
#include "networkjobs/fetchuserinfojob/fetchuserinforesult.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace {
// Debug output is off by default in this category; a rule such as "sync.*.debug=true" turns it on,
// and with it the logging of the reply body below.
Q_LOGGING_CATEGORY(lcFetchUserInfo, "sync.networkjob.fetchuserinfojob", QtInfoMsg)

// The request attribute by which the bearer-token credentials leave a request alone.
constexpr auto dontAddCredentialsAttribute = QNetworkRequest::User;
}

namespace HVX {

FetchUserInfoJobFactory::FetchUserInfoJobFactory(QNetworkAccessManager *nam, const QString &authorizationHeader)
    : AbstractCoreJobFactory(nam)
    , _authorizationHeader(authorizationHeader)
{
}

FetchUserInfoJobFactory FetchUserInfoJobFactory::fromBasicAuthCredentials(QNetworkAccessManager *nam, const QString &userName, const QString &password)
{
    // The user name and password are joined by a colon and encoded as UTF-8 and then Base64: "a"
    // and "b" give "a:b" and so "YTpi". Both arguments go in with one arg() call, so a "%2" inside
    // the user name is not replaced.
    const QByteArray credentials = QStringLiteral("%1:%2").arg(userName, password).toUtf8().toBase64();
    return FetchUserInfoJobFactory(nam, QStringLiteral("Basic %1").arg(QString::fromLatin1(credentials)));
}

FetchUserInfoJobFactory FetchUserInfoJobFactory::fromOAuth2Credentials(QNetworkAccessManager *nam, const QString &accessToken)
{
    return FetchUserInfoJobFactory(nam, QStringLiteral("Bearer %1").arg(accessToken));
}

CoreJob *FetchUserInfoJobFactory::startJob(const QUrl &url, QObject *parent)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    QNetworkRequest request(Utility::concatUrlPath(url, QStringLiteral("ocs/v2.php/cloud/user"), query));
    request.setRawHeader(QByteArrayLiteral("Authorization"), _authorizationHeader.toUtf8());
    request.setRawHeader(QByteArrayLiteral("OCS-APIREQUEST"), QByteArrayLiteral("true"));
    request.setAttribute(dontAddCredentialsAttribute, true);
    // Keeps Qt from using cached credentials, so the answer is about the user in the header set
    // here.
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // The Authorization header must not follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    auto *job = new CoreJob(nam()->get(request), parent);
    // The job is the context object, so the connection ends with it and the lambda does not run on
    // a deleted job.
    QObject::connect(job->reply(), &QNetworkReply::finished, job, [job] {
        auto *reply = job->reply();
        const QByteArray body = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The status is checked too because a redirect that is not followed finishes without a
        // network error.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            setJobError(job, QCoreApplication::translate("FetchUserInfoJobFactory", "Failed to retrieve user info"));
            return;
        }
        qCDebug(lcFetchUserInfo) << body;
        QJsonParseError parseError;
        const auto document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            setJobError(job, parseError.errorString());
            return;
        }
        // A missing level yields an empty object, so valid JSON without these keys still sets a
        // result, with empty strings.
        const auto data = document.object().value(QStringLiteral("ocs")).toObject().value(QStringLiteral("data")).toObject();
        setJobResult(job,
            QVariant::fromValue(FetchUserInfoResult(data.value(QStringLiteral("id")).toString(), data.value(QStringLiteral("display-name")).toString())));
    });
    return job;
}

}
