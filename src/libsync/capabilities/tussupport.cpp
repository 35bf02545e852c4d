/*
 * Parses the server's resumable upload settings; an empty map leaves the defaults, with isValid()
 * false.
 */
#include "capabilities/tussupport.h"

namespace HVX {

TusSupport::TusSupport(const QVariantMap &map)
{
    if (map.isEmpty()) {
        return;
    }
    version = QVersionNumber::fromString(map.value(QStringLiteral("version")).toString());
    resumable = QVersionNumber::fromString(map.value(QStringLiteral("resumable")).toString());
    // Empty parts are dropped: "a,,b" gives two entries, and a missing key gives an empty list.
    extensions = map.value(QStringLiteral("extension")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    maxChunkSize = map.value(QStringLiteral("max_chunk_size")).toULongLong();
    httpMethodOverride = map.value(QStringLiteral("http_method_override")).toString();
}

}
