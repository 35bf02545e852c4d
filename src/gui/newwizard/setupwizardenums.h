#pragma once

#include "veltaroguilib.h"

#include "common/utility/enums.h"

#include <QtCore/QObject>

namespace HVX {
namespace Wizard {
    Q_NAMESPACE_EXPORT(HVX_GUI_EXPORT)

    // The steps of the new-account wizard, in the order it walks through them.
    enum class SetupWizardState {
        ServerUrlState = 0,
        FirstState = ServerUrlState,
        CredentialsState = 1,
        AccountConfiguredState = 2,
        FinalState = AccountConfiguredState,
    };
    Q_ENUM_NS(SetupWizardState)

    // How the spaces of the new account are synchronised; Invalid when the wizard was cancelled.
    enum class SyncMode {
        Invalid = 0,
        SyncEverything = 1,
        ConfigureUsingFolderWizard = 2,
        UseVfs = 3,
    };
    Q_ENUM_NS(SyncMode)

    namespace SetupWizardControllerPrivate {
        Q_NAMESPACE_EXPORT(HVX_GUI_EXPORT)

        // Why a state is entered: only a failed evaluation changes what the state's page shows.
        enum class ChangeReason {
            Default = 0,
            EvaluationFailed = 1,
        };
        Q_ENUM_NS(ChangeReason)
    }
}

// The name of a step in the wizard's navigation bar.
template <>
HVX_GUI_EXPORT QString Utility::enumToDisplayName(Wizard::SetupWizardState state);

}
