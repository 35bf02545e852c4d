#pragma once

#include "support/gui/guitestenvironment.h"
#include "support/testserver.h"

#include "accountstate/accountstate.h"
#include "folderman/folderman.h"

#include <QtCore/QTemporaryDir>

#include <memory>

namespace HVX::GraphApi {
class Space;
}

namespace HVX::Test {

// An account with many spaces (test/support/gui/manyspaces.json): the personal space, Shares, a disabled one, one
// with a picture and a description, one that already has a sync folder, a project space, and two whose names
// are no plain folder names.
class SpacesFixture
{
public:
    // For initTestCase.
    [[nodiscard]] bool setUp();

    // The space of that display name; null, after a warning, when the account has none.
    GraphApi::Space *space(const QString &displayName) const;
    // The display names in the order a user is offered them.
    static QStringList offeredNames();

    std::unique_ptr<GuiTestEnvironment> env;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<FolderMan> folderMan;
    AccountStatePtr accountState;
    // Where the synced space's folder lies.
    QTemporaryDir local;
};

}
