#pragma once

#include "common/checksums/checksumalgorithms.h"
#include "veltarosynclib.h"

#include <QtCore/QByteArray>

#include <memory>

namespace HVX {

// A checksum fed piece by piece, so that data can be hashed while it streams by. The hashes come from
// libcrypto, which is several times faster than QCryptographicHash for SHA-1.
class HVX_SYNC_EXPORT ChecksumCalculator
{
public:
    explicit ChecksumCalculator(CheckSums::Algorithm algorithm);
    ~ChecksumCalculator();
    ChecksumCalculator(const ChecksumCalculator &) = delete;
    ChecksumCalculator &operator=(const ChecksumCalculator &) = delete;

    CheckSums::Algorithm algorithm() const { return _algorithm; }
    // False for NONE, PARSE_ERROR and a hash the library cannot compute: such a calculator gives no result.
    bool isValid() const { return _valid; }

    void addData(const char *data, qint64 length);
    // The checksum of everything added, as checksum headers write it; empty when the calculator is not valid.
    // Ends the calculation: further data is ignored.
    QByteArray result();

private:
    struct Hash;

    CheckSums::Algorithm _algorithm;
    bool _valid = false;
    bool _finished = false;
    std::unique_ptr<Hash> _hash;
    unsigned long _adler = 0;
    QByteArray _result;
};

}
