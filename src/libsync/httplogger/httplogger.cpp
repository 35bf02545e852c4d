/*
 * Attaches logging to a network reply and names the HTTP verb of an operation. Each logged reply
 * gets one HttpContext, driven by the reply's own signals: a send writes a request record, the end
 * writes the response record.
 */
#include "httplogger/httplogger.h"

#include "httplogger/httpcontext.h"

#include <memory>

Q_LOGGING_CATEGORY(lcHttpLogger, "sync.httplogger", QtWarningMsg)

namespace HVX::HttpLogger {

void logRequest(QNetworkReply *reply, QNetworkAccessManager::Operation operation, QIODevice *device)
{
    if (!lcHttpLogger().isInfoEnabled()) {
        return;
    }
    // Shared by both handlers, so it lives as long as the reply's connections.
    auto context = std::make_shared<HttpContext>(reply, operation, device);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [context] { context->send(false); }, Qt::DirectConnection);
    // A direct connection runs inside the emitting call, so the body is logged before slots
    // connected later can read it away.
    QObject::connect(reply, &QNetworkReply::finished, reply, [context] { context->finish(); }, Qt::DirectConnection);
}

QByteArray requestVerb(QNetworkAccessManager::Operation operation, const QNetworkRequest &request)
{
    switch (operation) {
    case QNetworkAccessManager::GetOperation:
        return QByteArrayLiteral("GET");
    case QNetworkAccessManager::PutOperation:
        return QByteArrayLiteral("PUT");
    case QNetworkAccessManager::PostOperation:
        return QByteArrayLiteral("POST");
    case QNetworkAccessManager::DeleteOperation:
        return QByteArrayLiteral("DELETE");
    case QNetworkAccessManager::CustomOperation:
        // The operation says only that the verb is custom; the text, such as PROPFIND, is stored
        // in the request.
        return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    case QNetworkAccessManager::HeadOperation:
    case QNetworkAccessManager::UnknownOperation:
        break;
    }
    return QByteArrayLiteral("HEAD");
}

}
