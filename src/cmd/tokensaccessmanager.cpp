#include "cmd/tokensaccessmanager.h"

#include "account/account.h"
#include "creds/abstractcredentials.h"

namespace HVX {

namespace {
    QByteArray basicAuthorization(const QByteArray &user, const QByteArray &token)
    {
        const QByteArray credentials = user + ':' + token;
        return QByteArrayLiteral("Basic ") + credentials.toBase64();
    }
}

TokensAccessManager::TokensAccessManager(const QByteArray &user, const QByteArray &token, AbstractCredentials *credentials)
    : AccessManager(credentials)
    , _credentials(credentials)
    , _authorization(basicAuthorization(user, token))
{
}

QNetworkReply *TokensAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkRequest newRequest(request);
    const Account *account = _credentials ? _credentials->account() : nullptr;
    addAuthorization(newRequest, _authorization, account ? account->url() : QUrl());
    return AccessManager::createRequest(op, newRequest, outgoingData);
}

}
