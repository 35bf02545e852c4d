/*
 * Creates each step without a QObject parent, so the controller must delete it.
 */
#include "newwizard/states/abstractsetupwizardstate.h"

namespace HVX::Wizard {

AbstractSetupWizardState::AbstractSetupWizardState(SetupWizardContext *context)
    : QObject(nullptr)
    , _context(context)
{
}

}
