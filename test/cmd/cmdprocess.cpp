#include "cmdprocess.h"

#include "support/testserver.h"

#include <QtCore/QDir>

namespace HVX::Test {

QString CmdProcess::Result::describe() const
{
    return QStringLiteral("exit %1 (%2)\nstdout:\n%3\nstderr:\n%4")
        .arg(QString::number(exitCode), exitStatus == QProcess::NormalExit ? QStringLiteral("normal") : QStringLiteral("crash"), out, err);
}

CmdProcess::CmdProcess()
    : _environment(QProcessEnvironment::systemEnvironment())
{
    _environment.remove(QStringLiteral("VELTARO_TOKEN"));
    _environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    // Settings and caches of the run stay inside the test's own folder.
    for (const auto &[name, folder] : {std::pair{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_DATA_HOME", "data"}}) {
        const QString path = _home.filePath(QLatin1String(folder));
        QDir().mkpath(path);
        _environment.insert(QLatin1String(name), path);
    }
    _process.setProcessEnvironment(_environment);
}

QString CmdProcess::programPath()
{
    return qEnvironmentVariable("HVX_BINARY_DIR") + QStringLiteral("/bin/pelmordocscmd");
}

void CmdProcess::start(const QStringList &arguments)
{
    _process.setProcessEnvironment(_environment);
    _process.start(programPath(), arguments);
    _process.closeWriteChannel();
}

CmdProcess::Result CmdProcess::collect()
{
    Result result;
    result.finished = _process.state() == QProcess::NotRunning;
    result.exitCode = _process.exitCode();
    result.exitStatus = _process.exitStatus();
    result.out = QString::fromLocal8Bit(_process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(_process.readAllStandardError());
    return result;
}

CmdProcess::Result CmdProcess::run(const QStringList &arguments, int timeoutMs)
{
    start(arguments);
    if (!_process.waitForFinished(timeoutMs)) {
        _process.kill();
        _process.waitForFinished();
        Result result = collect();
        result.finished = false;
        return result;
    }
    return collect();
}

QStringList CmdProcess::syncArguments(const QString &url, const QString &space, const QString &localDir)
{
    QStringList arguments{QStringLiteral("--user"), TestServer::user, QStringLiteral("--token"), TestServer::appToken, url};
    if (!space.isEmpty()) {
        arguments.append(space);
    }
    if (!localDir.isEmpty()) {
        arguments.append(localDir);
    }
    return arguments;
}

}
