#pragma once

#include "common/utility/chronoelapsedtimer.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace HVX {

// What the HTTP log keeps about one reply, from its creation to its end.
class HttpContext
{
public:
    HttpContext(QNetworkReply *reply, QNetworkAccessManager::Operation operation, QIODevice *device);

    // The reply sent its request (again).
    void send(bool cached);
    // The reply finished.
    void finish();

    const QString &urlText() const { return _originalUrl; }
    const QStringList &redirects() const { return _redirectUrls; }
    const QString &id() const { return _id; }
    const Utility::ChronoElapsedTimer &timer() const { return _timer; }

private:
    QString _originalUrl;
    QUrl _lastUrl;
    QStringList _redirectUrls;
    QString _id;
    Utility::ChronoElapsedTimer _timer;
    bool _send = false;
    bool _finished = false;

    QNetworkReply *_reply;
    QNetworkAccessManager::Operation _operation;
    QPointer<QIODevice> _device;
};

}
