#pragma once

#include "veltarosynclib.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

HVX_SYNC_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcHttpLogger)

// The HTTP request log: one line per request sent and one per response finished, each with a JSON record.
namespace HVX::HttpLogger {

// To be called for every reply right after it was created, before other code connects to it. Does nothing unless
// the category "sync.httplogger" passes info at this moment.
HVX_SYNC_EXPORT void logRequest(QNetworkReply *reply, QNetworkAccessManager::Operation operation, QIODevice *device);
HVX_SYNC_EXPORT QByteArray requestVerb(QNetworkAccessManager::Operation operation, const QNetworkRequest &request);

}
