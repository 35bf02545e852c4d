/*
 * Tests the life of a sync root apart from any synchronisation: its id, registration, connection,
 * removal and the hiding of its navigation-pane entry. Most tests start a VfsCfApi on a temporary
 * folder and then ask the modelled system, not the plugin, what is registered or connected.
 * Registration comes before connection, and stopping undoes only the connection, so the tests
 * check the two states separately. Injected faults make single system calls fail; cleanup() clears
 * them so that none reaches the next test.
 */
#include "cfapifolder.h"
#include "cfapiwrapper.h"
#include "vfs_cfapi.h"

#include "platform/cfapi/cldapi.h"
#include "platform/cfapi/syncrootmanager.h"
#include "platform/faults.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/winerror.h"
#include "theme/theme.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <unistd.h>

using namespace HVX;
namespace CloudFiles = PlatformLayer::CloudFiles;
using PlatformLayer::Faults::Point;
using PlatformLayer::Registry;

namespace {
// Has one subkey per navigation-pane entry, named by class id, whose default value is the sync
// root id.
const QString nameSpaceKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace");
// Ends in a backslash because the class id is appended directly; with nameSpaceKey the callers add
// the separator.
const QString classesKey = QStringLiteral("Software\\Classes\\CLSID\\");

// Looks the folder up by its cleaned path, so a trailing or doubled slash makes no difference. The
// comparison is on text alone and works for a folder that has been deleted. Returns nullopt if no
// root has that path.
std::optional<CloudFiles::SyncRootManager::SyncRootInfo> registration(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    for (const auto &root : CloudFiles::SyncRootManager::currentSyncRoots()) {
        if (root.path == clean) {
            return root;
        }
    }
    return std::nullopt;
}

// Whether some provider is connected to the root: a second connection is refused then.
bool isConnected(const QString &root)
{
    // Holds just the terminating entry: the probe needs no callbacks.
    static const CloudFiles::CallbackRegistration none[] = {{CloudFiles::CallbackType::None, nullptr}};
    CloudFiles::ConnectionKey key = 0;
    const CloudFiles::HResult hr = CloudFiles::connectSyncRoot(root, none, nullptr, 0, &key);
    // A probe that gets through is disconnected at once, or it would itself hold the root and make
    // the next check report a connection.
    if (hr == 0) {
        CloudFiles::disconnectSyncRoot(key);
    }
    // Any other error counts as not connected, so false does not tell whether the root is
    // registered.
    return hr == PlatformLayer::WinError::hresultFromWin32(PlatformLayer::WinError::CloudFileAlreadyConnected);
}

// Read as text, so a number stored as 0 or 1 compares as "0" or "1".
QString pinnedValueOf(const QString &classId)
{
    return Registry::value(Registry::Hive::CurrentUser, classesKey + classId, QStringLiteral("System.IsPinnedToNameSpaceTree")).toString();
}

// The class id of the root's navigation-pane entry once it is hidden; empty before.
QString hiddenEntryOf(const QString &syncRootId)
{
    for (const QString &key : Registry::childKeys(Registry::Hive::CurrentUser, nameSpaceKey)) {
        // The empty value name reads the key's default value. Both conditions must hold, so an
        // entry that exists but is still pinned is not found, and callers can poll for the moment
        // of hiding.
        if (Registry::value(Registry::Hive::CurrentUser, nameSpaceKey + u'\\' + key, QString()).toString() == syncRootId
            && pinnedValueOf(key) == u"0"_qs) {
            return key;
        }
    }
    return {};
}
}

// Registering, connecting and leaving a folder's sync root.
class TestCfApiSyncRoots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Test::useCloudFilesMachine(); }

    void cleanup() { PlatformLayer::Faults::clear(); }

    // The id joins four parts with "!": the application name, the user's SID, the account's uuid
    // without braces and the SHA-256 of the cleaned path as 64 hex digits. For user id 1000 the
    // second part is S-1-22-1-1000.
    void syncRootIds()
    {
        Test::CfApiFolder folder;
        Test::CfApiFolder other;
        const QUuid uuid = folder.account->uuid();
        const QString id = CfApiWrapper::createSyncRootID(u"pelmordocs"_qs, uuid, folder.root());
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(QDir::cleanPath(folder.root()).toUtf8(), QCryptographicHash::Sha256).toHex());
        QCOMPARE(id, u"pelmordocs!S-1-22-1-%1!%2!%3"_qs.arg(::geteuid()).arg(uuid.toString(QUuid::WithoutBraces), digest));
        // The same folder written otherwise is the same root; another folder or account is not.
        QCOMPARE(CfApiWrapper::createSyncRootID(u"pelmordocs"_qs, uuid, folder.root().replace(u'/', u"//"_qs)), id);
        QCOMPARE(CfApiWrapper::createSyncRootID(u"pelmordocs"_qs, uuid, QDir::cleanPath(folder.root())), id);
        QVERIFY(CfApiWrapper::createSyncRootID(u"pelmordocs"_qs, uuid, other.root()) != id);
        QVERIFY(CfApiWrapper::createSyncRootID(u"pelmordocs"_qs, QUuid::createUuid(), folder.root()) != id);
    }

    // Goes through the whole life of a root: start, the registered properties, stop, and
    // unregistering at the end.
    void registersAndConnects()
    {
        Test::CfApiFolder folder;
        VfsCfApi vfs;
        // Read before the start, because the count runs on across tests; only the difference of
        // one belongs to this registration.
        const int notifications = PlatformLayer::Shell::associationChangeCount();
        QCOMPARE(folder.start(vfs), QString());
        QVERIFY(isConnected(folder.root()));

        const auto root = registration(folder.root());
        QVERIFY(root);
        QCOMPARE(root->id, CfApiWrapper::createSyncRootID(Theme::instance()->appName(), folder.account->uuid(), folder.root()));
        QCOMPARE(root->displayNameResource, Theme::instance()->appNameGUI() + u": Personal"_qs);
        QCOMPARE(root->iconResource, QCoreApplication::applicationFilePath());
        QCOMPARE(root->hydrationPolicy, 2u);
        QCOMPARE(root->hydrationPolicyModifier, 4u);
        QCOMPARE(root->populationPolicy, 2u);
        QCOMPARE(root->inSyncPolicy, 0x80000000u);
        QCOMPARE(root->hardlinkPolicy, 0u);
        QCOMPARE(root->version, u"4.0.0"_qs);
        QVERIFY(root->allowPinning);
        QVERIFY(root->showSiblingsAsGroup);
        QCOMPARE(root->recycleBinUri, u"http://127.0.0.1:9//files/trash/project?fileId=space-id"_qs);
        // The context carries the uuid with braces, the id without.
        QCOMPARE(root->context, folder.account->uuid().toString(QUuid::WithBraces).toUtf8());

        // The navigation-pane entry that the registration made is hidden.
        const QString classId = hiddenEntryOf(root->id);
        QVERIFY(!classId.isEmpty());
        QCOMPARE(PlatformLayer::Shell::associationChangeCount(), notifications + 1);

        vfs.stop();
        // Stopping ends the connection only. The registration survives until unregisterFolder(),
        // which also removes the navigation-pane key.
        QVERIFY(!isConnected(folder.root()));
        // The key is kept: a second stop tries again, and that fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Disconnecting sync root failed"_qs));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"^Disconnect failed for .* : \"WindowsError: 0x8007016a"_qs));
        vfs.stop();

        vfs.unregisterFolder();
        QVERIFY(!registration(folder.root()));
        QCOMPARE(Registry::keyExists(Registry::Hive::CurrentUser, nameSpaceKey + u'\\' + classId), false);
    }

    // Each row breaks one system call on the way to a connected root. Only the last leaves a
    // registration behind, since connecting is the step after registering. Where the SID cannot be
    // read, two critical messages are expected: one from the token query and one from the
    // registration.
    void startFailures_data()
    {
        // The fault point travels as a plain int and is cast back in startFailures(), so Point
        // needs no declaration as a Qt metatype.
        QTest::addColumn<int>("point");
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("criticals");
        QTest::addColumn<bool>("registered");

        QTest::newRow("folder lookup") << int(Point::FolderLookup) << 0x80070005u << u"^Failed to retrieve folder info: WindowsError: 0x80070005: Access is denied.$"_qs
                                       << QStringList{u"^Failed to retrieve folder info"_qs} << false;
        QTest::newRow("registration") << int(Point::RegisterSyncRoot) << 0x80004005u << u"^Failed to register sync root .*: WindowsError: 0x80004005: "_qs
                                      << QStringList{u"^Failed to register sync root"_qs} << false;
        // Asking GetTokenInformation for the size normally fails with a buffer error that comes
        // with the needed length. A query that succeeds is therefore the odd case, and the logged
        // error is 0.
        QTest::newRow("no SID, the size query succeeds")
            << int(Point::TokenSizeQuery) << 0u << u"^Failed to register sync root .*: the security identifier of the user is unknown$"_qs
            << QStringList{u"^GetTokenInformation for token size has failed with error 0$"_qs, u"^Failed to register sync root"_qs} << false;
        QTest::newRow("no SID, the query fails")
            << int(Point::TokenQuery) << 5u << u"^Failed to register sync root .*: the security identifier of the user is unknown$"_qs
            << QStringList{u"^GetTokenInformation failed with error 5$"_qs, u"^Failed to register sync root"_qs} << false;
        QTest::newRow("no SID text") << int(Point::SidToString) << 1u << u"the security identifier of the user is unknown$"_qs
                                     << QStringList{u"^Failed to register sync root"_qs} << false;
        QTest::newRow("connection") << int(Point::ConnectSyncRoot) << 0x80070005u << u"^Could not connect the sync root .*: WindowsError: 0x80070005: "_qs
                                    << QStringList{u"^Initialization failed, couldn't connect sync root: \"WindowsError: 0x80070005"_qs} << true;
    }

    // Checks one failure from three sides: the error text handed to the folder, the critical
    // messages and the state of the system afterwards.
    void startFailures()
    {
        QFETCH(int, point);
        QFETCH(uint, code);
        QFETCH(QString, error);
        QFETCH(QStringList, criticals);
        QFETCH(bool, registered);
        Test::CfApiFolder folder;
        VfsCfApi vfs;
        PlatformLayer::Faults::inject(Point(point), code);
        for (const QString &critical : std::as_const(criticals)) {
            // Has to be set up before the start that logs the messages. One that is not logged
            // fails the test.
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(critical));
        }
        const QString reported = folder.start(vfs);
        // match() searches anywhere in the text, so only the anchors in the pattern tie it to the
        // start or end of the message.
        QVERIFY2(QRegularExpression(error).match(reported).hasMatch(), qPrintable(reported));
        QVERIFY(!isConnected(folder.root()));
        QCOMPARE(bool(registration(folder.root())), registered);
    }

    // Unregistering must work without the folder on disk, both for the plugin that registered it
    // and for a new one whose own start failed.
    void unregistersAFolderThatIsGone()
    {
        auto folder = std::make_unique<Test::CfApiFolder>();
        const QString root = folder->root();
        {
            VfsCfApi vfs;
            QCOMPARE(folder->start(vfs), QString());
            // Stopped but not unregistered in the second block, this leaves a registration for the
            // next instance to find.
            vfs.stop();
            QVERIFY(QDir(root).removeRecursively());
            vfs.unregisterFolder();
            QVERIFY(!registration(root));
        }
        // After a restart the folder cannot register again; its old registration still goes.
        QVERIFY(QDir().mkpath(root));
        {
            VfsCfApi vfs;
            QCOMPARE(folder->start(vfs), QString());
            vfs.stop();
        }
        QVERIFY(QDir(root).removeRecursively());
        VfsCfApi restarted;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"^Failed to retrieve folder info"_qs));
        QVERIFY(folder->start(restarted).startsWith(u"Failed to retrieve folder info"_qs));
        // The failed start leaves the old registration alone. That unregisterFolder() then removes
        // it shows that it does not depend on a successful start of the same instance.
        QVERIFY(registration(root));
        restarted.unregisterFolder();
        QVERIFY(!registration(root));
    }

    void unregistrationFailure()
    {
        Test::CfApiFolder folder;
        VfsCfApi vfs;
        QCOMPARE(folder.start(vfs), QString());
        vfs.stop();
        // The fault hits a single call: the first attempt fails and keeps the registration, and
        // the second succeeds without the fault being cleared.
        PlatformLayer::Faults::inject(Point::UnregisterSyncRoot, 0x80070005u);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"^Unregistration failed for .* : \"unregisterSyncRoot failed: WindowsError: 0x80070005"_qs));
        vfs.unregisterFolder();
        QVERIFY(registration(folder.root()));
        vfs.unregisterFolder();
        QVERIFY(!registration(folder.root()));
    }

    // Interrupts the start while the registration is still running, once with stop() and once by
    // deleting the plugin. Either way the root ends up registered but not connected.
    void stoppedOrDeletedWhileRegistering()
    {
        Test::CfApiFolder folder;
        {
            VfsCfApi stopped;
            QSignalSpy started(&stopped, &Vfs::started);
            // Called directly, since folder.start() returns only with a result, when there would
            // be nothing left to interrupt.
            stopped.start(folder.params());
            stopped.stop();
            // The registration goes on to its end, which hides the navigation-pane entry; nothing connects.
            QTRY_VERIFY(registration(folder.root()) && !hiddenEntryOf(registration(folder.root())->id).isEmpty());
            QVERIFY(!isConnected(folder.root()));
            // Delivers signals that may still be queued; without it an empty spy would prove
            // little.
            QCoreApplication::processEvents();
            QVERIFY(started.isEmpty());
        }
        Test::CfApiFolder second;
        {
            auto deleted = std::make_unique<VfsCfApi>();
            deleted->start(second.params());
            deleted.reset();
        }
        QTRY_VERIFY(registration(second.root()));
        // Polled, so a connection made in passing may still be given up before the check is final.
        QTRY_VERIFY(!isConnected(second.root()));
    }

    // "1" is the value each entry starts with and "0" marks a hidden one. The rows fix that the id
    // is compared with regard to case and that only the first match is changed.
    void navigationPaneEntries_data()
    {
        QTest::addColumn<QStringList>("defaultValues");
        QTest::addColumn<QStringList>("expectedPinned");

        QTest::newRow("one match") << QStringList{u"other"_qs, u"ID"_qs} << QStringList{u"1"_qs, u"0"_qs};
        QTest::newRow("another case only") << QStringList{u"id"_qs, u"Id!"_qs} << QStringList{u"1"_qs, u"1"_qs};
        QTest::newRow("first of two") << QStringList{u"ID"_qs, u"ID"_qs} << QStringList{u"0"_qs, u"1"_qs};
    }

    void navigationPaneEntries()
    {
        QFETCH(QStringList, defaultValues);
        QFETCH(QStringList, expectedPinned);
        // Registrations of earlier tests may have left entries here, which would get in the way of
        // the search for a match.
        Registry::removeKey(Registry::Hive::CurrentUser, nameSpaceKey);
        QStringList classIds;
        for (int i = 0; i < defaultValues.size(); ++i) {
            // The index ends the first group: entry 1 becomes
            // {00000001-0000-0000-0000-000000000000}. The ids rise in the order of creation, so
            // "first of two" means the same entry whether the keys are listed by age or by name.
            const QString classId = u"{0000000%1-0000-0000-0000-000000000000}"_qs.arg(i);
            classIds << classId;
            QVERIFY(Registry::setValue(Registry::Hive::CurrentUser, nameSpaceKey + u'\\' + classId, QString(), defaultValues[i]));
            QVERIFY(Registry::setValue(Registry::Hive::CurrentUser, classesKey + classId, u"System.IsPinnedToNameSpaceTree"_qs, 1));
        }
        // A row without any "0" expects no match, and just then the warning must appear.
        if (!expectedPinned.contains(u"0"_qs)) {
            QTest::ignoreMessage(QtWarningMsg, "No navigation pane entry found for sync root \"ID\"");
        }
        CfApiWrapper::hideSyncRootFromNavigationPane(u"ID"_qs);
        QStringList pinned;
        for (const QString &classId : std::as_const(classIds)) {
            pinned << pinnedValueOf(classId);
        }
        QCOMPARE(pinned, expectedPinned);
    }
};

QTEST_GUILESS_MAIN(TestCfApiSyncRoots)
#include "tst_cfapisyncroots.moc"
