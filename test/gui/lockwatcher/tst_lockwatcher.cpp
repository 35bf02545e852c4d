/*
 * Tests LockWatcher with files held open by real handles. The first two tests drive a watcher of
 * their own, with direct checks or with its timer. The other two go through FolderMan, whose
 * watcher passes a released path on to the folder that syncs it. The server setup is started once
 * and shared, while each FolderMan is local to its test and is torn down by a scope guard before
 * the next test creates another.
 */
#include "support/gui/guitestenvironment.h"
#include "support/gui/notificationrecorder.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "common/filesystembase/filesystembase.h"
#include "common/utility/handle.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "folderwatcher/folderwatcherprivate.h"
#include "lockwatcher/lockwatcher.h"
#include "platform/files.h"
#include "scheduling/syncscheduler.h"
#include "syncengine/syncengine.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace std::chrono_literals;
using LockMode = FileSystem::LockMode;
using Utility::Handle;
namespace Files = PlatformLayer::Files;

// Lets a LockMode travel inside a QVariant, which is how the data rows and the arguments recorded
// by the signal spies carry it.
Q_DECLARE_METATYPE(HVX::FileSystem::LockMode)

namespace {
const QString personal = QStringLiteral("alice");

// An open of the file as another program would hold it: sharing nothing, or sharing everything but writing.
Handle hold(const QString &path, const QString &how)
{
    if (how == QLatin1String("exclusive")) {
        // With no sharing, other opens of the file conflict with this handle for as long as it
        // lives. The file must already exist, since this disposition creates nothing.
        return Handle::createHandle(FileSystem::toFilesystemPath(path),
            {Files::Access::GenericRead | Files::Access::GenericWrite, Files::Share::None, Files::Disposition::OpenExisting, true, false});
    }
    // Every word other than "exclusive" ends here. Other readers are still let in, so a watch for
    // SharedRead counts as free while one for Exclusive does not.
    return Handle::createHandle(
        FileSystem::toFilesystemPath(path), {Files::Access::GenericRead, Files::Share::Read, Files::Disposition::OpenExisting, true, false});
}

// Sorting makes the result independent of the order in which the modes were reported. Expected
// lists must therefore be written in ascending enum order, such as Exclusive before SharedRead.
// Reports about other paths are skipped.
QList<LockMode> modesOf(const QSignalSpy &spy, const QString &path)
{
    QList<LockMode> modes;
    for (const auto &report : spy) {
        if (report.at(0).toString() == path) {
            modes.append(report.at(1).value<LockMode>());
        }
    }
    std::sort(modes.begin(), modes.end());
    return modes;
}

// The call goes by name through the meta-object. Watcher and test share a thread, so it runs
// directly and its signals are already in the spy when this returns. A failing QVERIFY leaves only
// this helper, not the test that called it.
void check(LockWatcher &watcher)
{
    QVERIFY(QMetaObject::invokeMethod(&watcher, "checkFiles"));
}
}

// The lock watcher on real file locks, and its hand-over through the folder manager to the folder that syncs the
// released file.
class TestLockWatcher : public QObject
{
    Q_OBJECT

    Test::SyncFolderSetup _setup;

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<LockMode>();
        QVERIFY(_setup.start());
    }

    void releases_data()
    {
        QTest::addColumn<QList<LockMode>>("watched");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QList<LockMode>>("releasedWhileHeld");

        const QList<LockMode> both{LockMode::Exclusive, LockMode::SharedRead};
        QTest::newRow("two modes, free") << both << QString() << both;
        // The same path and mode added twice make one entry, so a single report is expected.
        QTest::newRow("one mode added twice") << QList<LockMode>{LockMode::Exclusive, LockMode::Exclusive} << QString()
                                              << QList<LockMode>{LockMode::Exclusive};
        QTest::newRow("held exclusively") << both << u"exclusive"_qs << QList<LockMode>{};
        QTest::newRow("held for reading") << both << u"read"_qs << QList<LockMode>{LockMode::SharedRead};
        // The handle stays open after the name is gone, and both modes still count as released.
        QTest::newRow("deleted while held") << both << u"deleted"_qs << both;
    }

    // Every watched pair is reported once, at the first check that finds the file free for its mode (a file that
    // is gone counts as free), and is forgotten then.
    void releases()
    {
        QFETCH(QList<LockMode>, watched);
        QFETCH(QString, held);
        QFETCH(QList<LockMode>, releasedWhileHeld);

        QTemporaryDir dir;
        const QString file = Test::writeFile(dir.path(), u"doc.txt"_qs, "doc");
        Handle handle;
        if (!held.isEmpty()) {
            // The "deleted" row also needs the exclusive handle. Passed on as it is, that word
            // would make hold open the file for reading.
            handle = hold(file, held == QLatin1String("read") ? held : u"exclusive"_qs);
            QVERIFY(handle);
            if (held == QLatin1String("deleted")) {
                QVERIFY(QFile::remove(file));
            }
        }

        LockWatcher watcher;
        QSignalSpy unlocked(&watcher, &LockWatcher::fileUnlocked);
        for (const LockMode mode : watched) {
            watcher.addFile(file, mode);
        }
        check(watcher);
        QCOMPARE(modesOf(unlocked, file), releasedWhileHeld);
        for (const LockMode mode : std::as_const(watched)) {
            // A mode that was reported must be forgotten, and one that is still blocked must stay
            // watched for the next check.
            QCOMPARE(watcher.contains(file, mode), !releasedWhileHeld.contains(mode));
        }

        // With the handle closed, the second check has to report just the modes still waiting:
        // both for "held exclusively", only Exclusive for "held for reading", none for the free
        // rows.
        handle.close();
        unlocked.clear();
        check(watcher);
        QList<LockMode> rest;
        for (const LockMode mode : std::as_const(watched)) {
            // Duplicates are skipped because the watcher keeps a pair once. The order of the
            // watched list is kept, which is already the ascending order that modesOf returns.
            if (!releasedWhileHeld.contains(mode) && !rest.contains(mode)) {
                rest.append(mode);
            }
        }
        QCOMPARE(modesOf(unlocked, file), rest);
        unlocked.clear();
        // A third check must stay silent, which shows that the second one forgot what it reported.
        check(watcher);
        QCOMPARE(unlocked.size(), 0);
    }

    // The checks run on their own every interval; a new interval counts from when it is set.
    void checksRunEveryInterval()
    {
        QTemporaryDir dir;
        const QString file = Test::writeFile(dir.path(), u"doc.txt"_qs, "doc");
        LockWatcher watcher;
        QSignalSpy unlocked(&watcher, &LockWatcher::fileUnlocked);
        watcher.addFile(file, LockMode::Exclusive);
        QElapsedTimer sinceSet;
        // Started just before the interval is set, so the measured time cannot be shorter than the
        // real wait. The limit of 450 instead of 500 allows for a timer that fires a little early,
        // as Qt's coarse timers may.
        sinceSet.start();
        watcher.setCheckInterval(500ms);
        QVERIFY(unlocked.wait());
        QVERIFY(sinceSet.elapsed() >= 450);

        // Nothing restarts the timer here, so a second report shows that it repeats. The spy still
        // holds the first report, hence two modes in the comparison.
        watcher.addFile(file, LockMode::Shared);
        QVERIFY(unlocked.wait());
        QCOMPARE(modesOf(unlocked, file), (QList<LockMode>{LockMode::Shared, LockMode::Exclusive}));
    }

    // A file that a run could not upload because another program held it: once released, exactly that path goes
    // to its folder, whose next run uploads it.
    void releasedLockHandsOnePathOver()
    {
        QVERIFY(_setup.server->reset({{personal, {{u"known.txt"_qs, "known"}}}}));
        QTemporaryDir local;
        // The canonical path matters because the paths in the signals are later compared as plain
        // strings, and a temporary directory can lie behind a symbolic link.
        const QString root = QDir(local.path()).canonicalPath() + QLatin1Char('/');
        // A static flag, so it affects every watcher in the process. It is set before the manager
        // exists and is cleared at the end of the guard, or later tests would run muted.
        FolderWatcherPrivate::mutedForTesting = true;
        auto folderMan = FolderMan::createInstance();
        // Declared after the directory and the manager, so it runs before either is destroyed.
        // Sending the deferred deletes removes objects that were released with deleteLater while
        // the directory still exists.
        const auto cleanup = qScopeGuard([&folderMan] {
            folderMan.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            FolderWatcherPrivate::mutedForTesting = false;
        });
        auto definition = Test::personalFolderDefinition(_setup.accountState, *_setup.server, root);
        auto *folder = folderMan->addFolder(_setup.accountState, definition);
        QVERIFY(folder);
        QVERIFY(Test::waitUntilReady(folder));
        folderMan->setSyncEnabled(true);
        // The first run settles the folder before the held file appears, so the next run's result
        // is about that file alone.
        QCOMPARE(Test::waitForRun(folder), SyncResult::Success);

        const QString file = root + u"in use.txt"_qs;
        QVERIFY(Test::writeFile(file, "being edited"));
        Handle handle = hold(file, u"exclusive"_qs);
        QVERIFY(handle);
        auto *lockWatcher = folderMan->lockWatcher();
        QSignalSpy unlocked(lockWatcher, &LockWatcher::fileUnlocked);
        QSignalSpy handedOver(folder, &Folder::watchedFileChangedExternally);
        // The folder's watcher is muted, so only the lock watcher reports the file; this run lists the whole tree.
        folder->slotNextSyncFullLocalDiscovery();
        folderMan->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::High);
        QCOMPARE(Test::waitForRun(folder), SyncResult::Problem);
        // The failed upload leaves three traces: the path is watched for SharedRead, the journal
        // has a blacklist entry for it, and the server has no such file.
        QVERIFY(lockWatcher->contains(file, LockMode::SharedRead));
        QVERIFY(folder->journalDb()->errorBlacklistEntry(u"in use.txt"_qs).isValid());
        QVERIFY(!QFileInfo::exists(_setup.server->spacePath(personal) + u"/in use.txt"_qs));

        // At 100 ms, the wait of 300 ms leaves time for about three checks, none of which may
        // report the file while the handle is open.
        lockWatcher->setCheckInterval(100ms);
        QTest::qWait(300);
        QCOMPARE(unlocked.size(), 0);
        // Drops signals from the earlier runs, so the count below covers only the release.
        handedOver.clear();
        handle.close();
        QVERIFY(unlocked.wait());
        QCOMPARE(unlocked.size(), 1);
        QCOMPARE(unlocked.first().first().toString(), file);
        // Checked without another wait: the folder must have been told by the time the wait for
        // the unlock signal ends.
        QCOMPARE(handedOver.size(), 1);
        QCOMPARE(handedOver.first().first().toString(), file);
        QVERIFY(!lockWatcher->contains(file, LockMode::SharedRead));

        // The hand-over lifted the file's block from the failed run, so the next run tries it at once.
        QVERIFY(!folder->journalDb()->errorBlacklistEntry(u"in use.txt"_qs).isValid());
        // Nothing is enqueued here, so the run waited for has to come from the hand-over itself.
        QCOMPARE(Test::waitForRun(folder), SyncResult::Success);
        QCOMPARE(Test::readFile(_setup.server->spacePath(personal) + u"/in use.txt"_qs), QByteArray("being edited"));
        // Gives further checks time to run. The count stays at 1 because the uploaded file is no
        // longer watched.
        QTest::qWait(300);
        QCOMPARE(unlocked.size(), 1);
    }

    // Files of a folder that is removed are not watched further.
    void removedFolderLeavesNoFiles()
    {
        QTemporaryDir local;
        const QString root = QDir(local.path()).canonicalPath() + QLatin1Char('/');
        auto folderMan = FolderMan::createInstance();
        const auto cleanup = qScopeGuard([&folderMan] {
            folderMan.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        auto definition = Test::personalFolderDefinition(_setup.accountState, *_setup.server, root);
        auto *folder = folderMan->addFolder(_setup.accountState, definition);
        QVERIFY(folder);
        QVERIFY(Test::waitUntilReady(folder));

        // This path begins with the folder's path except for the trailing slash, as "x-other"
        // begins with "x". A prefix test without the slash would wrongly drop it along with the
        // folder.
        const QString outside = QDir(local.path()).canonicalPath() + u"-other/file.txt"_qs;
        // The test creates neither file, and a check would count a missing file as free and forget
        // it. The test therefore does not wait between adding the paths and looking them up.
        folderMan->slotSyncOnceFileUnlocks(root + u"a/b.txt"_qs, LockMode::Exclusive);
        folderMan->slotSyncOnceFileUnlocks(outside, LockMode::Exclusive);
        folderMan->removeFolder(folder);
        QVERIFY(!folderMan->lockWatcher()->contains(root + u"a/b.txt"_qs, LockMode::Exclusive));
        QVERIFY(folderMan->lockWatcher()->contains(outside, LockMode::Exclusive));
    }
};

QTEST_MAIN(TestLockWatcher)
#include "tst_lockwatcher.moc"
