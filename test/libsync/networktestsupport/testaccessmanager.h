#pragma once

#include "accessmanager/accessmanager.h"

#include <functional>

namespace HVX::Test {

// Adds a basic Authorization header to every request that does not opt out.
class TestAccessManager : public AccessManager
{
    Q_OBJECT
public:
    explicit TestAccessManager(std::function<QByteArray()> basicValue);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    std::function<QByteArray()> _basicValue;
};

}
