/*
 * Follows one network reply and turns its sends and its end into log records. The first send
 * starts the timer, later ones are sorted into redirects and resends, and the finish stops the
 * timer and writes the response. Masking and output are left to HttpRecord::write.
 */
#include "httplogger/httpcontext.h"

#include "httplogger/httplogger.h"
#include "httplogger/httprecord.h"

#include <QtCore/QJsonObject>

namespace HVX {

HttpContext::HttpContext(QNetworkReply *reply, QNetworkAccessManager::Operation operation, QIODevice *device)
    : _originalUrl(reply->request().url().toString())
    , _lastUrl(reply->request().url())
    , _id(QString::fromUtf8(reply->request().rawHeader(QByteArrayLiteral("X-Request-ID"))))
    , _reply(reply)
    , _operation(operation)
    , _device(device)
{
}

void HttpContext::send(bool cached)
{
    if (_send) {
        // A changed URL means that a redirect is being followed. It becomes the new reference, so
        // another send to the same address no longer counts as a redirect.
        if (_reply->url() != _lastUrl) {
            _lastUrl = _reply->url();
            _redirectUrls.append(_lastUrl.toString());
        } else if (_finished) {
            qCWarning(lcHttpLogger) << "Request:" << _id << " was sent after we received a result";
        } else {
            qCWarning(lcHttpLogger) << "Request:" << _id << " resending";
        }
    } else {
        _send = true;
        _timer.reset();
    }
    const QNetworkRequest request = _reply->request();
    QJsonObject header;
    for (const QByteArray &name : request.rawHeaderList()) {
        // Lower case, because the masking and the content type lookup search for lower-case names.
        header.insert(QString::fromUtf8(name.toLower()), QString::fromUtf8(request.rawHeader(name)));
    }
    HttpRecord::write(HttpLogger::requestVerb(_operation, request), *this, header, _device.data(), cached);
}

void HttpContext::finish()
{
    // A reply that reported no send, such as one served from the cache, gets its request record
    // here.
    if (!_send) {
        _finished = true;
        send(_reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool());
    }
    _timer.stop();
    QJsonObject header;
    for (const auto &pair : _reply->rawHeaderPairs()) {
        header.insert(QString::fromUtf8(pair.first.toLower()), QString::fromUtf8(pair.second));
    }
    HttpRecord::write(HttpLogger::requestVerb(_reply->operation(), _reply->request()), *this, header, _reply, false);
}

}
