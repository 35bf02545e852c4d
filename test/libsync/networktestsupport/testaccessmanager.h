#pragma once

#include "accessmanager/accessmanager.h"

#include <QtCore/QPointer>

#include <functional>

namespace HVX {
class Account;
}

namespace HVX::Test {

// Adds a basic Authorization header, and only to requests for the account's own scheme, host and port.
class TestAccessManager : public AccessManager
{
    Q_OBJECT
public:
    TestAccessManager(Account *account, std::function<QByteArray()> basicValue);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    QPointer<Account> _account;
    std::function<QByteArray()> _basicValue;
};

}
