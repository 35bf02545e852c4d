#pragma once

#include "veltarosynclib.h"

#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>

namespace HVX {

// The in-memory cookie store of an access manager; a class of its own so that code can recognise it.
class HVX_SYNC_EXPORT CookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    explicit CookieJar(QObject *parent = nullptr);
    // Every cookie of the jar, for copying into another jar.
    QList<QNetworkCookie> allCookies() const { return QNetworkCookieJar::allCookies(); }
    void setAllCookies(const QList<QNetworkCookie> &cookies) { QNetworkCookieJar::setAllCookies(cookies); }
};

}
