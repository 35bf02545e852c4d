/*
 * Picks one checksum out of a list by trying the algorithms from strongest to weakest and cutting
 * out the first one found, from its name to the end of its entry.
 */
#include "common/checksums/bestchecksum.h"

#include "common/checksums/checksumalgorithms.h"

#include <QtCore/QLoggingCategory>

namespace HVX {

namespace {
    Q_LOGGING_CATEGORY(lcBestChecksum, "sync.checksums")
}

QByteArray findBestChecksum(const QByteArray &checksums)
{
    if (checksums.isEmpty()) {
        return {};
    }
    // Changing the case keeps the length, so positions found in this copy also hold in the
    // original.
    const QByteArray upper = checksums.toUpper();
    for (const auto &entry : CheckSums::preferenceOrder) {
        const auto start = upper.indexOf(entry.name);
        if (start < 0) {
            continue;
        }
        // With "SHA1:ab MD5:cd" the name is found at 0 and the blank at 7, which gives "SHA1:ab".
        auto end = checksums.indexOf(' ', start);
        if (end < 0) {
            end = checksums.indexOf('<', start);
        }
        if (end < 0) {
            end = checksums.size();
        }
        return checksums.mid(start, end - start);
    }
    qCWarning(lcBestChecksum) << "Failed to parse" << checksums;
    return {};
}

}
