// pelmordocsshell: talks to the shell-integration socket of the running program as a shell extension does, for
// trying the protocol by hand.
//   pelmordocsshell [--socket PATH] [--wait MS] [REQUEST...]
// Sends each request line (or, without any, the lines of standard input), then prints every line the server
// sends until it has been quiet for the wait (default 500 ms). A path list joins its paths with "\x1e".

#include "shellclient.h"

#include "socketapi/socketapi.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTextStream>

#include <chrono>
#include <cstdio>

using namespace HVX;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Talks to the shell-integration socket of the running program."));
    parser.addHelpOption();
    const QCommandLineOption socketOption(QStringLiteral("socket"), QStringLiteral("The socket (default: this user's)."), QStringLiteral("path"),
        SocketApi::socketPath());
    const QCommandLineOption waitOption(
        QStringLiteral("wait"), QStringLiteral("Milliseconds of quiet after which the client ends."), QStringLiteral("ms"), QStringLiteral("500"));
    parser.addOptions({socketOption, waitOption});
    parser.addPositionalArgument(QStringLiteral("request"), QStringLiteral("Request lines, for example VERSION or GET_MENU_ITEMS:/path."));
    parser.process(app);

    QStringList requests = parser.positionalArguments();
    if (requests.isEmpty()) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read standard input\n");
            return 2;
        }
        while (!input.atEnd()) {
            QString line = QString::fromUtf8(input.readLine());
            if (line.endsWith(QLatin1Char('\n'))) {
                line.chop(1);
            }
            if (!line.isEmpty()) {
                requests.append(line);
            }
        }
    }
    for (QString &request : requests) {
        request.replace(QLatin1String("\\x1e"), QString(QChar(0x1E)));
    }

    ShellClient client;
    const QString socketPath = parser.value(socketOption);
    if (!client.connectTo(socketPath)) {
        std::fprintf(stderr, "cannot connect to %s: %s\n", qPrintable(socketPath), qPrintable(client.socket().errorString()));
        return 1;
    }
    QTextStream out(stdout);
    QObject::connect(&client, &ShellClient::lineReceived, &client, [&out](const QString &line) {
        QString shown = line;
        shown.replace(QChar(0x1E), QLatin1String("\\x1e"));
        out << shown << Qt::endl;
    });
    for (const QString &request : requests) {
        client.send(request);
    }
    const std::chrono::milliseconds quiet(parser.value(waitOption).toInt());
    QElapsedTimer sinceLast;
    sinceLast.start();
    QObject::connect(&client, &ShellClient::lineReceived, &client, [&sinceLast] { sinceLast.restart(); });
    while (client.isConnected() && sinceLast.elapsed() < quiet.count()) {
        client.waitForDisconnected(std::chrono::milliseconds(50));
    }
    return client.isConnected() ? 0 : 3;
}
