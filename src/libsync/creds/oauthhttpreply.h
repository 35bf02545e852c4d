#pragma once

#include "veltarosynclib.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QTcpSocket;

namespace HVX {

// The branded result page of a browser login; title and content are inserted unchanged (content is HTML).
HVX_SYNC_EXPORT QString renderHttpTemplate(const QString &title, const QString &content);

// Answers the browser's loopback connection with one complete HTTP/1.1 response and closes it. The socket leaves
// its parent so that closing the listener does not cut the reply off; a connection already gone gets nothing.
HVX_SYNC_EXPORT void httpReplyAndClose(const QPointer<QTcpSocket> &socket, const QString &code, const QString &title,
    const QString &body = {}, const QStringList &additionalHeader = {});

}
