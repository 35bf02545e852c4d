/*
 * Runs the application object together with the account manager, the folder manager, the
 * notifications and the registry, and checks how they react to one another. A test prepares
 * settings, accounts or a server, calls start() to make the folder manager and then the
 * application, and drives the flow by emitting the signals that a user or a wizard would cause.
 * Results are read back from the scheduler, the settings window's page stack, the stored settings
 * and the registry. Accounts added before start() play the restored ones, later additions the new
 * ones. Managers and static values are shared between tests, so cleanup() undoes them in a fixed
 * order.
 */
#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/guitestutils.h"
#include "support/gui/notificationrecorder.h"
#include "support/testserver.h"

#include "abstractnetworkjob/abstractnetworkjob.h"
#include "account/account.h"
#include "accountmanager/accountmanager.h"
#include "application/application.h"
#include "application/newaccountwizard.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/winutility.h"
#include "configfile/configfile.h"
#include "creds/httpcredentialsgui.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "folderwizard/folderwizard.h"
#include "navigationpane/navigationpanehelper.h"
#include "newwizard/setupwizardwidget.h"
#include "notifications/systemnotificationmanager.h"
#include "ordivo/ordivoorganizer.h"
#include "platform/registry.h"
#include "scheduling/syncscheduler.h"
#include "settings/about/aboutdialog.h"
#include "settings/accountsettings/accountsettings.h"
#include "settings/settingsdialog/settingsdialog.h"
#include "theme/theme.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
using PlatformLayer::Registry;

// The registry key is built from the account's uuid alone, so the question can still be asked
// after the account has left the manager, as long as the Account object itself is held.
bool hasNavigationEntry(const Account &account)
{
    return Registry::keyExists(Registry::Hive::CurrentUser,
        NavigationPaneHelper::entryListKey() + QLatin1Char('\\') + NavigationPaneHelper::clsidForAccount(account.uuid()));
}

// A wizard that ends when the test says so.
class ScriptedWizard : public NewAccountWizard
{
    Q_OBJECT
public:
    explicit ScriptedWizard(QWidget *parent)
        : NewAccountWizard(parent)
        , _window(new QLabel(QStringLiteral("wizard")))
    {
        // The program makes the wizard through the factory and does not hand it to the test, so
        // the constructor publishes the newest one here.
        last = this;
    }
    // The label has no parent when it is made, so the wizard deletes it. If the page stack or the
    // settings window destroyed it first, the QPointer is null and the delete does nothing.
    ~ScriptedWizard() override { delete _window; }
    QWidget *window() const override { return _window; }

    // Turns null by itself when the wizard is destroyed, so a wizard of an earlier test is not
    // left dangling here.
    static inline QPointer<ScriptedWizard> last;

private:
    QPointer<QWidget> _window;
};

// The spaces of the server of the new-account flow: a personal space, a project space by the theme's prefix, a
// space in the trash and a project space without the prefix.
QString spacesConfig(const QString &dir)
{
    const QString storage = QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$");
    // Space ids are the storage id, a dollar sign and the space's own uuid. All spaces share the
    // one storage and have alice as their member.
    auto space = [&](const QString &uuid, const QString &type, const QString &name, const QString &folder) {
        QJsonObject out;
        out.insert(QStringLiteral("id"), QString(storage + uuid));
        out.insert(QStringLiteral("type"), type);
        out.insert(QStringLiteral("name"), name);
        out.insert(QStringLiteral("folder"), folder);
        out.insert(QStringLiteral("members"), QJsonArray{QStringLiteral("alice")});
        return out;
    };
    auto trashed = space(QStringLiteral("00000000-0000-4000-8000-000000000003"), QStringLiteral("project"), QStringLiteral("Old"), QStringLiteral("old"));
    trashed.insert(QStringLiteral("trashed"), true);
    QJsonObject config;
    // Of these four only two may become folders: "Marketing", and the personal space, which
    // appears as "Personal" and not under its name "Alice Hansen". "PEL-7-Plant" is left out for
    // its prefix and "Old" for being in the trash.
    config.insert(QStringLiteral("spaces"),
        QJsonArray{space(QStringLiteral("4c510ada-c86b-4815-8820-42cdf82c3d51"), QStringLiteral("personal"), QStringLiteral("Alice Hansen"), QStringLiteral("alice")),
            space(QStringLiteral("00000000-0000-4000-8000-000000000001"), QStringLiteral("project"), QStringLiteral("PEL-7-Plant"), QStringLiteral("plant")),
            trashed,
            space(QStringLiteral("00000000-0000-4000-8000-000000000002"), QStringLiteral("project"), QStringLiteral("Marketing"), QStringLiteral("marketing"))});
    const QString path = dir + QStringLiteral("/spaces.json");
    QFile file(path);
    // An empty path reports that the file could not be written. On success the QFile closes on
    // return, so the content is complete before a server reads it.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) < 0) {
        return {};
    }
    return path;
}
}

// The application object as the program makes it: wired to the accounts, the folder manager, the notifications
// and the quit signal.
class TestApplicationProgram : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::ScratchSettings> _settings;
    QTemporaryDir _cache;
    QTemporaryDir _roots;
    std::unique_ptr<FolderMan> _folderMan;
    // Declared after the folder manager, so that it would also be destroyed before it if cleanup()
    // had not run.
    std::unique_ptr<Application> _app;

    // Adds an account straight to the manager, without the application's new-account flow. The
    // address is a port on the local machine at which these tests start no server, so such an
    // account serves only tests that need no answers.
    AccountStatePtr addAccount(const QString &name)
    {
        auto account = AccountManager::createAccount(QUuid::createUuid());
        account->setUrl(QUrl(QStringLiteral("http://127.0.0.1:1/")));
        account->setDavDisplayName(name);
        account->setDefaultSyncRoot(_roots.filePath(name));
        account->setCredentials(new HttpCredentialsGui);
        return AccountManager::instance()->addAccount(account);
    }

    // Called by the tests themselves and not by init(), because some of them must write settings
    // or add accounts before the application is made. The folder manager comes first, since the
    // application is wired to it.
    void start()
    {
        _folderMan = FolderMan::createInstance();
        _app = Application::createInstance(QStringLiteral("en"), false);
    }

    // Reads the scheduler's real state and not a remembered switch, so it needs start() to have
    // run.
    bool syncEnabled() const { return _folderMan->scheduler()->isRunning(); }

    // What covers the whole settings window.
    QWidget *currentOuterPage() const
    {
        // The stack is found by its object name; renaming it in the settings dialog makes this
        // return null and the page comparisons fail.
        auto *stack = _app->settingsDialog()->findChild<QStackedWidget *>(QStringLiteral("dialogStack"));
        return stack ? stack->currentWidget() : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Account::setCommonCacheDirectory(_cache.path());
        // With an hour between checks, the periodic connection check does not come due in the
        // middle of a test and disturb what is counted.
        AccountState::CheckInterval = 1h;
    }

    void init()
    {
        // Replaces the settings before any manager is touched. If they are not valid, Qt Test
        // skips the test function, so nothing is written elsewhere by it.
        _settings = std::make_unique<Test::ScratchSettings>();
        QVERIFY(_settings->isValid());
    }

    void cleanup()
    {
        // The factory is static. Without this reset, setupWizard() would get a ScriptedWizard from
        // an earlier test in place of the library's wizard.
        NewAccountWizard::setFactory({});
        // Taken down in the reverse order of use: the application refers to the folder manager,
        // folders refer to accounts, and all of them may still write settings, so the scratch
        // settings go last.
        _app.reset();
        _folderMan.reset();
        AccountManager::instance()->shutdown();
        _settings.reset();
        AbstractNetworkJob::httpTimeout = AbstractNetworkJob::DefaultHttpTimeout;
    }

    // The configured time-out applies only while nothing else changed the default.
    void networkTimeout_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // The settings always hold 42 seconds. Starting from 300 the configured value wins and 42
        // is expected; starting from 17, a value that is not the default, 17 must survive.
        QTest::newRow("default") << 300 << 42;
        QTest::newRow("changed earlier") << 17 << 17;
    }

    void networkTimeout()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        // Has to be stored before start(), because the time-out is compared right after the
        // application was made, with no event loop in between.
        ConfigFile::makeQSettings().setValue(QStringLiteral("timeout"), 42);
        AbstractNetworkJob::httpTimeout = std::chrono::seconds(before);
        start();
        QCOMPARE(AbstractNetworkJob::httpTimeout, std::chrono::milliseconds(std::chrono::seconds(after)));
        QVERIFY(!QApplication::quitOnLastWindowClosed());
    }

    // The navigation pane follows the accounts: restored ones at start, added ones at once, removed ones with the
    // account, and the folder list on a later turn of the event loop.
    void navigationPaneFollowsAccounts()
    {
        const auto restored = addAccount(QStringLiteral("restored"));
        start();
        QVERIFY(hasNavigationEntry(*restored->account()));

        const auto added = addAccount(QStringLiteral("added"));
        QVERIFY(hasNavigationEntry(*added->account()));
        // Deleting the account takes its state away; this shared pointer keeps the Account alive
        // so that its uuid can still be looked up in the registry.
        const auto account = added->account();
        AccountManager::instance()->deleteAccount(added);
        QVERIFY(!hasNavigationEntry(*account));

        // Entries written by no one the program knows: the folder list's change removes them, later.
        const QString stray = NavigationPaneHelper::entryListKey() + QStringLiteral("\\{11111111-2222-3333-4444-555555555555}");
        Registry::setValue(Registry::Hive::CurrentUser, stray, QString(), QStringLiteral("x"));
        Q_EMIT _folderMan->folderListChanged();
        // No event loop has run since the signal, so the entry must still be there. That proves
        // the clean-up is deferred; the next line then lets events run until it has happened.
        QVERIFY(Registry::keyExists(Registry::Hive::CurrentUser, stray));
        QTRY_VERIFY(!Registry::keyExists(Registry::Hive::CurrentUser, stray));
    }

    // Every account state gets its Ordivo organizer, restored before the start or added later; it goes with it.
    void oneOrganizerPerAccount()
    {
        const auto restored = addAccount(QStringLiteral("restored"));
        start();
        const auto added = addAccount(QStringLiteral("added"));
        for (const auto &state : {restored, added}) {
            // Only direct children count, so an organizer nested deeper in the state would not
            // satisfy the check. A second organizer for the same state would make the size 2 and
            // fail.
            const auto organizers = state->findChildren<OrdivoOrganizer *>(Qt::FindDirectChildrenOnly);
            QCOMPARE(organizers.size(), 1);
            QVERIFY(OrdivoOrganizer::all().contains(organizers.first()));
        }
        const QPointer<OrdivoOrganizer> organizer = added->findChild<OrdivoOrganizer *>();
        AccountManager::instance()->deleteAccount(added);
        QTRY_VERIFY(!organizer);
    }

    // Only the first account registers the start at log-in.
    void launchOnStartupForFirstAccount()
    {
        start();
        const QString appName = Theme::instance()->appName();
        // Unlike addAccount(), this leaves the account out of the manager, because adding it is
        // the job of addNewAccount(), the call under test.
        auto newAccount = [](const QString &name) {
            auto account = AccountManager::createAccount(QUuid::createUuid());
            account->setUrl(QUrl(QStringLiteral("http://127.0.0.1:1/")));
            account->setDavDisplayName(name);
            account->setCredentials(new HttpCredentialsGui);
            return account;
        };
        QVERIFY(!Utility::hasLaunchOnStartup(appName));
        QVERIFY(_app->addNewAccount(newAccount(QStringLiteral("first"))));
        QVERIFY(Utility::hasLaunchOnStartup(appName));
        QVERIFY(_app->settingsDialog()->isVisible());

        // Switched off by hand between the two accounts. If the second one registered the start
        // again, the value would turn true and the last check would fail; without this line the
        // entry of the first account would hide the difference.
        Utility::setLaunchOnStartup(appName, Theme::instance()->appNameGUI(), false);
        QVERIFY(_app->addNewAccount(newAccount(QStringLiteral("second"))));
        QVERIFY(!Utility::hasLaunchOnStartup(appName));
    }

    // A notification shows the settings window when it was clicked, and for nothing else.
    void notificationClicks_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("shown");
        QTest::newRow("clicked") << int(SystemNotification::Result::Clicked) << true;
        QTest::newRow("dismissed") << int(SystemNotification::Result::Dismissed) << false;
        QTest::newRow("timed out") << int(SystemNotification::Result::TimedOut) << false;
        QTest::newRow("button") << int(SystemNotification::Result::ButtonClicked) << false;
    }

    void notificationClicks()
    {
        QFETCH(int, result);
        QFETCH(bool, shown);
        start();
        auto *manager = _app->systemNotificationManager();
        Q_EMIT manager->notificationFinished(nullptr, SystemNotification::Result(result));
        QCOMPARE(_app->settingsDialog()->isVisible(), shown);
        // Hidden again so that the window seen at the end can only come from the click on an
        // unknown notification, and not from the row's own result.
        _app->settingsDialog()->hide();
        Q_EMIT manager->unknownNotificationClicked();
        QVERIFY(_app->settingsDialog()->isVisible());
    }

    // Each change of the server version of an unsupported server raises the notice again.
    void unsupportedServerNotice()
    {
        const auto state = addAccount(QStringLiteral("old"));
        start();
        auto *recorder = Test::NotificationRecorder::install();
        const auto account = state->account();
        const QString title = QStringLiteral("Unsupported Server Version");

        // Replaces the whole capabilities with a status map of a single key. Setting
        // "versionstring" therefore also drops the earlier "productversion", which is how the same
        // account turns from a supported server into an unsupported one.
        auto setStatus = [&account](const QString &key, const QString &value) {
            account->setCapabilities(
                Capabilities(account->url(), {{QStringLiteral("core"), QVariantMap{{QStringLiteral("status"), QVariantMap{{key, value}}}}}}));
        };
        QSignalSpy changed(account.data(), &Account::serverVersionChanged);
        setStatus(QStringLiteral("productversion"), QStringLiteral("7.1.0"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(recorder->texts(title).isEmpty());

        setStatus(QStringLiteral("versionstring"), QStringLiteral("0.9 beta"));
        // The change of capabilities may already have raised a notice, so the count is taken as a
        // base. From 1, for example, the two signals below must lead to 3: equal versions are not
        // filtered out.
        const qsizetype before = recorder->texts(title).size();
        Q_EMIT account->serverVersionChanged();
        Q_EMIT account->serverVersionChanged();
        const QStringList texts = recorder->texts(title);
        QCOMPARE(texts.size(), before + 2);
        QVERIFY(texts.last().contains(QStringLiteral("»%1«").arg(account->displayNameWithHost())));
        QVERIFY(texts.last().contains(QStringLiteral("unsupported version 0.9 beta.")));
    }

    // Syncing is off while the wizard runs and on again when it is abandoned; the wizard goes later.
    void abandonedWizard()
    {
        start();
        NewAccountWizard::setFactory([](QWidget *parent) { return new ScriptedWizard(parent); });
        // If syncing is off after the start, the comma expression switches it on and asks again.
        // Only from this state does the later check show that the wizard switched it off.
        QVERIFY(syncEnabled() || (_folderMan->setSyncEnabled(true), syncEnabled()));
        _app->runNewAccountWizard();
        QPointer<ScriptedWizard> wizard = ScriptedWizard::last;
        QVERIFY(wizard);
        QVERIFY(!syncEnabled());
        QCOMPARE(currentOuterPage(), wizard->window());
        QVERIFY(_app->settingsDialog()->isVisible());

        // A null account stands for an abandoned wizard. Syncing must be on as soon as the signal
        // returns, while the wizard, which is still the sender at that moment, is deleted only
        // once events run.
        Q_EMIT wizard->finished({}, Wizard::SyncMode::Invalid);
        QVERIFY(syncEnabled());
        QTRY_VERIFY(!wizard);
        QVERIFY(AccountManager::instance()->accounts().isEmpty());
    }

    // Without a factory of the test's the program runs the library's setup wizard, on the settings window's page
    // stack; closing its window is abandoning it.
    void setupWizard()
    {
        start();
        _app->runNewAccountWizard();
        QVERIFY(!syncEnabled());
        // The cast gives null for any other page, so the next check proves both the kind of the
        // wizard and its place on the stack.
        QPointer<Wizard::SetupWizardWidget> window = qobject_cast<Wizard::SetupWizardWidget *>(currentOuterPage());
        QVERIFY(window);
        Q_EMIT window->rejected();
        QVERIFY(syncEnabled());
        QTRY_VERIFY(!window);
    }

    // The outcomes of the wizard with an account of the server: every way out switches syncing on again, and only
    // the two all-spaces modes make folders, one per enabled space that is no project space by name.
    void wizardOutcomes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("withSpaces");
        QTest::addColumn<QStringList>("folders");
        // Listed in alphabetical order, because the test sorts the folder names before it compares
        // them; the order in which folders are made does not matter.
        const QStringList all{QStringLiteral("Marketing"), QStringLiteral("Personal")};
        QTest::newRow("everything") << int(Wizard::SyncMode::SyncEverything) << true << all;
        QTest::newRow("virtual files") << int(Wizard::SyncMode::UseVfs) << true << all;
        QTest::newRow("no space") << int(Wizard::SyncMode::SyncEverything) << false << QStringList();
        QTest::newRow("folder wizard") << int(Wizard::SyncMode::ConfigureUsingFolderWizard) << true << QStringList();
        QTest::newRow("invalid") << int(Wizard::SyncMode::Invalid) << true << QStringList();
    }

    void wizardOutcomes()
    {
        QFETCH(int, mode);
        QFETCH(bool, withSpaces);
        QFETCH(QStringList, folders);

        QTemporaryDir serverConfig;
        Test::TestServer::Options options;
        options.configFile = withSpaces ? spacesConfig(serverConfig.path()) : QString();
        if (!withSpaces) {
            options.configFile = serverConfig.filePath(QStringLiteral("none.json"));
            // The file lives only in this block, so it is closed and its content written out
            // before the server starts and reads it.
            QFile file(options.configFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"spaces": []})");
        }
        Test::TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        // Once Ordivo answers, the account's organizer gives every space a folder of its own: here only the
        // wizard's folders count.
        QVERIFY(server.addFault(Test::alwaysFault(u"GET"_qs, u"^/api/docs/spaces$"_qs, {{"stall", true}})) >= 0);

        start();
        NewAccountWizard::setFactory([](QWidget *parent) { return new ScriptedWizard(parent); });
        _app->runNewAccountWizard();
        QVERIFY(!syncEnabled());

        auto account = Test::accountWithTokens(server);
        // The temporary root is shared by all rows, so each needs its own directory. "everything"
        // and "no space" have the same mode and differ only in the final "s" or "n". The canonical
        // path has links resolved, which keeps the later prefix check on folder paths meaningful.
        account->setDefaultSyncRoot(QDir(_roots.path()).canonicalPath() + QStringLiteral("/") + QString::number(mode) + (withSpaces ? u"s"_qs : u"n"_qs));
        QSignalSpy settingUp(AccountManager::instance(), &AccountManager::accountAdded);
        Q_EMIT ScriptedWizard::last->finished(account, Wizard::SyncMode(mode));
        // No event loop runs between the signal and this check, so the account must be added
        // within the signal itself.
        QCOMPARE(settingUp.count(), 1);
        const AccountStatePtr state = AccountManager::instance()->accounts().value(0);
        QVERIFY(state);
        QVERIFY(state->isSettingUp());
        auto *dialog = qobject_cast<SettingsDialog *>(_app->settingsDialog());
        QCOMPARE(dialog->currentAccount(), account.data());

        if (Wizard::SyncMode(mode) == Wizard::SyncMode::ConfigureUsingFolderWizard) {
            // The folder wizard asks on the account's page; the user cancels it.
            auto *page = dialog->accountSettings(account.data());
            QVERIFY(page);
            QTRY_VERIFY_WITH_TIMEOUT(page->findChild<FolderWizard *>(), 30000);
            // Still off while the folder wizard is open; only its end may switch syncing on.
            QVERIFY(!syncEnabled());
            page->findChild<FolderWizard *>()->reject();
        }
        // The spaces come from the server over the network, hence the long limit. Syncing is
        // waited for first, and the folders are looked at only after the set-up mark has gone as
        // well.
        QTRY_VERIFY_WITH_TIMEOUT(syncEnabled(), 30000);
        QTRY_VERIFY(!state->isSettingUp());
        QStringList names;
        for (auto *folder : _folderMan->folders()) {
            names.append(folder->displayName());
            // The personal space gets priority 100 and the other folders 0.
            QCOMPARE(folder->definition().priority(), folder->displayName() == QLatin1String("Personal") ? 100u : 0u);
            QVERIFY(folder->path().startsWith(account->defaultSyncRoot()));
        }
        names.sort();
        QCOMPARE(names, folders);
        QVERIFY(ConfigFile::makeQSettings().value(QStringLiteral("Accounts/size")).toInt() == 1);
    }

    // An account removed while its spaces are still unknown does not leave syncing switched off.
    void accountGoneBeforeItsSpaces()
    {
        auto server = Test::startServer(false);
        QVERIFY(server);
        // Answering the list of spaces with status 500 keeps the spaces unknown while the rest of
        // the server works.
        QVERIFY(server->addFault(Test::alwaysFault(u"GET"_qs, u"^/graph/v1.0/me/drives"_qs, {{u"status"_qs, 500}})) >= 0);
        start();
        NewAccountWizard::setFactory([](QWidget *parent) { return new ScriptedWizard(parent); });
        _app->runNewAccountWizard();
        auto account = Test::accountWithTokens(*server);
        account->setDefaultSyncRoot(QDir(_roots.path()).canonicalPath() + QStringLiteral("/gone"));
        Q_EMIT ScriptedWizard::last->finished(account, Wizard::SyncMode::SyncEverything);
        const AccountStatePtr state = AccountManager::instance()->accounts().value(0);
        QVERIFY(state);
        QTRY_VERIFY_WITH_TIMEOUT(!state->isSettingUp(), 30000);
        // The set-up mark is gone but syncing is still off, since the flow is waiting for spaces.
        // Removing the account is what must end that wait.
        QVERIFY(!syncEnabled());
        AccountManager::instance()->deleteAccount(state);
        QTRY_VERIFY(!state);
        QVERIFY(syncEnabled());
        QVERIFY(_folderMan->folders().isEmpty());
    }

    // An account that the wizard made is freed once it is removed, also while its server settings are still
    // being fetched: nothing that the new-account flow leaves holds it.
    void wizardAccountIsFreedWhenRemoved_data()
    {
        QTest::addColumn<bool>("fetched");
        QTest::newRow("settings fetched") << true;
        QTest::newRow("settings still being fetched") << false;
    }

    void wizardAccountIsFreedWhenRemoved()
    {
        QFETCH(bool, fetched);
        auto server = Test::startServer(false);
        QVERIFY(server);
        // No folders of the account's organizer: only what the new-account flow leaves counts.
        QVERIFY(server->addFault(Test::alwaysFault(u"GET"_qs, u"^/api/docs/spaces$"_qs, {{"stall", true}})) >= 0);
        if (!fetched) {
            QVERIFY(server->addFault(Test::alwaysFault(u"GET"_qs, u"^/ocs/v2.php/cloud/capabilities"_qs, {{u"stall"_qs, true}})) >= 0);
        }
        start();
        NewAccountWizard::setFactory([](QWidget *parent) { return new ScriptedWizard(parent); });
        _app->runNewAccountWizard();
        QWeakPointer<Account> account;
        {
            // The strong pointer is confined to this block. Afterwards the test holds only a weak
            // one, which turns null exactly when the last other holder lets go.
            auto made = Test::accountWithTokens(*server);
            made->setDefaultSyncRoot(QDir(_roots.path()).canonicalPath() + QStringLiteral("/freed") + QString::number(fetched));
            account = made;
            Q_EMIT ScriptedWizard::last->finished(made, Wizard::SyncMode::Invalid);
        }
        const AccountStatePtr state = AccountManager::instance()->accounts().value(0);
        QVERIFY(state);
        if (fetched) {
            QTRY_VERIFY_WITH_TIMEOUT(!state->isSettingUp(), 30000);
        } else {
            // Looks for the capabilities request in the server's log. Once it is there and
            // stalled, the fetch is known to be under way, so the removal below hits that moment
            // and not the time before it.
            const auto asked = [&server] {
                const auto log = server->requestLog();
                return std::any_of(log.begin(), log.end(), [](const QJsonValue &entry) {
                    return entry[u"url"_qs].toString().contains(u"cloud/capabilities"_qs);
                });
            };
            QTRY_VERIFY_WITH_TIMEOUT(asked(), 30000);
            QVERIFY(state->isSettingUp());
        }
        AccountManager::instance()->deleteAccount(state);
        QTRY_VERIFY(!state);
        QTRY_VERIFY_WITH_TIMEOUT(account.isNull(), 30000);
        QVERIFY(server->clearFaults());
    }

    // The folder wizard's outcome: a selective-sync exclusion set is stored with a folder without virtual files,
    // never with one that asks for them; syncing is on again either way.
    void folderWizardOutcome_data()
    {
        QTest::addColumn<bool>("useVirtualFiles");
        QTest::addColumn<bool>("stored");
        QTest::newRow("plain") << false << true;
        QTest::newRow("virtual files") << true << false;
    }

    void folderWizardOutcome()
    {
        QFETCH(bool, useVirtualFiles);
        QFETCH(bool, stored);
        auto server = Test::startServer(false);
        QVERIFY(server);
        start();
        const auto state = AccountManager::instance()->addAccount(Test::accountWithTokens(*server));
        // Puts the account and the scheduler into the state in which the new-account flow leaves
        // them for the folder wizard, so that the handlers have something to undo.
        state->setSettingUp(true);
        _folderMan->setSyncEnabled(false);

        FolderMan::SyncConnectionDescription config;
        config.davUrl = server->davUrl(Test::TestServer::personalSpaceId);
        config.spaceId = Test::TestServer::personalSpaceId;
        config.localPath = QDir(_roots.path()).canonicalPath() + QStringLiteral("/wizard") + QString::number(useVirtualFiles);
        config.displayName = QStringLiteral("Personal");
        config.useVirtualFiles = useVirtualFiles;
        config.selectiveSyncBlackList = {QStringLiteral("Photos/")};
        if (!stored) {
            // Has to be registered before the call. Qt Test also fails the row if the message does
            // not come, so this checks that the combination is reported.
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("ENSURE: \"folder && !config.useVirtualFiles\"")));
        }
        _app->folderWizardAccepted(state, config);
        QVERIFY(syncEnabled());
        QVERIFY(!state->isSettingUp());
        QCOMPARE(_folderMan->folders().size(), 1);
        bool ok = false;
        // The set is not read back as "Photos/". That it was stored shows in the "/" entry of the
        // white list, which must be missing for the folder with virtual files.
        const auto list = _folderMan->folders().first()->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, &ok);
        QVERIFY(ok);
        QCOMPARE(list.contains(QStringLiteral("/")), stored);

        // The first half has already restored both, so they are set again; otherwise the checks of
        // the cancelled wizard would hold without it doing anything.
        _folderMan->setSyncEnabled(false);
        state->setSettingUp(true);
        _app->folderWizardCancelled(state);
        QVERIFY(syncEnabled());
        QVERIFY(!state->isSettingUp());
    }

    // At quit: the window's geometry is saved and the window gone, the accounts saved, syncing stopped, the folders
    // unloaded and the registry empty; the navigation-pane entries stay.
    void cleanupAtQuit()
    {
        auto server = Test::startServer(false);
        QVERIFY(server);
        start();
        const auto state = AccountManager::instance()->addAccount(Test::accountWithTokens(*server));
        state->account()->setDefaultSyncRoot(QDir(_roots.path()).canonicalPath() + QStringLiteral("/quit"));
        // The sync root was set only after the account had been added, so the entries are
        // refreshed before the quit; the count at the end expects exactly one.
        NavigationPaneHelper::updateAccountEntries();
        FolderDefinition definition(state->account()->uuid(), server->davUrl(Test::TestServer::personalSpaceId), Test::TestServer::personalSpaceId,
            QStringLiteral("Personal"));
        definition.setLocalPath(state->account()->defaultSyncRoot() + QStringLiteral("/Personal"));
        QVERIFY(_folderMan->addFolderFromWizard(state, std::move(definition), false));
        _folderMan->setSyncEnabled(true);
        QPointer<QWidget> window = _app->settingsDialog();

        // Called by name through the meta-object system. Both objects live in this thread, so it
        // runs directly and is finished when the call returns; the checks below need no waiting.
        QVERIFY(QMetaObject::invokeMethod(_app.get(), "slotCleanup"));
        QVERIFY(!window);
        QVERIFY(!_app->settingsDialog());
        QVERIFY(ConfigFile::makeQSettings().contains(QStringLiteral("Settings/geometry")));
        // One account and one folder are stored although both managers are empty below, so saving
        // must come before unloading. In the other order the sizes would be 0.
        QCOMPARE(ConfigFile::makeQSettings().value(QStringLiteral("Accounts/size")).toInt(), 1);
        QCOMPARE(ConfigFile::makeQSettings().value(QStringLiteral("Folders/size")).toInt(), 1);
        QVERIFY(!syncEnabled());
        QVERIFY(_folderMan->folders().isEmpty());
        QVERIFY(AccountManager::instance()->accounts().isEmpty());
        QVERIFY(Registry::childKeys(Registry::Hive::CurrentUser, NavigationPaneHelper::entryListKey()).size() == 1);
        // Nothing shows a window any more.
        _app->showSettings();
        _app->showAbout();
    }

    // One about dialog at a time, over the whole settings window, which names it; a new one after it closed.
    void aboutDialog()
    {
        start();
        _app->showAbout();
        _app->showAbout();
        // The second call must find the open dialog again and not stack another one on top.
        const auto abouts = _app->settingsDialog()->findChildren<AboutDialog *>();
        QCOMPARE(abouts.size(), 1);
        QPointer<AboutDialog> first = abouts.first();
        QCOMPARE(currentOuterPage(), first.data());
        QVERIFY(_app->settingsDialog()->isVisible());
        QCOMPARE(_app->settingsDialog()->windowTitle(), QStringLiteral("%1 - %2").arg(Theme::instance()->appNameGUI(), first->windowTitle()));
        first->close();
        // The dialog is destroyed after closing, not just hidden; the window title and the next
        // showAbout() depend on it being gone.
        QTRY_VERIFY(!first);
        QCOMPARE(_app->settingsDialog()->windowTitle(), Theme::instance()->appNameGUI());
        _app->showAbout();
        QCOMPARE(_app->settingsDialog()->findChildren<AboutDialog *>().size(), 1);
        QVERIFY(currentOuterPage()->inherits("HVX::AboutDialog"));
    }
};

QTEST_MAIN(TestApplicationProgram)
#include "tst_applicationprogram.moc"
