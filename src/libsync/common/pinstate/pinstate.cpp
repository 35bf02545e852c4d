#include "common/pinstate/pinstate.h"

#include <QtCore/QCoreApplication>

namespace HVX::PinStateEnums {

namespace {
    template <typename E>
    QDataStream &writeByte(QDataStream &stream, E value)
    {
        return stream << static_cast<qint8>(value);
    }

    template <typename E>
    QDataStream &readByte(QDataStream &stream, E &value)
    {
        qint8 raw = 0;
        stream >> raw;
        value = static_cast<E>(raw);
        return stream;
    }

    // Registered by name, so that both travel through queued signals and variants.
    const int registered = [] {
        qRegisterMetaType<PinState>("HVX::PinStateEnums::PinState");
        qRegisterMetaType<VfsItemAvailability>("HVX::PinStateEnums::VfsItemAvailability");
        return 0;
    }();
}

QDataStream &operator<<(QDataStream &stream, PinState state)
{
    return writeByte(stream, state);
}

QDataStream &operator>>(QDataStream &stream, PinState &state)
{
    return readByte(stream, state);
}

QDataStream &operator<<(QDataStream &stream, VfsItemAvailability availability)
{
    return writeByte(stream, availability);
}

QDataStream &operator>>(QDataStream &stream, VfsItemAvailability &availability)
{
    return readByte(stream, availability);
}

}

namespace HVX {

template <>
QString Utility::enumToDisplayName(PinStateEnums::VfsItemAvailability availability)
{
    using PinStateEnums::VfsItemAvailability;
    switch (availability) {
    case VfsItemAvailability::AlwaysLocal:
        return QCoreApplication::translate("pinstate", "Always available locally");
    case VfsItemAvailability::AllHydrated:
        return QCoreApplication::translate("pinstate", "Currently available locally");
    case VfsItemAvailability::Mixed:
        return QCoreApplication::translate("pinstate", "Some available online only");
    case VfsItemAvailability::AllDehydrated:
    case VfsItemAvailability::OnlineOnly:
        return QCoreApplication::translate("pinstate", "Available online only");
    }
    return {};
}

}
