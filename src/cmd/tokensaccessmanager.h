#pragma once

#include "accessmanager/accessmanager.h"

namespace HVX {

// Sends every request of the console program with HTTP Basic authentication of the user and the token.
class TokensAccessManager : public AccessManager
{
    Q_OBJECT
public:
    TokensAccessManager(const QByteArray &user, const QByteArray &token, QObject *parent);

    // The request attribute that keeps the credentials off a request (QNetworkRequest::User).
    static constexpr auto DontAddCredentialsAttribute = QNetworkRequest::User;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    // The only place that holds the secret; never logged.
    const QByteArray _authorization;
};

}
