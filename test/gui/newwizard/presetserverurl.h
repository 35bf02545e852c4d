#pragma once

#include <QtCore/QVariant>

namespace HVX::Test {

// Writes the machine-wide preset server address of the wizard to the file-backed registry; an invalid value
// removes it.
[[nodiscard]] bool setPresetServerUrl(const QVariant &value);

}
