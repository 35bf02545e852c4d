#pragma once

#include "veltarosynclib.h"

#include <QtCore/QtGlobal>

#include <cstdint>
#include <optional>

// Who is at the other end of a local connection. On Windows a pipe client's process token tells; a Unix-domain
// socket carries the peer's credentials (SO_PEERCRED).
namespace HVX::PlatformLayer::Security {

// The user id of the peer of a connected local socket; none when the system does not tell.
HVX_SYNC_EXPORT std::optional<uint32_t> localPeerUserId(qintptr socketDescriptor);

// The real user id of this process.
HVX_SYNC_EXPORT uint32_t currentUserId();

// True only when the peer is known to run as the user of this process.
HVX_SYNC_EXPORT bool isLocalPeerOfCurrentUser(qintptr socketDescriptor);

}
