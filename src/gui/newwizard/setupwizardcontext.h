#pragma once

#include "veltaroguilib.h"

#include "newwizard/setupwizardaccountbuilder.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWidget;

namespace HVX {
class AccessManager;
class CoreJob;
}

namespace HVX::Wizard {

class SetupWizardWidget;

// What one run of the wizard keeps across its steps: the window, an access manager for the requests made before
// an account exists, and the builder the steps fill.
class HVX_GUI_EXPORT SetupWizardContext : public QObject
{
    Q_OBJECT
public:
    SetupWizardContext(QWidget *windowParent, QObject *parent);
    ~SetupWizardContext() override;

    // Null once the window is gone.
    SetupWizardWidget *window() const;
    AccessManager *accessManager() const { return _accessManager; }
    SetupWizardAccountBuilder &accountBuilder() { return _accountBuilder; }

    // A new access manager, so that certificates accepted for another address are forgotten.
    AccessManager *resetAccessManager();
    void resetAccountBuilder();

    // Asks for the logged-in user's name at the chosen instance (or the server). Needs login data.
    CoreJob *startFetchUserInfoJob(QObject *parent);

private:
    QPointer<SetupWizardWidget> _window;
    AccessManager *_accessManager = nullptr;
    SetupWizardAccountBuilder _accountBuilder;
};

}
