/*
 * Keeps an OAuth access token usable by renewing it from a refresh token. fetchFromKeychain loads
 * the refresh token if needed and starts a refresh; a refused request reaches the same refresh
 * through slotAuthentication. _oAuthJob allows one refresh at a time, and failures are retried by
 * timer until refreshFailed gives up. Success and final failure both end in fetched, so a listener
 * has to check ready() to tell them apart.
 */
#include "creds/httpcredentials.h"

#include "account/account.h"
#include "common/asserts/asserts.h"
#include "creds/accountbasedoauth.h"
#include "creds/credentialjob.h"
#include "creds/credentialmanager.h"
#include "creds/httpcredentialsaccessmanager.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtNetwork/QAuthenticator>
#include <QtNetwork/QNetworkInformation>
#include <QtNetwork/QNetworkReply>

using namespace std::chrono_literals;

namespace {
Q_LOGGING_CATEGORY(lcHttpCredentials, "sync.credentials.http", QtInfoMsg)

const QString refreshTokenKey()
{
    return QStringLiteral("http/oauthtoken");
}

// Failures of the network itself: retried without limit.
bool isNetworkFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return true;
    default:
        return false;
    }
}

bool networkDisconnected()
{
    // instance() is null when no network information backend is loaded; the network then counts as
    // not disconnected.
    const auto *info = QNetworkInformation::instance();
    return info && info->reachability() == QNetworkInformation::Reachability::Disconnected;
}
}

namespace HVX {

std::chrono::seconds HttpCredentials::TokenRefreshDefaultTimeoutOneError = 30s;

HttpCredentials::HttpCredentials() = default;

HttpCredentials::HttpCredentials(const QString &accessToken)
    : _accessToken(accessToken)
    , _ready(true)
{
}

AccessManager *HttpCredentials::createAM() const
{
    auto *am = new HttpCredentialsAccessManager(this);
    connect(am, &QNetworkAccessManager::authenticationRequired, this,
        [this](QNetworkReply *reply, QAuthenticator *authenticator) { const_cast<HttpCredentials *>(this)->slotAuthentication(reply, authenticator); });
    return am;
}

void HttpCredentials::fetchFromKeychain()
{
    // fetched may be emitted before this method returns if a token is already usable, so listeners
    // have to connect first.
    _wasFetched = true;
    if (_ready) {
        Q_EMIT fetched();
    } else if (!_refreshToken.isEmpty()) {
        refreshAccessToken();
    } else {
        fetchFromKeychainHelper();
    }
}

void HttpCredentials::fetchFromKeychainHelper()
{
    auto *job = _account->credentialManager()->get(refreshTokenKey());
    connect(job, &CredentialJob::finished, this, [job, this] {
        auto fail = [job, this] {
            qCWarning(lcHttpCredentials) << "Could not retrieve client password from keychain" << job->errorString();
            _accessToken.clear();
            _ready = false;
            Q_EMIT fetched();
        };
        if (job->error() != QKeychain::NoError) {
            fail();
            return;
        }
        const QString data = job->data().toString();
        // A stored value that is not convertible to a string arrives here as an empty string and
        // is handled like a failed read.
        if (!HV_ENSURE(!data.isEmpty())) {
            fail();
            return;
        }
        _refreshToken = data;
        refreshAccessToken();
    });
}

void HttpCredentials::checkCredentials(QNetworkReply *reply)
{
    if (reply->error() == QNetworkReply::AuthenticationRequiredError) {
        slotAuthentication(reply, nullptr);
    }
}

bool HttpCredentials::refreshAccessToken()
{
    return refreshAccessTokenInternal(0);
}

bool HttpCredentials::refreshAccessTokenInternal(int failedAttempts)
{
    if (_refreshToken.isEmpty()) {
        return false;
    }
    // A refresh already under way serves this request too; its outcome is announced by the same
    // signals.
    if (_oAuthJob) {
        return true;
    }
    _oAuthJob = new AccountBasedOAuth(_account->sharedFromThis(), _account->accessManager());
    connect(_oAuthJob, &OAuth::refreshError, this, [failedAttempts, this](QNetworkReply::NetworkError error, const QString &) {
        // Dropped before anything else, so that a refresh started by a handler of the signals
        // below is not taken for one already running.
        dropRefreshJob();
        int attempts = failedAttempts + 1;
        // A network failure resets the count: after two refusals by the server and one timeout,
        // three further refusals are needed before logout.
        if (networkDisconnected() || isNetworkFailure(error)) {
            attempts = 0;
        }
        refreshFailed(attempts);
    });
    connect(_oAuthJob, &AccountBasedOAuth::refreshFinished, this, [failedAttempts, this](const QString &accessToken, const QString &refreshToken) {
        dropRefreshJob();
        // A finished refresh without a refresh token is final: the secrets are dropped at once and
        // no retry follows.
        if (refreshToken.isEmpty()) {
            forgetSensitiveData();
            Q_EMIT authenticationFailed();
            Q_EMIT fetched();
            return;
        }
        // Taken over even if the access token is missing, so the retry sends the newest refresh
        // token.
        _refreshToken = refreshToken;
        if (accessToken.isEmpty()) {
            // A reply without an access token is a failed attempt, not a success: the refused token must not be
            // sent again as if it had been renewed.
            qCWarning(lcHttpCredentials) << "The token refresh delivered no access token";
            refreshFailed(failedAttempts + 1);
            return;
        }
        // The state is complete before fetched is emitted, because listeners may send requests
        // straight away.
        _ready = true;
        _accessToken = accessToken;
        persist();
        Q_EMIT fetched();
    });
    Q_EMIT authenticationStarted();
    _oAuthJob->refreshAuthentication(_refreshToken);
    return true;
}

void HttpCredentials::dropRefreshJob()
{
    // The object goes once its signal handlers have returned; a later refresh must not wait for that.
    _oAuthJob->deleteLater();
    _oAuthJob.clear();
}

void HttpCredentials::refreshFailed(int failedAttempts)
{
    // The first attempt runs with a count of 0 and fails with 1, the next with 2, the third with
    // 3, which logs out. With the default wait that takes at least 60 seconds. fetched is not
    // emitted while a retry is pending.
    if (failedAttempts >= 3) {
        qCWarning(lcHttpCredentials) << "Too many failed refreshes" << failedAttempts << "-> log out";
        forgetSensitiveData();
        Q_EMIT authenticationFailed();
        Q_EMIT fetched();
        return;
    }
    QTimer::singleShot(TokenRefreshDefaultTimeoutOneError, this, [failedAttempts, this] { refreshAccessTokenInternal(failedAttempts); });
}

void HttpCredentials::slotAuthentication(QNetworkReply *reply, QAuthenticator *)
{
    qCDebug(lcHttpCredentials) << reply;
    // Without a usable token there is nothing to renew here; a login or a refresh sequence has to
    // set _ready first.
    if (!_ready) {
        return;
    }
    qCWarning(lcHttpCredentials) << "Stop request: Authentication failed for " << reply->url() << reply->request().rawHeader("Original-Request-ID");
    if (_oAuthJob) {
        return;
    }
    qCInfo(lcHttpCredentials) << "Refreshing token";
    refreshAccessToken();
}

void HttpCredentials::invalidateToken()
{
    qCWarning(lcHttpCredentials) << "Invalidating the credentials";
    _accessToken.clear();
    _ready = false;
    _account->clearCookieJar();
    // As long as a refresh token is held, the stored secrets are kept, since a new access token
    // can still be obtained from it.
    if (!_refreshToken.isEmpty()) {
        return;
    }
    _account->credentialManager()->clear(QStringLiteral("http"));
    // Runs from the event loop, not inside the reply handler that may have led here.
    QTimer::singleShot(0, _account, &Account::clearAMCache);
}

void HttpCredentials::persist()
{
    if (!_refreshToken.isEmpty()) {
        _account->credentialManager()->set(refreshTokenKey(), _refreshToken);
    }
}

void HttpCredentials::forgetSensitiveData()
{
    // Must come first: invalidateToken clears the stored "http" keys just when no refresh token is
    // left.
    _refreshToken.clear();
    invalidateToken();
}

}
