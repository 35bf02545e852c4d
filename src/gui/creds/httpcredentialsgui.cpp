/*
 * Runs the OAuth login again for an existing account: restartOauth() creates the run and tries to
 * show its page, and asyncAuthResult() stores the new tokens or signals the failure. A non-null
 * _asyncAuth marks a run in progress, and _modalWidget follows the dialog without owning it. The
 * signals oAuthLoginAccepted and oAuthErrorOccurred tie the page to the outcome.
 */
#include "creds/httpcredentialsgui.h"

#include "accountprompts/accountprompts.h"
#include "account/account.h"
#include "application/application.h"
#include "common/asserts/asserts.h"
#include "creds/accountbasedoauth.h"
#include "creds/qmloauthcredentials.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QDialog>

namespace {
Q_LOGGING_CATEGORY(lcHttpCredentialsGui, "sync.credentials.http.gui", QtInfoMsg)

const QUrl loginPage()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/eu/Veltaro/gui/qml/credentials/OAuthCredentials.qml"));
}
}

namespace HVX {

HttpCredentialsGui::HttpCredentialsGui() = default;

HttpCredentialsGui::HttpCredentialsGui(const QString &accessToken, const QString &refreshToken)
    : HttpCredentials(accessToken)
{
    _refreshToken = refreshToken;
}

HttpCredentialsGui::~HttpCredentialsGui() = default;

void HttpCredentialsGui::closeModalWidget()
{
    if (_modalWidget) {
        _modalWidget->reject();
    }
    _modalWidget.clear();
    // Without this reset a following restartOauth() would return at once.
    _asyncAuth.reset();
}

void HttpCredentialsGui::restartOauth()
{
    qCDebug(lcHttpCredentialsGui) << "showing modal dialog asking user to log in again via OAuth2";
    if (_asyncAuth) {
        return;
    }
    if (!HV_ENSURE(!_modalWidget)) {
        _modalWidget->deleteLater();
        _modalWidget.clear();
    }
    _asyncAuth.reset(new AccountBasedOAuth(_account->sharedFromThis(), this));
    connect(_asyncAuth.get(), &OAuth::result, this, &HttpCredentialsGui::asyncAuthResult);

    // The page object belongs to the page that shows it, which may be none.
    QPointer<QmlOAuthCredentials> page = new QmlOAuthCredentials(_asyncAuth.get(), _account->url(), _account->davDisplayName(), nullptr);
    if (auto *prompts = AccountPrompts::instance()) {
        _modalWidget = prompts->showModalPage(_account->sharedFromThis(), tr("Login required"), loginPage(), page, Application::settingsDialogIfAny());
    } else {
        delete page.data();
    }
    if (!_modalWidget) {
        qCWarning(lcHttpCredentialsGui) << "No page to show the login in; the login runs all the same";
    }

    // Null when the page object has been deleted, either above or while the page was being shown.
    if (page) {
        // The context ends the connection with the dialog, or with the page object if there is no
        // dialog.
        QObject *pageContext = _modalWidget ? static_cast<QObject *>(_modalWidget.data()) : page.data();
        connect(page, &QmlCredentials::logOutRequested, pageContext, [this] {
            closeModalWidget();
            Q_EMIT requestLogout();
        });
        connect(page, &QmlOAuthCredentials::requestRestart, this, [this] {
            closeModalWidget();
            restartOauth();
        });
        if (_modalWidget) {
            connect(this, &HttpCredentialsGui::oAuthLoginAccepted, _modalWidget.data(), &QDialog::accept);
        }
        connect(this, &HttpCredentialsGui::oAuthErrorOccurred, page.data(), &Application::showSettingsIfAny);
    }

    // Started last, so no result can arrive before the connections exist.
    _asyncAuth->startAuthentication();
}

void HttpCredentialsGui::asyncAuthResult(OAuth::Result result, const QString &accessToken, const QString &refreshToken)
{
    // Clears the way for a new run before any signal goes out. The deleter defers the deletion,
    // which matters because the OAuth object is still emitting this result.
    _asyncAuth.reset();
    if (result != OAuth::LoggedIn) {
        Q_EMIT oAuthErrorOccurred();
        return;
    }
    Q_EMIT oAuthLoginAccepted();
    // Tokens and _ready are set before persist() and fetched(), so listeners to fetched() find the
    // new state.
    _accessToken = accessToken;
    _refreshToken = refreshToken;
    _ready = true;
    persist();
    Q_EMIT fetched();
}

}
