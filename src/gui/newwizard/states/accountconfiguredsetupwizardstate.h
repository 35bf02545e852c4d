#pragma once

#include "newwizard/states/abstractsetupwizardstate.h"

namespace HVX::Wizard {

// The sync options: checks the chosen local folder unless the user sets up the folders later.
class HVX_GUI_EXPORT AccountConfiguredSetupWizardState : public AbstractSetupWizardState
{
    Q_OBJECT
public:
    explicit AccountConfiguredSetupWizardState(SetupWizardContext *context);

    SetupWizardState state() const override { return SetupWizardState::AccountConfiguredState; }
    void evaluatePage() override;
};

}
