#include "support/gui/syncfolderfixture.h"

#include "support/gui/guitestenvironment.h"
#include "support/testserver.h"

#include "accountmanager/accountmanager.h"
#include "fetchserversettings/fetchserversettingsjob.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "scheduling/syncscheduler.h"

#include <QtCore/QScopeGuard>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace HVX::Test {

AccountStatePtr connectedAccountState(TestServer &server, const QString &userName)
{
    return connectAccountState(accountWithTokens(server, true, userName));
}

AccountStatePtr connectAccountState(const AccountPtr &account)
{
    // As the new-account wizard leaves it: with the server's capabilities.
    auto *fetch = new FetchServerSettingsJob(account, nullptr);
    QSignalSpy fetched(fetch, &FetchServerSettingsJob::finishedSignal);
    fetch->start();
    if (fetched.isEmpty() && !fetched.wait(30000)) {
        qWarning() << "the server settings were not fetched";
    }
    fetch->deleteLater();
    const AccountStatePtr state = AccountManager::instance()->addAccount(account);
    // Connected is announced once the server settings that follow the check are in.
    bool connected = false;
    const auto connection =
        QObject::connect(state.data(), &AccountState::isConnectedChanged, state.data(), [&connected, state] { connected = state->isConnected(); });
    const auto disconnect = qScopeGuard([&connection] { QObject::disconnect(connection); });
    state->checkConnectivity();
    if (!QTest::qWaitFor([&] { return state && connected && state->readyForSync() && state->account()->hasCapabilities(); }, 30000)) {
        qWarning() << "the account did not connect" << (state ? state->state() : AccountState::SignedOut);
        return {};
    }
    return state;
}

bool waitUntilReady(Folder *folder)
{
    if (!QTest::qWaitFor([folder] { return folder->isReady(); }, 10000)) {
        qWarning() << "the folder did not get ready" << folder->path() << folder->syncResult().errorStrings();
        return false;
    }
    return true;
}

SyncResult::Status waitForRun(Folder *folder, int timeoutMs)
{
    QSignalSpy finished(folder, &Folder::syncFinished);
    if (!finished.wait(timeoutMs)) {
        qWarning() << "no run of" << folder->path() << "ended";
        return SyncResult::Undefined;
    }
    return finished.first().first().value<SyncResult>().status();
}

SyncResult::Status runNow(Folder *folder, int timeoutMs)
{
    QSignalSpy finished(folder, &Folder::syncFinished);
    FolderMan::instance()->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::High);
    if (finished.isEmpty() && !finished.wait(timeoutMs)) {
        qWarning() << "no run of" << folder->path() << "ended";
        return SyncResult::Undefined;
    }
    return finished.first().first().value<SyncResult>().status();
}

}
