#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtNetwork/QLocalSocket>

#include <atomic>
#include <chrono>
#include <functional>

namespace HVX::Bench {

// A blocking client of the shell-integration socket: everything it does runs on the thread that made it, as a
// shell extension in another process would talk to it.
class ProbeClient
{
public:
    bool connect(const QString &path);
    void write(const QByteArray &bytes);
    // The next line, or empty after a second without one.
    QByteArray readLine();
    // Reads until a status line ends with the path: the answer (pushes of other paths are skipped).
    bool waitForAnswer(const QByteArray &path);

private:
    QLocalSocket _socket;
};

struct Latencies
{
    QList<double> ms;
    double quantile(double q) const;
    void print(const char *what) const;
};

// Round trips of one status query of the path every 20 ms, on a thread of its own, while the work runs on this
// thread's event loop (which the server answers from).
Latencies probeWhile(const QString &socketPath, const QByteArray &path, const std::function<void()> &work);

// Runs the event loop until the flag is set or the time is over; QTest's waits would sleep in between.
bool runEventLoopUntil(const std::atomic<bool> &flag, std::chrono::milliseconds timeout);
void runEventLoopFor(std::chrono::milliseconds duration);

}
