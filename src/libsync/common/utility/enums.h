#pragma once

#include <QtCore/QString>

namespace HVX::Utility {

// The configuration name and the translated display name of an enumeration value. Each enumeration that
// needs them provides its own specialisations next to its definition.
template <typename E>
QString enumToString(E value);

template <typename E>
QString enumToDisplayName(E value);

}
