#pragma once

#include "veltaroguilib.h"

#include "newwizard/setupwizardenums.h"

#include "account/account.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWidget;

namespace HVX::Wizard {

class AbstractSetupWizardState;
class SetupWizardContext;
class SetupWizardWidget;
class StoreNewAccountJob;

// Drives the new-account wizard: one state at a time, moved by the window's buttons and by the states' outcomes,
// until the account is built and stored or the user cancels.
class HVX_GUI_EXPORT SetupWizardController : public QObject
{
    Q_OBJECT
public:
    // The settings window is the parent, also of the wizard window.
    explicit SetupWizardController(QWidget *settingsDialog);
    ~SetupWizardController() override;

    // Null once the window is gone.
    SetupWizardWidget *window() const;

    // The current state, for those who watch the wizard.
    AbstractSetupWizardState *currentState() const { return _currentState; }

Q_SIGNALS:
    // Once: the new account, its login stored, and the chosen sync mode; a null account and Invalid when the
    // user cancelled.
    void finished(HVX::AccountPtr account, HVX::Wizard::SyncMode syncMode);

private:
    void changeStateTo(SetupWizardState nextState, SetupWizardControllerPrivate::ChangeReason reason);
    void evaluationSucceeded();
    void evaluationFailed(const QString &errorMessage);
    void userInfoFetched();
    void finishWizard();
    // A store still running when the wizard goes removes what it wrote: its account is never created.
    void abortStore();

    SetupWizardContext *_context;
    QPointer<AbstractSetupWizardState> _currentState;
    QPointer<StoreNewAccountJob> _storeJob;
    bool _finished = false;
};

}
