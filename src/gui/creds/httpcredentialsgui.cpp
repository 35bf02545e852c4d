#include "creds/httpcredentialsgui.h"

#include "account/account.h"
#include "application/application.h"
#include "common/asserts/asserts.h"
#include "creds/accountbasedoauth.h"
#include "creds/qmloauthcredentials.h"
#include "settings/accountmodalwidget/accountmodalwidget.h"
#include "settings/accountsettings/accountsettings.h"
#include "settings/settingsdialog/settingsdialog.h"

#include <QtCore/QLoggingCategory>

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

    auto *settingsWindow = Application::settingsDialogIfAny();
    auto *dialog = qobject_cast<SettingsDialog *>(settingsWindow);
    auto *accountPage = dialog ? dialog->accountSettings(_account) : nullptr;
    if (accountPage) {
        // The QML engine of the modal widget takes the page object over.
        auto *page = new QmlOAuthCredentials(_asyncAuth.get(), _account->url(), _account->davDisplayName(), nullptr);
        _modalWidget = new AccountModalWidget(tr("Login required"), loginPage(), page, settingsWindow);
        connect(page, &QmlCredentials::logOutRequested, _modalWidget.data(), [this] {
            closeModalWidget();
            Q_EMIT requestLogout();
        });
        connect(page, &QmlOAuthCredentials::requestRestart, this, [this] {
            closeModalWidget();
            restartOauth();
        });
        connect(this, &HttpCredentialsGui::oAuthLoginAccepted, _modalWidget.data(), &AccountModalWidget::accept);
        connect(this, &HttpCredentialsGui::oAuthErrorOccurred, page, &Application::showSettingsIfAny);
        accountPage->addModalWidget(_modalWidget);
    } else {
        qCWarning(lcHttpCredentialsGui) << "No page to show the login in; the login runs all the same";
    }

    _asyncAuth->startAuthentication();
}

void HttpCredentialsGui::asyncAuthResult(OAuth::Result result, const QString &accessToken, const QString &refreshToken)
{
    _asyncAuth.reset();
    if (result != OAuth::LoggedIn) {
        Q_EMIT oAuthErrorOccurred();
        return;
    }
    Q_EMIT oAuthLoginAccepted();
    _accessToken = accessToken;
    _refreshToken = refreshToken;
    _ready = true;
    persist();
    Q_EMIT fetched();
}

}
