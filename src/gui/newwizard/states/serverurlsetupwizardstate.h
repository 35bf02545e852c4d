#pragma once

#include "newwizard/states/abstractsetupwizardstate.h"

namespace HVX::Wizard {

// The server's address: resolves it with the resolution job, trusting the certificates the user accepts.
class HVX_GUI_EXPORT ServerUrlSetupWizardState : public AbstractSetupWizardState
{
    Q_OBJECT
public:
    explicit ServerUrlSetupWizardState(SetupWizardContext *context);

    SetupWizardState state() const override { return SetupWizardState::ServerUrlState; }
    void evaluatePage() override;
};

}
