#pragma once

#include "veltarosynclib.h"

#include "common/utility/enums.h"

#include <QtCore/QDataStream>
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

// One signed byte on the stream.
HVX_SYNC_EXPORT QDataStream &operator<<(QDataStream &stream, PinState state);
HVX_SYNC_EXPORT QDataStream &operator>>(QDataStream &stream, PinState &state);
HVX_SYNC_EXPORT QDataStream &operator<<(QDataStream &stream, VfsItemAvailability availability);
HVX_SYNC_EXPORT QDataStream &operator>>(QDataStream &stream, VfsItemAvailability &availability);

}

namespace HVX {
template <>
HVX_SYNC_EXPORT QString Utility::enumToDisplayName(PinStateEnums::VfsItemAvailability availability);
}

Q_DECLARE_METATYPE(HVX::PinStateEnums::PinState)
Q_DECLARE_METATYPE(HVX::PinStateEnums::VfsItemAvailability)
