#pragma once

#include <QtCore/QByteArray>

namespace HVX::Test {

// What a peer of another user got from a local socket.
enum class PeerOutcome : int {
    Answered = 0,
    ClosedUnanswered = 1,
    CannotConnect = 2,
    Failed = 3,
};

// Only root can act as another user.
bool canActAsOtherUser();

// Connects to the socket as the user nobody from a child process, writes the request and reports what came back.
// This thread's event loop runs meanwhile, so a server of this process answers.
PeerOutcome connectAsOtherUser(const QByteArray &socketPath, const QByteArray &request);

// The rows of a test of such a peer: the socket as the server made it, which the peer cannot reach, and one opened
// to everyone, where the server itself must refuse the peer (columns "openToEveryone" and "outcome").
void addPeerOfAnotherUserRows();

}
