#include "common/restartmanager/restartmanager.h"

#include "common/asserts/asserts.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaEnum>
#include <QtCore/QProcess>
#include <QtCore/QTimer>

Q_LOGGING_CATEGORY(lcRestart, "sync.restartmanager", QtInfoMsg)

namespace HVX {

RestartManager *RestartManager::_instance = nullptr;

RestartManager::RestartManager(std::function<int(int, char **)> &&main)
    : _main(std::move(main))
{
    _instance = this;
}

RestartManager::~RestartManager()
{
    if (_applicationToRestart.isEmpty()) {
        return;
    }
    QProcess process;
    process.setProgram(_applicationToRestart);
    process.setArguments(_args);
    qCDebug(lcRestart) << "Detaching" << _applicationToRestart << _args;
    qint64 pid = 0;
    if (process.startDetached(&pid)) {
        qCDebug(lcRestart) << "Successfully restarted. New process PID" << pid;
    } else {
        qCCritical(lcRestart) << "Failed to restart" << QMetaEnum::fromType<QProcess::ProcessError>().valueToKey(process.error())
                              << process.errorString();
    }
}

int RestartManager::exec(int argc, char **argv) const
{
    return _main(argc, argv);
}

void RestartManager::requestRestart()
{
    qCInfo(lcRestart) << "Restarting application with PID" << QCoreApplication::applicationPid();
    // Without a manager around the run there is nobody to start the program again.
    if (!HV_ENSURE(_instance)) {
        return;
    }
    _instance->_applicationToRestart = QCoreApplication::applicationFilePath();
    _instance->_args = QCoreApplication::arguments().mid(1);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

}
