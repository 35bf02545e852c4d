#pragma once

#include "accessmanager/accessmanager.h"

#include <QtCore/QPointer>

namespace HVX {

class AbstractCredentials;

// Sends the requests of the console program with HTTP Basic authentication of the user and the token, to the
// account's own server only.
class TokensAccessManager : public AccessManager
{
    Q_OBJECT
public:
    // The credentials are the parent; their account names the only origin the token goes to.
    TokensAccessManager(const QByteArray &user, const QByteArray &token, AbstractCredentials *credentials);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    QPointer<AbstractCredentials> _credentials;
    // The only place that holds the secret; never logged.
    const QByteArray _authorization;
};

}
