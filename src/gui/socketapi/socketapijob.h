#pragma once

#include "veltaroguilib.h"

#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>

namespace HVX {

class SocketListener;

// An "ASYNC_" request: its id, the client and the JSON object it came with. No command answers in this form, so
// every such job is rejected.
class HVX_GUI_EXPORT SocketApiJob : public QObject
{
    Q_OBJECT
public:
    SocketApiJob(const QString &jobId, const QSharedPointer<SocketListener> &listener, const QJsonObject &arguments);

    const QString &jobId() const { return _jobId; }
    const QJsonObject &arguments() const { return _arguments; }

    // Sends "REJECT|<id>|<text>".
    void rejectWith(const QString &text);

private:
    QString _jobId;
    QSharedPointer<SocketListener> _listener;
    QJsonObject _arguments;
};

}
