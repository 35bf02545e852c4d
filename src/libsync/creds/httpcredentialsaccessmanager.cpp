#include "creds/httpcredentialsaccessmanager.h"

#include "creds/httpcredentials.h"

namespace HVX {

HttpCredentialsAccessManager::HttpCredentialsAccessManager(const HttpCredentials *credentials, QObject *parent)
    : AccessManager(parent)
    , _cred(credentials)
{
}

QNetworkReply *HttpCredentialsAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkRequest req(request);
    if (!req.attribute(HttpCredentials::DontAddCredentialsAttribute).toBool() && _cred) {
        const QString &token = _cred->_accessToken;
        if (!token.isEmpty()) {
            req.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8());
        }
    }
    return AccessManager::createRequest(op, req, outgoingData);
}

}
