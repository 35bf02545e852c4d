#include "support/folderbench.h"

#include "support/gui/syncfolderfixture.h"

#include "account/account.h"
#include "accountmanager/accountmanager.h"
#include "creds/httpcredentialsgui.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "socketapi/socketapi.h"
#include "syncengine/syncengine.h"

#include <QtCore/QDir>

#include <cstdio>

namespace HVX::Bench {

using namespace std::chrono_literals;

FolderBench::FolderBench() = default;

FolderBench::~FolderBench() = default;

bool FolderBench::start(const QString &serverRoot, const QUuid &uuid)
{
    accountUuid = uuid;
    Test::TestServer::Options options;
    options.root = serverRoot;
    server = std::make_unique<Test::TestServer>(options);
    if (!environment.isValid() || !server->isRunning()) {
        std::fprintf(stderr, "the test server did not start: %s\n", qPrintable(server->errorString()));
        return false;
    }
    SyncEngine::minimumFileAgeForUpload = 0s;
    Folder::SyncRetryDelay = 1h;
    startFolderManager();

    auto account = AccountManager::createAccount(accountUuid);
    account->setUrl(server->url());
    const auto tokens = server->issueTokens();
    account->setCredentials(
        new HttpCredentialsGui(tokens.value(QStringLiteral("access_token")).toString(), tokens.value(QStringLiteral("refresh_token")).toString()));
    accountState = Test::connectAccountState(account);
    if (!accountState) {
        std::fprintf(stderr, "the account did not connect\n");
        return false;
    }
    return true;
}

void FolderBench::startFolderManager()
{
    folderMan = FolderMan::createInstance();
    folderMan->setSyncEnabled(true);
    folderMan->socketApi()->startShellIntegration();
    if (accountState) {
        QObject::connect(accountState.data(), &AccountState::isConnectedChanged, folderMan.get(), &FolderMan::slotIsConnectedChanged);
    }
}

Folder *FolderBench::addPersonalFolder(const QString &localRoot)
{
    FolderDefinition definition(accountUuid, server->davUrl(Test::TestServer::personalSpaceId), Test::TestServer::personalSpaceId, QStringLiteral("Personal"));
    QDir().mkpath(localRoot);
    definition.setLocalPath(localRoot + QLatin1Char('/'));
    auto *folder = folderMan->addFolder(accountState, definition);
    if (!folder || !Test::waitUntilReady(folder)) {
        std::fprintf(stderr, "the folder could not be added\n");
        return nullptr;
    }
    return folder;
}

}
