/*
 * Copies the server's version fields out of a map and chooses between the two version sources on
 * request.
 */
#include "capabilities/status.h"

namespace HVX {

Status::Status(const QVariantMap &map)
    : legacyVersion(QVersionNumber::fromString(map.value(QStringLiteral("version")).toString()))
    , legacyVersionString(map.value(QStringLiteral("versionstring")).toString())
    , edition(map.value(QStringLiteral("edition")).toString())
    , productName(map.value(QStringLiteral("productname")).toString())
    , product(map.value(QStringLiteral("product")).toString())
    , productVersion(map.value(QStringLiteral("productversion")).toString())
{
}

QVersionNumber Status::version() const
{
    // A non-empty productVersion wins even when it does not parse; the result is then a null
    // version.
    return productVersion.isEmpty() ? legacyVersion : QVersionNumber::fromString(productVersion);
}

QString Status::versionString() const
{
    // Tests the same field as version(), so that number and text come from the same source.
    return productVersion.isEmpty() ? legacyVersionString : productVersion;
}

}
