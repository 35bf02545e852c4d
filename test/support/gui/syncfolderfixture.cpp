/*
 * Brings up an account connected to a test server, adds sync folders to it and runs them on
 * demand. A test calls start() first, then adds a folder for its account state and server, and
 * follows that folder's runs with runNow() or waitForRun(). The waits keep the event loop going,
 * so other slots and timers run meanwhile, and a wait that runs out of time leaves a warning.
 */
#include "support/gui/syncfolderfixture.h"

#include "support/gui/guitestenvironment.h"
#include "support/gui/notificationrecorder.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "accountmanager/accountmanager.h"
#include "fetchserversettings/fetchserversettingsjob.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "scheduling/syncscheduler.h"
#include "syncengine/syncengine.h"

#include <QtCore/QScopeGuard>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace HVX::Test {

// Defined here, where the types held by the unique_ptr members are complete, as destroying them
// requires.
SyncFolderSetup::SyncFolderSetup() = default;

SyncFolderSetup::~SyncFolderSetup() = default;

bool SyncFolderSetup::start()
{
    environment = std::make_unique<GuiTestEnvironment>();
    if (!environment->isValid()) {
        qWarning() << "the GUI test environment is not valid";
        return false;
    }
    server = std::make_unique<TestServer>();
    if (!server->isRunning()) {
        qWarning() << "the test server did not start:" << server->errorString();
        return false;
    }
    // Needs the application object of the environment, and comes before the account so that
    // notifications raised while connecting are recorded too.
    notifications = NotificationRecorder::install();
    // This is a static of the engine and holds for the whole process: with zero, a file the test
    // has just written need not age before its upload.
    SyncEngine::minimumFileAgeForUpload = std::chrono::seconds(0);
    accountState = connectedAccountState(*server);
    return !accountState.isNull();
}

FolderDefinition personalFolderDefinition(const AccountStatePtr &accountState, const TestServer &server, const QString &localPath, const QString &displayName)
{
    FolderDefinition definition(accountState->account()->uuid(), server.davUrl(TestServer::personalSpaceId), TestServer::personalSpaceId, displayName);
    definition.setLocalPath(localPath);
    return definition;
}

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
    // wait() sees only signals that come after it is called, so the spy is asked first in case the
    // job finished within start(). After a timeout the account is still added, and the check for
    // capabilities below decides.
    if (fetched.isEmpty() && !fetched.wait(30000)) {
        qWarning() << "the server settings were not fetched";
    }
    fetch->deleteLater();
    const AccountStatePtr state = AccountManager::instance()->addAccount(account);
    // Connected is announced once the server settings that follow the check are in.
    bool connected = false;
    const auto connection =
        QObject::connect(state.data(), &AccountState::isConnectedChanged, state.data(), [&connected, state] { connected = state->isConnected(); });
    // The lambda writes to a local variable, so the connection must be cut on each way out of this
    // function.
    const auto disconnect = qScopeGuard([&connection] { QObject::disconnect(connection); });
    state->checkConnectivity();
    // All the conditions have to hold in the same round; the flag alone could be true before the
    // account is ready for a sync.
    if (!QTest::qWaitFor([&] { return state && connected && state->readyForSync() && state->account()->hasCapabilities(); }, 30000)) {
        qWarning() << "the account did not connect" << (state ? state->state() : AccountState::SignedOut);
        return {};
    }
    return state;
}

Folder *addReadyFolder(const AccountStatePtr &accountState, TestServer &server, const QString &localPath, const QString &spaceId)
{
    // An empty id stands for the personal space. The id also serves as the display name.
    const QString space = spaceId.isEmpty() ? TestServer::personalSpaceId : spaceId;
    FolderDefinition definition(accountState->account()->uuid(), server.davUrl(space), space, space);
    definition.setLocalPath(localPath);
    auto *folder = FolderMan::instance()->addFolder(accountState, definition);
    if (!folder) {
        qWarning() << "no folder was added at" << localPath;
        return nullptr;
    }
    // A folder that does not get ready in time is not removed again; the caller just gets null.
    return waitUntilReady(folder) ? folder : nullptr;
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
    // Only a run that ends from here on counts, so call this while a run is going or due.
    QSignalSpy finished(folder, &Folder::syncFinished);
    if (!finished.wait(timeoutMs)) {
        qWarning() << "no run of" << folder->path() << "ended";
        return SyncResult::Undefined;
    }
    return finished.first().first().value<SyncResult>().status();
}

// Each of the two waits has the full timeout: with 10000 ms and a run already going, the call can
// take up to 20 seconds.
SyncResult::Status runNow(Folder *folder, int timeoutMs)
{
    // A run that is going already may have missed what the test changed: the one after it counts.
    if (folder->isSyncRunning() && waitForRun(folder, timeoutMs) == SyncResult::Undefined) {
        return SyncResult::Undefined;
    }
    // The spy exists before the folder is queued, so a run that ends within that call is not
    // missed.
    QSignalSpy finished(folder, &Folder::syncFinished);
    FolderMan::instance()->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::High);
    if (finished.isEmpty() && !finished.wait(timeoutMs)) {
        qWarning() << "no run of" << folder->path() << "ended";
        return SyncResult::Undefined;
    }
    return finished.first().first().value<SyncResult>().status();
}

std::unique_ptr<TestServer> startTwoUserServer()
{
    TestServer::Options options;
    options.configFile = sourceDir() + QStringLiteral("/test/support/gui/twousers.json");
    auto server = std::make_unique<TestServer>(options);
    if (!server->isRunning()) {
        qWarning() << "The test server did not start:" << server->errorString();
        // Null instead of a server that is not running, so callers need to test only the pointer.
        return {};
    }
    return server;
}

}
