#include "socketapi/socketapijobv2.h"

#include "common/asserts/asserts.h"
#include "socketapi/socketlistener.h"

#include <QtCore/QJsonDocument>

namespace HVX {

SocketApiJobV2::SocketApiJobV2(const QSharedPointer<SocketListener> &listener, const QString &command, const QJsonObject &request)
    : _listener(listener)
    , _command(command)
    , _jobId(request.value(QStringLiteral("id")).toString())
    , _arguments(request.value(QStringLiteral("arguments")).toObject())
{
    HV_ASSERT(!_jobId.isEmpty());
}

void SocketApiJobV2::replySuccess(const QJsonObject &result)
{
    // QJsonObject keeps its keys sorted: "arguments" comes before "id".
    const QJsonObject answer{{QStringLiteral("arguments"), result}, {QStringLiteral("id"), _jobId}};
    _listener->sendMessage(_command + QStringLiteral("_RESULT:") + QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    Q_EMIT finished();
}

void SocketApiJobV2::replyFailure(const QString &text)
{
    replySuccess({{QStringLiteral("error"), text}});
}

}
