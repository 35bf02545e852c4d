#pragma once

#include "accountstate/accountstate.h"
#include "syncresult/syncresult.h"

#include <QtCore/QString>

namespace HVX {
class Folder;
}

namespace HVX::Test {

class TestServer;

// A new account of the user in the account manager, connected to the server with its capabilities and ready
// to sync; null, after a warning, when it does not get there.
AccountStatePtr connectedAccountState(TestServer &server, const QString &userName = {});
// The same for an account made by the caller: its server settings are fetched, it joins the account manager and
// is connected.
AccountStatePtr connectAccountState(const AccountPtr &account);

// Waits until the folder's virtual-files back end has started.
bool waitUntilReady(Folder *folder);

// Waits for the folder's next booked run and gives its status; Undefined when none came.
SyncResult::Status waitForRun(Folder *folder, int timeoutMs = 60000);
// Queues the folder at the head of the scheduler and gives the status of the run that ends next.
SyncResult::Status runNow(Folder *folder, int timeoutMs = 60000);

}
