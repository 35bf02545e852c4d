/*
 * Runs the local socket server for shell extensions, from accepting a client to calling the method
 * for each line it sends. The constructor prepares the socket's path and folder, and
 * startShellIntegration() then begins to listen. Every accepted client gets an entry in _listeners
 * and hears at once which roots exist. Incoming bytes are cut into lines, and dispatchLine()
 * builds a method signature from the command and looks it up in the meta object. Plain commands
 * run at once, ASYNC_ and V2/ commands later from the event loop with a job object that carries
 * the reply.
 */
#include "socketapi/socketapi.h"

#include "accountmanager/accountmanager.h"
#include "common/asserts/asserts.h"
#include "platform/localsockets.h"
#include "socketapi/socketapijob.h"
#include "socketapi/socketapijobv2.h"
#include "socketapi/socketlistener.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaMethod>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtNetwork/QLocalSocket>

Q_LOGGING_CATEGORY(lcSocketApi, "gui.socketapi", QtInfoMsg)

namespace {
const QString asyncPrefix()
{
    return QStringLiteral("ASYNC_");
}

const QString v2Prefix()
{
    return QStringLiteral("V2/");
}
}

namespace HVX {

SocketApi::SocketApi(QObject *parent)
    : QObject(parent)
{
    // The queued calls in dispatchLine() copy their arguments into an event, which needs these
    // types registered.
    qRegisterMetaType<SocketListener *>("SocketListener*");
    qRegisterMetaType<QSharedPointer<SocketApiJob>>("QSharedPointer<SocketApiJob>");
    qRegisterMetaType<QSharedPointer<SocketApiJobV2>>("QSharedPointer<SocketApiJobV2>");

    _pipeName = socketPath();
    // A socket file left by a process that crashed would make listen() fail on Unix with the
    // address in use.
    QLocalServer::removeServer(_pipeName);
    // The socket itself is made for the user alone; its folder is the user's too.
    _localServer.setSocketOptions(QLocalServer::UserAccessOption);
    const QString directory = QFileInfo(_pipeName).dir().path();
    if (!QFileInfo::exists(directory)) {
        // mkpath() creates the folder with default permissions, so it is narrowed to the owner
        // right after.
        const bool created = QDir().mkpath(directory)
            && QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qCDebug(lcSocketApi) << "creating" << directory << created;
    }

    connect(&_localServer, &QLocalServer::newConnection, this, &SocketApi::slotNewConnection);
    connect(AccountManager::instance(), &AccountManager::accountRemoved, this, [this](const AccountStatePtr &accountState) {
        if (accountState && _announcedAccounts.contains(accountState->account())) {
            unregisterAccount(accountState->account());
        }
    });
}

SocketApi::~SocketApi()
{
    qCDebug(lcSocketApi) << "dtor";
    _localServer.close();
    // Sockets from nextPendingConnection() are children of the server and are destroyed with it.
    // _localServer is declared after _listeners and so destroyed before it, which lets the
    // destroyed handler still reach the map.
    HV_ASSERT(_listeners.isEmpty() || _listeners.first()->socket->parent() == &_localServer);
    _listeners.clear();
}

QString SocketApi::socketPath()
{
    // Read once per process; USERNAME counts only when USER is not set.
    static const QString userName = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/')
        + QStringLiteral("%1-%2").arg(Theme::instance()->appName(), userName);
}

QStringList SocketApi::splitFileList(const QString &argument)
{
    // An empty argument gives one empty part, not an empty list.
    return argument.split(QChar(0x1E));
}

void SocketApi::startShellIntegration()
{
    // A failure is only logged and the program goes on without the server; isListening() tells the
    // difference.
    if (_localServer.listen(_pipeName)) {
        qCInfo(lcSocketApi) << "server started, listening at " << _pipeName;
    } else {
        qCWarning(lcSocketApi) << "can't start server" << _pipeName << _localServer.errorString();
    }
}

void SocketApi::slotNewConnection()
{
    QLocalSocket *socket = _localServer.nextPendingConnection();
    if (!socket) {
        return;
    }
    // Only this user's programs may ask about this user's files or act on them.
    if (!PlatformLayer::LocalSockets::acceptOnlyCurrentUser(socket)) {
        return;
    }
    qCInfo(lcSocketApi) << "New connection" << socket;
    connect(socket, &QLocalSocket::readyRead, this, &SocketApi::slotReadSocket);
    connect(socket, &QLocalSocket::disconnected, this, [socket] {
        qCInfo(lcSocketApi) << "Lost connection " << socket;
        socket->deleteLater();
    });
    // The entry lives until the socket object itself is gone, not just disconnected. By then the
    // pointer is a bare key and must not be dereferenced.
    connect(socket, &QObject::destroyed, this, [this, socket] { _listeners.remove(socket); });
    HV_ASSERT(socket->readAll().isEmpty());

    _listeners.insert(socket, QSharedPointer<SocketListener>::create(socket));
    const auto &listener = _listeners[socket];

    // The clients already connected know every root.
    for (const auto &account : std::as_const(_announcedAccounts)) {
        if (account->hasDefaultSyncRoot()) {
            listener->sendMessage(buildRegisterPathMessage(account->defaultSyncRoot()));
        }
    }
    announceFoldersTo(*listener);
}

void SocketApi::slotReadSocket()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    HV_ENFORCE(socket);

    // Stands in for a socket that has no entry, so that dispatchLine() always gets a listener
    // object to reply through.
    static const auto deadListener = QSharedPointer<SocketListener>::create(nullptr);
    const QSharedPointer<SocketListener> listener = _listeners.value(socket, deadListener);

    // What waits for its line feed stays in memory: past the longest line the client is dropped.
    const auto dropOverlong = [socket] {
        qCWarning(lcSocketApi) << "Dropping the connection" << socket << ": a line longer than" << maxLineLength << "bytes";
        socket->abort();
    };
    // Only whole lines are taken; an unfinished one stays in the socket's buffer until more bytes
    // arrive.
    while (socket->canReadLine()) {
        const QByteArray bytes = socket->readLine();
        // readLine() keeps the line feed, hence the minus one: 4194304 bytes plus the line feed
        // still pass.
        if (bytes.size() - 1 > maxLineLength) {
            dropOverlong();
            return;
        }
        // Composed form gives a name one spelling: an "e" followed by a combining accent becomes
        // the single character "é".
        QString line = QString::fromUtf8(bytes).normalized(QString::NormalizationForm_C);
        line.chop(1);
        qCInfo(lcSocketApi) << "Received SocketAPI message <--" << line << "from" << socket;
        dispatchLine(line, listener);
    }
    if (socket->bytesAvailable() > maxLineLength) {
        dropOverlong();
    }
}

void SocketApi::dispatchLine(const QString &line, const QSharedPointer<SocketListener> &listener)
{
    // Only the first colon separates, so "share:/a/b:c" becomes the command SHARE with the
    // argument "/a/b:c". A line without a colon is all command, with an empty argument.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QString command = (colon < 0 ? line : line.left(colon)).toUpper();
    const QString argument = colon < 0 ? QString() : line.mid(colon + 1);

    // indexOfMethod() wants the normalized signature, where a const reference is written as the
    // plain type. "V2/LIST_ACCOUNTS" becomes
    // "command_V2_LIST_ACCOUNTS(QSharedPointer<SocketApiJobV2>)", since a slash cannot be part of
    // a method name. The fixed "command_" start keeps the other slots out of a client's reach.
    QByteArray signature;
    if (command.startsWith(asyncPrefix())) {
        signature = "command_" + command.toUtf8() + "(QSharedPointer<SocketApiJob>)";
    } else if (command.startsWith(v2Prefix())) {
        signature = "command_V2_" + command.mid(v2Prefix().size()).toUtf8() + "(QSharedPointer<SocketApiJobV2>)";
    } else {
        signature = "command_" + command.toUtf8() + "(QString,SocketListener*)";
    }
    const int index = staticMetaObject.indexOfMethod(signature.constData());
    if (index == -1) {
        listener->sendErrorReply(QStringLiteral("Function %1 not found").arg(QString::fromUtf8(signature)));
    }
    HV_ASSERT(index != -1);
    const QMetaMethod method = index == -1 ? QMetaMethod() : staticMetaObject.method(index);

    const auto notSupported = [&] {
        qCWarning(lcSocketApi) << "The command is not supported by this version of the client:" << command << "with argument:" << argument;
    };

    // A line that cannot be read is answered with its error; the lines after it are still handled.
    if (command.startsWith(asyncPrefix())) {
        const QStringList parts = argument.split(QLatin1Char('|'));
        if (parts.size() != 2) {
            listener->sendErrorReply(QStringLiteral("argument count is wrong"));
            return;
        }
        // Text that is not a JSON object gives empty arguments here, not an error; the V2 branch
        // does report a parse error.
        const QJsonObject arguments = QJsonDocument::fromJson(parts.at(1).toUtf8()).object();
        // With deleteLater() as the deleter, the last reference may go while one of the job's own
        // methods is still running.
        const QSharedPointer<SocketApiJob> job(new SocketApiJob(parts.at(0), listener, arguments), &QObject::deleteLater);
        if (method.isValid()) {
            // Queued, so the command starts after this read is done, and a plain command on a
            // later line may overtake it. The event's copy of the pointer keeps the job alive
            // until then.
            method.invoke(this, Qt::QueuedConnection, Q_ARG(QSharedPointer<SocketApiJob>, job));
        } else {
            notSupported();
            job->rejectWith(QStringLiteral("command not found"));
        }
    } else if (command.startsWith(v2Prefix())) {
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(argument.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            qCWarning(lcSocketApi) << "Invalid json" << argument << error.errorString();
            listener->sendErrorReply(error.errorString());
            return;
        }
        const auto job = QSharedPointer<SocketApiJobV2>::create(listener, command, json.object());
        if (method.isValid()) {
            method.invoke(this, Qt::QueuedConnection, Q_ARG(QSharedPointer<SocketApiJobV2>, job));
        } else {
            notSupported();
            job->replyFailure(QStringLiteral("command not found"));
        }
    } else if (method.isValid()) {
        HV_ASSERT(thread() == QThread::currentThread());
        // Runs before the next line is read. The raw pointer is valid for the call because the
        // caller holds the shared one; a command that goes on later cannot rely on it.
        method.invoke(this, Qt::DirectConnection, Q_ARG(QString, argument), Q_ARG(SocketListener*, listener.data()));
    }
}

void SocketApi::broadcastMessage(const QString &message, bool doWait)
{
    for (const auto &listener : std::as_const(_listeners)) {
        listener->sendMessage(message, doWait);
    }
}

}
