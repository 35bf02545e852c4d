/*
 * Starts a dbus-daemon with a configuration written to a temporary folder and reads the address it
 * prints. A step that fails leaves its reason in the error string and the address empty, which
 * makes isRunning() false.
 */
#include "support/gui/privatesessionbus.h"

#include "support/testutils.h"

namespace HVX::Test {

PrivateSessionBus::PrivateSessionBus()
{
    const QString config = writeFile(_dir.path(), QStringLiteral("session.conf"),
        QByteArrayLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig>\n"
                          "  <type>session</type>\n"
                          "  <listen>unix:tmpdir=/tmp</listen>\n"
                          "  <auth>EXTERNAL</auth>\n"
                          "  <policy context=\"default\">\n"
                          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                          "    <allow eavesdrop=\"true\"/>\n"
                          "    <allow own=\"*\"/>\n"
                          "  </policy>\n"
                          "</busconfig>\n"));
    if (config.isEmpty()) {
        _error = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // Without forking, the daemon stays the direct child of this process and the destructor can
    // end it; the address goes to standard output.
    _daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!_daemon.waitForStarted(10000)) {
        _error = _daemon.errorString();
        return;
    }
    QByteArray line;
    // The address may come in pieces, so reading goes on to the line end. The loop also ends when
    // 10 seconds pass without output or the daemon exits.
    while (!line.contains('\n') && _daemon.waitForReadyRead(10000)) {
        line += _daemon.readAllStandardOutput();
    }
    const QString address = QString::fromUtf8(line).trimmed();
    if (address.isEmpty()) {
        _error = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(_daemon.readAllStandardError());
        return;
    }
    _address = address;
    // Set last, so a failed start leaves the address the process had before.
    qputenv("DBUS_SESSION_BUS_ADDRESS", _address.toUtf8());
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (_daemon.state() != QProcess::NotRunning) {
        _daemon.terminate();
        if (!_daemon.waitForFinished(5000)) {
            _daemon.kill();
            _daemon.waitForFinished(5000);
        }
    }
}

}
