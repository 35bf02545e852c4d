#include "testaccessmanager.h"

namespace HVX::Test {

TestAccessManager::TestAccessManager(std::function<QByteArray()> basicValue)
    : _basicValue(std::move(basicValue))
{
}

QNetworkReply *TestAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkRequest newRequest(request);
    // No origin check here: that is the production managers' rule, and their tests drive them.
    if (!request.attribute(DontAddCredentialsAttribute).toBool()) {
        newRequest.setRawHeader(QByteArrayLiteral("Authorization"), "Basic " + _basicValue());
    }
    return AccessManager::createRequest(op, newRequest, outgoingData);
}

}
