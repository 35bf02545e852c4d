#include "cmd/tokensaccessmanager.h"

namespace HVX {

namespace {
    QByteArray basicAuthorization(const QByteArray &user, const QByteArray &token)
    {
        const QByteArray credentials = user + ':' + token;
        return QByteArrayLiteral("Basic ") + credentials.toBase64();
    }
}

TokensAccessManager::TokensAccessManager(const QByteArray &user, const QByteArray &token, QObject *parent)
    : AccessManager(parent)
    , _authorization(basicAuthorization(user, token))
{
}

QNetworkReply *TokensAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkRequest newRequest(request);
    if (!newRequest.attribute(DontAddCredentialsAttribute, false).toBool()) {
        newRequest.setRawHeader(QByteArrayLiteral("Authorization"), _authorization);
    }
    return AccessManager::createRequest(op, newRequest, outgoingData);
}

}
