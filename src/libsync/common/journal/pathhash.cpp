/*
 * Hashes paths to the 64-bit keys of the journal's records. The input goes in blocks of 24 bytes
 * into three words that are mixed after each block; the tail and the length follow, and the third
 * word is the result.
 */
#include "common/journal/pathhash.h"

namespace HVX {

namespace {
    inline void mix64(quint64 &a, quint64 &b, quint64 &c)
    {
        // Each step uses words changed by the one before, so another order or shift would change
        // the stored keys.
        a -= b + c; a ^= c >> 43;
        b -= c + a; b ^= a << 9;
        c -= a + b; c ^= b >> 8;
        a -= b + c; a ^= c >> 38;
        b -= c + a; b ^= a << 23;
        c -= a + b; c ^= b >> 5;
        a -= b + c; a ^= c >> 35;
        b -= c + a; b ^= a << 49;
        c -= a + b; c ^= b >> 11;
        a -= b + c; a ^= c >> 12;
        b -= c + a; b ^= a << 18;
        c -= a + b; c ^= b >> 22;
    }

    inline quint64 readLittleEndian64(const uchar *k)
    {
        quint64 value = 0;
        for (int i = 7; i >= 0; --i) {
            // Starting at k[7] leaves k[0] lowest on any machine: bytes 01 02 and six zeros give
            // 0x0201.
            value = (value << 8) | k[i];
        }
        return value;
    }
}

quint64 jenkinsHash64(const uchar *k, size_t length, quint64 level)
{
    quint64 a = level;
    quint64 b = level;
    quint64 c = 0x9e3779b97f4a7c13ULL;
    size_t remaining = length;

    while (remaining >= 24) {
        a += readLittleEndian64(k);
        b += readLittleEndian64(k + 8);
        c += readLittleEndian64(k + 16);
        mix64(a, b, c);
        k += 24;
        remaining -= 24;
    }

    // This is the full length, not the rest: 30 bytes add 30 here, and the 6 left over go into a.
    c += length;
    // The lowest byte of c is taken by the length, so the tail's bytes 16 to 22 start one byte up.
    for (size_t i = 0; i < remaining; ++i) {
        const quint64 byte = k[i];
        if (i >= 16) {
            c += byte << (8 * (i - 15));
        } else if (i >= 8) {
            b += byte << (8 * (i - 8));
        } else {
            a += byte << (8 * i);
        }
    }
    mix64(a, b, c);
    return c;
}

qint64 pathHash(const QByteArray &utf8Path)
{
    return static_cast<qint64>(
        jenkinsHash64(reinterpret_cast<const uchar *>(utf8Path.constData()), static_cast<size_t>(utf8Path.size()), 0));
}

qint64 pathHash(const QString &path)
{
    return pathHash(path.toUtf8());
}

quint64 parentHash(const char *utf8Path, qsizetype length)
{
    // "a/b/c" gives 3, so "a/b" is hashed; "c" and "/c" both hash no bytes.
    qsizetype parentLength = 0;
    for (qsizetype i = length - 1; i >= 0; --i) {
        if (utf8Path[i] == '/') {
            parentLength = i;
            break;
        }
    }
    return jenkinsHash64(reinterpret_cast<const uchar *>(utf8Path), static_cast<size_t>(parentLength), 0);
}

}
