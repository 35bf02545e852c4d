/*
 * Starts a built program in an environment whose home and XDG folders lie in a temporary folder,
 * and gathers its exit state and output. run does all of it and blocks; start and collect are the
 * two halves for a test that acts while the program runs. Processes made by another share the
 * temporary folder, which goes when the last of them does.
 */
#include "support/programprocess.h"

#include <QtCore/QDir>

namespace HVX::Test {

QString ProgramProcess::Result::describe() const
{
    return QStringLiteral("exit %1 (%2)\nstdout:\n%3\nstderr:\n%4")
        .arg(QString::number(exitCode), exitStatus == QProcess::NormalExit ? QStringLiteral("normal") : QStringLiteral("crash"), out, err);
}

ProgramProcess::ProgramProcess(const QString &programName)
    : _home(std::make_shared<QTemporaryDir>())
    , _programPath(programPath(programName))
    , _environment(QProcessEnvironment::systemEnvironment())
    , _process(std::make_unique<QProcess>())
{
    _environment.remove(QStringLiteral("VELTARO_TOKEN"));
    _environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    // Settings, caches and the runtime folder of the run stay inside the test's own folder.
    for (const auto &[name, folder] : {std::pair{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_DATA_HOME", "data"},
             {"XDG_RUNTIME_DIR", "runtime"}}) {
        const QString path = _home->filePath(QLatin1String(folder));
        QDir().mkpath(path);
        _environment.insert(QLatin1String(name), path);
    }
    // The XDG rules want the runtime folder open to its owner alone, and programs may refuse or
    // complain about another mode.
    QFile::setPermissions(folder("XDG_RUNTIME_DIR"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ProgramProcess::ProgramProcess(const ProgramProcess &other)
    : _home(other._home)
    , _programPath(other._programPath)
    , _environment(other._environment)
    , _process(std::make_unique<QProcess>())
{
}

ProgramProcess::~ProgramProcess()
{
    if (_process->state() != QProcess::NotRunning) {
        _process->kill();
        _process->waitForFinished();
    }
}

std::unique_ptr<ProgramProcess> ProgramProcess::another() const
{
    return std::unique_ptr<ProgramProcess>(new ProgramProcess(*this));
}

QString ProgramProcess::programPath(const QString &programName)
{
    return qEnvironmentVariable("HVX_BINARY_DIR") + QStringLiteral("/bin/") + programName;
}

void ProgramProcess::start(const QStringList &arguments)
{
    // Passed on at each start, so changes made through environment() count up to this point.
    _process->setProcessEnvironment(_environment);
    _process->start(_programPath, arguments);
    _process->closeWriteChannel();
}

ProgramProcess::Result ProgramProcess::collect()
{
    Result result;
    // Reading empties the buffers: a second call gives just the output that came since the first.
    result.finished = _process->state() == QProcess::NotRunning;
    result.exitCode = _process->exitCode();
    result.exitStatus = _process->exitStatus();
    result.out = QString::fromLocal8Bit(_process->readAllStandardOutput());
    result.err = QString::fromLocal8Bit(_process->readAllStandardError());
    return result;
}

ProgramProcess::Result ProgramProcess::run(const QStringList &arguments, int timeoutMs)
{
    start(arguments);
    // Also false when the program could not be started; the kill then does nothing.
    if (!_process->waitForFinished(timeoutMs)) {
        _process->kill();
        _process->waitForFinished();
        Result result = collect();
        // After the kill the process no longer runs and collect reports it as finished, so the
        // time-out has to be put back in.
        result.finished = false;
        return result;
    }
    return collect();
}

}
