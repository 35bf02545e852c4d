/*
 * Computes a checksum piece by piece, with libcrypto for the cryptographic hashes and zlib for
 * Adler-32. The constructor picks the engine and sets _valid, addData() feeds it, and result()
 * ends the calculation and keeps the text. A failing library call clears _valid for good, after
 * which data is ignored and the result is empty.
 */
#include "common/checksums/checksumcalculator.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <limits>

namespace HVX {

// Ties the libcrypto context to the life of the calculator. It is defined here so that the header
// needs no OpenSSL include.
struct ChecksumCalculator::Hash
{
    // Null when the allocation fails, which the constructor checks before using it.
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    ~Hash() { EVP_MD_CTX_free(context); }
};

namespace {
    const EVP_MD *digestOf(CheckSums::Algorithm algorithm)
    {
        switch (algorithm) {
        case CheckSums::Algorithm::MD5:
            return EVP_md5();
        case CheckSums::Algorithm::SHA1:
            return EVP_sha1();
        case CheckSums::Algorithm::SHA256:
            return EVP_sha256();
        case CheckSums::Algorithm::SHA3_256:
            return EVP_sha3_256();
        default:
            return nullptr;
        }
    }
}

ChecksumCalculator::ChecksumCalculator(CheckSums::Algorithm algorithm)
    : _algorithm(algorithm)
{
    switch (algorithm) {
    case CheckSums::Algorithm::ADLER32:
        // Empty content has the well-defined Adler-32 value 1, so an empty file gets a usable checksum.
        _adler = adler32(0L, Z_NULL, 0);
        _valid = true;
        break;
    case CheckSums::Algorithm::DUMMY_FOR_TESTS:
        _valid = true;
        break;
    default:
        // NONE and PARSE_ERROR come here too; digestOf() gives null for them, so _valid stays
        // false.
        if (const EVP_MD *digest = digestOf(algorithm)) {
            _hash = std::make_unique<Hash>();
            _valid = _hash->context && EVP_DigestInit_ex(_hash->context, digest, nullptr) == 1;
        }
        break;
    }
}

// Has to stand where Hash is complete, because the unique_ptr needs the full type to delete it.
ChecksumCalculator::~ChecksumCalculator() = default;

void ChecksumCalculator::addData(const char *data, qint64 length)
{
    // A finalised digest must not be updated again, and a negative length would become a huge
    // size_t in the cast below.
    if (!_valid || _finished || length <= 0) {
        return;
    }
    if (_hash) {
        _valid = EVP_DigestUpdate(_hash->context, data, static_cast<size_t>(length)) == 1;
        return;
    }
    if (_algorithm == CheckSums::Algorithm::ADLER32) {
        // zlib takes 32-bit lengths.
        constexpr qint64 step = std::numeric_limits<uInt>::max();
        // For example, 5368709120 bytes go to zlib in two calls, of 4294967295 and 1073741825
        // bytes.
        for (qint64 done = 0; done < length; done += step) {
            const auto part = static_cast<uInt>(std::min(step, length - done));
            _adler = adler32(_adler, reinterpret_cast<const Bytef *>(data + done), part);
        }
    }
}

QByteArray ChecksumCalculator::result()
{
    // EVP_DigestFinal_ex() may run only once per context, so a second call gets the stored text.
    if (_finished || !_valid) {
        return _valid ? _result : QByteArray();
    }
    _finished = true;
    if (_hash) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(_hash->context, digest, &length) != 1) {
            _valid = false;
            return {};
        }
        // Lower-case hex with two digits per byte: the 20 bytes of a SHA-1 digest give 40
        // characters.
        _result = QByteArray(reinterpret_cast<const char *>(digest), static_cast<qsizetype>(length)).toHex();
    } else if (_algorithm == CheckSums::Algorithm::ADLER32) {
        // Not padded with zeros: empty content gives "1".
        _result = QByteArray::number(static_cast<quint32>(_adler), 16);
    } else {
        _result = QByteArrayLiteral("0x1");
    }
    return _result;
}

}
