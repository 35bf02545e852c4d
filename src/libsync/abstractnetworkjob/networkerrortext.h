#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>

class QNetworkReply;

namespace HVX {

// baseError, followed by the server's own message from an XML error body in parentheses when there is one.
HVX_SYNC_EXPORT QString errorMessage(const QString &baseError, const QByteArray &body);
// The message, or else the last exception, of an XML error body whose root is "error"; empty otherwise.
HVX_SYNC_EXPORT QString extractErrorMessage(const QByteArray &errorResponse);
// The reply's error text, naming status, reason, verb and URL when the reply's text holds the reason phrase.
HVX_SYNC_EXPORT QString networkReplyErrorString(const QNetworkReply &reply);

}
