#pragma once

#include "veltarosynclib.h"

#include "common/result/optional.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSharedPointer>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkRequest>

#include <chrono>

class QNetworkReply;

namespace HVX {

class Account;
using AccountPtr = QSharedPointer<Account>;

// Base of every HTTP job: sends one request at a time through its account, decides about resends, parks
// while the credentials authenticate, turns replies into error texts and deletes itself once it reported.
class HVX_SYNC_EXPORT AbstractNetworkJob : public QObject
{
    Q_OBJECT
public:
    static std::chrono::milliseconds httpTimeout;
    static constexpr std::chrono::seconds DefaultHttpTimeout{300};

    AbstractNetworkJob(AccountPtr account, const QUrl &baseUrl, const QString &path, QObject *parent = nullptr);
    ~AbstractNetworkJob() override;

    virtual void start();
    virtual bool needsRetry() const;

    QUrl url() const;
    AccountPtr account() const { return _account; }
    QUrl baseUrl() const { return _baseUrl; }
    QString path() const { return _path; }

    void setTimeout(std::chrono::milliseconds timeout) { _timeout = timeout; }
    std::chrono::milliseconds timeoutSec() const { return _timeout; }

    void setPriority(QNetworkRequest::Priority priority) { _priority = priority; }
    QNetworkRequest::Priority priority() const { return _priority; }
    void setCacheLoadControl(QNetworkRequest::CacheLoadControl control) { _cacheLoadControl = control; }
    void setStoreInCache(bool store) { _storeInCache = store; }

    void setAuthenticationJob(bool authenticationJob) { _isAuthenticationJob = authenticationJob; }
    bool isAuthenticationJob() const { return _isAuthenticationJob; }
    void setForceIgnoreCredentialFailure(bool ignore) { _forceIgnoreCredentialFailure = ignore; }
    bool ignoreCredentialFailure() const { return _forceIgnoreCredentialFailure || _isAuthenticationJob; }

    QNetworkReply *reply() const;
    QPointer<QIODevice> body() const { return _requestBody; }
    int httpStatusCode() const;
    QByteArray requestId() const;
    QByteArray responseTimestamp() const { return _responseTimestamp; }
    QDateTime responseQTimeStamp() const;

    bool timedOut() const { return _timedout; }
    bool aborted() const { return _aborted; }
    int retryCount() const { return _retryCount; }

    QString errorString() const;
    QString errorStringParsingBody(QByteArray *body = nullptr) const;

    void abort();
    void retry();

    QByteArray verb() const { return _verb; }

Q_SIGNALS:
    void networkError(QNetworkReply *reply);
    void aboutToFinishSignal(QPrivateSignal);
    void finishedSignal(QPrivateSignal);

protected:
    void sendRequest(const QByteArray &verb, const QNetworkRequest &request = QNetworkRequest(), QIODevice *requestBody = nullptr);
    virtual void newReplyHook(QNetworkReply *reply);
    // Reads the reply and reports the subclass's own result.
    virtual void finished() = 0;

    QUrlQuery query() const { return _query; }
    void setQuery(const QUrlQuery &query) { _query = query; }
    QString replyStatusString() const;

private:
    void adoptReply(QNetworkReply *reply);
    void slotFinished();
    // Hands the job to the queue for a resend; false when it needs none.
    bool retryThroughQueue();
    // Reports the current reply as the job's result and schedules the deletion.
    void report(bool mayRetry);

    QByteArray _responseTimestamp;
    AccountPtr _account;
    QUrl _baseUrl;
    QString _path;
    QUrlQuery _query;
    std::chrono::milliseconds _timeout;
    bool _timedout = false;
    bool _aborted = false;
    bool _finished = false;
    bool _forceIgnoreCredentialFailure = false;
    QNetworkRequest _request;
    QByteArray _verb;
    QPointer<QNetworkReply> _reply;
    QPointer<QIODevice> _requestBody;
    bool _isAuthenticationJob = false;
    int _retryCount = 0;
    bool _storeInCache = false;
    Optional<QNetworkRequest::CacheLoadControl> _cacheLoadControl;
    QNetworkRequest::Priority _priority = QNetworkRequest::NormalPriority;
    // A finished reply waits in the job queue for a resend.
    bool _parkedForRetry = false;
    bool _reported = false;
};

HVX_SYNC_EXPORT QDebug operator<<(QDebug debug, const AbstractNetworkJob *job);

}
