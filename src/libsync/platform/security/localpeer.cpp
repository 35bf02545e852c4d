/*
 * Asks the kernel for the user id behind the other end of a socket and compares it with this
 * process's own; an unknown peer counts as another user.
 */
#include "platform/security/localpeer.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace HVX::PlatformLayer::Security {

std::optional<uint32_t> localPeerUserId(qintptr socketDescriptor)
{
    if (socketDescriptor < 0) {
        return {};
    }
    ucred credentials = {};
    socklen_t size = sizeof(credentials);
    // A shorter result would leave fields at zero, and uid 0 is root.
    if (getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials)) {
        return {};
    }
    return static_cast<uint32_t>(credentials.uid);
}

uint32_t currentUserId()
{
    return static_cast<uint32_t>(getuid());
}

bool isLocalPeerOfCurrentUser(qintptr socketDescriptor)
{
    const auto peer = localPeerUserId(socketDescriptor);
    return peer && *peer == currentUserId();
}

}
