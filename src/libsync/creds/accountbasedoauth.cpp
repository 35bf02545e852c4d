/*
 * Runs the login and the token refresh of an existing account as chains of signals on top of
 * OAuth. Both start with restore(), which loads the ID token, then the client registration, and
 * then emits restored; the handler connected beforehand decides what follows. A refresh goes on
 * through the server probe, discovery and registration update to the token request, whose reply
 * handleRefreshReply turns into refreshFinished or refreshError. The account is held weakly, so
 * each step that needs it takes a strong reference first and stops quietly when it is gone.
 */
#include "creds/accountbasedoauth.h"

#include "account/account.h"
#include "common/asserts/asserts.h"
#include "creds/credentialjob.h"
#include "creds/credentialmanager.h"
#include "creds/oauthhelpers.h"
#include "abstractcorejob/corejob.h"
#include "networkjobs/checkserverjob/checkserverjobfactory.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcAccountOauth, "sync.credentials.oauth", QtInfoMsg)

const auto wellKnownPath = QStringLiteral("/.well-known/openid-configuration");
}

namespace HVX {

AccountBasedOAuth::AccountBasedOAuth(AccountPtr account, QObject *parent)
    : OAuth(account->url(), account->accessManager(), {}, parent)
    , _account(account)
{
    // After a successful login the registration data and ID token are stored, so that a later
    // restore() can find them.
    connect(this, &OAuth::result, this, [this](OAuth::Result result) {
        const auto account = _account.toStrongRef();
        if (result == LoggedIn && account) {
            OAuth::persist(account, dynamicRegistrationData(), idToken());
        }
    });
}

void AccountBasedOAuth::startAuthentication()
{
    qCDebug(lcAccountOauth) << "fetching dynamic registration data";
    // Connected before restore(), which may emit restored before it returns.
    connect(this, &AccountBasedOAuth::restored, this, [this] { OAuth::startAuthentication(); });
    restore();
}

void AccountBasedOAuth::restore()
{
    // A repeated call does not read the stored values again; it emits restored synchronously.
    if (_restoreStarted) {
        Q_EMIT restored(QPrivateSignal());
        return;
    }
    const auto account = _account.toStrongRef();
    if (!account) {
        // The account is being destroyed, and this object with it.
        return;
    }
    _restoreStarted = true;
    auto *job = account->credentialManager()->get(QStringLiteral("oauth/id_token"));
    connect(job, &CredentialJob::finished, this, [job, this] {
        switch (job->error()) {
        // A missing ID token is no obstacle: the chain goes on to the registration without one.
        case QKeychain::EntryNotFound:
            qCWarning(lcAccountOauth) << "idToken token credential not found";
            break;
        case QKeychain::NoError:
            // The stored value may come back as a JSON object or as a variant map; both forms are
            // accepted.
            setIdToken(IdToken(job->data().metaType() == QMetaType::fromType<QJsonObject>() ? job->data().toJsonObject()
                                                                                             : QJsonObject::fromVariantMap(job->data().toMap())));
            break;
        default:
            // Any other keychain error ends the chain here, since restored is not emitted. No
            // network request failed, hence NoError together with the job's own text.
            reportServerStepFailure(QNetworkReply::NoError, job->errorString());
            return;
        }
        restoreRegistration();
    });
}

void AccountBasedOAuth::restoreRegistration()
{
    const auto account = _account.toStrongRef();
    if (!account) {
        return;
    }
    auto *job = account->credentialManager()->get(QStringLiteral("oauth/dynamicRegistration"));
    connect(job, &CredentialJob::finished, this, [job, this] {
        qCDebug(lcAccountOauth) << "fetched dynamic registration data" << job->errorString();
        logCredentialsJobResult(job);
        // A failed read is only logged. Data that holds no map gives an empty one, and restored
        // follows in either case.
        _dynamicRegistrationData = job->data().toMap();
        Q_EMIT restored(QPrivateSignal());
    });
}

void AccountBasedOAuth::fetchWellKnown()
{
    qCDebug(lcAccountOauth) << "starting CheckServerJob before fetching" << wellKnownPath;
    const auto account = _account.toStrongRef();
    if (!account) {
        return;
    }
    auto *job = CheckServerJobFactory::createFromAccount(account, true, this).startJob(_serverUrl, this);
    connect(job, &CoreJob::finished, this, [job, this] {
        if (job->success()) {
            qCDebug(lcAccountOauth) << "CheckServerJob succeeded, fetching" << wellKnownPath;
            OAuth::fetchWellKnown();
        } else {
            qCDebug(lcAccountOauth) << "CheckServerJob failed, error:" << job->errorMessage();
            // The job can fail without having a reply, so the network error then falls back to
            // UnknownNetworkError.
            reportServerStepFailure(job->reply() ? job->reply()->error() : QNetworkReply::UnknownNetworkError, job->errorMessage());
        }
    });
}

void AccountBasedOAuth::refreshAuthentication(const QString &refreshToken)
{
    // The connections below stay in place, so a second run on this object would trigger every step
    // twice. No method in this class clears the flag.
    if (!HV_ENSURE(!_isRefreshingToken)) {
        qCDebug(lcAccountOauth) << "already refreshing token, aborting";
        return;
    }
    _isRefreshingToken = true;
    connect(this, &AccountBasedOAuth::restored, this, &AccountBasedOAuth::fetchWellKnown);
    connect(this, &OAuth::fetchWellKnownFinished, this, [this] { updateDynamicRegistration(); });
    // The token is captured by value because this handler runs long after the caller's reference
    // may have ended.
    connect(this, &OAuth::dynamicRegistrationDataReceived, this, [refreshToken, this] {
        auto *reply = postTokenRequest({
            {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
            {QStringLiteral("refresh_token"), refreshToken},
        });
        connect(reply, &QNetworkReply::finished, this, [reply, refreshToken, this] { handleRefreshReply(reply, refreshToken); });
    });
    restore();
}

void AccountBasedOAuth::handleRefreshReply(QNetworkReply *reply, const QString &refreshToken)
{
    QJsonParseError parseError;
    // The body is read before the network error is looked at: OAuth refusals usually arrive with
    // HTTP status 400, which Qt also reports as an error, and only the body tells a refused token
    // from a failed connection.
    const QVariantMap json = QJsonDocument::fromJson(reply->readAll(), &parseError).object().toVariantMap();
    QString accessToken;
    QString newRefreshToken = refreshToken;
    const QString error = json.value(QStringLiteral("error")).toString();
    if (error.isEmpty()) {
        if (reply->error() != QNetworkReply::NoError) {
            qCWarning(lcAccountOauth) << "Error while refreshing the token:" << reply->error() << ":" << reply->errorString()
                                      << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            Q_EMIT refreshError(reply->error(), reply->errorString());
            return;
        }
        // An empty or unreadable body without a network error still ends with refreshFinished,
        // carrying an empty access token and the refresh token already in use.
        if (parseError.error == QJsonParseError::NoError && !json.isEmpty()) {
            QString fieldsError;
            accessToken = getRequiredField(json, QStringLiteral("access_token"), fieldsError).toString();
            if (!fieldsError.isEmpty()) {
                qCWarning(lcAccountOauth) << "The reply from the server did not contain all expected fields:" << fieldsError;
            }
            // An empty or null refresh token would read as a refusal and sign the user out; only a real one
            // replaces the token in use.
            const QString replacement = json.value(QStringLiteral("refresh_token")).toString();
            if (!replacement.isEmpty()) {
                newRefreshToken = replacement;
            }
        } else {
            qCWarning(lcAccountOauth) << "Error while refreshing the token:" << parseError.errorString();
        }
        Q_EMIT refreshFinished(accessToken, newRefreshToken);
        return;
    }
    if (error == QLatin1String("invalid_grant") || error == QLatin1String("invalid_request")) {
        // The server refused the grant or the request itself. Two empty tokens report this, unlike
        // refreshError, which passes on no tokens.
        Q_EMIT refreshFinished(QString(), QString());
        return;
    }
    const QString description = json.value(QStringLiteral("error_description")).toString();
    qCWarning(lcAccountOauth) << "Error while refreshing the token:" << error << description;
    // Other OAuth errors, for example "temporarily_unavailable", do not count as a refusal of the
    // token. NoError marks that the server did answer, and the description carries the reason.
    Q_EMIT refreshError(QNetworkReply::NoError, description);
}

}
