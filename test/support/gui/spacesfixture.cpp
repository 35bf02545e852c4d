/*
 * Connects an account with many spaces to a test server and gives one of the spaces a sync folder.
 * setUp() stops with false at the first step that fails, as later steps use what earlier ones
 * made, so the other members are ready for use only after it returned true.
 */
#include "support/gui/spacesfixture.h"

#include "support/gui/syncfolderfixture.h"
#include "support/testutils.h"

#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"

#include <QtTest/QTest>

namespace HVX::Test {

bool SpacesFixture::setUp()
{
    env = std::make_unique<GuiTestEnvironment>();
    TestServer::Options options;
    options.configFile = sourceDir() + QStringLiteral("/test/support/gui/manyspaces.json");
    server = std::make_unique<TestServer>(options);
    if (!env->isValid() || !server->isRunning() || !local.isValid()) {
        qWarning() << "no environment for the spaces:" << server->errorString();
        return false;
    }
    folderMan = FolderMan::createInstance();
    accountState = connectedAccountState(*server);
    if (!accountState) {
        return false;
    }
    auto *manager = accountState->account()->spacesManager();
    // The wait asks for exactly ten, so this number has to follow when a space is added to or
    // removed from the server's configuration.
    if (!QTest::qWaitFor([manager] { return manager->spaces().size() == 10; }, 10000)) {
        qWarning() << "the account has" << manager->spaces().size() << "spaces";
        return false;
    }
    auto *synced = space(QStringLiteral("Synced Project"));
    if (!synced) {
        return false;
    }
    FolderDefinition definition(accountState->account()->uuid(), synced->webdavUrl(), synced->id(), synced->displayName());
    definition.setLocalPath(local.path() + QStringLiteral("/Synced Project"));
    auto *folder = folderMan->addFolderFromWizard(accountState, std::move(definition), false);
    // A folder alone is not enough: it must be tied to the very space object found above.
    return folder && folder->space() == synced;
}

GraphApi::Space *SpacesFixture::space(const QString &displayName) const
{
    const auto spaces = accountState->account()->spacesManager()->spaces();
    for (auto *space : spaces) {
        if (space->displayName() == displayName) {
            return space;
        }
    }
    qWarning() << "no space" << displayName;
    return nullptr;
}

QStringList SpacesFixture::offeredNames()
{
    // The synced and the disabled space are left out, which leaves eight of the ten. Case does not
    // count in the order: beta stands between Alpha and Demo Project.
    return {QStringLiteral("Personal"), QStringLiteral("Shares"), QStringLiteral("../Escape"), QStringLiteral(".."), QStringLiteral("Alpha"),
        QStringLiteral("beta"), QStringLiteral("Demo Project"), QStringLiteral("PEL-7-Bridge")};
}

}
