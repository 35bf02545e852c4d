#include "support/socketprobe.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace HVX::Bench {

using namespace std::chrono_literals;

bool ProbeClient::connect(const QString &path)
{
    _socket.connectToServer(path);
    return _socket.waitForConnected(5000);
}

void ProbeClient::write(const QByteArray &bytes)
{
    _socket.write(bytes);
}

QByteArray ProbeClient::readLine()
{
    while (!_socket.canReadLine()) {
        if (!_socket.waitForReadyRead(1000)) {
            return {};
        }
    }
    QByteArray line = _socket.readLine();
    line.chop(1);
    return line;
}

bool ProbeClient::waitForAnswer(const QByteArray &path)
{
    for (;;) {
        const QByteArray line = readLine();
        if (line.isEmpty()) {
            return false;
        }
        if (line.startsWith("STATUS:") && line.endsWith(QByteArray(":").append(path))) {
            return true;
        }
    }
}

double Latencies::quantile(double q) const
{
    if (ms.isEmpty()) {
        return 0;
    }
    QList<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted.at(std::min<qsizetype>(sorted.size() - 1, qsizetype(q * sorted.size())));
}

void Latencies::print(const char *what) const
{
    std::printf("%s: %lld queries, median %.2f ms, 95th percentile %.2f ms, 99th %.2f ms, max %.2f ms\n", what,
        static_cast<long long>(ms.size()), quantile(0.5), quantile(0.95), quantile(0.99), quantile(1.0));
}

Latencies probeWhile(const QString &socketPath, const QByteArray &path, const std::function<void()> &work)
{
    std::atomic<bool> stop = false;
    std::atomic<bool> done = false;
    Latencies result;
    std::thread client([&] {
        ProbeClient probe;
        if (probe.connect(socketPath)) {
            while (!stop) {
                QElapsedTimer timer;
                timer.start();
                probe.write("RETRIEVE_FILE_STATUS:" + path + '\n');
                // An answer that takes longer than the client's patience is still waited for: its time counts.
                bool answered = false;
                for (int tries = 0; tries < 120 && !answered; ++tries) {
                    answered = probe.waitForAnswer(path);
                }
                if (!answered) {
                    std::fprintf(stderr, "a status query got no answer\n");
                    break;
                }
                result.ms.append(timer.nsecsElapsed() / 1e6);
                std::this_thread::sleep_for(20ms);
            }
        }
        done = true;
    });
    work();
    stop = true;
    // The client's last query needs the event loop.
    if (!runEventLoopUntil(done, 300s)) {
        std::fprintf(stderr, "the probing client did not finish\n");
    }
    client.join();
    return result;
}

bool runEventLoopUntil(const std::atomic<bool> &flag, std::chrono::milliseconds timeout)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (flag) {
            loop.quit();
        }
    });
    poll.start(1);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    return flag;
}

void runEventLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

}
