#include "main/consolehandover.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include <cstdio>
#include <cstring>

namespace HVX::ConsoleHandOver {

bool isRequested(int argc, char **argv)
{
    return argc >= 2 && std::strcmp(argv[1], "--cmd") == 0;
}

QString cmdProgramPath()
{
    QString path = QCoreApplication::applicationFilePath();
#ifdef Q_OS_WIN
    path.chop(4); // ".exe"
    return path + QStringLiteral("cmd.exe");
#else
    return path + QStringLiteral("cmd");
#endif
}

int run(int argc, char **argv)
{
    // A Windows program of the windowed kind opens a console of its own here (AllocConsole, then the standard
    // streams on "CONIN$" and "CONOUT$"); elsewhere the program already runs on the console it was started from.
    QCoreApplication app(argc, argv);

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    const QString program = cmdProgramPath();
    process.start(program, QCoreApplication::arguments().mid(2), QIODevice::ReadWrite);

    int exitCode = 1;
    if (!process.waitForFinished(-1)) {
        std::printf("Failed to start %s\n", program.toLocal8Bit().constData());
    } else if (process.exitStatus() == QProcess::NormalExit) {
        exitCode = process.exitCode();
    } else {
        std::printf("%s did not end normally: %s\n", program.toLocal8Bit().constData(), process.errorString().toLocal8Bit().constData());
    }

    std::printf("Press enter to close");
    std::fflush(stdout);
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
    return exitCode;
}

}
