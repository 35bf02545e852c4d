#include "creds/registerclientjob.h"

#include "creds/oauthhelpers.h"
#include "theme/theme.h"
#include "version/version.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcRegisterClient, "sync.credentials.oauth", QtInfoMsg)
}

namespace HVX {

RegisterClientJob::RegisterClientJob(
    QNetworkAccessManager *networkAccessManager, const QVariantMap &dynamicRegistrationData, const QUrl &registrationEndpoint, QObject *parent)
    : QObject(parent)
    , _networkAccessManager(networkAccessManager)
    , _dynamicRegistrationData(dynamicRegistrationData)
    , _registrationEndpoint(registrationEndpoint)
{
    connect(this, &RegisterClientJob::finished, this, &RegisterClientJob::deleteLater);
    connect(this, &RegisterClientJob::errorOccured, this, &RegisterClientJob::deleteLater);
}

void RegisterClientJob::start()
{
    if (!_dynamicRegistrationData.isEmpty()) {
        useRegistration(_dynamicRegistrationData);
    } else {
        registerClientOnline();
    }
}

void RegisterClientJob::useRegistration(const QVariantMap &registration)
{
    QString error;
    const auto clientId = getRequiredField(registration, QStringLiteral("client_id"), error);
    if (!error.isEmpty()) {
        Q_EMIT errorOccured(error);
        return;
    }
    Q_EMIT finished(clientId.toString(), QString(), registration);
}

void RegisterClientJob::registerClientOnline()
{
    const QJsonObject json{
        {QStringLiteral("client_name"), QStringLiteral("%1 %2").arg(Theme::instance()->appNameGUI(), Version::versionWithBuildNumber().toString())},
        {QStringLiteral("redirect_uris"), QJsonArray{QStringLiteral("http://127.0.0.1")}},
        {QStringLiteral("application_type"), QStringLiteral("native")},
        {QStringLiteral("token_endpoint_auth_method"), QStringLiteral("none")},
    };
    QNetworkRequest request = oidcRequest(_registrationEndpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    auto *reply = _networkAccessManager->post(request, QJsonDocument(json).toJson(QJsonDocument::Indented));
    connect(reply, &QNetworkReply::finished, this, [reply, this] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 201) {
            Q_EMIT errorOccured(reply->errorString());
            return;
        }
        const auto body = reply->readAll();
        QJsonParseError parseError;
        const auto document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            qCWarning(lcRegisterClient) << "Failed to register the client" << parseError.errorString() << body;
            Q_EMIT errorOccured(parseError.errorString());
            return;
        }
        useRegistration(document.object().toVariantMap());
    });
}

}
