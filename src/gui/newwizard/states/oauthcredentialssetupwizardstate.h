#pragma once

#include "newwizard/states/abstractsetupwizardstate.h"

#include "creds/oauth.h"

#include <QtCore/QPointer>

namespace HVX::Wizard {

// The browser login: starts at once; when it ends, the server's instances of the user are looked up and the
// login is stored in the account builder.
class HVX_GUI_EXPORT OAuthCredentialsSetupWizardState : public AbstractSetupWizardState
{
    Q_OBJECT
public:
    explicit OAuthCredentialsSetupWizardState(SetupWizardContext *context);

    SetupWizardState state() const override { return SetupWizardState::CredentialsState; }
    // The login's result starts the evaluation; Next never does.
    void evaluatePage() override;

    // Null once the login has been evaluated.
    OAuth *oauth() const { return _oauth; }

private:
    void loginFinished(OAuth::Result result, const QString &accessToken, const QString &refreshToken);

    QPointer<OAuth> _oauth;
};

}
