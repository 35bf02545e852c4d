#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace HVX::Test {

// A D-Bus session bus of this test alone, with no services that start on demand. Create it before anything of
// the process uses the session bus: it becomes DBUS_SESSION_BUS_ADDRESS, so QDBusConnection::sessionBus()
// reaches it. Services a test registers there are not seen by tests running beside it.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool isRunning() const { return !_address.isEmpty(); }
    QString address() const { return _address; }
    QString errorString() const { return _error; }

private:
    QTemporaryDir _dir;
    QProcess _daemon;
    QString _address;
    QString _error;
};

}
