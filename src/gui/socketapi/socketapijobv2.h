#pragma once

#include "veltaroguilib.h"

#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>

namespace HVX {

class SocketListener;

// A "V2/" request with its answer: {"id": ..., "arguments": {...}} in, one line "<COMMAND>_RESULT:" with the
// answer object and the id out.
class HVX_GUI_EXPORT SocketApiJobV2 : public QObject
{
    Q_OBJECT
public:
    SocketApiJobV2(const QSharedPointer<SocketListener> &listener, const QString &command, const QJsonObject &request);

    const QString &command() const { return _command; }
    const QString &jobId() const { return _jobId; }
    const QJsonObject &arguments() const { return _arguments; }

    void replySuccess(const QJsonObject &result);
    // The same as a success with {"error": text}.
    void replyFailure(const QString &text);

Q_SIGNALS:
    // The answer line has been handed to the client's socket.
    void finished() const;

private:
    QSharedPointer<SocketListener> _listener;
    QString _command;
    QString _jobId;
    QJsonObject _arguments;
};

}
