/*
 * Sets up local servers on socket files and identifies their peers. `listen` resolves the name
 * through `serverPath` and deals with a socket file already in the way; accepted connections are
 * then checked one by one with `acceptOnlyCurrentUser`.
 */
#include "platform/localsockets.h"

#include "platform/security/localpeer.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <sys/socket.h>

namespace {
Q_LOGGING_CATEGORY(lcLocalSockets, "sync.platform.localsockets", QtInfoMsg)
}

namespace HVX::PlatformLayer::LocalSockets {

QString serverPath(const QString &name)
{
    // Qt makes sure the runtime folder belongs to the user and is closed to others.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? QDir::tempPath() + QLatin1Char('/') + name : dir + QLatin1Char('/') + name;
}

bool listen(QLocalServer &server, const QString &name)
{
    const QString path = serverPath(name);
    // Has to be set before `listen`, which applies it when it creates the socket.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (server.listen(path)) {
        return true;
    }
    if (server.serverError() != QAbstractSocket::AddressInUseError) {
        return false;
    }
    // A named pipe goes with its process; a socket file stays. Take it over only when nobody answers on it.
    QLocalSocket probe;
    probe.connectToServer(path);
    // Blocks the calling thread for up to a second. An answer means a live server, whose file must
    // stay.
    if (probe.waitForConnected(1000)) {
        probe.disconnectFromServer();
        return false;
    }
    QLocalServer::removeServer(path);
    return server.listen(path);
}

// After false the caller must let go of the socket, since its deletion is already scheduled.
bool acceptOnlyCurrentUser(QLocalSocket *socket)
{
    if (Security::isLocalPeerOfCurrentUser(socket->socketDescriptor())) {
        return true;
    }
    // Logged before `abort`, which gives up the descriptor that the user id is read from.
    qCWarning(lcLocalSockets) << "Refusing a connection of another user:" << Security::localPeerUserId(socket->socketDescriptor()).value_or(-1);
    socket->abort();
    socket->deleteLater();
    return false;
}

std::optional<qint64> peerProcessId(const QLocalSocket &socket)
{
    const auto descriptor = socket.socketDescriptor();
    if (descriptor < 0) {
        return {};
    }
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // The kernel recorded these credentials when the connection was set up. It reports pid 0 for a
    // process outside our pid namespace, which counts as unknown.
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.pid <= 0) {
        return {};
    }
    return credentials.pid;
}

}
