#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>

// The user of the current thread's access token in Windows terms. Linux users have no security identifier;
// the one of a user id is S-1-22-1-<uid>, the form Samba gives Unix users.
namespace HVX::PlatformLayer::Security {

// TOKEN_USER: the user's SID and its attributes; the SID bytes follow the record in the same buffer.
struct TokenUser
{
    const uint8_t *sid = nullptr;
    uint32_t attributes = 0;
};

// GetTokenInformation(TokenUser) of the current thread's effective token: writes the record into the buffer.
// Returns 0 or a Windows error; a buffer too small fails with InsufficientBuffer, and needed tells the size.
HVX_SYNC_EXPORT uint32_t currentTokenUser(void *buffer, uint32_t size, uint32_t *needed);

// ConvertSidToStringSidW; none when the SID is not valid.
HVX_SYNC_EXPORT std::optional<QString> sidToString(const uint8_t *sid);

}
