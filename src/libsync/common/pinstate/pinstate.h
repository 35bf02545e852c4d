#pragma once

#include "veltarosynclib.h"

#include <QtCore/QObject>

#include <cstdint>

namespace HVX::PinStateEnums {
Q_NAMESPACE_EXPORT(HVX_SYNC_EXPORT)

// Whether a path's content stays local or lives on the server only.
enum class PinState : int8_t {
    Inherited = 0,
    AlwaysLocal = 1,
    OnlineOnly = 2,
    Unspecified = 3,
    Excluded = 4,
};
Q_ENUM_NS(PinState)

// The availability of a path (of a folder: of its whole content) as the user sees it.
enum class VfsItemAvailability : int8_t {
    AlwaysLocal = 0,
    AllHydrated = 1,
    Mixed = 2,
    AllDehydrated = 3,
    OnlineOnly = 4,
};
Q_ENUM_NS(VfsItemAvailability)

}
