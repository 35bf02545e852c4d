#pragma once

#include "veltarosynclib.h"

#include <QtCore/QVariantMap>
#include <QtCore/QVersionNumber>

namespace HVX {

// The server's product and version as the capabilities report them.
struct HVX_SYNC_EXPORT Status
{
    explicit Status(const QVariantMap &map);

    // The product version when the server gives one, else the legacy version.
    QVersionNumber version() const;
    QString versionString() const;

    QVersionNumber legacyVersion;
    QString legacyVersionString;
    QString edition;
    QString productName;
    QString product;
    QString productVersion;
};

}
