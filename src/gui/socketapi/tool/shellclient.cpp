#include "shellclient.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

namespace HVX {

ShellClient::ShellClient(QObject *parent)
    : QObject(parent)
{
    connect(&_socket, &QLocalSocket::readyRead, this, &ShellClient::readLines);
}

bool ShellClient::connectTo(const QString &socketPath, std::chrono::milliseconds timeout)
{
    _socket.connectToServer(socketPath);
    return waitFor([this] { return _socket.state() == QLocalSocket::ConnectedState || _socket.state() == QLocalSocket::UnconnectedState; }, timeout)
        && isConnected();
}

void ShellClient::write(const QByteArray &bytes)
{
    _socket.write(bytes);
    _socket.flush();
}

void ShellClient::send(const QString &line)
{
    write(line.toUtf8() + '\n');
}

void ShellClient::readLines()
{
    while (_socket.canReadLine()) {
        QString line = QString::fromUtf8(_socket.readLine());
        line.chop(1);
        _lines.append(line);
        Q_EMIT lineReceived(line);
    }
}

bool ShellClient::waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        connect(&_socket, &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
        connect(&_socket, &QLocalSocket::stateChanged, &loop, &QEventLoop::quit);
        loop.exec();
        readLines();
    }
    return true;
}

QStringList ShellClient::takeThrough(const std::function<bool(const QString &)> &matches, std::chrono::milliseconds timeout)
{
    qsizetype found = -1;
    qsizetype scanned = 0;
    waitFor(
        [&] {
            for (; scanned < _lines.size(); ++scanned) {
                if (matches(_lines.at(scanned))) {
                    found = scanned;
                    return true;
                }
            }
            return false;
        },
        timeout);
    if (found < 0) {
        return {};
    }
    const QStringList taken = _lines.mid(0, found + 1);
    _lines.remove(0, found + 1);
    return taken;
}

QString ShellClient::takeStartingWith(const QString &prefix, std::chrono::milliseconds timeout)
{
    const QStringList taken = takeThrough([&prefix](const QString &line) { return line.startsWith(prefix); }, timeout);
    return taken.isEmpty() ? QString() : taken.last();
}

QStringList ShellClient::takeBlock(const QString &first, const QString &last, std::chrono::milliseconds timeout)
{
    QStringList taken = takeThrough([&last](const QString &line) { return line == last; }, timeout);
    const qsizetype start = taken.indexOf(first);
    return start < 0 ? QStringList() : taken.mid(start);
}

bool ShellClient::waitForDisconnected(std::chrono::milliseconds timeout)
{
    return waitFor([this] { return _socket.state() == QLocalSocket::UnconnectedState; }, timeout);
}

}
