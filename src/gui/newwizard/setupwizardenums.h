#pragma once

namespace HVX::Wizard {

// How the spaces of a new account are synchronised; Invalid when the wizard was abandoned.
enum class SyncMode {
    Invalid = 0,
    SyncEverything = 1,
    ConfigureUsingFolderWizard = 2,
    UseVfs = 3,
};

}
