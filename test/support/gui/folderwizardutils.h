#pragma once

#include <QtCore/QString>

namespace HVX {
class FolderWizard;
}

namespace HVX::Test {

// Clicks the entry of the space in the folder wizard's spaces view, as a user picks it; false, after a warning,
// when the wizard shows no such space or the click did not choose it.
[[nodiscard]] bool clickSpace(FolderWizard &wizard, const QString &name);

}
