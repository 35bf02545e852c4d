// Writes a PNG of every window, menu and icon of the GUI that exists, named after it, with a sample account of
// the test server. Run through scripts/screenshots.

#include "folderwizardshots.h"

#include "support/gui/guitestenvironment.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"

#include "activity/activitysettings.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "systray/systray.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabWidget>

using namespace HVX;

namespace {
bool save(const QPixmap &pixmap, const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    if (pixmap.isNull() || !pixmap.save(path, "PNG")) {
        qWarning() << "Cannot write" << path;
        return false;
    }
    qInfo().noquote() << path;
    return true;
}

bool trayIcons(const QString &dir)
{
    const QList<std::pair<SyncResult::Status, QString>> states{{SyncResult::Offline, QStringLiteral("offline")},
        {SyncResult::Paused, QStringLiteral("paused")}, {SyncResult::Success, QStringLiteral("ok")},
        {SyncResult::SyncRunning, QStringLiteral("syncing")}, {SyncResult::Error, QStringLiteral("error")},
        {SyncResult::Problem, QStringLiteral("problem")}};
    bool ok = true;
    for (const auto &[status, name] : states) {
        const QIcon icon = Theme::instance()->themeTrayIcon(SyncResult(status), Resources::IconType::BrandedIconWithFallbackToVanillaIcon);
        ok = save(icon.pixmap(64, 64), dir, QStringLiteral("tray-icon-") + name) && ok;
    }
    return ok;
}

bool trayMenu(Systray &tray, const QString &dir, const QString &name)
{
    auto *menu = tray.contextMenu();
    menu->popup(QPoint(0, 0));
    if (!QTest::qWaitForWindowExposed(menu)) {
        qWarning() << "The tray menu did not show";
        return false;
    }
    const bool ok = save(menu->grab(), dir, name);
    menu->hide();
    return ok;
}

// A run with something of every kind for the activity page: downloads, an upload, a conflict, a failed download
// and a name the platform does not allow.
bool runWithIssues(Test::TestServer &server, Folder *folder)
{
    const QString root = folder->path();
    bool ok = !server.putRemoteFile(QStringLiteral("alice"), QStringLiteral("Reports/2025 budget.xlsx"), QByteArray(48000, 'b')).isEmpty()
        && !server.putRemoteFile(QStringLiteral("alice"), QStringLiteral("plan.txt"), "the server's plan").isEmpty()
        && !server.putRemoteFile(QStringLiteral("alice"), QStringLiteral("locked.pdf"), "locked").isEmpty();
    ok = ok && server.addFault(Test::alwaysFault(QStringLiteral("GET"), QStringLiteral(".*/locked\\.pdf$"), {{QStringLiteral("status"), 403}})) >= 0;
    for (const auto &[name, content] : {std::pair{QStringLiteral("draft.txt"), QByteArray("a draft")}, {QStringLiteral("plan.txt"), QByteArray("my plan")},
             {QStringLiteral("Q1: summary.txt"), QByteArray("summary")}}) {
        QFile file(root + name);
        ok = ok && file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    return ok && Test::runNow(folder) != SyncResult::Undefined;
}

bool activityPage(ActivitySettings &page, const QString &dir)
{
    page.resize(1000, 460);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page)) {
        qWarning() << "The activity page did not show";
        return false;
    }
    // Rows that poured in are drawn a moment later.
    QTest::qWait(300);
    bool ok = save(page.grab(), dir, QStringLiteral("activity-local-activity"));
    page.slotShowIssuesTab();
    QTest::qWait(300);
    ok = save(page.grab(), dir, QStringLiteral("activity-not-synced")) && ok;
    page.hide();
    return ok;
}
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        qWarning("usage: hvx_screenshots DIR");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) {
        qWarning() << "Cannot make" << dir;
        return 1;
    }

    Test::GuiTestEnvironment env;
    Test::TestServer server;
    QTemporaryDir local;
    if (!env.isValid() || !server.isRunning() || !local.isValid()) {
        qWarning() << "No environment for the screenshots:" << server.errorString();
        return 1;
    }
    auto folderMan = FolderMan::createInstance();
    const auto accountState = Test::connectedAccountState(server);
    if (!accountState) {
        return 1;
    }
    FolderDefinition definition(
        accountState->account()->uuid(), server.davUrl(Test::TestServer::personalSpaceId), Test::TestServer::personalSpaceId, QStringLiteral("Personal"));
    definition.setLocalPath(local.path());
    auto *folder = folderMan->addFolder(accountState, definition);
    if (!folder || !Test::waitUntilReady(folder)) {
        return 1;
    }

    Systray tray;
    ActivitySettings activity;
    bool ok = trayIcons(dir);
    ok = trayMenu(tray, dir, QStringLiteral("tray-menu")) && ok;
    folderMan->setSyncEnabled(true);
    if (Test::waitForRun(folder) != SyncResult::Success) {
        qWarning() << "The sample folder did not sync";
        ok = false;
    }
    ok = trayMenu(tray, dir, QStringLiteral("tray-menu-syncing")) && ok;
    ok = Screenshots::folderWizardPages(server, accountState, dir) && ok;
    qInfo().noquote() << "tray tool tip:" << tray.toolTip();
    if (!runWithIssues(server, folder)) {
        qWarning() << "The run with issues did not happen";
        ok = false;
    }
    ok = activityPage(activity, dir) && ok;
    return ok ? 0 : 1;
}
