#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QLockFile>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <chrono>
#include <memory>

namespace HVX {

class InstanceListener;

// One process of the program per user holds the guard; the others can hand it messages. The holder keeps a lock
// file and listens on a local socket beside it, both in the user's runtime folder, the socket with user-only
// access. A lock left by a process that is gone is taken over. The holder listens and confirms on a thread of its
// own: a second start learns at once that its message arrived, however busy the holder's own thread is.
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
    // In the thread of this object, after the sender had its confirmation.
    void messageReceived(const QByteArray &message);

private:
    QString _socketPath;
    QLockFile _lock;
    bool _primary = false;
    QThread _listenerThread;
    // Lives in the listener thread, which deletes it as it ends.
    InstanceListener *_listener = nullptr;
};

}
