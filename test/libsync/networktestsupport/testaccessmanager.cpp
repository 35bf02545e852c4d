#include "testaccessmanager.h"

#include "account/account.h"

namespace HVX::Test {

TestAccessManager::TestAccessManager(Account *account, std::function<QByteArray()> basicValue)
    : _account(account)
    , _basicValue(std::move(basicValue))
{
}

QNetworkReply *TestAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkRequest newRequest(request);
    const bool dontAdd = request.attribute(QNetworkRequest::User).toBool();
    if (!dontAdd && _account && isSameOrigin(request.url(), _account->url())) {
        newRequest.setRawHeader(QByteArrayLiteral("Authorization"), "Basic " + _basicValue());
    }
    return AccessManager::createRequest(op, newRequest, outgoingData);
}

}
