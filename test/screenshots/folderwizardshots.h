#pragma once

#include "accountstate/accountstate.h"

#include <QtCore/QString>

namespace HVX::Test {
class TestServer;
}

namespace HVX::Screenshots {

// Writes the pages of the Add Space wizard for the account: the local root, the spaces with the project space
// chosen, and the folder tree of that space (a few folders are made on the server for it).
bool folderWizardPages(Test::TestServer &server, const AccountStatePtr &accountState, const QString &dir);

}
