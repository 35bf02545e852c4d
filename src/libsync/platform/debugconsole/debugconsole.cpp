#include "platform/debugconsole/debugconsole.h"

#include <QtCore/QFile>
#include <QtCore/QMutex>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

namespace HVX::DebugConsole {

namespace {
    // -1: ask the system, 0/1: the test's answer.
    std::atomic<int> debuggerOverride = -1;
    std::atomic<int> attempts = 0;

    QMutex &receiverMutex()
    {
        static QMutex mutex;
        return mutex;
    }

    std::function<void(const QString &)> &receiver()
    {
        static std::function<void(const QString &)> r;
        return r;
    }
}

bool isDebuggerAttached(QString *errorText)
{
    if (const int o = debuggerOverride.load(); o >= 0) {
        return o == 1;
    }
    // A tracer (a debugger, strace) shows as a non-zero "TracerPid" of the process status.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        if (errorText) {
            *errorText = status.errorString();
        }
        return false;
    }
    const QByteArray key = QByteArrayLiteral("TracerPid:");
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(key.size()).trimmed().toLongLong() != 0;
        }
    }
    if (errorText) {
        *errorText = QStringLiteral("no TracerPid in /proc/self/status");
    }
    return false;
}

void outputToDebugger(const QString &line)
{
    // Linux has no debugger output channel; a tracer reads the log where it is written.
    QMutexLocker lock(&receiverMutex());
    if (receiver()) {
        receiver()(line);
    }
}

bool attachParentConsole()
{
    ++attempts;
    // The process shares the terminal of its parent when it has a controlling terminal at all.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool standardOutputIsConsole()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

void reopenStandardStreamsOnConsole()
{
    // Standard output and error already are the inherited terminal on Linux; reopening them would only lose
    // buffered output.
}

void setDebuggerAttachedOverride(std::optional<bool> attached)
{
    debuggerOverride = attached ? (*attached ? 1 : 0) : -1;
}

void setDebuggerOutputReceiver(std::function<void(const QString &)> r)
{
    QMutexLocker lock(&receiverMutex());
    receiver() = std::move(r);
}

int attachAttempts()
{
    return attempts;
}

}
