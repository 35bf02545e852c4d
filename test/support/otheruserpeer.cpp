/*
 * Forks a child that changes to an unprivileged user, connects to a local socket and sends one
 * request. The child's exit code carries the outcome back, while the parent keeps its event loop
 * running and collects it.
 */
#include "support/otheruserpeer.h"

#include <QtTest/QTest>

#include <algorithm>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace HVX::Test {

bool canActAsOtherUser()
{
    return getuid() == 0;
}

void addPeerOfAnotherUserRows()
{
    QTest::addColumn<bool>("openToEveryone");
    QTest::addColumn<int>("outcome");
    QTest::newRow("socket as made") << false << int(PeerOutcome::CannotConnect);
    QTest::newRow("socket opened to everyone") << true << int(PeerOutcome::ClosedUnanswered);
}

PeerOutcome connectAsOtherUser(const QByteArray &socketPath, const QByteArray &request)
{
    // Only system calls run in the child, which is safe after fork() in a program with threads.
    const pid_t child = fork();
    if (child == 0) {
        // A child stuck in a system call is ended by SIGALRM after 10 s, before the parent's 15 s
        // are over. That is no normal exit, so it counts as Failed.
        alarm(10);
        // The group goes first: after setuid the process may no longer change it.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(int(PeerOutcome::Failed));
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The structure starts zeroed and at most its size less one is copied, so the path stays
        // null-terminated.
        memcpy(address.sun_path, socketPath.constData(), std::min<size_t>(socketPath.size(), sizeof(address.sun_path) - 1));
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            _exit(int(PeerOutcome::CannotConnect));
        }
        // A server that has already hung up must not end the child by SIGPIPE.
        if (send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) < 0) {
            _exit(int(PeerOutcome::ClosedUnanswered));
        }
        char buffer[256];
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        _exit(int(got > 0 ? PeerOutcome::Answered : PeerOutcome::ClosedUnanswered));
    }
    int status = 0;
    // WNOHANG makes each try return at once, so events are handled between tries.
    if (child < 0 || !QTest::qWaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 15000) || !WIFEXITED(status)) {
        return PeerOutcome::Failed;
    }
    return PeerOutcome(WEXITSTATUS(status));
}

}
