/*
 * Translates between algorithm values and header names by searching preferenceOrder in both
 * directions, so that table alone decides which names are known.
 */
#include "common/checksums/checksumalgorithms.h"

namespace HVX {

CheckSums::Algorithm CheckSums::fromByteArray(const QByteArray &name)
{
    // The table's names are in upper case, so "sha1" matches only after this conversion.
    const QByteArray upper = name.toUpper();
    for (const auto &entry : preferenceOrder) {
        if (upper == entry.name) {
            return entry.algorithm;
        }
    }
    return Algorithm::PARSE_ERROR;
}

template <>
QString Utility::enumToString(CheckSums::Algorithm algorithm)
{
    for (const auto &entry : CheckSums::preferenceOrder) {
        if (entry.algorithm == algorithm) {
            return QString::fromLatin1(entry.name);
        }
    }
    return QStringLiteral("ERROR");
}

}
