#pragma once

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

namespace HVX::Test {

// Runs the built console program with its own configuration and cache folders and no token in the environment.
class CmdProcess
{
public:
    struct Result
    {
        int exitCode = -1;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        bool finished = false;
        QString out;
        QString err;
        // Both streams, for messages in failures.
        QString describe() const;
    };

    CmdProcess();

    static QString programPath();
    QProcessEnvironment &environment() { return _environment; }

    Result run(const QStringList &arguments, int timeoutMs = 120000);
    // Starts the program and returns at once; the caller waits, reads or kills.
    void start(const QStringList &arguments);
    QProcess &process() { return _process; }
    Result collect();

    // The arguments of a sync of the default user with her app token.
    static QStringList syncArguments(const QString &url, const QString &space = {}, const QString &localDir = {});

private:
    QTemporaryDir _home;
    QProcessEnvironment _environment;
    QProcess _process;
};

}
