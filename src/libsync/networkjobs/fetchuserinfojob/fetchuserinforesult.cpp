/*
 * Keeps the two names as given, without any check.
 */
#include "networkjobs/fetchuserinfojob/fetchuserinforesult.h"

namespace HVX {

FetchUserInfoResult::FetchUserInfoResult(const QString &userName, const QString &displayName)
    : _userName(userName)
    , _displayName(displayName)
{
}

}
