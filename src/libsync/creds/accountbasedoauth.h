#pragma once

#include "creds/oauth.h"

namespace HVX {

// The login and the token refresh of an existing account: restores the stored registration and ID token first,
// and probes the server before discovery.
class HVX_SYNC_EXPORT AccountBasedOAuth : public OAuth
{
    Q_OBJECT
public:
    AccountBasedOAuth(AccountPtr account, QObject *parent);

    void startAuthentication() override;
    // Ends with refreshFinished or refreshError; a second call on the same object does nothing.
    void refreshAuthentication(const QString &refreshToken);

Q_SIGNALS:
    void refreshFinished(const QString &accessToken, const QString &refreshToken);
    void restored(QPrivateSignal);

protected:
    void fetchWellKnown() override;
    void restore();

private:
    void restoreRegistration();
    void handleRefreshReply(QNetworkReply *reply, const QString &refreshToken);

    // Weak: the account owns the object (through its credentials or its access manager).
    QWeakPointer<Account> _account;
    bool _restoreStarted = false;
};

}
