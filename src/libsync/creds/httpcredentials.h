#pragma once

#include "accessmanager/accessmanager.h"
#include "creds/abstractcredentials.h"

#include <QtCore/QPointer>
#include <QtNetwork/QNetworkRequest>

#include <chrono>

class QAuthenticator;

namespace HVX {

class AccountBasedOAuth;

// OAuth 2 bearer-token credentials: the access token in memory, the refresh token also in the account's credential
// store, a new access token from the refresh token when the server refuses the current one.
class HVX_SYNC_EXPORT HttpCredentials : public AbstractCredentials
{
    Q_OBJECT
public:
    // A request with this attribute set to true leaves without the bearer header.
    static constexpr QNetworkRequest::Attribute DontAddCredentialsAttribute = AccessManager::DontAddCredentialsAttribute;
    // The wait before every retry of a failed refresh; read each time a retry is scheduled.
    static std::chrono::seconds TokenRefreshDefaultTimeoutOneError;

    explicit HttpCredentials(const QString &accessToken);

    AccessManager *createAM() const override;
    bool ready() const override { return _ready; }
    void fetchFromKeychain() override;
    void checkCredentials(QNetworkReply *reply) override;
    void persist() override;
    void invalidateToken() override;
    void forgetSensitiveData() override;

    // False without a refresh token; true when a refresh started or one runs already.
    bool refreshAccessToken();

protected:
    HttpCredentials();

    void fetchFromKeychainHelper();
    void slotAuthentication(QNetworkReply *reply, QAuthenticator *authenticator);

    QString _accessToken;
    QString _refreshToken;
    bool _ready = false;
    QPointer<AccountBasedOAuth> _oAuthJob;

private:
    friend class HttpCredentialsAccessManager;
    bool refreshAccessTokenInternal(int failedAttempts);
    void refreshFailed(int failedAttempts);
    void dropRefreshJob();
};

}
