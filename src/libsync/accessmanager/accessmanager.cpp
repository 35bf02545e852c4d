#include "accessmanager/accessmanager.h"

#include "accessmanager/cookiejar.h"
#include "common/utility/utility.h"
#include "httplogger/httplogger.h"

#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslConfiguration>

namespace {
Q_LOGGING_CATEGORY(lcAccessManager, "sync.accessmanager", QtInfoMsg)

// Every reply goes to the HTTP request log, which decides by its category whether to record it.
HVX::AccessManager::RequestLogHook requestLogHook = &HVX::HttpLogger::logRequest;

bool http2Enabled()
{
    static const bool enabled = [] {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue("VELTARO_USE_HTTP2", &ok);
        return ok && value == 1;
    }();
    return enabled;
}
}

namespace HVX {

AccessManager::AccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
    setCookieJar(new CookieJar);
    connect(this, &QNetworkAccessManager::sslErrors, this, &AccessManager::ignoreTrustedSslErrors, Qt::DirectConnection);
}

QByteArray AccessManager::generateRequestId()
{
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

void AccessManager::setRequestLogHook(RequestLogHook hook)
{
    requestLogHook = hook;
}

bool AccessManager::isSameOrigin(const QUrl &url, const QUrl &account)
{
    if (!url.isValid() || !account.isValid() || url.scheme().isEmpty()) {
        return false;
    }
    const auto defaultPort = [](const QUrl &u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
    return url.scheme().compare(account.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(account.host(), Qt::CaseInsensitive) == 0 && defaultPort(url) == defaultPort(account);
}

bool AccessManager::mayCarryCredentials(const QNetworkRequest &request, const QUrl &accountUrl)
{
    return !request.attribute(DontAddCredentialsAttribute).toBool() && isSameOrigin(request.url(), accountUrl);
}

void AccessManager::addAuthorization(QNetworkRequest &request, const QByteArray &value, const QUrl &accountUrl) const
{
    if (mayCarryCredentials(request, accountUrl)) {
        request.setRawHeader(QByteArrayLiteral("Authorization"), value);
    } else if (!request.attribute(DontAddCredentialsAttribute).toBool()) {
        const auto origin = [](const QUrl &url) {
            return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toDisplayString();
        };
        qCInfo(lcAccessManager) << "Credentials of" << origin(accountUrl) << "withheld from" << origin(request.url());
    }
}

CookieJar *AccessManager::veltaroCookieJar() const
{
    return qobject_cast<CookieJar *>(cookieJar());
}

void AccessManager::setCustomTrustedCaCertificates(const QSet<QSslCertificate> &certificates)
{
    _customTrustedCaCertificates = certificates;
    clearConnectionCache();
}

void AccessManager::addCustomTrustedCaCertificates(const QList<QSslCertificate> &certificates)
{
    for (const auto &certificate : certificates) {
        _customTrustedCaCertificates.insert(certificate);
    }
    clearConnectionCache();
}

QList<QSslError> AccessManager::filterSslErrors(const QList<QSslError> &errors) const
{
    QList<QSslError> result;
    for (const auto &error : errors) {
        if (!error.certificate().isNull() && !_customTrustedCaCertificates.contains(error.certificate())) {
            result.append(error);
        }
    }
    return result;
}

void AccessManager::ignoreTrustedSslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    QList<QSslError> trusted;
    for (const auto &error : errors) {
        if (_customTrustedCaCertificates.contains(error.certificate())) {
            trusted.append(error);
        }
    }
    reply->ignoreSslErrors(trusted);
}

QNetworkReply *AccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkRequest newRequest(request);
    newRequest.setRawHeader(QByteArrayLiteral("User-Agent"), Utility::userAgentString());
    newRequest.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("*/*"));
    newRequest.setRawHeader(QByteArrayLiteral("Accept-Language"), QLocale().name().toUtf8());

    if (!newRequest.attribute(QNetworkRequest::RedirectPolicyAttribute).isValid()) {
        newRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }
    if (newRequest.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == QByteArrayLiteral("PROPFIND")) {
        newRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    }

    const QByteArray requestId = generateRequestId();
    newRequest.setRawHeader(QByteArrayLiteral("X-Request-ID"), requestId);
    if (!newRequest.hasRawHeader(QByteArrayLiteral("Original-Request-ID"))) {
        newRequest.setRawHeader(QByteArrayLiteral("Original-Request-ID"), requestId);
    }

    if (newRequest.attribute(QNetworkRequest::Http2AllowedAttribute).toBool()) {
        newRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, http2Enabled());
    }
    // No pipelining: a request queued behind another on one connection is lost, not failed, when the
    // server closes that connection in the middle of a body, and then waits for the whole time-out.
    newRequest.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, false);

    auto sslConfiguration = newRequest.sslConfiguration();
    sslConfiguration.setSslOption(QSsl::SslOptionDisableSessionTickets, false);
    sslConfiguration.setSslOption(QSsl::SslOptionDisableSessionSharing, false);
    sslConfiguration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (!_customTrustedCaCertificates.isEmpty()) {
        sslConfiguration.addCaCertificates(QList<QSslCertificate>(
            _customTrustedCaCertificates.cbegin(), _customTrustedCaCertificates.cend()));
    }
    newRequest.setSslConfiguration(sslConfiguration);

    auto *reply = QNetworkAccessManager::createRequest(op, newRequest, outgoingData);
    if (requestLogHook) {
        requestLogHook(reply, op, outgoingData);
    }
    return reply;
}

}
