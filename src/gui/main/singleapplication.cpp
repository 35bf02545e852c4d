/*
 * Decides by a lock file which process is the primary instance and carries messages from later
 * processes to it over a local socket. The primary starts a listener thread that owns the server,
 * reads one framed message per connection, answers with one byte and passes the message to the
 * guard's thread through a queued signal. A later process does the reverse with blocking calls: it
 * connects, writes the frame and waits for that byte. Both sides depend on the same header size
 * and the same answer byte.
 */
#include "main/singleapplication.h"

#include "platform/localsockets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

namespace {
Q_LOGGING_CATEGORY(lcSingleApplication, "gui.main", QtInfoMsg)

// A message is its length (four bytes, big-endian) and its bytes; the receiver answers with one byte.
constexpr qsizetype headerSize = 4;
constexpr char receivedAck = '\x06';

// The size is cast to 32 bits, which is enough because sendMessage refuses anything above
// MaxMessageSize first. A message "quit" becomes the bytes 00 00 00 04 followed by its four
// letters, eight in all.
QByteArray frame(const QByteArray &message)
{
    QByteArray out(headerSize, '\0');
    qToBigEndian(static_cast<quint32>(message.size()), out.data());
    return out + message;
}
}

namespace HVX {

// The guard's local server, in the listener thread: reads each connection's message, confirms it and hands it on.
class InstanceListener : public QObject
{
    Q_OBJECT
public:
    bool listen(const QString &name)
    {
        // Created here and not in a constructor, because this method runs in the listener thread
        // and the server's events must be handled there.
        _server = new QLocalServer(this);
        connect(_server, &QLocalServer::newConnection, this, &InstanceListener::acceptConnections);
        if (!PlatformLayer::LocalSockets::listen(*_server, name)) {
            _error = _server->errorString();
            return false;
        }
        return true;
    }
    QString errorString() const { return _error; }

Q_SIGNALS:
    void messageReceived(const QByteArray &message);

private:
    void acceptConnections();
    void readMessage(QLocalSocket *socket);

    QLocalServer *_server = nullptr;
    QString _error;
};

SingleApplication::SingleApplication(const QString &name, QObject *parent)
    : QObject(parent)
    , _socketPath(PlatformLayer::LocalSockets::serverPath((name.isEmpty() ? QCoreApplication::applicationName() : name) + QStringLiteral(".instance")))
    , _lock(_socketPath + QStringLiteral(".lock"))
{
    QDir().mkpath(QFileInfo(_socketPath).path());
    // Only the lock decides: a socket file of a process that is gone must not make a second primary instance.
    _lock.setStaleLockTime(0);
    // With a zero wait a second start learns its role at once. LockFailedError means another
    // process holds the lock; this object then stays secondary and starts no thread.
    if (!_lock.tryLock(0)) {
        if (_lock.error() == QLockFile::LockFailedError) {
            return;
        }
        // Better two instances than none at all.
        qCWarning(lcSingleApplication) << "Could not take the instance lock, running without it:" << _socketPath << _lock.error();
    }
    _primary = true;
    _listenerThread.setObjectName(QStringLiteral("instance listener"));
    _listener = new InstanceListener;
    _listener->moveToThread(&_listenerThread);
    // The deletion is carried out by the ending thread itself, since the listener belongs to it.
    connect(&_listenerThread, &QThread::finished, _listener, &QObject::deleteLater);
    // Queued to this object's thread: what a message asks for runs there.
    connect(_listener, &InstanceListener::messageReceived, this, &SingleApplication::messageReceived, Qt::QueuedConnection);
    _listenerThread.start();
    bool listening = false;
    const QString serverName = QFileInfo(_socketPath).fileName();
    // The thread must already be running, or this blocking call would never return. Blocking also
    // keeps the reference to the local variable valid and lets the error text be read afterwards
    // without a race.
    QMetaObject::invokeMethod(
        _listener, [this, &listening, serverName] { listening = _listener->listen(serverName); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        // The process stays primary even when it cannot listen; later starts then find the lock
        // taken and their messages time out.
        qCWarning(lcSingleApplication) << "Could not listen for other instances on" << _socketPath << _listener->errorString();
    }
}

SingleApplication::~SingleApplication()
{
    // A QThread must not be destroyed while it runs. The lock is a member and is released after
    // this body, so the listener has ended before another process can become primary.
    if (_listenerThread.isRunning()) {
        _listenerThread.quit();
        _listenerThread.wait();
    }
}

void InstanceListener::acceptConnections()
{
    while (auto *socket = _server->nextPendingConnection()) {
        // The runtime folder's modes alone do not keep other users from making this instance show itself or quit.
        if (!PlatformLayer::LocalSockets::acceptOnlyCurrentUser(socket)) {
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [socket, this] { readMessage(socket); });
        // Bytes that arrived before readyRead was connected raise no new signal, so the message is
        // tried once directly.
        readMessage(socket);
    }
}

void InstanceListener::readMessage(QLocalSocket *socket)
{
    if (socket->property("done").toBool() || socket->bytesAvailable() < headerSize) {
        return;
    }
    // Peeked, not read, so that an incomplete message leaves the buffer untouched and the next
    // readyRead starts over. With six of the eight bytes of "quit" present, the method returns and
    // consumes nothing.
    QByteArray header = socket->peek(headerSize);
    const auto size = static_cast<qsizetype>(qFromBigEndian<quint32>(header.constData()));
    // Checked on the announced size, before the body is awaited, so an oversized message is never
    // collected.
    if (size > SingleApplication::MaxMessageSize) {
        qCWarning(lcSingleApplication) << "Refusing an instance message of" << size << "bytes";
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < headerSize + size) {
        return;
    }
    socket->read(headerSize);
    const QByteArray message = socket->read(size);
    // One message per connection.
    socket->setProperty("done", true);
    // The answer confirms receipt, not handling: it leaves before the signal is emitted, so a busy
    // main thread does not delay the sender.
    socket->write(&receivedAck, 1);
    socket->flush();
    Q_EMIT messageReceived(message);
}

bool SingleApplication::sendMessage(const QByteArray &message, std::chrono::milliseconds timeout)
{
    if (_primary || message.size() > MaxMessageSize) {
        return false;
    }
    // One deadline covers connecting, writing and waiting for the answer: two of five seconds
    // spent connecting leave three for the rest.
    QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(_socketPath);
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) {
            break;
        }
        // The primary instance may hold the lock but not listen yet.
        if (deadline.hasExpired()) {
            qCWarning(lcSingleApplication) << "Could not reach the running instance on" << _socketPath << socket.errorString();
            return false;
        }
        // Brings the socket back to the unconnected state, which the next connectToServer needs;
        // the pause keeps the retries from spinning.
        socket.abort();
        QThread::msleep(50);
    }
    socket.write(frame(message));
    while (socket.bytesToWrite() > 0) {
        // The lower bound of one millisecond matters because a negative time-out would wait
        // without limit.
        if (!socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) {
            qCWarning(lcSingleApplication) << "Could not send the message to the running instance" << socket.errorString();
            return false;
        }
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) {
            qCWarning(lcSingleApplication) << "The running instance did not confirm the message" << socket.errorString();
            return false;
        }
    }
    char ack = 0;
    socket.read(&ack, 1);
    socket.disconnectFromServer();
    return ack == receivedAck;
}

}

#include "singleapplication.moc"
