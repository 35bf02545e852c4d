/*
 * Builds test accounts, each with a random id and its own credentials.
 */
#include "testaccount.h"

#include "account/account.h"
#include "testcredentials.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

namespace HVX::Test {

AccountPtr makeTestAccount(const QUrl &url, TestCredentials **credentials)
{
    // Static, because a plain local folder would be deleted on return, while the account still
    // needs it.
    static QTemporaryDir cache;
    Account::setCommonCacheDirectory(cache.path());
    auto account = Account::create(QUuid::createUuid());
    account->setUrl(url);
    auto *created = new TestCredentials;
    account->setCredentials(created);
    if (credentials) {
        *credentials = created;
    }
    return account;
}

}
