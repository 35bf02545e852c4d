/*
 * Builds the SID of the effective user in its binary Windows layout and turns such bytes into
 * text. currentTokenUser serves two calls: one without a large enough buffer reports the size, the
 * next fills the buffer. Both functions consult Faults first, which can make them fail.
 */
#include "platform/security/token.h"

#include "platform/faults.h"
#include "platform/winerror.h"

#include <QtCore/QStringList>

#include <cstring>
#include <unistd.h>

namespace HVX::PlatformLayer::Security {

namespace {
    // Revision, sub-authority count, the identifier authority (6 bytes, big-endian), then the sub-authorities.
    QByteArray sidOfUser(uid_t uid)
    {
        const uint32_t subAuthorities[] = {1, static_cast<uint32_t>(uid)};
        QByteArray sid;
        sid.append(char(1));
        sid.append(char(std::size(subAuthorities)));
        sid.append(QByteArray("\0\0\0\0\0", 5)).append(char(22));
        for (const uint32_t value : subAuthorities) {
            // Least significant byte first, unlike the authority: uid 1000 (0x3E8) becomes E8 03
            // 00 00.
            for (int shift = 0; shift < 32; shift += 8) {
                sid.append(char((value >> shift) & 0xFF));
            }
        }
        return sid;
    }
}

uint32_t currentTokenUser(void *buffer, uint32_t size, uint32_t *needed)
{
    const QByteArray sid = sidOfUser(::geteuid());
    const uint32_t total = sizeof(TokenUser) + uint32_t(sid.size());
    if (needed) {
        *needed = total;
    }
    const bool sizeQuery = buffer == nullptr || size < total;
    if (const auto code = Faults::take(sizeQuery ? Faults::Point::TokenSizeQuery : Faults::Point::TokenQuery)) {
        return *code;
    }
    if (sizeQuery) {
        return WinError::InsufficientBuffer;
    }
    auto *record = static_cast<TokenUser *>(buffer);
    auto *sidBytes = static_cast<uint8_t *>(buffer) + sizeof(TokenUser);
    std::memcpy(sidBytes, sid.constData(), sid.size());
    // The record points into the caller's buffer, so a copy of the record alone does not keep the
    // SID alive.
    record->sid = sidBytes;
    record->attributes = 0;
    return WinError::Success;
}

std::optional<QString> sidToString(const uint8_t *sid)
{
    if (Faults::take(Faults::Point::SidToString) || !sid || sid[0] != 1) {
        return std::nullopt;
    }
    // This byte alone decides how far the loop reads, so the SID must span 8 + 4 * count bytes: 16
    // for the two sub-authorities built above.
    const int count = sid[1];
    quint64 authority = 0;
    for (int i = 2; i < 8; ++i) {
        authority = (authority << 8) | sid[i];
    }
    QStringList parts{QStringLiteral("S"), QString::number(sid[0]), QString::number(authority)};
    for (int i = 0; i < count; ++i) {
        const uint8_t *value = sid + 8 + 4 * i;
        parts << QString::number(uint32_t(value[0]) | uint32_t(value[1]) << 8 | uint32_t(value[2]) << 16 | uint32_t(value[3]) << 24);
    }
    return parts.join(QLatin1Char('-'));
}

}
