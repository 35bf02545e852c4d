#include "socketapi/socketapijob.h"

#include "socketapi/socketlistener.h"

namespace HVX {

SocketApiJob::SocketApiJob(const QString &jobId, const QSharedPointer<SocketListener> &listener, const QJsonObject &arguments)
    : _jobId(jobId)
    , _listener(listener)
    , _arguments(arguments)
{
}

void SocketApiJob::rejectWith(const QString &text)
{
    _listener->sendMessage(QStringLiteral("REJECT|%1|%2").arg(_jobId, text));
}

}
