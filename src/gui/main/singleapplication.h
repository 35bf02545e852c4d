#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QLockFile>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace HVX {

// One process of the program per user holds the guard; the others can hand it messages. The holder keeps a lock
// file and listens on a local socket beside it, both in the user's runtime folder, the socket with user-only
// access. A lock left by a process that is gone is taken over.
class SingleApplication : public QObject
{
    Q_OBJECT
public:
    // The name defaults to the application name.
    explicit SingleApplication(const QString &name = {}, QObject *parent = nullptr);
    ~SingleApplication() override;

    bool isPrimaryInstance() const { return _primary; }

    // From a second process: true once the primary instance has received the whole message. Waits at most the
    // time-out, also for a primary instance that is still starting to listen.
    bool sendMessage(const QByteArray &message, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Where the guard listens: in the user's runtime folder, beside its lock file.
    QString socketPath() const { return _socketPath; }

    // Longer messages are refused.
    static constexpr qsizetype MaxMessageSize = 1024 * 1024;

Q_SIGNALS:
    void messageReceived(const QByteArray &message);

private:
    void acceptConnections();
    void readMessage(QLocalSocket *socket);

    QString _socketPath;
    QLockFile _lock;
    bool _primary = false;
    QLocalServer *_server = nullptr;
};

}
