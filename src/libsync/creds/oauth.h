#pragma once

#include "veltarosynclib.h"

#include "creds/idtoken.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSharedPointer>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtCore/QVariantMap>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpServer>

class QNetworkAccessManager;
class QTcpSocket;

namespace HVX {

class Account;
using AccountPtr = QSharedPointer<Account>;

// One interactive OpenID Connect login: authorisation code with PKCE in the system browser, a loopback listener
// for the redirect, the code exchange and the ID-token checks.
class HVX_SYNC_EXPORT OAuth : public QObject
{
    Q_OBJECT
public:
    enum Result { LoggedIn = 0, Error = 1, ErrorInsecureUrl = 2 };
    Q_ENUM(Result)
    enum class TokenEndpointAuthMethods : quint8 { none = 0, client_secret_basic = 1, client_secret_post = 2 };
    Q_ENUM(TokenEndpointAuthMethods)
    enum class PromptValuesSupported : quint8 { none = 0, consent = 1, select_account = 2, login = 4 };
    Q_ENUM(PromptValuesSupported)
    Q_DECLARE_FLAGS(PromptValuesSupportedFlags, PromptValuesSupported)

    OAuth(const QUrl &serverUrl, QNetworkAccessManager *networkAccessManager, const QVariantMap &dynamicRegistrationData, QObject *parent);
    ~OAuth() override;

    virtual void startAuthentication();
    QUrl authorisationLink() const;
    void openBrowser();

    // Writes the registration and the ID token's claims to the account's credential store, or removes them.
    static void persist(const AccountPtr &account, const QVariantMap &dynamicRegistrationData, const IdToken &idToken);

    const IdToken &idToken() const { return _idToken; }
    void setIdToken(IdToken &&idToken) { _idToken = std::move(idToken); }
    QString clientId() const { return _clientId; }
    QString clientSecret() const { return _clientSecret; }
    QVariantMap dynamicRegistrationData() const { return _dynamicRegistrationData; }

Q_SIGNALS:
    void result(OAuth::Result result, const QString &token = QString(), const QString &refreshToken = QString());
    void authorisationLinkChanged();
    void fetchWellKnownFinished();
    void dynamicRegistrationDataReceived();
    void refreshError(QNetworkReply::NetworkError error, const QString &errorString);

protected:
    QNetworkReply *postTokenRequest(QUrlQuery &&queryItems);
    virtual void fetchWellKnown();
    void updateDynamicRegistration();
    // Ends a failed server step: refreshError during a refresh, result Error during a login.
    void reportServerStepFailure(QNetworkReply::NetworkError error, const QString &errorString);

    QUrl _serverUrl;
    QVariantMap _dynamicRegistrationData;
    QNetworkAccessManager *_networkAccessManager;
    bool _isRefreshingToken = false;
    QString _clientId;
    QString _clientSecret;
    QString _scopes;
    QUrl _registrationEndpoint;

private:
    static QByteArray generateRandomString(size_t size);
    void handleWebFingerReply(QNetworkReply *reply);
    void handleDiscoveryReply(QNetworkReply *reply);
    void handleNewConnection();
    void handleRequest(const QPointer<QTcpSocket> &socket);
    void handleTokenReply(QNetworkReply *reply, const QPointer<QTcpSocket> &socket);
    void failLogin(const QPointer<QTcpSocket> &socket, const QString &message);
    void refuseUser(const QPointer<QTcpSocket> &socket, const IdToken &newToken);
    void finalize(const QPointer<QTcpSocket> &socket, const QString &accessToken, const QString &refreshToken, const QUrl &messageUrl);

    QTcpServer _server;
    QUrl _authEndpoint;
    QUrl _tokenEndpoint;
    QByteArray _pkceCodeVerifier;
    QByteArray _state;
    IdToken _idToken;
    TokenEndpointAuthMethods _endpointAuthMethod = TokenEndpointAuthMethods::client_secret_basic;
    PromptValuesSupportedFlags _supportedPromptValues;
    // Set by the first valid redirect: its code is exchanged once, whatever the browser sends afterwards.
    bool _redirectAccepted = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(OAuth::PromptValuesSupportedFlags)

HVX_SYNC_EXPORT QString toString(OAuth::PromptValuesSupportedFlags flags);

}
