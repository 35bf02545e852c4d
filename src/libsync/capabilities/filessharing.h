/*
 * Holds the sharing flag that the constructor reads from a capabilities map.
 */
#pragma once

#include "veltarosynclib.h"

#include <QtCore/QVariantMap>

namespace HVX {

struct HVX_SYNC_EXPORT FilesSharing
{
    explicit FilesSharing(const QVariantMap &map);

    bool sharingRoles = false;
};

}
