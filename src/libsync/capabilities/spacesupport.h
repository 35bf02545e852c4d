#pragma once

#include "veltarosynclib.h"

#include <QtCore/QVariantMap>
#include <QtCore/QVersionNumber>

namespace HVX {

// Whether and in which version the server offers spaces.
struct HVX_SYNC_EXPORT SpaceSupport
{
    explicit SpaceSupport(const QVariantMap &map);

    bool isValid() const { return !version.isNull(); }

    bool enabled = false;
    QVersionNumber version;
};

}
