/*
 * Checks how VfsPluginManager finds, refuses and creates Vfs plug-ins, and how the off plug-in
 * behaves once it is loaded. Tests that need a Vfs get their own from createOff() and so share no
 * Vfs state, but the manager is one instance for the whole program. Much of the off behaviour is a
 * plain success or a fixed answer; the exception is convertToPlaceholder(), which adjusts the
 * write permission of the local file.
 */
#include "common/filesystembase/filesystembase.h"
#include "platform/volumes.h"
#include "syncfileitem/syncfileitem.h"
#include "vfs/vfspluginmanager.h"
#include "discovery/localinfo.h"

#include "support/testutils.h"

#include <QtTest/QtTest>

using namespace HVX;
using PinStateEnums::PinState;

class TestVfsPluginManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<Vfs> createOff()
    {
        auto vfs = VfsPluginManager::instance().createVfsFromPlugin(Vfs::Mode::Off);
        // Only logs, because QVERIFY cannot return from a function with a result; checking the
        // pointer is left to the caller.
        if (!vfs) {
            qWarning() << "no off plug-in";
        }
        return vfs;
    }

private Q_SLOTS:
    void modeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        QTest::newRow("off") << u"off"_qs << int(Vfs::Mode::Off);
        QTest::newRow("cfapi") << u"cfapi"_qs << int(Vfs::Mode::WindowsCfApi);
        QTest::newRow("openvfs") << u"openvfs"_qs << int(Vfs::Mode::OpenVFS);
        // A mode of -1 marks a name that must not parse. Names are matched whole and with their
        // case, so neither "CFAPI" nor "wincfapi" stands for cfapi.
        QTest::newRow("capitals") << u"CFAPI"_qs << -1;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("other") << u"wincfapi"_qs << -1;
    }

    void modeNames()
    {
        QFETCH(QString, name);
        QFETCH(int, mode);
        const auto parsed = Vfs::modeFromString(name);
        QCOMPARE(parsed.has_value(), mode >= 0);
        if (parsed) {
            QCOMPARE(int(*parsed), mode);
            // Converting back has to give the same name, so the two conversions cannot drift apart
            // for the accepted names.
            QCOMPARE(Utility::enumToString(*parsed), name);
        }
    }

    // enumToString() does not reject a value outside the enum: 7 gives "openvfs", so a bad mode
    // cannot be recognised by its name. The second check shows how a file name is put together:
    // "vfs" and "cfapi" become "Veltaro_vfs_cfapi".
    void outOfRangeModeIsOpenVfs()
    {
        QCOMPARE(Utility::enumToString(Vfs::Mode(7)), u"openvfs"_qs);
        QCOMPARE(pluginFileName(u"vfs"_qs, u"cfapi"_qs), u"Veltaro_vfs_cfapi"_qs);
    }

    void offPluginFromTheBuildTree()
    {
        QVERIFY(VfsPluginManager::instance().isVfsPluginAvailable(Vfs::Mode::Off));
        // An ignored message that does not arrive fails the test, so this also checks that the
        // creation is logged.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"Created VFS instance from plugin \"Veltaro_vfs_off\""_qs));
        auto vfs = createOff();
        QVERIFY(vfs);
        QCOMPARE(vfs->mode(), Vfs::Mode::Off);
        // className() includes the namespace, so only the end is compared.
        QVERIFY(QByteArray(vfs->metaObject()->className()).endsWith("VfsOff"));
        QVERIFY(VfsPluginManager::instance().prepare(QDir::tempPath(), QUuid::createUuid(), Vfs::Mode::Off));
        // Plug-ins built next to a test are found because the program's own folder is searched.
        QVERIFY(VfsPluginManager::pluginFolders().contains(QCoreApplication::applicationDirPath()));
    }

    void missingPluginIsNoObject()
    {
        // Nothing of this name is built.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"Could not load plugin: not existent or bad metadata \"Veltaro_vfs_openvfs\""_qs));
        QVERIFY(!VfsPluginManager::instance().createVfsFromPlugin(Vfs::Mode::OpenVFS));
        // Each ignoreMessage() call covers one message, and prepare() logs its own, so a second
        // call is needed.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"Could not load plugin"_qs));
        const auto prepared = VfsPluginManager::instance().prepare(QDir::tempPath(), QUuid::createUuid(), Vfs::Mode::OpenVFS);
        QVERIFY(!prepared);
        QCOMPARE(prepared.error(), u"The Virtual filesystem openvfs is not supported on this platform"_qs);
    }

    void refsIsRefusedFirst()
    {
        QTemporaryDir dir;
        // Makes the temporary folder appear to be on ReFS. Off mode is otherwise accepted by
        // prepare(), as offPluginFromTheBuildTree() shows, so the refusal comes from the file
        // system name.
        PlatformLayer::Volumes::setFileSystemNameForTesting(dir.path(), u"refs"_qs);
        const auto prepared = VfsPluginManager::instance().prepare(dir.path(), QUuid::createUuid(), Vfs::Mode::Off);
        // The override is removed before the checks, because a failing QVERIFY returns at once and
        // would leave it set.
        PlatformLayer::Volumes::setFileSystemNameForTesting(dir.path(), QString());
        QVERIFY(!prepared);
        QCOMPARE(prepared.error(), u"ReFS is currently not supported."_qs);
    }

    void offBehaviour()
    {
        auto vfs = createOff();
        QVERIFY(vfs);
        QVERIFY(!vfs->pinStateActionsShown());
        SyncFileItem item(u"x"_qs);
        QVERIFY(vfs->createPlaceholder(item));
        QVERIFY(!vfs->needsMetadataUpdate(item));
        QVERIFY(!vfs->isDehydratedPlaceholder(u"/does/not/exist"_qs));
        // Setting a pin state reports success but has no effect: the answer stays AlwaysLocal,
        // also for a path that does not exist.
        QVERIFY(vfs->setPinState(u"a"_qs, PinState::OnlineOnly));
        QCOMPARE(vfs->pinState(u"a"_qs), PinState::AlwaysLocal);
        QCOMPARE(vfs->pinState(u"no/such/path"_qs), PinState::AlwaysLocal);
        const auto availability = vfs->availability(u"a"_qs);
        QVERIFY(availability);
        QCOMPARE(*availability, PinStateEnums::VfsItemAvailability::AlwaysLocal);
        QVERIFY(!vfs->hydrateFile("id", u"/tmp/x"_qs));
        // This Vfs was not started, so neither call may depend on start(). The object stays
        // usable, as the calls further down show.
        vfs->stop();
        vfs->unregisterFolder();

        QTemporaryDir dir;
        const QString file = Test::writeFile(dir.path(), u"f.txt"_qs, "x");
        const LocalInfo info = vfs->statTypeVirtualFileAtPath(FileSystem::toFilesystemPath(file));
        QCOMPARE(info.name(), u"f.txt"_qs);
        QCOMPARE(info.type(), CSyncEnums::ItemTypeFile);
        QCOMPARE(info.size(), 1);

        // Without a setup record there is nothing to wipe in this mode.
        vfs->wipeDehydratedVirtualFiles();
    }

    void readOnlyFollowsWritePermission_data()
    {
        QTest::addColumn<CSyncEnums::ItemType>("type");
        QTest::addColumn<QString>("permissions");
        // True leaves the item's permissions unset, meaning they are unknown. Such a file has to
        // end up writable, whatever it was before.
        QTest::addColumn<bool>("null");
        QTest::addColumn<bool>("startReadOnly");
        QTest::addColumn<bool>("writable");
        QTest::newRow("no permissions, read-only file") << CSyncEnums::ItemTypeFile << QString() << true << true << true;
        QTest::newRow("no permissions, writable file") << CSyncEnums::ItemTypeFile << QString() << true << false << true;
        QTest::newRow("write permission") << CSyncEnums::ItemTypeFile << u"WD"_qs << false << true << true;
        QTest::newRow("without write") << CSyncEnums::ItemTypeFile << u"D"_qs << false << false << false;
        // Has the same empty string as the first two rows, but here the permissions are known and
        // contain no write right, so the file becomes read-only.
        QTest::newRow("empty set") << CSyncEnums::ItemTypeFile << QString() << false << false << false;
        // Only files lose their write bit; a directory with the same permissions stays writable.
        QTest::newRow("directory without write") << CSyncEnums::ItemTypeDirectory << u"D"_qs << false << false << true;
    }

    void readOnlyFollowsWritePermission()
    {
        QFETCH(CSyncEnums::ItemType, type);
        QFETCH(QString, permissions);
        QFETCH(bool, null);
        QFETCH(bool, startReadOnly);
        auto vfs = createOff();
        QVERIFY(vfs);
        QTemporaryDir dir;
        QString path = dir.filePath(u"entry"_qs);
        if (type == CSyncEnums::ItemTypeDirectory) {
            QVERIFY(QDir().mkpath(path));
        } else {
            path = Test::writeFile(dir.path(), u"entry"_qs, "content");
        }
        // Starting from the opposite state shows that the conversion sets the bit and does not
        // merely leave it: "write permission" starts read-only and ends writable, "without write"
        // the other way round.
        FileSystem::setFileReadOnly(path, startReadOnly);

        SyncFileItem item(u"entry"_qs);
        item._type = type;
        if (!null) {
            // The blank database value gives a set that is empty but not null, which the next line
            // confirms. The "empty set" row depends on this difference.
            item._remotePerm = permissions.isEmpty() ? RemotePermissions::fromDbValue(" ") : RemotePermissions::fromServerString(permissions);
            QVERIFY(!item._remotePerm.isNull());
        }
        const auto result = vfs->convertToPlaceholder(item, path, u"/ignored"_qs);
        QVERIFY(result);
        QCOMPARE(*result, Vfs::ConvertToPlaceholderResult::Ok);
        // The owner's write bit: tests may run as root, for whom every file is writable.
        QTEST(bool(QFileInfo(path).permissions() & QFile::WriteOwner), "writable");
        // Windows refuses to delete read-only files, so the bit is cleared before QTemporaryDir
        // cleans up.
        FileSystem::setFileReadOnly(path, false);
    }

    void startEmitsAtOnce()
    {
        auto vfs = createOff();
        QVERIFY(vfs);
        int started = 0;
        connect(vfs.get(), &Vfs::started, this, [&started] { ++started; });
        // The null engine passed below is reported with this message, but start() still emits
        // started and stores the parameters.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"ENSURE: \"syncEngine\""_qs));
        VfsSetupParams params(nullptr, QUrl(u"http://localhost/dav/spaces/a"_qs), u"space1"_qs, u"Personal"_qs, nullptr);
        params.applicationName = u"first"_qs;
        vfs->start(params);
        // No event loop has run since start(), so the signal must have been emitted within the
        // call.
        QCOMPARE(started, 1);
        QCOMPARE(vfs->params().applicationName, u"first"_qs);
        QCOMPARE(vfs->params().spaceId, u"space1"_qs);
        QCOMPARE(vfs->params().folderDisplayName(), u"Personal"_qs);

        // A listener connected afterwards misses it; a second start replaces the record.
        auto late = createOff();
        // Removes the counting lambda, so that only the spy listens to the second start.
        vfs->disconnect(this);
        QSignalSpy spy(vfs.get(), &Vfs::started);
        params.applicationName = u"second"_qs;
        vfs->start(params);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(vfs->params().applicationName, u"second"_qs);
        QSignalSpy lateSpy(late.get(), &Vfs::started);
        QCOMPARE(lateSpy.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestVfsPluginManager)
#include "tst_vfspluginmanager.moc"
