/*
 * Parses and writes checksum headers. Parsing returns an object in any case, whose type, checksum
 * and error text tell what was found, and isValid() is the test that parsing and writing share.
 * The checksum part is taken as it stands, without a look at its digits or length.
 */
#include "common/checksums/checksumheader.h"

#include <QtCore/QLoggingCategory>

namespace HVX {

namespace {
    Q_LOGGING_CATEGORY(lcChecksumHeader, "sync.checksums.header")
}

ChecksumHeader::ChecksumHeader(CheckSums::Algorithm type, const QByteArray &checksum)
    : _type(type)
    , _checksum(checksum)
{
}

ChecksumHeader ChecksumHeader::parseChecksumHeader(const QByteArray &header)
{
    ChecksumHeader result;
    if (header.isEmpty()) {
        return result;
    }
    // Only the first colon separates: "SHA1:ab:c" gives the checksum "ab:c".
    const auto colon = header.indexOf(':');
    if (colon < 0) {
        result._error = tr("The checksum header is malformed: %1").arg(QString::fromUtf8(header));
    } else {
        const QByteArray name = header.left(colon);
        result._type = CheckSums::fromByteArray(name);
        result._checksum = header.mid(colon + 1);
        // The name "NONE" ends up here as well, because it has no entry in preferenceOrder.
        if (result._type == CheckSums::Algorithm::PARSE_ERROR) {
            result._error = tr("The checksum header contained an unknown checksum type '%1'").arg(QString::fromUtf8(name));
        } else if (result._checksum.isEmpty()) {
            // A known name without a checksum is unusable too; say so instead of failing without a reason.
            result._error = tr("The checksum header is malformed: %1").arg(QString::fromUtf8(header));
        }
    }
    if (!result.isValid()) {
        qCDebug(lcChecksumHeader) << "Failed to parse" << header << result._error;
    }
    return result;
}

QByteArray ChecksumHeader::makeChecksumHeader() const
{
    if (!isValid()) {
        return {};
    }
    // The name comes from the table, so a header parsed from "sha1:ab" is written as "SHA1:ab".
    return Utility::enumToString(_type).toUtf8() + ':' + _checksum;
}

bool ChecksumHeader::isValid() const
{
    return _type != CheckSums::Algorithm::NONE && _type != CheckSums::Algorithm::PARSE_ERROR && !_checksum.isEmpty();
}

// Compares only the start of the header, ignoring case: "sha1:ab" gives true, an ADLER32 header or
// an empty one false. The checksum part is not examined, so isValid() remains a separate question.
bool ChecksumHeader::isTrusted(const QByteArray &header)
{
    const QByteArray upper = header.toUpper();
    for (const char *name : {"SHA3-256", "SHA256", "SHA1", "MD5"}) {
        if (upper.startsWith(name)) {
            return true;
        }
    }
    return false;
}

}
