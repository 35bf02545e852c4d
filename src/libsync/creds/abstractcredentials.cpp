/*
 * Binds credentials to their account exactly once; checking a reply does nothing unless a derived
 * class overrides it.
 */
#include "creds/abstractcredentials.h"

#include "common/asserts/asserts.h"

namespace HVX {

AbstractCredentials::AbstractCredentials() = default;

void AbstractCredentials::setAccount(Account *account)
{
    HV_ENFORCE_X(!_account, "should only setAccount once");
    _account = account;
}

void AbstractCredentials::checkCredentials(QNetworkReply *)
{
}

}
