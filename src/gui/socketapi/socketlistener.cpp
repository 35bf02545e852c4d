#include "socketapi/socketlistener.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcSocketListener, "gui.socketapi", QtInfoMsg)

constexpr qsizetype filterSize = 1024;
constexpr int waitForWrittenMs = 1000;

// A line's command word, for the log: the text after it can be long, and lines go to many clients.
QStringView commandOf(const QString &message)
{
    const auto end = std::find_if(message.cbegin(), message.cend(), [](QChar c) { return c == u':' || c == u'|' || c == u'\n'; });
    return QStringView(message.cbegin(), end);
}

qsizetype lowBit(size_t hash)
{
    return static_cast<qsizetype>(hash % filterSize);
}

qsizetype highBit(size_t hash)
{
    return static_cast<qsizetype>((hash >> 16) % filterSize);
}
}

namespace HVX {

SocketListener::SocketListener(QLocalSocket *socket)
    : socket(socket)
    , watchedDirectories(filterSize)
{
}

void SocketListener::sendMessage(const QString &message, bool doWait) const
{
    if (!socket) {
        qCInfo(lcSocketListener) << "Not sending message to dead socket:" << commandOf(message);
        return;
    }
    qCInfo(lcSocketListener) << "Sending SocketAPI message -->" << commandOf(message) << "to" << socket.data();
    QString line = message;
    if (!line.endsWith(QLatin1Char('\n'))) {
        line.append(QLatin1Char('\n'));
    }
    const QByteArray bytes = line.toUtf8();
    const qint64 sent = socket->write(bytes);
    if (doWait) {
        socket->waitForBytesWritten(waitForWrittenMs);
    }
    if (sent != bytes.size()) {
        qCWarning(lcSocketListener) << "Could not send all data on socket for " << commandOf(message);
    }
}

void SocketListener::sendErrorReply(const QString &text) const
{
    sendMessage(QStringLiteral("ERROR:") + text);
}

void SocketListener::watchDirectory(size_t directoryHash)
{
    watchedDirectories.setBit(lowBit(directoryHash));
    watchedDirectories.setBit(highBit(directoryHash));
}

bool SocketListener::isWatching(size_t directoryHash) const
{
    return watchedDirectories.testBit(lowBit(directoryHash)) && watchedDirectories.testBit(highBit(directoryHash));
}

void SocketListener::sendIfWatching(const QString &message, size_t directoryHash) const
{
    if (isWatching(directoryHash)) {
        sendMessage(message);
    }
}

}
