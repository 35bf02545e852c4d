#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace HVX {

// Wraps the program's run; when a restart was requested meanwhile, starts the same program again with the same
// arguments once the run has ended and the manager goes away.
class HVX_SYNC_EXPORT RestartManager
{
public:
    explicit RestartManager(std::function<int(int, char **)> &&main);
    RestartManager(const RestartManager &other) = default;
    RestartManager &operator=(const RestartManager &other) = default;
    ~RestartManager();

    int exec(int argc, char **argv) const;

    static void requestRestart();

private:
    std::function<int(int, char **)> _main;
    QString _applicationToRestart;
    QStringList _args;

    static RestartManager *_instance;
};

}
