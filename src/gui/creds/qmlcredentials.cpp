/*
 * Keeps the host and user name fixed from construction and signals isRefreshChanged only when the
 * value really changes.
 */
#include "creds/qmlcredentials.h"

namespace HVX {

QmlCredentials::QmlCredentials(const QUrl &host, const QString &displayName, QObject *parent)
    : QObject(parent)
    , _host(host)
    , _displayName(displayName)
{
}

void QmlCredentials::setIsRefresh(bool isRefresh)
{
    if (_isRefresh != isRefresh) {
        _isRefresh = isRefresh;
        Q_EMIT isRefreshChanged();
    }
}

}
