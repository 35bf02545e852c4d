#pragma once

#include "newwizard/pages/abstractsetupwizardpage.h"

#include <QtCore/QUrl>

namespace HVX {
class OAuth;
}

namespace HVX::Wizard {

// The login page: hosts the sign-in view of one browser login. Next is never enabled here; the step ends with
// the login's result.
class HVX_GUI_EXPORT OAuthCredentialsSetupWizardPage : public AbstractSetupWizardPage
{
    Q_OBJECT
public:
    OAuthCredentialsSetupWizardPage(OAuth *oauth, const QUrl &serverUrl, QWidget *parent = nullptr);

    bool validateInput() const override;

    // Called by the view when Tab or Backtab leave it.
    Q_INVOKABLE void focusNext();
    Q_INVOKABLE void focusPrevious();
};

}
