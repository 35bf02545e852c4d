#include "abstractcorejob/corejob.h"

#include "common/asserts/asserts.h"

#include <QtNetwork/QNetworkReply>

namespace HVX {

CoreJob::CoreJob(QNetworkReply *reply, QObject *parent)
    : QObject(parent)
    , _reply(reply)
{
    _reply->setParent(this);
    connect(this, &CoreJob::finished, this, &CoreJob::deleteLater, Qt::QueuedConnection);
}

bool CoreJob::assertNotFinished() const
{
    HV_ASSERT(_result.isNull());
    HV_ASSERT(_errorMessage.isEmpty());
    // A null result still ends the job: a later error must not follow a reported success.
    HV_ASSERT(!_success);
    return !_success && _result.isNull() && _errorMessage.isEmpty();
}

void CoreJob::setResult(const QVariant &result)
{
    if (!HV_ENSURE(assertNotFinished())) {
        return;
    }
    _success = true;
    _result = result;
    Q_EMIT finished();
}

void CoreJob::setError(const QString &errorMessage)
{
    if (!HV_ENSURE(assertNotFinished())) {
        return;
    }
    _errorMessage = errorMessage;
    Q_EMIT finished();
}

void CoreJob::setReply(QNetworkReply *reply)
{
    if (_reply == reply) {
        return;
    }
    _reply->disconnect(this);
    _reply->deleteLater();
    _reply = reply;
    _reply->setParent(this);
}

}
