#pragma once

#include "common/utility/enums.h"
#include "veltarosynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>

namespace HVX {
namespace CheckSums {
    Q_NAMESPACE_EXPORT(HVX_SYNC_EXPORT)

    // The hash values are those of QCryptographicHash::Algorithm and are handed to it unchanged.
    enum class Algorithm {
        NONE = 0,
        SHA3_256 = 12,
        SHA256 = 4,
        SHA1 = 2,
        MD5 = 1,
        ADLER32 = 100,
        DUMMY_FOR_TESTS = 101,
        PARSE_ERROR = 102,
    };
    Q_ENUM_NS(Algorithm)

    struct NamedAlgorithm
    {
        Algorithm algorithm;
        const char *name;
    };

    // Strongest first: the order of preference when the server offers several checksums.
    inline constexpr NamedAlgorithm preferenceOrder[] = {
        {Algorithm::SHA3_256, "SHA3-256"},
        {Algorithm::SHA256, "SHA256"},
        {Algorithm::SHA1, "SHA1"},
        {Algorithm::MD5, "MD5"},
        {Algorithm::ADLER32, "ADLER32"},
        {Algorithm::DUMMY_FOR_TESTS, "DUMMY_FOR_TESTS"},
    };

    // The algorithm of a header name, case-insensitively; PARSE_ERROR for anything else.
    HVX_SYNC_EXPORT Algorithm fromByteArray(const QByteArray &name);
}

namespace Utility {
    // The name used in checksum headers; "ERROR" for NONE, PARSE_ERROR and unknown values.
    template <>
    HVX_SYNC_EXPORT QString enumToString(CheckSums::Algorithm algorithm);
}
}
