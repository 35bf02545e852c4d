#pragma once

#include "accessmanager/accessmanager.h"

#include <QtCore/QPointer>

namespace HVX {

class HttpCredentials;

// Adds the bearer token of its credentials to every request that does not opt out.
class HttpCredentialsAccessManager : public AccessManager
{
    Q_OBJECT
public:
    explicit HttpCredentialsAccessManager(const HttpCredentials *credentials, QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    QPointer<const HttpCredentials> _cred;
};

}
