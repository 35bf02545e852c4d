/*
 * Runs the toast tool as a separate process for each notification and receives its answer over a
 * local socket. The command line carries the server's name and our id, and the tool sends the id
 * back in its reply. The process id noted in notify is what handleReply compares with the sender
 * before applyReply may touch a notification. A reply that passes then ends its notification, or
 * is announced as a click on an unknown one.
 */
#include "notifications/snoretoast/snoretoast.h"

#include "notifications/snoretoast/snoretoastreply.h"
#include "notifications/systemnotificationmanager.h"
#include "platform/localsockets.h"
#include "resources/resources.h"
#include "theme/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

namespace {
Q_LOGGING_CATEGORY(lcSnoreToast, "gui.notifications.snoretoast", QtInfoMsg)

const QString toolName = QStringLiteral("SnoreToast.exe");
}

namespace HVX {

SnoreToast::SnoreToast(SystemNotificationManager *parent)
    : SystemNotificationBackend(parent)
    , _toolPath(locateSnoreToast())
    , _server(new QLocalServer(this))
{
    // Without the tool the server does not listen, and canNotify turns down every request, so the
    // manager falls back to the tray.
    if (_toolPath.isEmpty()) {
        qCWarning(lcSnoreToast) << "Failed to locate SnoreToast.exe";
        return;
    }
    qCDebug(lcSnoreToast) << "Located SnoreToast.exe in" << _toolPath;
    connect(_server, &QLocalServer::newConnection, this, &SnoreToast::onNewConnection);
    if (!PlatformLayer::LocalSockets::listen(*_server, QStringLiteral("%1.SnoreToast").arg(Theme::instance()->orgDomainName()))) {
        qCWarning(lcSnoreToast) << "Failed to listen on the server" << _server->errorString();
    }
}

SnoreToast::~SnoreToast() = default;

QString SnoreToast::locateSnoreToast()
{
    // Giving the program's folder as the list of paths keeps findExecutable from using the PATH
    // variable.
    return QStandardPaths::findExecutable(toolName, {QCoreApplication::applicationDirPath()});
}

QString SnoreToast::serverName() const
{
    return _server->fullServerName();
}

bool SnoreToast::canNotify(const SystemNotificationRequest &)
{
    return !_toolPath.isEmpty();
}

void SnoreToast::notify(const SystemNotificationRequest &request)
{
    auto *process = new QProcess(this);
    // Error output is merged in, so the one readAll at the end logs both streams.
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::finished, this, [process] {
        process->deleteLater();
        qCDebug(lcSnoreToast) << "SnoreToast.exe said:" << process->readAll();
    });

    // Each value is an argument of its own and no shell is involved, so blanks or quotes in a
    // title need no escaping here.
    QStringList arguments{
        QStringLiteral("-t"),
        request.title(),
        QStringLiteral("-m"),
        request.text(),
        QStringLiteral("-pipename"),
        _server->fullServerName(),
        QStringLiteral("-id"),
        QString::number(request.id()),
        QStringLiteral("-appId"),
        Theme::instance()->orgDomainName(),
        QStringLiteral("-pid"),
        QString::number(QCoreApplication::applicationPid()),
        QStringLiteral("-application"),
        QCoreApplication::applicationFilePath(),
    };
    // A null icon gives no picture file: the tool gets no path to a file that is not there.
    const QString picture = Resources::iconToFileSystemUrl(request.icon(), "png").toLocalFile();
    if (!picture.isEmpty() && QFileInfo::exists(picture)) {
        arguments << QStringLiteral("-p") << picture;
    }
    if (!request.buttons().isEmpty()) {
        arguments << QStringLiteral("-b") << request.buttons().join(QLatin1Char(';'));
    }
    process->start(_toolPath, arguments, QIODevice::ReadWrite);
    // The process id is zero when the tool is not running, and such an id must not enter the table
    // of permitted senders.
    if (const qint64 pid = process->processId(); pid > 0) {
        _toolProcesses.insert(request.id(), pid);
    }
}

void SnoreToast::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (auto *socket = _server->nextPendingConnection()) {
        // The socket is the context of the connection, so the handler ends with it.
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { handleReply(socket); });
    }
}

void SnoreToast::handleReply(QLocalSocket *socket)
{
    // Each connection is used for one reply. The deletion is deferred, so the socket can still be
    // read and asked for its peer below.
    socket->deleteLater();
    const auto reply = SnoreToastReply::fromBytes(socket->readAll());
    qCDebug(lcSnoreToast) << "Notification response:" << reply.text();
    qDebug() << reply.pairs();

    const QString idText = reply.value(QStringLiteral("notificationId"));
    qCInfo(lcSnoreToast) << "Notification" << idText << "Closed with action:" << reply.value(QStringLiteral("action"));

    // Any process of the user can reach the server: only the tool that was started for a notification speaks
    // for it.
    const auto peer = PlatformLayer::LocalSockets::peerProcessId(*socket);
    const auto id = reply.notificationId();
    // If process 4100 was started for notification 5, its reply for 5 passes and its reply for 6
    // is ignored. An id without an entry yields 0 from the table.
    const bool fromItsTool = peer && id && _toolProcesses.value(*id) == *peer;
    // A tool's reply without a readable id names no notification it could end wrongly. It is let
    // through, and applyReply reports it as an unknown click.
    const bool fromSomeTool = peer && std::find(_toolProcesses.cbegin(), _toolProcesses.cend(), *peer) != _toolProcesses.cend();
    if (!fromItsTool && !(fromSomeTool && !id)) {
        qCWarning(lcSnoreToast) << "Ignored a notification response that does not come from the toast tool of notification" << idText;
        return;
    }
    applyReply(reply);
}

// Expects a reply whose sender handleReply has checked. A notification that has already ended is
// no longer found, so a second reply for it takes the unknown path too.
void SnoreToast::applyReply(const SnoreToastReply &reply)
{
    const auto id = reply.notificationId();
    auto *live = id ? notification(*id) : nullptr;
    if (!live) {
        qCWarning(lcSnoreToast) << "Received notification response for unknown notification with the id:"
                                << reply.value(QStringLiteral("notificationId"));
        Q_EMIT notificationManager()->unknownNotificationClicked();
        return;
    }
    const auto action = reply.action();
    // The unknown word is only logged: the notification still ends below, as a click, because
    // result falls back to that.
    if (!action) {
        qCWarning(lcSnoreToast) << "Error:" << reply.text();
    } else if (*action == SnoreToastReply::Action::ButtonClicked) {
        // Emitted before finishNotification, so listeners learn which button it was before they
        // learn of the end.
        Q_EMIT live->buttonClicked(reply.value(QStringLiteral("button")));
    }
    finishNotification(live, reply.result());
}

}
