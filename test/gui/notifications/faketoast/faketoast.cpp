// A stand-in for the toast tool, placed beside the tests that start it. It records its command line and sends
// the replies that the test scripted for the notification's title, each on a connection of its own, to the
// local server named by "-pipename".
//
// FAKETOAST_RECORD: a file that gets one JSON line per start: {"pid": N, "args": [...]}.
// FAKETOAST_SCRIPT: a JSON object from title to a list of replies; "{id}" in a reply stands for the value of
// "-id". A title without replies gets none.

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QLocalSocket>

namespace {
QString argument(const QStringList &arguments, const QString &flag)
{
    const auto at = arguments.indexOf(flag);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xff));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

bool record(const QStringList &arguments)
{
    QFile file(qEnvironmentVariable("FAKETOAST_RECORD"));
    if (!file.open(QIODevice::Append)) {
        return false;
    }
    const QJsonObject line{{QStringLiteral("pid"), QCoreApplication::applicationPid()}, {QStringLiteral("args"), QJsonArray::fromStringList(arguments)}};
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    return true;
}

QStringList scriptedReplies(const QString &title)
{
    QFile file(qEnvironmentVariable("FAKETOAST_SCRIPT"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList replies;
    for (const auto &reply : QJsonDocument::fromJson(file.readAll()).object().value(title).toArray()) {
        replies.append(reply.toString());
    }
    return replies;
}

// Sends one reply and waits until the program has read it and closed the connection, so that replies arrive in
// order.
bool send(const QString &server, const QString &reply)
{
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(5000)) {
        return false;
    }
    socket.write(utf16le(reply));
    if (!socket.waitForBytesWritten(5000)) {
        return false;
    }
    return socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(10000);
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (!record(arguments)) {
        return 2;
    }
    const QString id = argument(arguments, QStringLiteral("-id"));
    const QString server = argument(arguments, QStringLiteral("-pipename"));
    for (QString reply : scriptedReplies(argument(arguments, QStringLiteral("-t")))) {
        if (!send(server, reply.replace(QLatin1String("{id}"), id))) {
            return 3;
        }
    }
    return 0;
}
