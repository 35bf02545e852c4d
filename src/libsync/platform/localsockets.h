#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

// Per-user local servers in place of Windows named pipes: a socket in the user's runtime folder, which only the
// user can reach, and the process at the other end of a connection.
namespace HVX::PlatformLayer::LocalSockets {

// Where a server of that name listens: a path in the user's runtime folder.
HVX_SYNC_EXPORT QString serverPath(const QString &name);

// Listens under the name with access for the user alone. A socket that a process left behind when it ended is
// replaced; one that a live server still answers is not.
HVX_SYNC_EXPORT bool listen(QLocalServer &server, const QString &name);

// True when the peer of a new connection runs as this user. A peer of another user is logged and cut off, and
// its socket is deleted later: a local server serves the user's own programs alone, whatever the modes of the
// socket and its folder let through.
HVX_SYNC_EXPORT bool acceptOnlyCurrentUser(QLocalSocket *socket);

// The process id of the peer of a connected socket; none when the system does not tell.
HVX_SYNC_EXPORT std::optional<qint64> peerProcessId(const QLocalSocket &socket);

}
