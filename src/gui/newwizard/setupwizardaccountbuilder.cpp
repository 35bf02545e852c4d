/*
 * Gathers the results of the wizard's steps and makes an account from them on demand. The login
 * data must be set after the server URL, because setting the URL discards it, and both build
 * methods need it. Building changes nothing in the builder.
 */
#include "newwizard/setupwizardaccountbuilder.h"

#include "newwizard/storenewaccountjob.h"

#include "common/asserts/asserts.h"
#include "creds/httpcredentialsgui.h"

#include <QtCore/QUuid>

namespace HVX::Wizard {

SetupWizardAccountBuilder::SetupWizardAccountBuilder() = default;
// The login data sits in a unique_ptr, so a builder can be moved but not copied, and one that was
// moved from has no login.
SetupWizardAccountBuilder::SetupWizardAccountBuilder(SetupWizardAccountBuilder &&) noexcept = default;
SetupWizardAccountBuilder &SetupWizardAccountBuilder::operator=(SetupWizardAccountBuilder &&) noexcept = default;
SetupWizardAccountBuilder::~SetupWizardAccountBuilder() = default;

void SetupWizardAccountBuilder::setServerUrl(const QUrl &serverUrl)
{
    _serverUrl = serverUrl;
    _loginData.reset();
}

void SetupWizardAccountBuilder::setLoginData(std::unique_ptr<OAuthLoginData> &&loginData)
{
    _loginData = std::move(loginData);
}

AccountPtr SetupWizardAccountBuilder::build() const
{
    HV_ENFORCE(_loginData);
    // Each call creates a new UUID, so building twice gives two distinct accounts.
    auto account = Account::create(QUuid::createUuid());
    // The server URL is used only when no instance was selected.
    account->setUrl(_selectedInstanceUrl.isEmpty() ? _serverUrl : _selectedInstanceUrl);
    account->setCredentials(_loginData->makeCredentials());
    account->setDavDisplayName(_displayName);
    account->addApprovedCerts(_trustedCertificates);
    account->setDefaultSyncRoot(_defaultSyncTargetDir);
    return account;
}

StoreNewAccountJob *SetupWizardAccountBuilder::buildAndStore(QObject *parent) const
{
    auto *job = new StoreNewAccountJob(build(), *_loginData, parent);
    // The job is returned already started; the caller only has to wait for its outcome.
    job->start();
    return job;
}

}
