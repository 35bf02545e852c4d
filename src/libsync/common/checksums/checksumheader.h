#pragma once

#include "common/checksums/checksumalgorithms.h"
#include "veltarosynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QString>

namespace HVX {

// A content checksum in its header form: the algorithm name, a colon and the checksum, e.g. "SHA1:3f78...".
class HVX_SYNC_EXPORT ChecksumHeader
{
    Q_DECLARE_TR_FUNCTIONS(ChecksumHeader)

public:
    ChecksumHeader() = default;
    ChecksumHeader(CheckSums::Algorithm type, const QByteArray &checksum);

    // An empty input gives the default header; anything unusable gives an invalid header with error().
    static ChecksumHeader parseChecksumHeader(const QByteArray &header);

    // Empty for an invalid header.
    QByteArray makeChecksumHeader() const;

    // Whether a header names an algorithm strong enough that equal checksums stand for equal contents.
    static bool isTrusted(const QByteArray &header);

    bool isValid() const;
    CheckSums::Algorithm type() const { return _type; }
    const QByteArray &checksum() const { return _checksum; }
    const QString &error() const { return _error; }

    // The error text is not part of the value.
    friend bool operator==(const ChecksumHeader &a, const ChecksumHeader &b)
    {
        return a._type == b._type && a._checksum == b._checksum;
    }
    friend bool operator!=(const ChecksumHeader &a, const ChecksumHeader &b) { return !(a == b); }

private:
    CheckSums::Algorithm _type = CheckSums::Algorithm::NONE;
    QByteArray _checksum;
    QString _error;
};

}
