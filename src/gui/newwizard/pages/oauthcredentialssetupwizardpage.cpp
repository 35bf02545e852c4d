#include "newwizard/pages/oauthcredentialssetupwizardpage.h"

#include "creds/qmloauthcredentials.h"
#include "quickwidget/hvquickwidget.h"

#include <QtWidgets/QHBoxLayout>

namespace HVX::Wizard {

OAuthCredentialsSetupWizardPage::OAuthCredentialsSetupWizardPage(OAuth *oauth, const QUrl &serverUrl, QWidget *parent)
    : AbstractSetupWizardPage(parent)
{
    auto *layout = new QHBoxLayout(this);
    auto *quickWidget = new QmlUtils::HVQuickWidget;
    layout->addWidget(quickWidget);
    setFocusProxy(quickWidget);

    // The page owns the view's object: left to the engine's garbage collector, it could go while the view
    // still shows it, since only the context refers to it.
    auto *credentials = new QmlOAuthCredentials(oauth, serverUrl, QString(), this);
    credentials->setIsRefresh(false);
    quickWidget->setHVContext(QUrl(QStringLiteral("qrc:/qt/qml/eu/Veltaro/gui/qml/credentials/OAuthCredentials.qml")), this, credentials,
        QJSEngine::CppOwnership);
}

bool OAuthCredentialsSetupWizardPage::validateInput() const
{
    return false;
}

void OAuthCredentialsSetupWizardPage::focusNext()
{
    focusNextChild();
}

void OAuthCredentialsSetupWizardPage::focusPrevious()
{
    focusPreviousChild();
}

}
