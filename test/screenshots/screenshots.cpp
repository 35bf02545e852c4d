// Writes a PNG of every window, page, dialog, menu and icon of the GUI that exists, named after it, with a sample
// account of two spaces on the test server. Run through scripts/screenshots.

#include "folderwizardshots.h"
#include "settingsshots.h"
#include "shotfile.h"
#include "wizardshots.h"

#include "support/gui/guitestenvironment.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"

#include "folder/folder.h"
#include "folderman/folderman.h"
#include "settings/settingsdialog/settingsdialog.h"
#include "systray/systray.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
// Saves one icon for each sync status. A failed save does not stop the loop, but it makes the
// result false.
bool trayIcons(const QString &dir)
{
    // The names are used for the picture files and differ from the status names in places, such as
    // "syncing" for SyncRunning.
    const QList<std::pair<SyncResult::Status, QString>> states{{SyncResult::Offline, QStringLiteral("offline")},
        {SyncResult::Paused, QStringLiteral("paused")}, {SyncResult::Success, QStringLiteral("ok")},
        {SyncResult::SyncRunning, QStringLiteral("syncing")}, {SyncResult::Error, QStringLiteral("error")},
        {SyncResult::Problem, QStringLiteral("problem")}};
    bool ok = true;
    for (const auto &[status, name] : states) {
        const QIcon icon = Theme::instance()->themeTrayIcon(SyncResult(status), Resources::IconType::BrandedIconWithFallbackToVanillaIcon);
        ok = Screenshots::save(icon.pixmap(64, 64), dir, QStringLiteral("tray-icon-") + name) && ok;
    }
    return ok;
}

// Called twice from main, before and after syncing is enabled, so the caller chooses the file
// name.
bool trayMenu(Systray &tray, const QString &dir, const QString &name)
{
    auto *menu = tray.contextMenu();
    // popup() returns at once, while exec() would block here until someone closed the menu.
    menu->popup(QPoint(0, 0));
    if (!QTest::qWaitForWindowExposed(menu)) {
        qWarning() << "The tray menu did not show";
        return false;
    }
    const bool ok = Screenshots::save(menu->grab(), dir, name);
    // Hidden again so that the menu does not stay open over the windows photographed later.
    menu->hide();
    return ok;
}
}

// Builds the sample account, runs each group of pictures in turn and returns 0 if all went well, 1
// after a failure and 2 for wrong arguments. The order of the groups matters, because they share
// one server, one folder and one configuration.
int main(int argc, char **argv)
{
    // The wizard suggests its sync root in the home folder: a fresh one, not the user's.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/alice-XXXXXX"));
    // Set before the application object exists, so that nothing created later sees the real home
    // folder.
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    // Checked after the application is constructed, because QApplication removes the options it
    // handles itself, such as -platform, from argc.
    if (argc != 2) {
        qWarning("usage: hvx_screenshots DIR");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) {
        qWarning() << "Cannot make" << dir;
        return 1;
    }

    Test::GuiTestEnvironment env(Test::GuiTestEnvironment::Window::SettingsDialog);
    const auto server = Test::startTwoSpacesServer();
    // Declared before the folder manager and the tray, so the directory is removed after they are
    // gone.
    QTemporaryDir local;
    // The temporary home is checked here too, together with the other parts, before anything is
    // built on them.
    if (!home.isValid() || !env.isValid() || !server || !local.isValid()) {
        qWarning() << "No environment for the screenshots";
        return 1;
    }
    // Must exist before addFolder() below, and the settings pictures reach it through
    // FolderMan::instance().
    auto folderMan = FolderMan::createInstance();
    const auto accountState = Test::connectedAccountState(*server, QStringLiteral("alice"));
    if (!accountState) {
        return 1;
    }
    const QString localRoot = local.path();
    FolderDefinition definition(
        accountState->account()->uuid(), server->davUrl(Test::TestServer::personalSpaceId), Test::TestServer::personalSpaceId, QStringLiteral("Personal"));
    definition.setLocalPath(localRoot + QStringLiteral("/Personal"));
    // The local folder is made before it is added to the folder manager.
    QDir().mkpath(definition.localPath());
    auto *folder = folderMan->addFolder(accountState, definition);
    if (!folder || !Test::waitUntilReady(folder)) {
        return 1;
    }
    auto *window = env.settingsDialog();

    Systray tray;
    bool ok = trayIcons(dir);
    // Syncing has not been enabled yet, which is the state this picture shows.
    ok = trayMenu(tray, dir, QStringLiteral("tray-menu-sync-paused")) && ok;
    folderMan->setSyncEnabled(true);
    // A failed run is noted and the remaining pictures are still taken, unlike the setup errors
    // above, which end the program.
    if (Test::waitForRun(folder) != SyncResult::Success) {
        qWarning() << "The sample folder did not sync";
        ok = false;
    }
    ok = trayMenu(tray, dir, QStringLiteral("tray-menu-sync-running")) && ok;
    // The tool tip is text shown by the desktop and not a widget to grab, so it is logged instead.
    qInfo().noquote() << "tray tool tip:" << tray.toolTip();
    ok = Screenshots::folderWizardPages(*server, accountState, dir) && ok;
    // Has to come before accountPage(), which relies on the download limit set here and gives up
    // if there is none.
    ok = Screenshots::settingsPages(window, dir) && ok;
    ok = Screenshots::activityTabs(window, *server, folder, dir) && ok;
    // Clears the server's faults at its end, including the one activityTabs() leaves behind for
    // locked.pdf.
    ok = Screenshots::accountPage(window, *server, accountState, folder, localRoot, dir) && ok;
    ok = Screenshots::urlChangeDialog(window, accountState, dir) && ok;
    ok = Screenshots::newAccountWizard(window, dir) && ok;
    return ok ? 0 : 1;
}
