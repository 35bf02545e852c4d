#pragma once

#include "accountstate/accountstate.h"
#include "support/gui/guitestenvironment.h"
#include "support/testserver.h"

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <memory>

namespace HVX {
class Folder;
class FolderMan;
}

namespace HVX::Bench {

// What the benchmarks of the desktop program's folders start from: the GUI test environment, the test server on
// a folder of files made beforehand, the folder manager syncing with its shell integration listening, and a
// connected account of the server's default user; uploads take files of any age, and failed runs are not retried.
struct FolderBench
{
    FolderBench();
    ~FolderBench();

    // False, after a message, when something did not start.
    bool start(const QString &serverRoot, const QUuid &accountUuid);
    // The folder manager as the program makes it at its start.
    void startFolderManager();
    // A folder of the personal space at the local path, once it is ready; null, after a message, when it is not.
    Folder *addPersonalFolder(const QString &localRoot);

    Test::GuiTestEnvironment environment;
    std::unique_ptr<Test::TestServer> server;
    std::unique_ptr<FolderMan> folderMan;
    AccountStatePtr accountState;
    QUuid accountUuid;
};

}
