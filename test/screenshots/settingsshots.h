#pragma once

#include "accountstate/accountstate.h"

#include <QtCore/QString>

namespace HVX {
class Folder;
class SettingsDialog;
}

namespace HVX::Test {
class TestServer;
}

namespace HVX::Screenshots {

// The settings window on its general page (which ends in the network settings), again with a download limit
// chosen, which stays, and the dialogs the page opens: the ignore-list editor, the log window and the about dialog on both tabs.
bool settingsPages(SettingsDialog *window, const QString &dir);

// The activity page after a run of the folder with something of every kind, on both tabs.
bool activityTabs(SettingsDialog *window, Test::TestServer &server, Folder *folder, const QString &dir);

// The account page with the personal folder syncing a large file (slowly, under the download limit that
// settingsPages chose), a folder of the project space in error and another one paused (both made in the local root).
bool accountPage(SettingsDialog *window, Test::TestServer &server, const AccountStatePtr &accountState, Folder *personal, const QString &localRoot,
    const QString &dir);

// The question whether to use the server's new address, over the account page.
bool urlChangeDialog(SettingsDialog *window, const AccountStatePtr &accountState, const QString &dir);

}
