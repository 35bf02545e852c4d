/*
 * Drives NavigationPaneHelper against the current user's registry hive and reads back what it
 * wrote or removed. A test typically adds accounts through the account manager, plants registry
 * values that an earlier run or another program could have left, runs updateAccountEntries() and
 * then compares keys and values. Accounts and registry entries meet in the class id that
 * clsidForAccount() derives from the account's uuid. Each test gets its own scratch settings, set
 * up in init() and dropped in cleanup() after the account manager has shut down.
 */
#include "support/gui/guitestutils.h"

#include "account/account.h"
#include "accountmanager/accountmanager.h"
#include "creds/httpcredentialsgui.h"
#include "navigationpane/navigationpanehelper.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "theme/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtTest/QTest>

using namespace HVX;
using PlatformLayer::Registry;
using Hive = Registry::Hive;

namespace {
// Ends in a backslash, so a class id is appended directly; the two paths below have none and need
// a separator before a subkey.
const QString classes = QStringLiteral("Software\\Classes\\CLSID\\");
const QString nameSpace = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace");
const QString hideIcons = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel");

// With no name given, this reads the key's default value, where an entry keeps its title or its
// target folder.
QVariant hkcu(const QString &key, const QString &name = {})
{
    return Registry::value(Hive::CurrentUser, key, name);
}

QString appNameGUI()
{
    return Theme::instance()->appNameGUI();
}
}

class TestNavigationPaneHelper : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::ScratchSettings> _settings;
    // Shared by all tests of the class, unlike the settings, and used just to build sync root
    // paths.
    QTemporaryDir _roots;

    // The account gets its uuid, display name, credentials and, unless withRoot is false, its sync
    // root before the manager takes it over. The root is a path named after the display name, so
    // "Alice" gives a folder path ending in /Alice; the folder itself is not created here.
    AccountStatePtr addAccount(const QString &davName, bool withRoot = true)
    {
        auto account = AccountManager::createAccount(QUuid::createUuid());
        account->setUrl(QUrl(QStringLiteral("http://127.0.0.1:1/")));
        account->setDavDisplayName(davName);
        account->setCredentials(new HttpCredentialsGui);
        if (withRoot) {
            account->setDefaultSyncRoot(_roots.filePath(davName));
        }
        return AccountManager::instance()->addAccount(account);
    }

    // Whether anything of the entry is left in the registry.
    static bool hasEntry(const QString &clsid)
    {
        // An entry is spread over four places: the class key, the namespace key, a value under the
        // hidden desktop icons and a subkey of the helper's own list. False therefore proves that
        // all four are gone, while true proves no more than that one of them is left.
        return Registry::keyExists(Hive::CurrentUser, classes + clsid) || Registry::keyExists(Hive::CurrentUser, nameSpace + QLatin1Char('\\') + clsid)
            || Registry::hasValue(Hive::CurrentUser, hideIcons, clsid)
            || Registry::keyExists(Hive::CurrentUser, NavigationPaneHelper::entryListKey() + QLatin1Char('\\') + clsid);
    }

private Q_SLOTS:
    // Fresh settings for each test, made before any account is added.
    void init()
    {
        _settings = std::make_unique<Test::ScratchSettings>();
        QVERIFY(_settings->isValid());
    }

    void cleanup()
    {
        // The accounts are shut down first, while the settings they were created under still
        // exist.
        AccountManager::instance()->shutdown();
        _settings.reset();
    }

    // One account: every value of its entry, under the application's name.
    void oneAccountEntry()
    {
        const auto state = addAccount(QStringLiteral("Alice"));
        // The counter runs on across tests, so only the difference counts: one update sends one
        // change notice, however many values it writes.
        const int notified = PlatformLayer::Shell::associationChangeCount();
        NavigationPaneHelper::updateAccountEntries();
        QCOMPARE(PlatformLayer::Shell::associationChangeCount(), notified + 1);

        const QString clsid = NavigationPaneHelper::clsidForAccount(state->account()->uuid());
        const QString key = classes + clsid;
        // The registry holds the folder with native separators, so the expected value is converted
        // in the same way.
        const QString target = QDir::toNativeSeparators(state->account()->defaultSyncRoot());
        QCOMPARE(hkcu(key).toString(), appNameGUI());
        QCOMPARE(hkcu(key, QStringLiteral("System.IsPinnedToNameSpaceTree")).toInt(), 1);
        QCOMPARE(hkcu(key, QStringLiteral("SortOrderIndex")).toInt(), 0x42);
        QCOMPARE(hkcu(key + QStringLiteral("\\DefaultIcon")).toString(), QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) + QStringLiteral(",0"));
        QVERIFY(hkcu(key + QStringLiteral("\\InProcServer32")).toString().endsWith(QStringLiteral("\\system32\\shell32.dll")));
        QCOMPARE(hkcu(key + QStringLiteral("\\Instance"), QStringLiteral("CLSID")).toString(), QStringLiteral("{0E5AAE11-A475-4c5b-AB00-C66DE400274E}"));
        QCOMPARE(hkcu(key + QStringLiteral("\\Instance\\InitPropertyBag"), QStringLiteral("Attributes")).toInt(), 0x11);
        QCOMPARE(hkcu(key + QStringLiteral("\\Instance\\InitPropertyBag"), QStringLiteral("TargetFolderPath")).toString(), target);
        QCOMPARE(hkcu(key + QStringLiteral("\\ShellFolder"), QStringLiteral("FolderValueFlags")).toInt(), 0x28);
        // Read as unsigned because the value has its top bit set and does not fit a signed 32-bit
        // integer.
        QCOMPARE(hkcu(key + QStringLiteral("\\ShellFolder"), QStringLiteral("Attributes")).toUInt(), 0xF080004Du);
        QCOMPARE(hkcu(nameSpace + QLatin1Char('\\') + clsid).toString(), appNameGUI());
        QCOMPARE(hkcu(hideIcons, clsid).toInt(), 1);
        QCOMPARE(hkcu(NavigationPaneHelper::entryListKey() + QLatin1Char('\\') + clsid).toString(), target);
        // The list must hold this one id and nothing else, as it is what later updates go by to
        // find entries whose account is gone.
        QCOMPARE(Registry::childKeys(Hive::CurrentUser, NavigationPaneHelper::entryListKey()), QStringList{clsid});
    }

    // The class id depends on the account alone: a second update rewrites the same entry, which writes nothing
    // to the hive file; a second account's entries and new titles are one write.
    void stableClassId()
    {
        const QUuid uuid = QUuid::createUuid();
        const QString clsid = NavigationPaneHelper::clsidForAccount(uuid);
        QCOMPARE(NavigationPaneHelper::clsidForAccount(uuid), clsid);
        QVERIFY(clsid != NavigationPaneHelper::clsidForAccount(QUuid::createUuid()));
        // A name-based uuid: the same input gives the same id on each run, where a random one
        // would leave a new entry behind at every start.
        QVERIFY(QUuid::fromString(clsid).version() == QUuid::Sha1);
        // QUuid prints its hex digits in lower case, so the helper has to convert them; the other
        // tests build key paths from this exact spelling.
        QCOMPARE(clsid, clsid.toUpper());
        QVERIFY(clsid.startsWith(QLatin1Char('{')) && clsid.endsWith(QLatin1Char('}')));

        addAccount(QStringLiteral("Alice"));
        NavigationPaneHelper::updateAccountEntries();
        const auto first = Registry::childKeys(Hive::CurrentUser, NavigationPaneHelper::entryListKey());
        // Taken after the first update, so that the second one is measured alone: it must add 0
        // writes, and the one after Bob is added exactly 1.
        const qint64 writes = Registry::fileWrites();
        NavigationPaneHelper::updateAccountEntries();
        QCOMPARE(Registry::fileWrites(), writes);
        QCOMPARE(Registry::childKeys(Hive::CurrentUser, NavigationPaneHelper::entryListKey()), first);
        QCOMPARE(first.size(), 1);
        QCOMPARE(Registry::childKeys(Hive::CurrentUser, nameSpace).size(), 1);

        addAccount(QStringLiteral("Bob"));
        NavigationPaneHelper::updateAccountEntries();
        // This update creates Bob's entry and also changes Alice's title, yet the file is written
        // once.
        QCOMPARE(Registry::fileWrites(), writes + 1);
        QCOMPARE(Registry::childKeys(Hive::CurrentUser, nameSpace).size(), 2);
    }

    // With a second account both entries carry the DAV display name at the next update; an account without a
    // default sync root has none, and loses the one it had.
    void titlesAndAccountsWithoutRoot()
    {
        const auto alice = addAccount(QStringLiteral("Alice"));
        NavigationPaneHelper::updateAccountEntries();
        const QString aliceClsid = NavigationPaneHelper::clsidForAccount(alice->account()->uuid());
        // A single account needs no telling apart, so its title is the bare application name.
        QCOMPARE(hkcu(classes + aliceClsid).toString(), appNameGUI());

        const auto bob = addAccount(QStringLiteral("Bob"));
        // Gets an account but no default sync root, and so must not show up in the registry.
        const auto rootless = addAccount(QStringLiteral("Carol"), false);
        NavigationPaneHelper::updateAccountEntries();
        const QString bobClsid = NavigationPaneHelper::clsidForAccount(bob->account()->uuid());
        // Alice's existing entry is retitled too, not just the new one: the bare name becomes the
        // name followed by " - Alice".
        QCOMPARE(hkcu(classes + aliceClsid).toString(), appNameGUI() + QStringLiteral(" - Alice"));
        QCOMPARE(hkcu(nameSpace + QLatin1Char('\\') + bobClsid).toString(), appNameGUI() + QStringLiteral(" - Bob"));
        const QString rootlessClsid = NavigationPaneHelper::clsidForAccount(rootless->account()->uuid());
        QVERIFY(!hasEntry(rootlessClsid));

        // As written by an earlier run, when the account still had a root.
        Registry::setValue(Hive::CurrentUser, classes + rootlessClsid, QString(), appNameGUI());
        // Three of the four places that hasEntry() looks at are planted; the namespace key is left
        // out, so the clean-up also has to cope with a partial entry.
        Registry::setValue(Hive::CurrentUser, hideIcons, rootlessClsid, 1);
        Registry::setValue(Hive::CurrentUser, NavigationPaneHelper::entryListKey() + QLatin1Char('\\') + rootlessClsid, QString(), QStringLiteral("C:\\old"));
        NavigationPaneHelper::updateAccountEntries();
        QVERIFY(!hasEntry(rootlessClsid));
        // Guards against a clean-up that takes the entries of accounts with a root along with the
        // rootless one.
        QVERIFY(hasEntry(aliceClsid));
        QVERIFY(hasEntry(bobClsid));
    }

    // A deleted account's entry goes at the next update: the class and namespace keys are emptied, the hiding
    // value and the own list's subkey deleted; other keys of the same parents stay.
    void deletedAccount()
    {
        const auto alice = addAccount(QStringLiteral("Alice"));
        const auto bob = addAccount(QStringLiteral("Bob"));
        NavigationPaneHelper::updateAccountEntries();
        const QString aliceClsid = NavigationPaneHelper::clsidForAccount(alice->account()->uuid());
        const QString bobClsid = NavigationPaneHelper::clsidForAccount(bob->account()->uuid());
        // A neighbouring value under the same key that belongs to no account of the program; the
        // update has to delete by name and not clear the key.
        Registry::setValue(Hive::CurrentUser, hideIcons, QStringLiteral("{OTHER}"), 1);

        AccountManager::instance()->deleteAccount(bob);
        NavigationPaneHelper::updateAccountEntries();
        QVERIFY(!hasEntry(bobClsid));
        QVERIFY(hasEntry(aliceClsid));
        // With one account left, the title goes back from "name - Alice" to the bare name.
        QCOMPARE(hkcu(classes + aliceClsid).toString(), appNameGUI());
        QCOMPARE(hkcu(hideIcons, QStringLiteral("{OTHER}")).toInt(), 1);
    }

    // The own list is compared without regard to case: a listed entry in other letter case is the account's.
    void ownListCaseInsensitive()
    {
        const auto alice = addAccount(QStringLiteral("Alice"));
        const QString clsid = NavigationPaneHelper::clsidForAccount(alice->account()->uuid());
        // The id as the helper produces it is upper case, so this listed key differs from it in
        // letter case alone.
        const QString lower = NavigationPaneHelper::entryListKey() + QLatin1Char('\\') + clsid.toLower();
        Registry::setValue(Hive::CurrentUser, lower, QString(), QStringLiteral("old"));
        // This id belongs to no account. It is listed as the program's own and has a class key, so
        // the update has to remove both.
        const QString stray = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
        Registry::setValue(Hive::CurrentUser, NavigationPaneHelper::entryListKey() + QLatin1Char('\\') + stray, QString(), QStringLiteral("gone"));
        Registry::setValue(Hive::CurrentUser, classes + stray, QString(), QStringLiteral("gone"));

        NavigationPaneHelper::updateAccountEntries();
        // Still reading "old" means that the lower-case key was neither dropped as stale nor
        // rewritten with the new target.
        QCOMPARE(hkcu(lower).toString(), QStringLiteral("old"));
        QVERIFY(!hasEntry(stray));
    }

    // Namespace entries of the program's Cloud Files sync roots are unpinned; others are left alone.
    void hidesSyncRootEntries()
    {
        // The application name and an exclamation mark open the title of a sync root's namespace
        // entry; that is how the update recognises it.
        const QString prefix = Theme::instance()->appName() + QLatin1Char('!');
        const QString syncRoot = QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000001}");
        const QString foreign = QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000002}");
        Registry::setValue(Hive::CurrentUser, nameSpace + QLatin1Char('\\') + syncRoot, QString(), QString(prefix + QStringLiteral("S-1-5!uuid!1")));
        Registry::setValue(Hive::CurrentUser, classes + syncRoot, QStringLiteral("System.IsPinnedToNameSpaceTree"), 1);
        // Contains the same prefix, but after "Other ", so a match anywhere in the text instead of
        // at its start would wrongly unpin it.
        Registry::setValue(Hive::CurrentUser, nameSpace + QLatin1Char('\\') + foreign, QString(), QString(QStringLiteral("Other ") + prefix));
        Registry::setValue(Hive::CurrentUser, classes + foreign, QStringLiteral("System.IsPinnedToNameSpaceTree"), 1);

        NavigationPaneHelper::updateAccountEntries();
        // The pin value is set to 0 here, while the foreign entry keeps its 1 and its title.
        QCOMPARE(hkcu(classes + syncRoot, QStringLiteral("System.IsPinnedToNameSpaceTree")).toInt(), 0);
        QCOMPARE(hkcu(classes + foreign, QStringLiteral("System.IsPinnedToNameSpaceTree")).toInt(), 1);
        QCOMPARE(hkcu(nameSpace + QLatin1Char('\\') + foreign).toString(), QStringLiteral("Other ") + prefix);
    }

    // The older scheme's entries carry the application's name; each of their three keys goes, nothing else.
    void removesLegacyEntries()
    {
        const QString legacy = QStringLiteral("{BBBBBBBB-0000-0000-0000-000000000001}");
        const QString other = QStringLiteral("{BBBBBBBB-0000-0000-0000-000000000002}");
        Registry::setValue(Hive::CurrentUser, nameSpace + QLatin1Char('\\') + legacy, QStringLiteral("ApplicationName"), appNameGUI());
        Registry::setValue(Hive::CurrentUser, classes + legacy, QString(), QStringLiteral("legacy"));
        // The older scheme has a subkey under the hidden icons, where the present one has a value,
        // so the two need separate removal.
        Registry::setValue(Hive::CurrentUser, hideIcons + QLatin1Char('\\') + legacy, QString(), QStringLiteral("legacy"));
        // Begins with the application's name but goes on with " 2": the comparison must be for the
        // whole name, or another product's entry would be deleted.
        Registry::setValue(Hive::CurrentUser, nameSpace + QLatin1Char('\\') + other, QStringLiteral("ApplicationName"), QString(appNameGUI() + QStringLiteral(" 2")));
        Registry::setValue(Hive::CurrentUser, classes + other, QString(), QStringLiteral("other"));

        const auto alice = addAccount(QStringLiteral("Alice"));
        // The present entry is written before the legacy clean-up runs, so that the last check can
        // show that the clean-up spares it.
        NavigationPaneHelper::updateAccountEntries();
        NavigationPaneHelper::removeLegacyCloudStorageRegistry();

        QVERIFY(!Registry::keyExists(Hive::CurrentUser, nameSpace + QLatin1Char('\\') + legacy));
        QVERIFY(!Registry::keyExists(Hive::CurrentUser, classes + legacy));
        QVERIFY(!Registry::keyExists(Hive::CurrentUser, hideIcons + QLatin1Char('\\') + legacy));
        QCOMPARE(hkcu(classes + other).toString(), QStringLiteral("other"));
        QVERIFY(hasEntry(NavigationPaneHelper::clsidForAccount(alice->account()->uuid())));
    }
};

QTEST_MAIN(TestNavigationPaneHelper)
#include "tst_navigationpanehelper.moc"
