/*
 * Hands the parent on to Qt's jar, which does all storage.
 */
#include "accessmanager/cookiejar.h"

namespace HVX {

CookieJar::CookieJar(QObject *parent)
    : QNetworkCookieJar(parent)
{
}

}
