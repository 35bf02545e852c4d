#include "cmd/tokencredentials.h"

#include "cmd/tokensaccessmanager.h"

#include <QtNetwork/QNetworkReply>

namespace HVX {

TokenCredentials::TokenCredentials(const QByteArray &user, const QByteArray &token)
    : _accessManager(new TokensAccessManager(user, token, this))
{
    connect(_accessManager, &QNetworkAccessManager::finished, this, &TokenCredentials::slotReplyFinished);
}

AccessManager *TokenCredentials::createAM() const
{
    return _accessManager;
}

void TokenCredentials::slotReplyFinished(QNetworkReply *reply)
{
    if (reply->error() == QNetworkReply::AuthenticationRequiredError) {
        Q_EMIT authenticationFailed();
    }
}

}
