/*
 * Drives a LocalDiscoveryTracker through hand-made sync runs: paths are touched or written, a
 * partial or full discovery starts, items complete, and the run finishes with a success flag. The
 * checks compare the paths the tracker offers the next partial run and, for files written in
 * place, the paths still held as written. The order of calls carries the meaning: a path added
 * before a start belongs to that run, one added after it to the next. Each test builds its own
 * tracker, so no state passes between tests.
 */
#include "localdiscoverytracker/localdiscoverytracker.h"

#include <QtTest/QtTest>

using namespace HVX;
using I = CSyncEnums::SyncInstruction;
using Paths = std::set<QString>;

namespace {
// The instruction defaults to a plain sync, so a test that only cares about the status can leave
// it out. The target stays empty except for a rename.
SyncFileItemPtr makeItem(const QString &name, SyncFileItem::Status status, I instruction = I::CSYNC_INSTRUCTION_SYNC, const QString &target = {})
{
    auto item = SyncFileItemPtr::create(name);
    item->_status = status;
    item->setInstruction(instruction);
    item->_renameTarget = target;
    return item;
}
}

class TestLocalDiscoveryTracker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void itemOutcome_data()
    {
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<I>("instruction");
        QTest::addColumn<bool>("done");
        using S = SyncFileItem;
        QTest::newRow("success") << S::Success << I::CSYNC_INSTRUCTION_SYNC << true;
        QTest::newRow("conflict") << S::Conflict << I::CSYNC_INSTRUCTION_CONFLICT << true;
        QTest::newRow("ignored") << S::FileIgnored << I::CSYNC_INSTRUCTION_IGNORE << true;
        QTest::newRow("restoration") << S::Restoration << I::CSYNC_INSTRUCTION_SYNC << true;
        // Put off until the next run, which must list it again.
        QTest::newRow("message") << S::Message << I::CSYNC_INSTRUCTION_SYNC << false;
        // Without a status the instruction decides: a metadata update or no instruction counts as
        // done, a sync that never got a status does not.
        QTest::newRow("no status, metadata") << S::NoStatus << I::CSYNC_INSTRUCTION_UPDATE_METADATA << true;
        QTest::newRow("no status, none") << S::NoStatus << I::CSYNC_INSTRUCTION_NONE << true;
        QTest::newRow("no status, sync") << S::NoStatus << I::CSYNC_INSTRUCTION_SYNC << false;
        QTest::newRow("fatal") << S::FatalError << I::CSYNC_INSTRUCTION_SYNC << false;
        QTest::newRow("normal") << S::NormalError << I::CSYNC_INSTRUCTION_SYNC << false;
        QTest::newRow("soft") << S::SoftError << I::CSYNC_INSTRUCTION_SYNC << false;
        QTest::newRow("detail") << S::DetailError << I::CSYNC_INSTRUCTION_SYNC << false;
        // The ignore instruction alone does not make an item done. Together with FileIgnored it
        // does, with the three statuses from here on the path stays listed.
        QTest::newRow("blacklisted") << S::BlacklistedError << I::CSYNC_INSTRUCTION_IGNORE << false;
        QTest::newRow("excluded") << S::Excluded << I::CSYNC_INSTRUCTION_IGNORE << false;
        QTest::newRow("reserved") << S::FilenameReserved << I::CSYNC_INSTRUCTION_IGNORE << false;
    }

    void itemOutcome()
    {
        QFETCH(SyncFileItem::Status, status);
        QFETCH(I, instruction);
        QFETCH(bool, done);
        LocalDiscoveryTracker tracker;
        tracker.addTouchedPath(u"p"_qs);
        tracker.startSyncPartialDiscovery();
        // The start moves the touched path into the running run, so the list for the next run is
        // empty until something puts a path back.
        QVERIFY(tracker.localDiscoveryPaths().empty());
        tracker.slotItemCompleted(makeItem(u"p"_qs, status, instruction));
        // A done item is wiped from the run's paths; a failed one is kept for the next run either way.
        tracker.slotSyncFinished(false);
        // The run is finished as failed because a successful one forgets its remaining paths
        // anyway, and a tracker that took no notice of a done item would then go undetected.
        QCOMPARE(tracker.localDiscoveryPaths(), done ? Paths{} : Paths{u"p"_qs});
    }

    void failedRunKeepsItsPaths()
    {
        LocalDiscoveryTracker tracker;
        tracker.addTouchedPath(u"a"_qs);
        tracker.addTouchedPath(u"b"_qs);
        tracker.addTouchedPath(u"c"_qs);
        tracker.startSyncPartialDiscovery();
        tracker.addTouchedPath(u"touched/during"_qs);
        tracker.slotItemCompleted(makeItem(u"a"_qs, SyncFileItem::Success));
        // "e" was never touched: a failed item brings its own path into the next run.
        tracker.slotItemCompleted(makeItem(u"e"_qs, SyncFileItem::NormalError));
        tracker.slotSyncFinished(false);
        // "a" is gone because its item succeeded. "b" and "c" got no item, so the failed run hands
        // them back.
        QCOMPARE(tracker.localDiscoveryPaths(), (Paths{u"b"_qs, u"c"_qs, u"e"_qs, u"touched/during"_qs}));
    }

    void successfulRunForgetsItsPaths()
    {
        LocalDiscoveryTracker tracker;
        tracker.addTouchedPath(u"a"_qs);
        tracker.addTouchedPath(u"b"_qs);
        tracker.startSyncPartialDiscovery();
        tracker.addTouchedPath(u"new"_qs);
        tracker.slotItemCompleted(makeItem(u"e"_qs, SyncFileItem::SoftError));
        tracker.slotSyncFinished(true);
        // "a" and "b" had no item, but a run that went well counts as having covered them. The
        // failed item and the path touched during the run remain even so.
        QCOMPARE(tracker.localDiscoveryPaths(), (Paths{u"e"_qs, u"new"_qs}));
        // Nothing of the finished run comes back after a later failure.
        tracker.startSyncPartialDiscovery();
        // This run took over "e" and "new" and reported no item, so its failure must return just
        // these two. "a" or "b" turning up here would mean that the first run had left them
        // behind.
        tracker.slotSyncFinished(false);
        QCOMPARE(tracker.localDiscoveryPaths(), (Paths{u"e"_qs, u"new"_qs}));
    }

    void moveWipesSourceAndTarget()
    {
        LocalDiscoveryTracker tracker;
        tracker.addTouchedPath(u"old"_qs);
        tracker.addTouchedPath(u"new"_qs);
        tracker.addTouchedPath(u"other"_qs);
        tracker.startSyncPartialDiscovery();
        // One completed item stands for both ends of the move: it is reported under "old" and
        // names "new" as its rename target. "other" shows that nothing else is wiped.
        tracker.slotItemCompleted(makeItem(u"old"_qs, SyncFileItem::Success, I::CSYNC_INSTRUCTION_RENAME, u"new"_qs));
        tracker.slotSyncFinished(false);
        QCOMPARE(tracker.localDiscoveryPaths(), Paths{u"other"_qs});
    }

    void writtenPathsLastUntilTheirItemWentWell_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<int>("itemStatus");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("stillWritten");
        // The status column is an int so that -1, which is not used as a status here, can mean
        // that the run reported no item for the path.
        const int noItem = -1;
        using S = SyncFileItem;
        QTest::newRow("partial, item done, run failed") << false << int(S::Success) << false << false;
        QTest::newRow("partial, item failed, run went well") << false << int(S::SoftError) << true << true;
        QTest::newRow("partial, item put off, run went well") << false << int(S::Message) << true << true;
        // With no item reported, a partial run's result decides: failure keeps the written path,
        // success drops it.
        QTest::newRow("partial, no item, run failed") << false << noItem << false << true;
        QTest::newRow("partial, no item, run went well") << false << noItem << true << false;
        QTest::newRow("full, no item, run failed") << true << noItem << false << true;
        QTest::newRow("full, item failed, run went well") << true << int(S::NormalError) << true << true;
        QTest::newRow("full, item done, run went well") << true << int(S::Success) << true << false;
    }

    // A path seen written in place goes with every run, partial or full, until a run of its item went well; it
    // is listed by a partial run too. A path written during a run stays for the next whatever happens.
    void writtenPathsLastUntilTheirItemWentWell()
    {
        QFETCH(bool, full);
        QFETCH(int, itemStatus);
        QFETCH(bool, success);
        QFETCH(bool, stillWritten);
        const QString written = u"a/b/written.txt"_qs;
        LocalDiscoveryTracker tracker;
        tracker.addWrittenPath(written);
        QCOMPARE(tracker.writtenPaths(), Paths{written});
        QCOMPARE(tracker.localDiscoveryPaths(), Paths{written});

        full ? tracker.startSyncFullDiscovery() : tracker.startSyncPartialDiscovery();
        // Both kinds of start take the written paths over into the run.
        QVERIFY(tracker.writtenPaths().empty());
        tracker.addWrittenPath(u"during"_qs);
        if (itemStatus >= 0) {
            tracker.slotItemCompleted(makeItem(written, SyncFileItem::Status(itemStatus)));
        }
        tracker.slotSyncFinished(success);

        const Paths expected = stillWritten ? Paths{u"during"_qs, written} : Paths{u"during"_qs};
        QCOMPARE(tracker.writtenPaths(), expected);
        // Only membership is checked: whatever still counts as written must also be listed for a
        // partial run, which may list more.
        for (const QString &path : expected) {
            QVERIFY(tracker.localDiscoveryPaths().count(path) == 1);
        }
    }

    // A download put in place after a write replaced the written file; a write after it counts again.
    void downloadAfterAWriteDropsIt()
    {
        LocalDiscoveryTracker tracker;
        tracker.addWrittenPath(u"a"_qs);
        tracker.addWrittenPath(u"b"_qs);
        tracker.forgetWrite(u"a"_qs);
        QCOMPARE(tracker.writtenPaths(), Paths{u"b"_qs});
        tracker.addWrittenPath(u"a"_qs);
        QCOMPARE(tracker.writtenPaths(), (Paths{u"a"_qs, u"b"_qs}));
    }

    void fullDiscoveryDiscardsEverything()
    {
        LocalDiscoveryTracker tracker;
        tracker.addTouchedPath(u"a"_qs);
        tracker.startSyncPartialDiscovery();
        tracker.addTouchedPath(u"b"_qs);
        // The full run starts while "a" belongs to the unfinished partial run and "b" waits for
        // the next one. Both are dropped, and even the failure of the full run does not bring them
        // back.
        tracker.startSyncFullDiscovery();
        tracker.slotSyncFinished(false);
        QVERIFY(tracker.localDiscoveryPaths().empty());
    }
};

QTEST_GUILESS_MAIN(TestLocalDiscoveryTracker)
#include "tst_localdiscoverytracker.moc"
