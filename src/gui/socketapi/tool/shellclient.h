#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtNetwork/QLocalSocket>

#include <chrono>
#include <functional>

namespace HVX {

// A client of the shell-integration socket as a shell extension is one: it writes request lines and collects
// the lines the server sends, answers and pushes alike, in arrival order.
class ShellClient : public QObject
{
    Q_OBJECT
public:
    explicit ShellClient(QObject *parent = nullptr);

    bool connectTo(const QString &socketPath, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool isConnected() const { return _socket.state() == QLocalSocket::ConnectedState; }
    QLocalSocket &socket() { return _socket; }

    // Writes the text as it is: one or more lines with their line feeds, or part of one.
    void write(const QByteArray &bytes);
    // One request line; the line feed is added.
    void send(const QString &line);

    // Every line received and not yet taken, oldest first, without line feeds.
    const QStringList &lines() const { return _lines; }
    void clear() { _lines.clear(); }

    // Waits for the first line that matches and takes it with every line before it, oldest first; empty when
    // none came in time.
    QStringList takeThrough(const std::function<bool(const QString &)> &matches, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The first line that starts with the prefix; the lines before it are dropped.
    QString takeStartingWith(const QString &prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The lines from the first one that equals first up to the one that equals last, both included; empty when
    // last did not come in time. Lines before first are dropped.
    QStringList takeBlock(const QString &first, const QString &last, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Processes events until the server ends the connection; false when it did not in time.
    bool waitForDisconnected(std::chrono::milliseconds timeout = std::chrono::seconds(5));

Q_SIGNALS:
    void lineReceived(const QString &line);

private:
    void readLines();
    bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout);

    QLocalSocket _socket;
    QStringList _lines;
};

}
