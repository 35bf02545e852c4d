/*
 * Supplies basic credentials and a refresh in two steps: checkCredentials opens it, and
 * finishRefresh or failRefresh closes it.
 */
#include "testcredentials.h"

#include "testaccessmanager.h"

#include <QtNetwork/QNetworkReply>

namespace HVX::Test {

TestCredentials::TestCredentials(const QString &user, const QString &token)
    : _user(user)
    , _token(token)
{
}

AccessManager *TestCredentials::createAM() const
{
    // The token is read anew for each request, so setToken also reaches managers made earlier.
    return new TestAccessManager([this] { return QStringLiteral("%1:%2").arg(_user, _token).toUtf8().toBase64(); });
}

void TestCredentials::fetchFromKeychain()
{
    _wasFetched = true;
    Q_EMIT fetched();
}

void TestCredentials::checkCredentials(QNetworkReply *reply)
{
    // While a refresh is open, further refused requests do not start another.
    if (_refreshOnAuthenticationError && !_refreshing && reply->error() == QNetworkReply::AuthenticationRequiredError) {
        _refreshing = true;
        Q_EMIT authenticationStarted();
    }
}

void TestCredentials::finishRefresh()
{
    _refreshing = false;
    Q_EMIT fetched();
}

void TestCredentials::failRefresh()
{
    _refreshing = false;
    Q_EMIT authenticationFailed();
    Q_EMIT fetched();
}

}
