/*
 * Puts the current access token into a copy of each outgoing request before AccessManager sends
 * it. The token is read from the credentials for every request, so a renewed one takes effect
 * without replacing this object.
 */
#include "creds/httpcredentialsaccessmanager.h"

#include "account/account.h"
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
    if (_cred && !_cred->_accessToken.isEmpty()) {
        const Account *account = _cred->account();
        addAuthorization(req, QByteArrayLiteral("Bearer ") + _cred->_accessToken.toUtf8(), account ? account->url() : QUrl());
    }
    return AccessManager::createRequest(op, req, outgoingData);
}

}
