/*
 * Checks the tray icon against accounts and folders that talk to a local test server: what icon
 * and tool tip it shows, what its menu holds, and what clicks and entries do. Icon and tool tip
 * are folded into one string by status(), so a state is compared as a whole, such as "ok | "
 * followed by the application's name and "Success". The server and the application live for all
 * tests, while init() and cleanup() renew the folder manager and remove the accounts, since each
 * tray summarises whatever accounts and folders exist. debugMenu() has to stay last because it
 * replaces the application object.
 */
#include "support/gui/guitestenvironment.h"
#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestutils.h"
#include "support/gui/syncfolderfixture.h"
#include "support/gui/urlrecorder.h"
#include "support/testserver.h"

#include "accountmanager/accountmanager.h"
#include "application/application.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "networkinformation/networkinformation.h"
#include "scheduling/syncscheduler.h"
#include "systray/systray.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

using namespace HVX;
using namespace Qt::StringLiterals;

namespace {
// Has to be the type the tray itself asks the theme for; with another one the cache keys would
// differ and iconName() would not recognise the icon.
const auto trayIconType = Resources::IconType::BrandedIconWithFallbackToVanillaIcon;

// The name of the state icon the tray shows, found among the theme's tray icons.
QString iconName(const QIcon &icon)
{
    static const QList<std::pair<SyncResult::Status, QString>> states{{SyncResult::Offline, u"offline"_s}, {SyncResult::Paused, u"pause"_s},
        {SyncResult::Success, u"ok"_s}, {SyncResult::SyncRunning, u"sync"_s}, {SyncResult::Error, u"error"_s}, {SyncResult::Problem, u"information"_s}};
    for (const auto &[status, name] : states) {
        // Compares cache keys, not pixels, so it relies on the theme handing out the same icon
        // again for the same state. If two states shared an icon, the first in the list would be
        // named.
        if (Theme::instance()->themeTrayIcon(SyncResult(status), trayIconType).cacheKey() == icon.cacheKey()) {
            return name;
        }
    }
    // "none" and "other" tell a tray without an icon from one with an icon that belongs to no
    // listed state.
    return icon.isNull() ? u"none"_s : u"other"_s;
}

QString tip(const QString &text)
{
    // The tray's tool tips begin with the application's name, which is taken from the theme so
    // that the expectations hold for any branding.
    return Theme::instance()->appNameGUI() + u": "_s + text;
}

QStringList texts(const QMenu *menu)
{
    QStringList out;
    for (const auto *action : menu->actions()) {
        // Hidden actions are left out, so the list is what a user would see, with "--" for a
        // separator.
        if (!action->isVisible()) {
            continue;
        }
        out.append(action->isSeparator() ? u"--"_s : action->text());
    }
    return out;
}


// Shows the menu the way the tray host does, so that it builds its Ordivo part, and closes it again.
void showMenu(QMenu *menu)
{
    // Emitting the signal runs the connected handlers without opening a popup, so the menu's
    // content can be read right after this call.
    Q_EMIT menu->aboutToShow();
}
}

// The tray icon against real accounts and folders of the test server: icon and tool tip, the menu and its
// pause toggle, and the clicks on the icon.
class TestSystray : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    // Members are destroyed in reverse order, so the environment with its application outlives the
    // server and the folder manager.
    std::unique_ptr<Test::TestServer> _server;
    std::unique_ptr<FolderMan> _folderMan;
    QTemporaryDir _local;

    QString status(const Systray &tray) const { return iconName(tray.icon()) + u" | "_s + tray.toolTip(); }

    AccountStatePtr addAccount()
    {
        // Registers the account without contacting the server, so it counts as disconnected until
        // its connectivity is checked.
        return AccountManager::instance()->addAccount(Test::accountWithTokens(*_server));
    }

    // Gives null both when the manager refuses the folder and when it does not become ready, so
    // callers check one result.
    Folder *addFolder(const AccountStatePtr &state, const QString &name, bool paused = false)
    {
        FolderDefinition d(
            state->account()->uuid(), _server->davUrl(Test::TestServer::personalSpaceId), Test::TestServer::personalSpaceId, u"Personal"_s);
        d.setLocalPath(QDir(_local.path()).filePath(name));
        // Set in the definition, so a paused folder is paused from the moment it is added. The
        // local directory is also created before the manager sees the folder.
        d.paused = paused;
        QDir().mkpath(d.localPath());
        auto *folder = _folderMan->addFolder(state, d);
        return folder && Test::waitUntilReady(folder) ? folder : nullptr;
    }

    void removeAllAccounts()
    {
        for (const auto &state : AccountManager::instance()->accounts()) {
            AccountManager::instance()->deleteAccount(state);
        }
        // Objects given to deleteLater() are normally destroyed by the event loop, which need not
        // run between two tests. Sending these events now keeps old accounts from living on into
        // the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private Q_SLOTS:
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
        _server = Test::startServer(false);
        QVERIFY(_server);
        QVERIFY(_local.isValid());
    }

    void init()
    {
        QVERIFY(_server->reset());
        _folderMan = FolderMan::createInstance();
        // The window and the menu hook are shared by all tests, so both return to a known state:
        // the click test needs a hidden window, and entries from an earlier hook would change the
        // menu.
        _env->application()->settingsDialog()->hide();
        Systray::addOrdivoMenuEntries = nullptr;
    }

    void cleanup()
    {
        QVERIFY(_server->clearFaults());
        // The folders go before the accounts they were added for.
        _folderMan.reset();
        removeAllAccounts();
    }

    // One account from restored and signed out, through connecting, syncing, failing and pausing, to deleted.
    void followsARealAccount()
    {
        // Restored before the icon exists, as the program restores its accounts.
        const AccountStatePtr state = addAccount();
        Systray tray;
        QStringList seen;
        const auto note = [&] {
            // Repeated notifications with the same status are recorded once, so the list holds the
            // changes in order. The call below records the state the tray shows before any signal.
            if (seen.isEmpty() || seen.last() != status(tray)) {
                seen.append(status(tray));
            }
        };
        note();
        // After the tray's own handlers.
        connect(state.data(), &AccountState::stateChanged, &tray, note);
        // Qt calls the slots of a signal in the order they were connected. The tray made its
        // connections when it was constructed, so it has already updated itself when note() reads
        // it.
        connect(_folderMan.get(), &FolderMan::folderSyncStateChange, &tray, note);
        connect(AccountManager::instance(), &AccountManager::accountRemoved, &tray, note);

        const QString host = u"127.0.0.1:%1"_s.arg(_server->url().port());
        // No display name is known yet, so nothing stands before the @ sign. The tray found this
        // account at construction, without a signal.
        QCOMPARE(seen, QStringList{u"offline | "_s + tip(u"Disconnected from @%1"_s.arg(host))});

        state->checkConnectivity();
        QTRY_VERIFY_WITH_TIMEOUT(state->readyForSync(), 30000);
        // The display name arrives on its own request after the server settings, not before the account is ready.
        const QString name = u"Alice Hansen@%1"_s.arg(host);
        QTRY_COMPARE_WITH_TIMEOUT(state->account()->displayNameWithHost(), name, 30000);
        // Connected but without a folder: the tray shows this as disabled synchronization, with
        // the pause icon.
        QCOMPARE(seen.last(), u"pause | "_s + tip(u"Account synchronization is disabled"_s));

        auto *folder = addFolder(state, u"follow"_s);
        QVERIFY(folder);
        QVERIFY(_server->putRemoteFile(u"alice"_s, u"a.txt"_s, "a").contains(u"etag"_s));
        _folderMan->setSyncEnabled(true);
        QCOMPARE(Test::waitForRun(folder), SyncResult::Success);
        QCOMPARE(seen.last(), u"ok | "_s + tip(u"Success"_s));
        // This state has passed by the time the run is over, so it can only be found in the
        // recorded list.
        QVERIFY(seen.contains(u"sync | "_s + tip(u"Sync running"_s)));

        QVERIFY(_server->addFault(Test::alwaysFault(u"PROPFIND"_s, u".*"_s, {{u"status"_s, 500}})) >= 0);
        // Nothing has changed that would start a sync, so the run that is to meet the fault is
        // queued by hand.
        _folderMan->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::High);
        QCOMPARE(Test::waitForRun(folder), SyncResult::Error);
        QCOMPARE(seen.last(), u"error | "_s + tip(u"Error"_s));
        QVERIFY(_server->clearFaults());

        folder->setSyncPaused(true);
        // The only folder is now paused, which gives the same text as having no folder and hides
        // the error of the last run.
        QCOMPARE(seen.last(), u"pause | "_s + tip(u"Account synchronization is disabled"_s));

        state->signOutByUi();
        // The display name is known by now, so it stands before the host, unlike at the beginning.
        QCOMPARE(seen.last(), u"offline | "_s + tip(u"Disconnected from "_s + name));

        AccountManager::instance()->deleteAccount(state);
        // With the last account gone there is nobody to name, so the text asks for a sign-in
        // instead.
        QCOMPARE(seen.last(), u"offline | "_s + tip(u"Please sign in"_s));
    }

    // The cases of the summary with accounts whose state is set directly.
    void summary()
    {
        Systray tray;
        QCOMPARE(status(tray), u"offline | "_s + tip(u"Please sign in"_s));

        // The tray already exists, so this also checks that it takes notice of accounts added
        // later.
        const auto first = Test::connectedAccountState(*_server);
        QVERIFY(first);
        QCOMPARE(status(tray), u"pause | "_s + tip(u"Account synchronization is disabled"_s));

        // Signed out and connected: the signed-out one is named.
        const auto second = Test::connectedAccountState(*_server);
        QVERIFY(second);
        second->signOutByUi();
        QCOMPARE(status(tray), u"offline | "_s + tip(u"Disconnected from "_s + second->account()->displayNameWithHost()));

        // Both disconnected, in the manager's order.
        first->signOutByUi();
        QStringList names;
        // The second account signed out first, so reading the order from the manager shows that
        // the tool tip does not go by the time of signing out.
        for (const auto &s : AccountManager::instance()->accounts()) {
            names.append(s->account()->displayNameWithHost());
        }
        QCOMPARE(names.size(), 2);
        QCOMPARE(status(tray), u"offline | "_s + tip(u"Disconnected from "_s + names.join(u", "_s)));

        // Every folder paused counts as no folder.
        removeAllAccounts();
        const auto third = Test::connectedAccountState(*_server);
        QVERIFY(third);
        QVERIFY(addFolder(third, u"one"_s, true));
        QVERIFY(addFolder(third, u"two"_s, true));
        QCOMPARE(status(tray), u"pause | "_s + tip(u"Account synchronization is disabled"_s));
        // One that is not paused: the folders' summary, where the paused one still counts.
        _folderMan->folders().first()->setSyncPaused(false);
        // As soon as one folder is active the folders' own results are combined, and the paused
        // one decides the outcome: "Sync paused", not the account text from above.
        QCOMPARE(status(tray), u"pause | "_s + tip(u"Sync paused"_s));
        _folderMan->folders().last()->setSyncPaused(false);
        QCOMPARE(status(tray), u"ok | "_s + tip(u"Success"_s));
    }

    // The global toggle stops and starts the scheduler; a running sync ends at once.
    void pauseToggle()
    {
        const auto state = Test::connectedAccountState(*_server);
        QVERIFY(state);
        auto *folder = addFolder(state, u"toggle"_s);
        QVERIFY(folder);
        Systray tray;
        auto *menu = tray.contextMenu();
        QVERIFY(menu);
        auto *scheduler = _folderMan->scheduler();
        // A new folder manager begins with its scheduler stopped, which is why the entry offers to
        // resume.
        QVERIFY(!scheduler->isRunning());
        // The pointer is kept because the entry's text changes with each click, and a search for
        // the old text would then find nothing.
        auto *toggle = Test::menuAction(menu, u"Resume synchronizations"_s);
        QVERIFY(toggle);

        // The listing stalls, so the sync is still running when the user pauses.
        QVERIFY(_server->addFault(Test::alwaysFault(u"PROPFIND"_s, u".*"_s, {{u"stall"_s, true}})) >= 0);
        // Created before the sync starts, so the first recorded signal belongs to the run that
        // gets interrupted.
        QSignalSpy finished(folder, &Folder::syncFinished);
        toggle->trigger();
        QVERIFY(scheduler->isRunning());
        QCOMPARE(toggle->text(), u"Pause synchronizations"_s);
        QTRY_VERIFY_WITH_TIMEOUT(folder->isSyncRunning(), 30000);

        toggle->trigger();
        QVERIFY(!scheduler->isRunning());
        QCOMPARE(toggle->text(), u"Resume synchronizations"_s);
        // wait() needs the signal to come after this call, so the abort has to be reported through
        // the event loop and not from within trigger(). Without the abort the stalled listing
        // would let the 10 seconds run out.
        QVERIFY(finished.wait(10000));
        const auto result = finished.first().first().value<SyncResult>();
        QVERIFY2(result.errorStrings().contains(u"Aborted due to: Synchronization paused"_s), qPrintable(result.errorStrings().join(u'\n')));
        // The global pause leaves the folder's own pause setting alone, so resuming does not have
        // to remember which folders were paused before.
        QVERIFY(!folder->isSyncPaused());

        // Without a running sync pausing only stops the scheduler.
        QVERIFY(_server->clearFaults());
        toggle->trigger();
        toggle->trigger();
        QVERIFY(!scheduler->isRunning());
    }

    // What the menu holds, from top to bottom; the Ordivo entries are made anew at every showing.
    void menu()
    {
        Systray tray;
        auto *menu = tray.contextMenu();
        QVERIFY(menu);
        QCOMPARE(menu->title(), Theme::instance()->appNameGUI());
        // The fixed entries below the "Show" entry. What the hook adds comes between the two, with
        // a separator after it.
        const QStringList rest{u"Resume synchronizations"_s, u"--"_s, u"Help"_s, u"About"_s, u"About Qt"_s, u"Quit"_s};
        const QString show = u"Show "_s + Theme::instance()->appNameGUI();
        showMenu(menu);
        QCOMPARE(texts(menu), QStringList{show} + rest);
        QCOMPARE(Test::menuAction(menu, u"About Qt"_s)->menuRole(), QAction::AboutQtRole);
        QVERIFY(!Test::menuAction(menu, show)->icon().isNull());

        int calls = 0;
        // The hook refers to a local counter, so it is valid within this test only; it is replaced
        // below, and init() clears it before the next test.
        Systray::addOrdivoMenuEntries = [&calls](QMenu *holder) {
            ++calls;
            auto *open = holder->addMenu(u"Apri in Ordivo"_s);
            open->addAction(u"Documenti"_s);
            holder->addAction(u"Non sincronizzate (%1)"_s.arg(calls));
        };
        showMenu(menu);
        showMenu(menu);
        QCOMPARE(calls, 2);
        // After two showings there is one set of entries and its label says 2: those of the first
        // showing were removed, not added to.
        QCOMPARE(texts(menu), (QStringList{show, u"Apri in Ordivo"_s, u"Non sincronizzate (2)"_s, u"--"_s} + rest));

        Systray::addOrdivoMenuEntries = [](QMenu *) {};
        showMenu(menu);
        // A hook that adds nothing leaves no separator behind either, so the menu equals the one
        // without a hook.
        QCOMPARE(texts(menu), QStringList{show} + rest);
    }

    // A single click shows the settings window, a double click does not; the menu's entries reach the
    // application and the help page.
    void clicksAndEntries()
    {
        Systray tray;
        auto *window = _env->application()->settingsDialog();
        // Emitting activated() stands in for real clicks. The kinds that must not open the window
        // come first, while it is still hidden; afterwards a wrong reaction could not be seen.
        Q_EMIT tray.activated(QSystemTrayIcon::DoubleClick);
        Q_EMIT tray.activated(QSystemTrayIcon::MiddleClick);
        Q_EMIT tray.activated(QSystemTrayIcon::Context);
        QVERIFY(!window->isVisible());
        Q_EMIT tray.activated(QSystemTrayIcon::Trigger);
        QVERIFY(window->isVisible());

        // Hidden again, so that its return can only come from the menu entry.
        window->hide();
        Test::menuAction(tray.contextMenu(), u"Show "_s + Theme::instance()->appNameGUI())->trigger();
        QVERIFY(window->isVisible());

        auto *answerer = Test::DialogAnswerer::instance();
        // Forgets dialogs from earlier, so the one waited for is the one this entry opens.
        answerer->clear();
        Test::menuAction(tray.contextMenu(), u"About"_s)->trigger();
        QPointer<QDialog> about = answerer->waitForDialog();
        QVERIFY(about);
        QCOMPARE(about->metaObject()->className(), "HVX::AboutDialog");
        QCOMPARE(about->parentWidget(), window);
        about->close();
        // The guarded pointer turns null when the dialog is destroyed, so this checks that closing
        // also deletes it.
        QTRY_VERIFY(!about);

        Test::UrlRecorder browser;
        Test::menuAction(tray.contextMenu(), u"Help"_s)->trigger();
        QCOMPARE(browser.urls(), QList<QUrl>{Theme::instance()->helpUrl()});

        // Quit ends the event loop of the program.
        QTimer::singleShot(0, &tray, [&tray] { Test::menuAction(tray.contextMenu(), u"Quit"_s)->trigger(); });
        // If Quit did not end the loop, exec() would block for good. The guard leaves it after 10
        // seconds with code 1, which fails the comparison with 0.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // Last: the debug application takes the place of the test's application for good.
    void debugMenu()
    {
        // The temporary tray lives until the end of this statement, so the result is tested for
        // null and not kept.
        QVERIFY(!Test::menuAction(Systray().contextMenu(), u"Debug actions"_s));

        auto settingsWindow = std::make_unique<QWidget>();
        // The first argument turns on the debug actions. The tray has to be constructed after
        // this, since its menu depends on the application in place at that moment.
        Application debugApplication(true, u"en"_s, std::move(settingsWindow));
        Systray tray;
        auto *entry = Test::menuAction(tray.contextMenu(), u"Debug actions"_s);
        QVERIFY(entry && entry->menu());
        QCOMPARE(texts(entry->menu()),
            QStringList({u"Crash if asserts enabled - HV_ENSURE"_s, u"Crash if asserts enabled - Q_ASSERT"_s, u"Crash now - Utility::crash()"_s,
                u"Crash now - HV_ENFORCE()"_s, u"Crash now - qFatal"_s, u"Restart now"_s, u"--"_s, u"Behind Captive Portal"_s}));

        // This entry reports a critical message and returns, so it can be tried here. The entries
        // that crash or restart are checked by their text alone, as triggering them would end the
        // test process.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"^ENSURE: \"false\" in file "_s));
        Test::menuAction(entry->menu(), u"Crash if asserts enabled - HV_ENSURE"_s)->trigger();

        auto *portal = Test::menuAction(entry->menu(), u"Behind Captive Portal"_s);
        auto *network = NetworkInformation::instance();
        QVERIFY(portal->isCheckable());
        QVERIFY(!portal->isChecked());
        portal->trigger();
        QVERIFY(network->isForcedCaptivePortal());
        QVERIFY(portal->isChecked());
        // Now the other direction: the state is changed without the menu, and the check mark has
        // to follow. It also leaves the shared network object unforced.
        network->setForcedCaptivePortal(false);
        QVERIFY(!portal->isChecked());
    }
};

QTEST_MAIN(TestSystray)
#include "tst_systray.moc"
