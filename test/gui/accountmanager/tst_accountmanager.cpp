/*
 * Runs the real account manager singleton against a real configuration file and checks what it
 * writes, what it reads back and which signals it sends. The tests build accounts through one
 * helper, save them, and imitate a restart by shutting the manager down and restoring it from the
 * file. Several tests read or write the file directly through QSettings, so the key names and
 * value encodings in it are part of what is checked. Because the manager and the file are shared
 * by the whole run, the cleanup after each test empties both, and a test may assume that it starts
 * without accounts.
 */
#include "creds/credentialtestsupport.h"
#include "support/gui/guitestenvironment.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "account/account.h"
#include "accountmanager/accountmanager.h"
#include "configfile/configfile.h"
#include "creds/credentialmanager.h"
#include "creds/httpcredentialsgui.h"
#include "guiutility/syncroottags.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQml/QJSEngine>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

namespace {
// Nested maps and a string list, so that the round trip through the file covers more than flat
// values. The same map is the expected value when the stored and the restored capabilities are
// compared.
const QVariantMap serverCapabilities()
{
    return {
        {QStringLiteral("core"), QVariantMap{{QStringLiteral("pollinterval"), 60000}}},
        {QStringLiteral("files"), QVariantMap{{QStringLiteral("blacklisted_files"), QStringList{QStringLiteral(".htaccess")}}}},
    };
}

// Opens the file of the running configuration afresh. The caller should let the pointer go before
// the manager reads the file again, since QSettings writes its pending changes at the latest when
// it is destroyed.
std::unique_ptr<QSettings> accountsFile()
{
    return ConfigFile::makeQSettingsPointer();
}

// Two uuids in ascending order.
QPair<QUuid, QUuid> orderedUuids()
{
    QUuid a = QUuid::createUuid();
    QUuid b = QUuid::createUuid();
    // Random uuids come in no particular order. Swapping them lets a test say beforehand which
    // account has to come first.
    if (b < a) {
        std::swap(a, b);
    }
    return {a, b};
}
}

class TestAccountManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    // Taken from a test server once and then used as the approved certificate of the full
    // accounts.
    QSslCertificate _certificate;
    QTemporaryDir _folders;

    AccountManager *manager() { return AccountManager::instance(); }

    // Registers an account without saving it; a test that needs it in the file calls save()
    // itself. With full set it also gets capabilities, a default sync root and an approved
    // certificate, the three values whose keys are otherwise missing from the file.
    AccountStatePtr addAccount(const QUuid &uuid, const QString &name, bool full)
    {
        auto account = AccountManager::createAccount(uuid);
        account->setUrl(QUrl(QStringLiteral("https://%1.example.org/base/").arg(name.toLower())));
        account->setDavDisplayName(name);
        account->setCredentials(new HttpCredentialsGui);
        if (full) {
            account->setCapabilities(Capabilities(account->url(), serverCapabilities()));
            account->setDefaultSyncRoot(_folders.filePath(name));
            account->setApprovedCerts({_certificate});
        }
        return manager()->addAccount(account);
    }

    // The account manager after a restart: the same configuration file, read anew.
    void restart()
    {
        // Nothing is saved here, so whatever the manager has not yet written is lost, as the tests
        // of persistence need it to be. The shutdown has to come first: it empties the registry,
        // and what is found afterwards must come from the file.
        manager()->shutdown();
        QVERIFY(manager()->restore());
    }

private Q_SLOTS:
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
        // The server is needed just for its certificate and stops when this function ends. The
        // certificate is copied into the member before that.
        const auto server = Test::startServer(true);
        QVERIFY(server);
        _certificate = server->certificate();
        QVERIFY(!_certificate.isNull());
    }

    void cleanup()
    {
        // The manager is emptied before the file goes. Both steps are needed: accounts left in the
        // singleton or in the file would turn up in the next test.
        manager()->shutdown();
        QFile::remove(ConfigFile::configFile());
    }

    void emptyConfiguration()
    {
        // No file exists yet, and that counts as a successful restore with no accounts, unlike a
        // file that can't be read.
        QVERIFY(manager()->restore());
        QVERIFY(manager()->accounts().isEmpty());
        manager()->save();
        auto settings = accountsFile();
        settings->beginGroup(QStringLiteral("Accounts"));
        QCOMPARE(settings->allKeys(), QStringList{QStringLiteral("size")});
        QCOMPARE(settings->value(QStringLiteral("size")), QVariant(0));
    }

    // The "Accounts" array, key by key, in uuid order, and back.
    void saveAndRestore_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one account") << 1;
        QTest::newRow("two accounts") << 2;
    }

    void saveAndRestore()
    {
        QFETCH(int, count);
        const auto [first, second] = orderedUuids();
        // Added in reverse order: the file follows the uuids.
        if (count == 2) {
            // Bob is added first but has the larger uuid. If the file followed the order of
            // adding, index 0 below would hold Bob and the comparisons with Alice would fail.
            addAccount(second, QStringLiteral("Bob"), false);
        }
        addAccount(first, QStringLiteral("Alice"), true);
        manager()->save();

        {
            // The inner block closes this settings object before the raw file is read and the
            // manager restarts.
            auto settings = accountsFile();
            QCOMPARE(settings->beginReadArray(QStringLiteral("Accounts")), count);
            settings->setArrayIndex(0);
            // The list is in the order that sort() gives, which compares case-sensitively:
            // "CaCertificates" comes before "capabilities" because capital letters sort before
            // small ones. A new key must be put in its sorted place.
            QStringList expectedKeys{QStringLiteral("CaCertificates"), QStringLiteral("capabilities"), QStringLiteral("default_sync_root"),
                QStringLiteral("display-name"), QStringLiteral("url"), QStringLiteral("userExplicitlySignedOut"), QStringLiteral("uuid")};
            auto keys = settings->childKeys();
            keys.sort();
            QCOMPARE(keys, expectedKeys);
            QCOMPARE(settings->value(QStringLiteral("url")), QVariant(QStringLiteral("https://alice.example.org/base/")));
            QCOMPARE(settings->value(QStringLiteral("display-name")), QVariant(QStringLiteral("Alice")));
            QCOMPARE(settings->value(QStringLiteral("uuid")).toUuid(), first);
            QCOMPARE(settings->value(QStringLiteral("capabilities")).toMap(), serverCapabilities());
            QCOMPARE(settings->value(QStringLiteral("default_sync_root")), QVariant(_folders.filePath(QStringLiteral("Alice"))));
            // The stored bytes are the PEM text of the one certificate followed by one further
            // newline.
            QCOMPARE(settings->value(QStringLiteral("CaCertificates")).toByteArray(), _certificate.toPem() + '\n');
            QCOMPARE(settings->value(QStringLiteral("userExplicitlySignedOut")), QVariant(false));
            if (count == 2) {
                settings->setArrayIndex(1);
                keys = settings->childKeys();
                keys.sort();
                // Bob was added without the extras. The keys for capabilities, default sync root
                // and certificates are left out altogether instead of being written empty.
                QCOMPARE(keys, (QStringList{QStringLiteral("display-name"), QStringLiteral("url"), QStringLiteral("userExplicitlySignedOut"), QStringLiteral("uuid")}));
                QCOMPARE(settings->value(QStringLiteral("uuid")).toUuid(), second);
            }
            settings->endArray();
        }
        // The uuid and the capabilities are stored in Qt's variant encoding, the certificates as bytes.
        const QByteArray raw = Test::readFile(ConfigFile::configFile());
        // (INI quotes a value that holds a separator.)
        const auto stored = [&raw](const QByteArray &key, const QByteArray &start) {
            return raw.contains(QByteArray("\n1\\" + key + "=" + start)) || raw.contains(QByteArray("\n1\\" + key + "=\"" + start));
        };
        QVERIFY(stored("uuid", "@Variant("));
        QVERIFY(stored("capabilities", "@Variant("));
        QVERIFY(stored("CaCertificates", "@ByteArray(-----BEGIN CERTIFICATE-----"));

        restart();
        const auto accounts = manager()->accounts();
        QCOMPARE(accounts.size(), count);
        const auto alice = manager()->account(first)->account();
        QCOMPARE(alice->url(), QUrl(QStringLiteral("https://alice.example.org/base/")));
        QCOMPARE(alice->davDisplayName(), QStringLiteral("Alice"));
        auto expectedCapabilities = serverCapabilities();
        // Restored capabilities carry an extra "cached" entry that is not in the file, as the
        // comparison of the stored map above shows.
        expectedCapabilities.insert(QStringLiteral("cached"), true);
        QCOMPARE(alice->capabilities().raw(), expectedCapabilities);
        QCOMPARE(alice->defaultSyncRoot(), _folders.filePath(QStringLiteral("Alice")));
        QCOMPARE(alice->approvedCerts(), QSet<QSslCertificate>{_certificate});
        QVERIFY(qobject_cast<HttpCredentialsGui *>(alice->credentials()));
        // The kind of credentials is restored, but this account was given no token, so they can't
        // be ready.
        QVERIFY(!alice->credentials()->ready());
        QCOMPARE(accounts.first()->account()->uuid(), first);
        if (count == 2) {
            const auto bob = manager()->account(second)->account();
            // Even without stored capabilities the raw map is not empty after a restore: it holds
            // the "cached" entry alone.
            QCOMPARE(bob->capabilities().raw(), (QVariantMap{{QStringLiteral("cached"), true}}));
            QVERIFY(bob->approvedCerts().isEmpty());
            QVERIFY(!bob->hasDefaultSyncRoot());
        }
    }

    // Elements that can't be used are skipped; one that repeats a uuid never touches the first.
    void restoreOddElements()
    {
        const QUuid uuid = QUuid::createUuid();
        {
            auto settings = accountsFile();
            // Four elements, one case each: no url, a complete one, a second one with the same
            // uuid, and one without a uuid.
            settings->beginWriteArray(QStringLiteral("Accounts"), 4);
            settings->setArrayIndex(0);
            settings->setValue(QStringLiteral("display-name"), QStringLiteral("No URL"));
            settings->setArrayIndex(1);
            settings->setValue(QStringLiteral("url"), QStringLiteral("https://first.example.org/"));
            settings->setValue(QStringLiteral("uuid"), uuid);
            settings->setArrayIndex(2);
            settings->setValue(QStringLiteral("url"), QStringLiteral("https://second.example.org/"));
            settings->setValue(QStringLiteral("uuid"), uuid);
            settings->setValue(QStringLiteral("userExplicitlySignedOut"), true);
            settings->setArrayIndex(3);
            settings->setValue(QStringLiteral("url"), QStringLiteral("https://nouuid.example.org/"));
            settings->endArray();
        }
        // The warning counts as the file does, so index 0 is "Accounts/1". QTest fails the test if
        // an announced message does not come, which makes these two lines checks as well.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No URL for account  \"Accounts/1\"")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Replacing the account state of")));
        QSignalSpy added(manager(), &AccountManager::accountAdded);
        QVERIFY(manager()->restore());
        // The element without a url is not announced. The two that share a uuid and the one
        // without a uuid are, which makes three signals although two accounts remain.
        QCOMPARE(added.count(), 3);
        // The later element of a uuid replaces the earlier one.
        const auto replaced = added.at(0).at(0).value<AccountStatePtr>();
        const auto kept = manager()->account(uuid);
        QVERIFY(kept);
        QCOMPARE(kept->account()->url(), QUrl(QStringLiteral("https://second.example.org/")));
        // The signed-out flag was set on the second element alone, so this state shows that the
        // whole later element won and not just its url.
        QCOMPARE(kept->state(), AccountState::SignedOut);
        QVERIFY(!manager()->accounts().contains(replaced));
        // The replaced state is out of the registry at once but may be deleted a little later, so
        // the test waits for the pointer to become null.
        QTRY_VERIFY(replaced.isNull());

        // The manager makes up a uuid for the element that has none. The test can't know it
        // beforehand and finds the account by its host.
        QUuid generated;
        for (const auto &state : manager()->accounts()) {
            if (state->account()->url().host() == QLatin1String("nouuid.example.org")) {
                generated = state->account()->uuid();
            }
        }
        QVERIFY(!generated.isNull());

        // The next save writes what the registry holds, the new uuid among it.
        manager()->save();
        // If the generated uuid were not saved, this restart would create yet another one and the
        // look-up below would find nothing.
        restart();
        QCOMPARE(manager()->accounts().size(), 2);
        QVERIFY(manager()->account(generated));
        QCOMPARE(manager()->account(uuid)->account()->url(), QUrl(QStringLiteral("https://second.example.org/")));
        QCOMPARE(manager()->account(uuid)->state(), AccountState::SignedOut);
    }

    void unreadableConfiguration()
    {
        QVERIFY(Test::writeFile(ConfigFile::configFile(), "[General]\nbroken"));
        QFile::remove(ConfigFile::configFile());
        // A directory in the place of the file makes reading it fail without relying on file
        // permissions.
        QVERIFY(QDir().mkpath(ConfigFile::configFile()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not read settings from")));
        QVERIFY(!manager()->restore());
        QVERIFY(manager()->accounts().isEmpty());
        // The directory has to go here, because the cleanup uses QFile::remove, which does not
        // delete directories, and the following tests need the path for a file.
        QVERIFY(QDir(ConfigFile::configFile()).removeRecursively());
    }

    // Follows one deletion through everything an account leaves behind: the registry, the marks on
    // its sync root, its secret in the keychain and its entry in the file.
    void deleteAccount()
    {
        const auto [first, second] = orderedUuids();
        const auto kept = addAccount(first, QStringLiteral("Kept"), false);
        const auto gone = addAccount(second, QStringLiteral("Gone"), true);
        const auto account = gone->account();
        // The sync root must exist as a real directory before it can be marked.
        QVERIFY(QDir().mkpath(account->defaultSyncRoot()));
        Utility::markDirectoryAsSyncRoot(account->defaultSyncRoot(), account->uuid());
        QVERIFY(Test::waitForKeychain(account->credentialManager()->set(QStringLiteral("http/oauthtoken"), QStringLiteral("secret"))));
        const QString scopedKey = account->credentialManager()->scopedKey(QStringLiteral("http/oauthtoken"));
        QVERIFY(!Test::readRawSecret(scopedKey).isEmpty());
        // Both accounts are in the file at this point. The restart at the end can therefore find
        // one account only if the deletion itself has written the file again.
        manager()->save();

        QStringList order;
        bool aliveWhenRemoved = false;
        connect(manager(), &AccountManager::accountRemoved, this, [&](AccountStatePtr state) {
            order.append(QStringLiteral("removed"));
            // While accountRemoved is being delivered the state still exists, yet the registry no
            // longer lists it. Receivers may use the state but must not expect to look it up.
            aliveWhenRemoved = !state.isNull() && !manager()->accounts().contains(state);
        });
        connect(manager(), &AccountManager::accountsChanged, this, [&] { order.append(QStringLiteral("changed")); });
        manager()->deleteAccount(gone);
        // The two lambdas refer to local variables, while the manager and this object outlive the
        // test. Left connected, they would touch dead variables at the next signal.
        manager()->disconnect(this);

        QCOMPARE(order, (QStringList{QStringLiteral("removed"), QStringLiteral("changed")}));
        QVERIFY(aliveWhenRemoved);
        QCOMPARE(manager()->accounts(), QList<AccountStatePtr>{kept});
        QCOMPARE(Utility::readSyncRootMarks(account->defaultSyncRoot()), (QPair<QString, QUuid>()));
        // The keychain works asynchronously, so the secret may outlast the call for a while.
        QTRY_VERIFY_WITH_TIMEOUT(Test::readRawSecret(scopedKey).isEmpty(), 10000);
        QTRY_VERIFY(gone.isNull());
        // Saved at once: a restart finds only the kept account.
        restart();
        QCOMPARE(manager()->accounts().size(), 1);
        QCOMPARE(manager()->accounts().first()->account()->uuid(), first);

        // A state that isn't registered: nothing happens.
        QSignalSpy removed(manager(), &AccountManager::accountRemoved);
        // A null pointer stands for the unregistered state; it must neither crash nor announce a
        // removal.
        manager()->deleteAccount(AccountStatePtr());
        QCOMPARE(removed.count(), 0);
    }

    void lookUps()
    {
        const auto [first, second] = orderedUuids();
        // "Zed" has the smaller uuid, yet the names come sorted.
        addAccount(first, QStringLiteral("Zed"), false);
        addAccount(second, QStringLiteral("Ann"), false);
        // A name here is the display name and the host joined by "@", and the list is sorted by
        // that text.
        QCOMPARE(manager()->accountNames(), (QStringList{QStringLiteral("Ann@ann.example.org"), QStringLiteral("Zed@zed.example.org")}));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ENSURE: \"acc.has_value\\(\\)\"")));
        QVERIFY(manager()->account(QUuid::createUuid()).isNull());

        // QML gets the one instance, which no engine may delete.
        QJSEngine engine;
        QCOMPARE(AccountManager::create(nullptr, &engine), manager());
        QCOMPARE(QJSEngine::objectOwnership(manager()), QJSEngine::CppOwnership);
        // The property for QML hands out plain pointers, so the list type differs from that of
        // accounts().
        QCOMPARE(manager()->property("accounts").value<QList<AccountState *>>().size(), 2);
    }

    void shutdownRemovesEverything()
    {
        const auto [first, second] = orderedUuids();
        const auto a = addAccount(second, QStringLiteral("A"), false);
        const auto b = addAccount(first, QStringLiteral("B"), false);
        QList<AccountStatePtr> removed;
        connect(manager(), &AccountManager::accountRemoved, this, [&removed](AccountStatePtr state) {
            QVERIFY(state);
            removed.append(state);
        });
        QSignalSpy changed(manager(), &AccountManager::accountsChanged);
        manager()->shutdown();
        // The lambda fills a local list, so it must be disconnected before the test returns;
        // cleanup() shuts the manager down once more.
        manager()->disconnect(this);
        QCOMPARE(removed, (QList<AccountStatePtr>{b, a}));
        // Shutting down announces the removals one by one but not a changed list, unlike
        // deleteAccount(), which sends both signals.
        QCOMPARE(changed.count(), 0);
        QVERIFY(manager()->accounts().isEmpty());
        // Checked without waiting: when shutdown() returns, the states are already deleted, and no
        // pointer to one may be used after it.
        QVERIFY(a.isNull());
        QVERIFY(b.isNull());
    }

    // Signing out and in is what the user chose: it survives a restart.
    void signOutAndInPersist()
    {
        const auto uuid = QUuid::createUuid();
        addAccount(uuid, QStringLiteral("Carla"), false);
        // Puts the account into the file. After this the test never saves by itself, so the
        // changes that survive the restarts were saved by signing out and signing in.
        manager()->save();
        manager()->account(uuid)->signOutByUi();
        restart();
        QCOMPARE(manager()->account(uuid)->state(), AccountState::SignedOut);

        manager()->account(uuid)->signIn();
        restart();
        // A restored account that isn't signed out starts as Disconnected, whatever it was doing
        // before the restart.
        QCOMPARE(manager()->account(uuid)->state(), AccountState::Disconnected);
    }
};

// The generated moc file is included after this because the Q_OBJECT class is declared in a source
// file and not in a header.
QTEST_MAIN(TestAccountManager)
#include "tst_accountmanager.moc"
