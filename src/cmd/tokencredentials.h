#pragma once

#include "creds/abstractcredentials.h"

namespace HVX {

class TokensAccessManager;

// A fixed user name and token from the command line: no login, no credential store, no refresh.
class TokenCredentials : public AbstractCredentials
{
    Q_OBJECT
public:
    TokenCredentials(const QByteArray &user, const QByteArray &token);

    // Always the same manager, owned by these credentials.
    AccessManager *createAM() const override;
    bool ready() const override { return true; }
    void fetchFromKeychain() override { }
    void restartOauth() override { }
    void persist() override { }
    void invalidateToken() override { }
    void forgetSensitiveData() override { }

private:
    void slotReplyFinished(QNetworkReply *reply);

    TokensAccessManager *_accessManager;
};

}
