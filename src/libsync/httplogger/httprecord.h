#pragma once

#include "veltarosynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QIODevice>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace HVX {
class HttpContext;
}

// One record of the HTTP log: masking of secrets, the body summary and the log line.
namespace HVX::HttpRecord {

// Whether secrets are masked: unless "VELTARO_HTTPLOGGER_NO_REDACT" exists, read once per process.
HVX_SYNC_EXPORT bool redacting();
// Masks the credentials of a header object (lower-case names).
HVX_SYNC_EXPORT void redactHeaders(QJsonObject &header);
// Whether a body of this type is written as text.
HVX_SYNC_EXPORT bool isTextBody(const QString &contentType);
// Whether a form-encoded or JSON body carries one of the login parameters.
HVX_SYNC_EXPORT bool carriesLoginSecret(const QString &contentType, const QString &text);
// The "body" member for a body of that length in the device, typed by the header object.
HVX_SYNC_EXPORT QJsonObject body(QIODevice *device, qint64 length, const QJsonObject &header);

// Writes the request line, or the response line when the device is the reply.
void write(const QByteArray &verb, const HttpContext &context, QJsonObject header, QIODevice *device, bool cached);

}
