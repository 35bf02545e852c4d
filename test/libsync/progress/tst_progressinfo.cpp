/*
 * Drives ProgressInfo through the calls of a sync run: adjustTotalsForFile collects the totals,
 * setProgressItem reports bytes and setProgressComplete closes an item. Rates and remaining times
 * are advanced by hand through tick, so no test has to wait for a timer. The inner Progress
 * counter is also tested alone, where its smoothing can be checked with exact numbers. The last
 * tests cover the texts and status kinds shown for an item, and the shared dispatcher.
 */
#include "progress/progress.h"
#include "progress/progressdispatcher.h"
#include "progress/progressinfo.h"

#include <QtTest/QtTest>

using namespace HVX;
using I = CSyncEnums::SyncInstruction;

namespace {
// The defaults describe a plain file coming down from the server. Instruction and type together
// decide whether the item counts as a file and whether its size counts as bytes.
SyncFileItem makeItem(const QString &name, I instruction, qint64 size, CSyncEnums::ItemType type = CSyncEnums::ItemTypeFile,
    SyncFileItem::Direction direction = SyncFileItem::Down)
{
    SyncFileItem item(name);
    item.setInstruction(instruction);
    item._size = size;
    item._type = type;
    item._direction = direction;
    return item;
}

void tick(ProgressInfo &info)
{
    // The method is called by its name, so renaming it or making it no longer invokable shows up
    // here at run time and not when compiling. Both sides live in one thread, so the call is
    // direct and the estimates are up to date on return. A failed QVERIFY leaves tick alone; the
    // calling test goes on.
    QVERIFY(QMetaObject::invokeMethod(&info, "updateEstimates"));
}
}

class TestProgressInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void totals_data()
    {
        QTest::addColumn<I>("instruction");
        QTest::addColumn<CSyncEnums::ItemType>("type");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("bytes");
        // The files and bytes columns are what an item of 100 bytes has to add to the totals.
        // Instructions that move content count in both.
        QTest::newRow("new file") << I::CSYNC_INSTRUCTION_NEW << CSyncEnums::ItemTypeFile << 1 << 100;
        QTest::newRow("changed file") << I::CSYNC_INSTRUCTION_SYNC << CSyncEnums::ItemTypeFile << 1 << 100;
        QTest::newRow("conflict") << I::CSYNC_INSTRUCTION_CONFLICT << CSyncEnums::ItemTypeFile << 1 << 100;
        QTest::newRow("type change") << I::CSYNC_INSTRUCTION_TYPE_CHANGE << CSyncEnums::ItemTypeFile << 1 << 100;
        // Removals, moves, folders and placeholders are work on one item but transfer no content,
        // so their size is left out.
        QTest::newRow("removal") << I::CSYNC_INSTRUCTION_REMOVE << CSyncEnums::ItemTypeFile << 1 << 0;
        QTest::newRow("move") << I::CSYNC_INSTRUCTION_RENAME << CSyncEnums::ItemTypeFile << 1 << 0;
        QTest::newRow("new folder") << I::CSYNC_INSTRUCTION_NEW << CSyncEnums::ItemTypeDirectory << 1 << 0;
        QTest::newRow("virtual file") << I::CSYNC_INSTRUCTION_NEW << CSyncEnums::ItemTypeVirtualFile << 1 << 0;
        QTest::newRow("dehydration") << I::CSYNC_INSTRUCTION_SYNC << CSyncEnums::ItemTypeVirtualFileDehydration << 1 << 0;
        // Same instruction as the dehydration above, but here the content is fetched: the type
        // alone decides that the bytes count.
        QTest::newRow("virtual download") << I::CSYNC_INSTRUCTION_SYNC << CSyncEnums::ItemTypeVirtualFileDownload << 1 << 100;
        // The remaining instructions count neither as files nor as bytes.
        QTest::newRow("ignored") << I::CSYNC_INSTRUCTION_IGNORE << CSyncEnums::ItemTypeFile << 0 << 0;
        QTest::newRow("none") << I::CSYNC_INSTRUCTION_NONE << CSyncEnums::ItemTypeFile << 0 << 0;
        QTest::newRow("error") << I::CSYNC_INSTRUCTION_ERROR << CSyncEnums::ItemTypeFile << 0 << 0;
        QTest::newRow("metadata") << I::CSYNC_INSTRUCTION_UPDATE_METADATA << CSyncEnums::ItemTypeFile << 0 << 0;
    }

    void totals()
    {
        QFETCH(I, instruction);
        QFETCH(CSyncEnums::ItemType, type);
        ProgressInfo info;
        // The item has 100 bytes in every row, so a 0 in the bytes column shows that the size was
        // left out and not that there was none.
        const auto item = makeItem(u"f"_qs, instruction, 100, type);
        info.adjustTotalsForFile(item);
        // QTEST needs the same type as the column, hence the casts to int.
        QTEST(int(info.totalFiles()), "files");
        QTEST(int(info.totalSize()), "bytes");
        // Only half of the bytes are reported before the item completes. Completion has to fill up
        // the rest, 50 to 100, and must add nothing for rows that were not counted in the totals.
        info.setProgressItem(item, 50);
        info.setProgressComplete(item);
        QTEST(int(info.completedFiles()), "files");
        QTEST(int(info.completedSize()), "bytes");
    }

    void transferLifecycle()
    {
        ProgressInfo info;
        auto big = makeItem(u"big"_qs, I::CSYNC_INSTRUCTION_NEW, 1000);
        auto folder = makeItem(u"dir"_qs, I::CSYNC_INSTRUCTION_NEW, 0, CSyncEnums::ItemTypeDirectory);
        // A folder can stand for several items: 1 for the file and 3 for the folder make the 4
        // files expected below.
        folder._affectedItems = 3;
        info.adjustTotalsForFile(big);
        info.adjustTotalsForFile(folder);
        QCOMPARE(info.totalFiles(), 4);
        QCOMPARE(info.totalSize(), 1000);

        info.setProgressItem(big, 400);
        QCOMPARE(info.completedSize(), 400);
        // The current file is the one being worked on, so it is 1 although no item has been
        // completed yet.
        QCOMPARE(info.currentFile(), 1);
        QVERIFY(info._lastFinishedItem.isEmpty());
        // More bytes than the item has stay at its size.
        info.setProgressItem(big, 5000);
        QCOMPARE(info.completedSize(), 1000);

        // The server reports a new size: the totals follow.
        info.updateTotalsForFile(big, 1500);
        QCOMPARE(info.totalSize(), 1500);
        // The transfer starts over with the new size, so the 1000 bytes counted so far are
        // dropped.
        QCOMPARE(info.completedSize(), 0);
        // The item itself still says 1000 bytes. That 1500 are accepted shows that the limit comes
        // from the updated total and not from the item's _size.
        info.setProgressItem(big, 1500);
        QCOMPARE(info.completedSize(), 1500);

        info.setProgressComplete(big);
        QCOMPARE(info.completedSize(), 1500);
        QCOMPARE(info.completedFiles(), 1);
        QCOMPARE(info._lastFinishedItem.localName(), u"big"_qs);
        info.setProgressComplete(folder);
        QCOMPARE(info.completedFiles(), 4);
        // With all 4 files done there is no next one, so the current file stops at the total and
        // does not become 5.
        QCOMPARE(info.currentFile(), 4);
        // Completing again never goes past the total.
        info.setProgressComplete(folder);
        QCOMPARE(info.completedFiles(), 4);
    }

    void updateTotalsOfItemNotInProgress()
    {
        ProgressInfo info;
        const auto item = makeItem(u"f"_qs, I::CSYNC_INSTRUCTION_SYNC, 100);
        info.adjustTotalsForFile(item);
        // No bytes were reported for this item, so there is no running progress to correct; the
        // total still has to go from 100 to 40.
        info.updateTotalsForFile(item, 40);
        QCOMPARE(info.totalSize(), 40);
        info.setProgressComplete(item);
        // The item passed in still has a size of 100, yet completing it may add no more than the
        // corrected 40.
        QCOMPARE(info.completedSize(), 40);
    }

    void smoothing()
    {
        // setCompleted takes the running sum, not a step. Each update measures how far the sum
        // moved since the update before and blends that into the rate.
        ProgressInfo::Progress progress;
        progress.setTotal(10000);
        progress.setCompleted(1000);
        progress.update();
        // The first update takes the measured step.
        QCOMPARE(progress.ratePerSecond(), 1000.0);
        progress.setCompleted(1000);
        progress.update();
        // Then 0.9 * (1 - 0.7) = 0.27 of the old rate stays.
        QVERIFY(qFuzzyCompare(progress.ratePerSecond(), 270.0));
        progress.setCompleted(5000);
        progress.update();
        // The share of the old rate grows with each update: 0.9 * (1 - 0.7 * 0.7) = 0.459. The
        // step is 5000 - 1000 = 4000, so the rate becomes 123.93 + 2164 = 2287.93.
        QVERIFY(qFuzzyCompare(progress.ratePerSecond(), 0.459 * 270.0 + 0.541 * 4000.0));
        const auto estimates = progress.estimates();
        QCOMPARE(estimates.ratePerSecond, qint64(progress.ratePerSecond()));
        // 5000 of 10000 are left; at 2287.93 per second that makes 2185 milliseconds after the cut
        // to whole numbers.
        QCOMPARE(estimates.remainingMsecs, quint64(5000 / progress.ratePerSecond() * 1000));

        // A counter that goes back makes no negative step.
        progress.setCompleted(100);
        progress.update();
        QVERIFY(progress.ratePerSecond() >= 0);

        ProgressInfo::Progress idle;
        // A counter without a total has nothing left to do and reports 0.
        QCOMPARE(idle.estimates().remainingMsecs, 0u);
    }

    void estimates()
    {
        ProgressInfo info;
        for (int i = 0; i < 20; ++i) {
            info.adjustTotalsForFile(makeItem(u"d%1"_qs.arg(i), I::CSYNC_INSTRUCTION_REMOVE, 0));
        }
        // 20 files at the starting peak of 10 per second.
        QCOMPARE(info.optimisticEta(), 2000u);
        // Without bytes the file counter decides.
        tick(info);
        QCOMPARE(info.totalProgress().ratePerSecond, 0);
        // Nothing is finished, so there is no rate to calculate with. A remaining time of 0 can
        // therefore mean that no estimate exists yet, even with 20 files outstanding.
        QCOMPARE(info.totalProgress().remainingMsecs, 0u);
        // This is a new item object equal to the one added above; the counters do not depend on
        // passing the same object again.
        info.setProgressComplete(makeItem(u"d0"_qs, I::CSYNC_INSTRUCTION_REMOVE, 0));
        tick(info);
        QCOMPARE(info.totalProgress().ratePerSecond, 0);
        // One finished file gives the file counter a rate, which is enough for a remaining time
        // while the byte rate stays 0.
        QVERIFY(info.totalProgress().remainingMsecs > 0);

        // With bytes: a slow byte rate and a fast file rate lean on the optimistic estimate.
        ProgressInfo bytes;
        for (int i = 0; i < 100; ++i) {
            bytes.adjustTotalsForFile(makeItem(u"f%1"_qs.arg(i), I::CSYNC_INSTRUCTION_NEW, 100));
        }
        // All 20 files finish before the single tick, so the first update sees them as one step:
        // 20 files and 20 * 100 = 2000 bytes per second.
        for (int i = 0; i < 20; ++i) {
            const auto item = makeItem(u"f%1"_qs.arg(i), I::CSYNC_INSTRUCTION_NEW, 100);
            bytes.setProgressItem(item, 100);
            bytes.setProgressComplete(item);
        }
        tick(bytes);
        // 20 files per second against a peak of 20: full file share; 2000 bytes per second: no byte share.
        const auto total = bytes.totalProgress();
        QCOMPARE(total.ratePerSecond, 2000);
        QCOMPARE(total.remainingMsecs, bytes.optimisticEta());
        QVERIFY(bytes.trustEta());
    }

    void fileProgressAndReset()
    {
        ProgressInfo info;
        const auto item = makeItem(u"f"_qs, I::CSYNC_INSTRUCTION_NEW, 100);
        // Asking for an item that was never reported gives zeros.
        QCOMPARE(info.fileProgress(item).ratePerSecond, 0);
        QCOMPARE(info.fileProgress(item).remainingMsecs, 0u);
        info.adjustTotalsForFile(item);
        info.setProgressItem(item, 30);
        tick(info);
        // The tick also updates the progress of each item in work; its first step is taken whole,
        // 30 bytes as 30 per second.
        QCOMPARE(info.fileProgress(item).ratePerSecond, 30);

        info.startEstimateUpdates();
        QVERIFY(info.isUpdatingEstimates());
        // These fields are set directly to give reset something to clear besides the counters and
        // the running estimate updates.
        info._status = ProgressInfo::Propagation;
        info._localDiscoveryFolder = u"x"_qs;
        info.reset();
        QVERIFY(!info.isUpdatingEstimates());
        QCOMPARE(info.status(), ProgressInfo::None);
        QCOMPARE(info.totalFiles(), 0);
        QCOMPARE(info.totalSize(), 0);
        QVERIFY(info._itemsInProgress.isEmpty());
        QVERIFY(info._localDiscoveryFolder.isEmpty());
        QCOMPARE(info.optimisticEta(), 0u);
    }

    void texts_data()
    {
        QTest::addColumn<I>("instruction");
        QTest::addColumn<SyncFileItem::Direction>("direction");
        QTest::addColumn<CSyncEnums::ItemType>("type");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("result");
        using S = SyncFileItem;
        const auto F = CSyncEnums::ItemTypeFile;
        // For a transfer the direction picks the wording of both texts.
        QTest::newRow("upload") << I::CSYNC_INSTRUCTION_NEW << S::Up << F << u"uploading"_qs << u"Uploaded"_qs;
        QTest::newRow("download") << I::CSYNC_INSTRUCTION_SYNC << S::Down << F << u"downloading"_qs << u"Downloaded"_qs;
        // The type of a virtual file changes the result text only; the action still reads as a
        // download.
        QTest::newRow("virtual") << I::CSYNC_INSTRUCTION_NEW << S::Down << CSyncEnums::ItemTypeVirtualFile << u"downloading"_qs << u"Virtual file created"_qs;
        QTest::newRow("dehydrate") << I::CSYNC_INSTRUCTION_SYNC << S::Down << CSyncEnums::ItemTypeVirtualFileDehydration << u"downloading"_qs
                                   << u"Replaced by virtual file"_qs;
        // A conflict reads as a download even without a direction, because the server's version is
        // the one fetched.
        QTest::newRow("conflict") << I::CSYNC_INSTRUCTION_CONFLICT << S::None << F << u"downloading"_qs
                                  << u"Server version downloaded, local copy was backed up as conflict file"_qs;
        QTest::newRow("remove") << I::CSYNC_INSTRUCTION_REMOVE << S::Down << F << u"deleting"_qs << u"Deleted"_qs;
        QTest::newRow("rename") << I::CSYNC_INSTRUCTION_RENAME << S::Down << F << u"moving"_qs << u"»a« moved to »b«"_qs;
        QTest::newRow("ignore") << I::CSYNC_INSTRUCTION_IGNORE << S::None << F << u"ignoring"_qs << u"Ignored"_qs;
        QTest::newRow("error") << I::CSYNC_INSTRUCTION_ERROR << S::None << F << u"error"_qs << u"Error"_qs;
        QTest::newRow("metadata") << I::CSYNC_INSTRUCTION_UPDATE_METADATA << S::None << F << u"updating local metadata"_qs << u"Updated local metadata"_qs;
        // Without an instruction there is no action to show, so that text is empty, while the
        // result still has a word.
        QTest::newRow("none") << I::CSYNC_INSTRUCTION_NONE << S::None << F << QString() << u"Unknown"_qs;
    }

    void texts()
    {
        QFETCH(I, instruction);
        QFETCH(SyncFileItem::Direction, direction);
        QFETCH(CSyncEnums::ItemType, type);
        auto item = makeItem(u"a"_qs, instruction, 0, type, direction);
        // Set in every row, but only the rename text may mention the target.
        item._renameTarget = u"b"_qs;
        QTEST(Progress::asActionString(item), "action");
        QTEST(Progress::asResultString(item), "result");
    }

    void statusKinds()
    {
        const QList<SyncFileItem::Status> warnings = {SyncFileItem::FatalError, SyncFileItem::NormalError, SyncFileItem::SoftError,
            SyncFileItem::Conflict, SyncFileItem::FileIgnored, SyncFileItem::Restoration, SyncFileItem::DetailError,
            SyncFileItem::BlacklistedError};
        // The loop includes StatusCount itself, so the value past the last status must not count
        // as a warning either. A status added to the enum is checked as no warning until it is put
        // into the list above.
        for (int s = 0; s <= SyncFileItem::StatusCount; ++s) {
            const auto status = SyncFileItem::Status(s);
            QCOMPARE(Progress::isWarningKind(status), warnings.contains(status));
            // An ignored file is in both groups: it is a warning and the only ignored kind.
            QCOMPARE(Progress::isIgnoredKind(status), status == SyncFileItem::FileIgnored);
        }
    }

    void dispatcherIsOne()
    {
        QVERIFY(ProgressDispatcher::instance());
        QCOMPARE(ProgressDispatcher::instance(), ProgressDispatcher::instance());
    }
};

QTEST_GUILESS_MAIN(TestProgressInfo)
#include "tst_progressinfo.moc"
