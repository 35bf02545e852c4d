/*
 * Owns the access manager and the account builder that the wizard's steps share, while the window
 * is only tracked through a guarded pointer, since its parent widget may delete it first. A reset
 * replaces the manager, so a pointer fetched before it must not be kept.
 */
#include "newwizard/setupwizardcontext.h"

#include "newwizard/setupwizardwidget.h"

#include "accessmanager/accessmanager.h"
#include "common/asserts/asserts.h"

namespace HVX::Wizard {

SetupWizardContext::SetupWizardContext(QWidget *windowParent, QObject *parent)
    : QObject(parent)
    , _window(new SetupWizardWidget(windowParent))
{
    resetAccessManager();
}

SetupWizardContext::~SetupWizardContext()
{
    if (_window) {
        _window->deleteLater();
    }
    // Replies of the states, which go later, still refer to it.
    _accessManager->setParent(nullptr);
    // Without the unparenting above, ~QObject would delete the manager at once as a child.
    _accessManager->deleteLater();
}

SetupWizardWidget *SetupWizardContext::window() const
{
    return _window;
}

AccessManager *SetupWizardContext::resetAccessManager()
{
    if (_accessManager) {
        _accessManager->deleteLater();
    }
    _accessManager = new AccessManager(this);
    return _accessManager;
}

void SetupWizardContext::resetAccountBuilder()
{
    _accountBuilder = SetupWizardAccountBuilder();
}

CoreJob *SetupWizardContext::startFetchUserInfoJob(QObject *parent)
{
    HV_ENFORCE(_accountBuilder.loginData());
    // The instance wins once one is selected; until then the request goes to the server address
    // itself.
    const QUrl url = _accountBuilder.selectedInstanceUrl().isEmpty() ? _accountBuilder.serverUrl() : _accountBuilder.selectedInstanceUrl();
    return _accountBuilder.loginData()->makeFetchUserInfoJobFactory(_accessManager).startJob(url, parent);
}

}
