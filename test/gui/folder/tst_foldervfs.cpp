#include "support/gui/guitestenvironment.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "common/journal/syncjournaldb.h"
#include "common/journal/syncjournalfilerecord.h"
#include "filesystem/filesystem.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "platform/volumes.h"
#include "scheduling/syncscheduler.h"
#include "syncengine/syncengine.h"
#include "syncfileitem/syncfileitem.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace std::chrono_literals;

// A folder moving between plain files and virtual files, on a volume that the tests' Cloud Files back end takes.
class TestFolderVfs : public QObject
{
    Q_OBJECT

    Test::SyncFolderSetup _setup;
    std::unique_ptr<FolderMan> _folderMan;
    std::unique_ptr<QTemporaryDir> _local;

    QString localRoot() const { return QDir(_local->path()).canonicalPath() + QLatin1Char('/'); }

    Folder *syncedFolder(Vfs::Mode mode)
    {
        auto d = Test::personalFolderDefinition(_setup.accountState, *_setup.server, localRoot());
        d.virtualFilesMode = mode;
        auto *folder = _folderMan->addFolder(_setup.accountState, d);
        if (!folder || !Test::waitUntilReady(folder)) {
            return nullptr;
        }
        QSignalSpy finished(folder, &Folder::syncFinished);
        _folderMan->setSyncEnabled(true);
        if (!finished.wait(30000)) {
            return nullptr;
        }
        return folder;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_setup.start());
    }

    void init()
    {
        QVERIFY(_setup.server->reset({{u"alice"_qs, {{u"a.txt"_qs, "a"}, {u"skip/b.txt"_qs, "b"}}}}));
        _local = std::make_unique<QTemporaryDir>();
        QVERIFY(_local->isValid());
        PlatformLayer::Volumes::setFileSystemNameForTesting(_local->path(), u"NTFS"_qs);
        _folderMan = FolderMan::createInstance();
    }

    void cleanup()
    {
        _folderMan.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlatformLayer::Volumes::setFileSystemNameForTesting(_local->path(), QString());
    }

    // Enabling virtual files pins what the user had deselected to the server; the pause state is the user's.
    void enableAndDisable()
    {
        auto *folder = syncedFolder(Vfs::Mode::Off);
        QVERIFY(folder);
        _folderMan->setSyncEnabled(false);
        QVERIFY(!folder->virtualFilesEnabled());
        folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {u"skip/"_qs});

        folder->setVirtualFilesEnabled(true);
        QCOMPARE(folder->vfsMode(), Vfs::Mode::WindowsCfApi);
        QVERIFY(folder->virtualFilesEnabled());
        QVERIFY(folder->isReady());
        QVERIFY(!folder->isSyncPaused());
        QCOMPARE(folder->vfs().pinState(u"skip/"_qs), PinStateEnums::PinState::OnlineOnly);
        bool ok = false;
        QVERIFY(folder->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok).isEmpty());
        QVERIFY(ok);
        QVERIFY(!folder->supportsSelectiveSync());

        // Enabling again changes nothing; disabling a paused folder leaves it paused.
        folder->setVirtualFilesEnabled(true);
        QCOMPARE(folder->vfsMode(), Vfs::Mode::WindowsCfApi);
        folder->setSyncPaused(true);
        folder->setVirtualFilesEnabled(false);
        QCOMPARE(folder->vfsMode(), Vfs::Mode::Off);
        QVERIFY(folder->isSyncPaused());
        QVERIFY(folder->isReady());
    }

    // A switch asked for during the folder's own run waits for the run, which is terminated for it.
    void switchDuringARunWaitsForItsEnd()
    {
        auto *folder = syncedFolder(Vfs::Mode::Off);
        QVERIFY(folder);
        QVERIFY(_setup.server->addFault({{"method", "PROPFIND"}, {"path", "^/dav/spaces/"}, {"stallMs", 2000}, {"times", 1}}) >= 0);
        _folderMan->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::High);
        QVERIFY(QTest::qWaitFor([folder] { return folder->isSyncRunning(); }, 10000));

        QSignalSpy finished(folder, &Folder::syncFinished);
        folder->setVirtualFilesEnabled(true);
        QCOMPARE(folder->vfsMode(), Vfs::Mode::Off);
        QVERIFY(QTest::qWaitFor([&finished] { return !finished.isEmpty(); }, 10000));
        const QStringList errors = finished.first().first().value<SyncResult>().errorStrings();
        QVERIFY2(errors.contains(u"Aborted due to: Switching VFS mode on folder »%1«"_qs.arg(folder->displayName())), qPrintable(errors.join(u'|')));
        QCOMPARE(folder->vfsMode(), Vfs::Mode::WindowsCfApi);
        QVERIFY(!folder->isSyncPaused());
    }

    // A notification of an unchanged file counts when the file's pin state asks for another form of it.
    void pinStatesMakeNotificationsCount_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("pinState");
        QTest::addColumn<bool>("counts");
        using PinState = PinStateEnums::PinState;
        QTest::newRow("file, no pin state") << int(CSyncEnums::ItemTypeFile) << QVariant() << false;
        QTest::newRow("file, always local") << int(CSyncEnums::ItemTypeFile) << QVariant::fromValue(PinState::AlwaysLocal) << false;
        QTest::newRow("file to free up") << int(CSyncEnums::ItemTypeFile) << QVariant::fromValue(PinState::OnlineOnly) << true;
        QTest::newRow("virtual file to fetch") << int(CSyncEnums::ItemTypeVirtualFile) << QVariant::fromValue(PinState::AlwaysLocal) << true;
        QTest::newRow("virtual file, online only") << int(CSyncEnums::ItemTypeVirtualFile) << QVariant::fromValue(PinState::OnlineOnly) << false;
    }

    void pinStatesMakeNotificationsCount()
    {
        QFETCH(int, type);
        QFETCH(QVariant, pinState);
        QFETCH(bool, counts);
        auto *folder = syncedFolder(Vfs::Mode::WindowsCfApi);
        QVERIFY(folder);
        _folderMan->setSyncEnabled(false);

        // The journal's record of a.txt, as the back end would have left it.
        const QString path = localRoot() + u"a.txt"_qs;
        SyncFileItem item(u"a.txt"_qs);
        item._type = CSyncEnums::ItemType(type);
        item._size = QFileInfo(path).size();
        item._modtime = FileSystem::getModTime(FileSystem::toFilesystemPath(path));
        item._inode = FileSystem::getInode(FileSystem::toFilesystemPath(path)).value_or(0);
        item._etag = u"e"_qs;
        item._fileId = "id";
        QVERIFY(!folder->journalDb()->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(item)).isError());
        if (pinState.isValid()) {
            folder->vfs().setPinState(u"a.txt"_qs, pinState.value<PinStateEnums::PinState>());
        }

        QSignalSpy touched(folder, &Folder::watchedFileChangedExternally);
        folder->slotWatchedPathsChanged({path}, Folder::ChangeReason::Other);
        QCOMPARE(touched.size(), counts ? 1 : 0);
    }
};

QTEST_MAIN(TestFolderVfs)
#include "tst_foldervfs.moc"
