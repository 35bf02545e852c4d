#pragma once

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace HVX::Test {

// Runs one of the built programs with its own home, configuration, data and cache folders (kept as long as the
// object or another process made from it lives) and no token or logging rules from the test's environment.
class ProgramProcess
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

    // A program of the build's "bin" folder.
    explicit ProgramProcess(const QString &programName);
    virtual ~ProgramProcess();

    // Another process of the same program with the same folders and environment.
    std::unique_ptr<ProgramProcess> another() const;

    static QString programPath(const QString &programName);
    QString programPath() const { return _programPath; }
    void setProgramPath(const QString &path) { _programPath = path; }
    // The folder of one of the environment's variables ("HOME", "XDG_CONFIG_HOME", ...).
    QString folder(const char *variable) const { return _environment.value(QLatin1String(variable)); }
    QProcessEnvironment &environment() { return _environment; }

    Result run(const QStringList &arguments, int timeoutMs = 120000);
    // Starts the program and returns at once; the caller waits, reads or kills. Standard input is closed.
    void start(const QStringList &arguments);
    QProcess &process() { return *_process; }
    Result collect();

private:
    ProgramProcess(const ProgramProcess &other);

    std::shared_ptr<QTemporaryDir> _home;
    QString _programPath;
    QProcessEnvironment _environment;
    std::unique_ptr<QProcess> _process;
};

}
