#include "abstractnetworkjob/abstractnetworkjob.h"

#include "abstractnetworkjob/networkerrortext.h"
#include "account/account.h"
#include "common/asserts/asserts.h"
#include "common/utility/utility.h"
#include "creds/abstractcredentials.h"
#include "jobqueue/jobqueue.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaEnum>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcNetworkJob, "sync.networkjob", QtInfoMsg)

constexpr int maxRetryCount = 5;
}

namespace HVX {

std::chrono::milliseconds AbstractNetworkJob::httpTimeout = AbstractNetworkJob::DefaultHttpTimeout;

AbstractNetworkJob::AbstractNetworkJob(AccountPtr account, const QUrl &baseUrl, const QString &path, QObject *parent)
    : QObject(parent)
    , _account(std::move(account))
    , _baseUrl(baseUrl)
    , _path(path)
    , _timeout(httpTimeout)
{
}

AbstractNetworkJob::~AbstractNetworkJob()
{
    if (!_finished && !_aborted && !_timedout) {
        qCCritical(lcNetworkJob) << "Deleting running job" << this;
    }
    if (_reply) {
        if (_requestBody) {
            // The upload may still read from it.
            _requestBody->setParent(_reply);
        }
        disconnect(_reply, nullptr, this, nullptr);
        _reply->abort();
        _reply->deleteLater();
    }
}

void AbstractNetworkJob::start()
{
    qCInfo(lcNetworkJob) << "Created" << this << "for" << parent();
}

QUrl AbstractNetworkJob::url() const
{
    return Utility::concatUrlPath(_baseUrl, _path, _query);
}

QNetworkReply *AbstractNetworkJob::reply() const
{
    return _reply.data();
}

int AbstractNetworkJob::httpStatusCode() const
{
    HV_ASSERT(_reply);
    return _reply ? _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

QByteArray AbstractNetworkJob::requestId() const
{
    return _reply ? _reply->request().rawHeader(QByteArrayLiteral("X-Request-ID")) : QByteArray();
}

QDateTime AbstractNetworkJob::responseQTimeStamp() const
{
    return Utility::parseRFC1123Date(QString::fromUtf8(_responseTimestamp));
}

void AbstractNetworkJob::sendRequest(const QByteArray &verb, const QNetworkRequest &request, QIODevice *requestBody)
{
    _verb = verb;
    _request = request;
    _request.setDecompressedSafetyCheckThreshold(-1);
    _request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, _storeInCache);
    if (_cacheLoadControl) {
        _request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, *_cacheLoadControl);
    }
    if (requestBody) {
        _requestBody = requestBody;
        requestBody->setParent(this);
    }
    _request.setUrl(url());
    _request.setPriority(_priority);
    _request.setTransferTimeout(static_cast<int>(_timeout.count()));

    if (!_isAuthenticationJob && _account->jobQueue()->enqueue(this)) {
        return;
    }
    auto *reply = _account->sendRawRequest(_verb, _request.url(), _request, _requestBody);
    if (!reply) {
        qCCritical(lcNetworkJob) << "No access manager to send" << this;
        abort();
        return;
    }
    adoptReply(reply);
}

void AbstractNetworkJob::adoptReply(QNetworkReply *reply)
{
    if (_reply && _reply != reply) {
        disconnect(_reply, nullptr, nullptr, nullptr);
        _reply->abort();
        _reply->deleteLater();
    }
    _reply = reply;
    _request = reply->request();
    connect(reply, &QNetworkReply::finished, this, &AbstractNetworkJob::slotFinished);
    newReplyHook(reply);
}

void AbstractNetworkJob::newReplyHook(QNetworkReply *)
{
}

bool AbstractNetworkJob::needsRetry() const
{
    if (_isAuthenticationJob) {
        qCDebug(lcNetworkJob) << "Not Retry auth job" << this << url();
        return false;
    }
    if (_retryCount >= maxRetryCount) {
        qCDebug(lcNetworkJob) << "Not Retry too many retries" << _retryCount << this << url();
        return false;
    }
    if (!_reply) {
        return false;
    }
    if (_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()) {
        return true;
    }
    switch (_reply->error()) {
    case QNetworkReply::AuthenticationRequiredError:
        return true;
    case QNetworkReply::ContentReSendError:
        return _reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    default:
        return false;
    }
}

bool AbstractNetworkJob::retryThroughQueue()
{
    // Until the queue resends it, the finished reply is the job's stored result.
    _parkedForRetry = true;
    if (_account->jobQueue()->retry(this)) {
        return true;
    }
    _parkedForRetry = false;
    return false;
}

void AbstractNetworkJob::slotFinished()
{
    _finished = true;
    if (auto *credentials = _account->credentials()) {
        credentials->checkCredentials(_reply);
    }
    if (_reply->error() != QNetworkReply::NoError && retryThroughQueue()) {
        qCDebug(lcNetworkJob) << "Queued:" << this << "for retry";
        return;
    }
    report(true);
}

void AbstractNetworkJob::report(bool mayRetry)
{
    QNetworkReply *reply = _reply;
    if (!reply) {
        // The access manager took the reply with it.
        deleteLater();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        if (reply->error() == QNetworkReply::OperationCanceledError && !_aborted) {
            _timedout = true;
        }
        Q_EMIT networkError(reply);
    }
    _responseTimestamp = reply->rawHeader(QByteArrayLiteral("Date"));

    const QVariant redirectTarget = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (redirectTarget.isValid() && !_isAuthenticationJob
        && !reply->request().hasRawHeader(QByteArrayLiteral("HV-Connection-Validator"))) {
        Q_EMIT _account->unknownConnectionState();
        qCWarning(lcNetworkJob) << this << "Unsupported redirect on" << reply->url() << "to" << redirectTarget.toUrl();
        Q_EMIT networkError(reply);
        if (mayRetry && retryThroughQueue()) {
            qCWarning(lcNetworkJob) << "Retry Nr:" << _retryCount << reply->url();
            return;
        }
        qCWarning(lcNetworkJob) << "Don't retry:" << reply->url();
    }

    _reported = true;
    Q_EMIT aboutToFinishSignal(QPrivateSignal());
    finished();
    Q_EMIT finishedSignal(QPrivateSignal());
    qCDebug(lcNetworkJob) << "Network job finished" << this;
    deleteLater();
}

void AbstractNetworkJob::abort()
{
    if (!_reply) {
        _aborted = true;
        deleteLater();
        return;
    }
    _aborted = true;
    if (!_reply->isFinished()) {
        _reply->abort();
        return;
    }
    // The reply finished before: the job waits for a resend that will not come. It reports the stored
    // reply instead of waiting for ever.
    if (!_reported && _parkedForRetry) {
        _parkedForRetry = false;
        QMetaObject::invokeMethod(this, [this] { report(false); }, Qt::QueuedConnection);
    }
}

void AbstractNetworkJob::retry()
{
    HV_ENFORCE(!_verb.isEmpty());
    ++_retryCount;
    qCInfo(lcNetworkJob) << "Restarting" << this << "for the" << _retryCount << "time";
    if (_requestBody) {
        if (_requestBody->isSequential()) {
            qCWarning(lcNetworkJob) << "Can't resend request, body not suitable" << this;
            abort();
            return;
        }
        _requestBody->seek(0);
    }
    _parkedForRetry = false;
    sendRequest(_verb, _request);
}

QString AbstractNetworkJob::errorString() const
{
    if (_timedout) {
        return tr("Connection timed out");
    }
    if (_reply) {
        if (_reply->hasRawHeader(QByteArrayLiteral("HV-ErrorString"))) {
            return QString::fromUtf8(_reply->rawHeader(QByteArrayLiteral("HV-ErrorString")));
        }
        return networkReplyErrorString(*_reply);
    }
    return tr("Unknown error: network reply was deleted");
}

QString AbstractNetworkJob::errorStringParsingBody(QByteArray *body) const
{
    const QString base = errorString();
    if (base.isEmpty() || !_reply) {
        return {};
    }
    const QByteArray replyBody = _reply->readAll();
    if (body) {
        *body = replyBody;
    }
    const QString extracted = extractErrorMessage(replyBody);
    if (!extracted.isEmpty() && !_reply->hasRawHeader(QByteArrayLiteral("HV-ErrorString"))) {
        return QStringLiteral("%1 (%2)").arg(base, extracted);
    }
    return base;
}

QString AbstractNetworkJob::replyStatusString() const
{
    HV_ASSERT(_reply);
    if (!_reply || _reply->error() == QNetworkReply::NoError) {
        return QStringLiteral("OK");
    }
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(_reply->error());
    return QStringLiteral("%1, %2").arg(QString::fromLatin1(key), errorString());
}

QDebug operator<<(QDebug debug, const AbstractNetworkJob *job)
{
    QDebugStateSaver saver(debug);
    debug.nospace();
    if (!job) {
        return debug << "AbstractNetworkJob(nullptr)";
    }
    debug << job->metaObject()->className() << "(" << job->account().data() << ", " << job->url().toDisplayString()
          << ", " << job->verb();
    if (auto *reply = job->reply()) {
        debug << ", Original-Request-ID: " << reply->request().rawHeader("Original-Request-ID")
              << ", X-Request-ID: " << reply->request().rawHeader("X-Request-ID");
        const QByteArray serverError = reply->rawHeader("HV-ErrorString");
        if (!serverError.isEmpty()) {
            debug << ", Error:" << serverError;
        }
        if (reply->error() != QNetworkReply::NoError) {
            debug << ", NetworkError: " << reply->errorString();
        }
    }
    if (job->timedOut()) {
        debug << ", timedout";
    }
    return debug << ")";
}

}
