/*
 * Parses the space capabilities; an empty map keeps the defaults, so isValid() stays false.
 */
#include "capabilities/spacesupport.h"

namespace HVX {

SpaceSupport::SpaceSupport(const QVariantMap &map)
{
    if (map.isEmpty()) {
        return;
    }
    enabled = map.value(QStringLiteral("enabled")).toBool();
    version = QVersionNumber::fromString(map.value(QStringLiteral("version")).toString());
}

}
