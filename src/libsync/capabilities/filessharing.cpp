/*
 * Takes the sharing flag from a capabilities map; a missing key gives false.
 */
#include "capabilities/filessharing.h"

namespace HVX {

FilesSharing::FilesSharing(const QVariantMap &map)
    : sharingRoles(map.value(QStringLiteral("sharing_roles")).toBool())
{
}

}
