/*
 * Turns a wizard step into its translated label, worked out on each call, so the first label
 * follows the server preset of the moment.
 */
#include "newwizard/setupwizardenums.h"

#include "policies/globalconfig.h"

#include <QtCore/QCoreApplication>

namespace HVX {

template <>
QString Utility::enumToDisplayName(Wizard::SetupWizardState state)
{
    switch (state) {
    case Wizard::SetupWizardState::ServerUrlState:
        // With a preset server the first page only welcomes the user.
        if (GlobalConfig::serverUrl().isValid()) {
            return QCoreApplication::translate("SetupWizardState", "Welcome");
        }
        return QCoreApplication::translate("SetupWizardState", "Server URL");
    case Wizard::SetupWizardState::CredentialsState:
        return QCoreApplication::translate("SetupWizardState", "Login");
    // Only AccountConfiguredState is left here; a step added to the enum would be labelled Sync
    // Options until it gets its own case.
    default:
        return QCoreApplication::translate("SetupWizardState", "Sync Options");
    }
}

}
