#pragma once

#include "accountstate/accountstate.h"
#include "folderdefinition/folderdefinition.h"
#include "syncresult/syncresult.h"

#include <QtCore/QString>

#include <memory>

namespace HVX {
class Folder;
}

namespace HVX::Test {

class GuiTestEnvironment;
class NotificationRecorder;
class TestServer;

// What the tests of sync folders start from: the GUI test environment, the test server, the desktop
// notifications recorded and a connected account of the server's default user; uploads take files of any age.
struct SyncFolderSetup
{
    SyncFolderSetup();
    ~SyncFolderSetup();

    // False, after a warning, when something did not start.
    bool start();

    std::unique_ptr<GuiTestEnvironment> environment;
    std::unique_ptr<TestServer> server;
    NotificationRecorder *notifications = nullptr;
    AccountStatePtr accountState;
};

// A folder of the account on the server's personal space, at the local path.
FolderDefinition personalFolderDefinition(const AccountStatePtr &accountState, const TestServer &server, const QString &localPath,
    const QString &displayName = QStringLiteral("Personal"));

// A new account of the user in the account manager, connected to the server with its capabilities and ready
// to sync; null, after a warning, when it does not get there.
AccountStatePtr connectedAccountState(TestServer &server, const QString &userName = {});
// The same for an account made by the caller: its server settings are fetched, it joins the account manager and
// is connected.
AccountStatePtr connectAccountState(const AccountPtr &account);

// A folder of the server's space in the local path, added to the folder manager, once it is ready; null, after a
// warning, when it does not get ready.
Folder *addReadyFolder(const AccountStatePtr &accountState, TestServer &server, const QString &localPath, const QString &spaceId = {});

// Waits until the folder's virtual-files back end has started.
bool waitUntilReady(Folder *folder);

// Waits for the folder's next booked run and gives its status; Undefined when none came.
SyncResult::Status waitForRun(Folder *folder, int timeoutMs = 60000);
// Queues the folder first and waits for a run that starts after the call (one already going may have missed
// what the test changed); its status, Undefined when none came.
SyncResult::Status runNow(Folder *folder, int timeoutMs = 60000);

// A test server with the users alice and bob, each with a personal space, and alice's project space; null, after
// a warning, when it did not start.
std::unique_ptr<TestServer> startTwoUserServer();

}
