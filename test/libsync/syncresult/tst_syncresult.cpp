/*
 * Checks how a sync result tallies completed items, how its status maps to a glyph, a display name
 * and a time stamp, and how the file pattern of the sync options matches paths. Items come from
 * makeItem(), and the processCompletedItem table pairs each one with the counters and flags
 * expected after feeding it to an empty result. The slots use local result objects and so do not
 * depend on each other. The exception is pathFilter, which writes the global
 * fsCasePreserving_override and sets it back to false at its end.
 */
#include "common/utility/utility.h"
#include "syncoptions/syncoptions.h"
#include "syncresult/syncresult.h"

#include <QtTest/QtTest>

using namespace HVX;
using I = CSyncEnums::SyncInstruction;

namespace {
// Items built here share the path "d/f", so tests tell them apart by pointer, and error strings
// are expected to start with that path.
SyncFileItemPtr makeItem(SyncFileItem::Status status, I instruction, SyncFileItem::Direction direction,
    CSyncEnums::ItemType type = CSyncEnums::ItemTypeFile, const QString &error = {}, bool blacklisted = false)
{
    auto item = SyncFileItemPtr::create(u"d/f"_qs);
    item->_status = status;
    item->setInstruction(instruction);
    item->_direction = direction;
    item->_type = type;
    item->_errorString = error;
    // Independent of the status: a soft error is counted as blacklisted below only in the row that
    // sets this flag.
    item->_hasBlacklistEntry = blacklisted;
    return item;
}
}

class TestSyncResult : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void processCompletedItem_data()
    {
        // The row holds a shared pointer, so the item stays alive after this function has
        // returned.
        QTest::addColumn<SyncFileItemPtr>("item");
        // new, removed, updated, renamed, blacklisted, new conflicts, old conflicts, errors
        QTest::addColumn<QList<int>>("counters");
        QTest::addColumn<bool>("notSynced");
        QTest::addColumn<bool>("structureChanged");

        using S = SyncFileItem;
        // A new file going up is not counted. The next row differs only in its direction and
        // counts as one new item.
        QTest::newRow("upload new") << makeItem(S::Success, I::CSYNC_INSTRUCTION_NEW, S::Up) << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << false << false;
        QTest::newRow("download new") << makeItem(S::Success, I::CSYNC_INSTRUCTION_NEW, S::Down) << QList<int>{1, 0, 0, 0, 0, 0, 0, 0} << false << false;
        // A type change is tallied with the new items, not with the updated ones.
        QTest::newRow("download type change") << makeItem(S::Success, I::CSYNC_INSTRUCTION_TYPE_CHANGE, S::Down) << QList<int>{1, 0, 0, 0, 0, 0, 0, 0} << false << false;
        QTest::newRow("local removal") << makeItem(S::Success, I::CSYNC_INSTRUCTION_REMOVE, S::Down) << QList<int>{0, 1, 0, 0, 0, 0, 0, 0} << false << false;
        QTest::newRow("download update") << makeItem(S::Success, I::CSYNC_INSTRUCTION_SYNC, S::Down) << QList<int>{0, 0, 1, 0, 0, 0, 0, 0} << false << false;
        QTest::newRow("local move of a folder") << makeItem(S::Success, I::CSYNC_INSTRUCTION_RENAME, S::Down, CSyncEnums::ItemTypeDirectory)
                                                << QList<int>{0, 0, 0, 1, 0, 0, 0, 0} << false << true;
        // The structure flag does not depend on the counters: an uploaded folder adds to none of
        // them but still sets it.
        QTest::newRow("uploaded folder") << makeItem(S::Success, I::CSYNC_INSTRUCTION_NEW, S::Up, CSyncEnums::ItemTypeDirectory)
                                         << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << false << true;
        // Being a folder is not enough. With the SYNC instruction the item counts as an update and
        // the structure flag stays unset.
        QTest::newRow("folder update is no structure change")
            << makeItem(S::Success, I::CSYNC_INSTRUCTION_SYNC, S::Down, CSyncEnums::ItemTypeDirectory) << QList<int>{0, 0, 1, 0, 0, 0, 0, 0} << false << false;
        // Same instruction and direction as "download new", but the ignored status keeps it out of
        // the counters and marks the run as not fully synced.
        QTest::newRow("ignored download") << makeItem(S::FileIgnored, I::CSYNC_INSTRUCTION_NEW, S::Down) << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << true << false;
        // Differs from "download new" only in its text, which takes the new count from 1 to 0. It
        // does not become an error either, and notSynced stays false.
        QTest::newRow("download with note") << makeItem(S::Success, I::CSYNC_INSTRUCTION_NEW, S::Down, CSyncEnums::ItemTypeFile, u"note"_qs)
                                            << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << false << false;
        // New and old conflicts have the same status. The instruction separates them: CONFLICT
        // counts as new, IGNORE in the next row as old.
        QTest::newRow("new conflict") << makeItem(S::Conflict, I::CSYNC_INSTRUCTION_CONFLICT, S::Down) << QList<int>{0, 0, 0, 0, 0, 1, 0, 0} << true << false;
        QTest::newRow("old conflict") << makeItem(S::Conflict, I::CSYNC_INSTRUCTION_IGNORE, S::None) << QList<int>{0, 0, 0, 0, 0, 0, 1, 0} << true << false;
        QTest::newRow("normal error") << makeItem(S::NormalError, I::CSYNC_INSTRUCTION_NEW, S::Down, CSyncEnums::ItemTypeFile, u"boom"_qs)
                                      << QList<int>{0, 0, 0, 0, 0, 0, 0, 1} << true << false;
        // Lands in the blacklist counter and not in the error counter, although it carries an
        // error text.
        QTest::newRow("blacklisted") << makeItem(S::BlacklistedError, I::CSYNC_INSTRUCTION_IGNORE, S::Up, CSyncEnums::ItemTypeFile, u"skipped"_qs, true)
                                     << QList<int>{0, 0, 0, 0, 1, 0, 0, 0} << true << false;
        QTest::newRow("soft error from blacklist") << makeItem(S::SoftError, I::CSYNC_INSTRUCTION_IGNORE, S::Up, CSyncEnums::ItemTypeFile, u"x"_qs, true)
                                                   << QList<int>{0, 0, 0, 0, 1, 0, 0, 0} << true << false;
        // Without the blacklist entry no counter moves, yet the run still counts as not fully
        // synced.
        QTest::newRow("soft error without entry") << makeItem(S::SoftError, I::CSYNC_INSTRUCTION_IGNORE, S::Up)
                                                  << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << true << false;
        // Unlike an ignored file, an excluded one does not set notSynced.
        QTest::newRow("excluded") << makeItem(S::Excluded, I::CSYNC_INSTRUCTION_IGNORE, S::None) << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << false << false;
    }

    void processCompletedItem()
    {
        QFETCH(SyncFileItemPtr, item);
        QFETCH(QList<int>, counters);
        SyncResult result;
        result.processCompletedItem(item);
        // The order must match the comment on the counters column. Comparing whole lists also
        // proves that no other counter moved.
        const QList<int> actual = {result.numNewItems(), result.numRemovedItems(), result.numUpdatedItems(), result.numRenamedItems(),
            result.numBlacklistErrors(), result.numNewConflictItems(), result.numOldConflictItems(), result.numErrorItems()};
        QCOMPARE(actual, counters);
        QTEST(result.foundFilesNotSynced(), "notSynced");
        QTEST(result.folderStructureWasChanged(), "structureChanged");
    }

    void firstItemsAndErrors()
    {
        SyncResult result;
        const auto first = makeItem(SyncFileItem::Success, I::CSYNC_INSTRUCTION_NEW, SyncFileItem::Down);
        result.processCompletedItem(first);
        // Has the same path as the first item but is counted again, as the result counts items and
        // not distinct paths.
        result.processCompletedItem(makeItem(SyncFileItem::Success, I::CSYNC_INSTRUCTION_NEW, SyncFileItem::Down));
        QCOMPARE(result.numNewItems(), 2);
        // The first item stays recorded when later ones of the same kind arrive. Both look alike,
        // so only the pointer comparison can show this.
        QCOMPARE(result.firstItemNew(), first);
        QVERIFY(!result.firstItemDeleted());

        const auto error = makeItem(SyncFileItem::NormalError, I::CSYNC_INSTRUCTION_SYNC, SyncFileItem::Up, CSyncEnums::ItemTypeFile, u"broken"_qs);
        result.processCompletedItem(error);
        // Built from the item's path, a colon with a space, and its error text.
        QCOMPARE(result.errorStrings(), QStringList{u"d/f: broken"_qs});
        QCOMPARE(result.errorString(), u"d/f: broken"_qs);
        QCOMPARE(result.firstItemError(), error);
        result.clearErrors();
        QVERIFY(result.errorString().isEmpty());
    }

    void glyphs_data()
    {
        QTest::addColumn<SyncResult::Status>("status");
        QTest::addColumn<int>("oldConflicts");
        QTest::addColumn<int>("glyph");
        QTest::addColumn<QString>("name");
        QTest::newRow("undefined") << SyncResult::Undefined << 0 << 0xF05A << u"Undefined"_qs;
        QTest::newRow("success") << SyncResult::Success << 0 << 0xF058 << u"Success"_qs;
        // One old conflict changes the glyph from 0xF058 to 0xF05A, while the name stays "Success"
        // because it is derived from the status alone.
        QTest::newRow("success with conflict") << SyncResult::Success << 1 << 0xF05A << u"Success"_qs;
        QTest::newRow("queued") << SyncResult::Queued << 0 << 0xF2F1 << u"Queued"_qs;
        QTest::newRow("running") << SyncResult::SyncRunning << 0 << 0xF2F1 << u"Sync running"_qs;
        QTest::newRow("paused") << SyncResult::Paused << 0 << 0xF28B << u"Sync paused"_qs;
        QTest::newRow("offline") << SyncResult::Offline << 0 << 0xE560 << u"Offline"_qs;
        QTest::newRow("problem") << SyncResult::Problem << 0 << 0xF05A << u"Success, some files were ignored."_qs;
        QTest::newRow("error") << SyncResult::Error << 0 << 0xF057 << u"Error"_qs;
        QTest::newRow("setup error") << SyncResult::SetupError << 0 << 0xF057 << u"Setup error"_qs;
        // A value outside the enum falls back to the glyph and name of Undefined.
        QTest::newRow("out of range") << SyncResult::Status(42) << 0 << 0xF05A << u"Undefined"_qs;
    }

    void glyphs()
    {
        QFETCH(SyncResult::Status, status);
        QFETCH(int, oldConflicts);
        SyncResult result(status);
        // Sets the count directly, so no conflict item has to be processed first.
        result.setNumOldConflictItems(oldConflicts);
        QCOMPARE(result.hasUnresolvedConflicts(), oldConflicts > 0);
        QTEST(int(result.glype().unicode()), "glyph");
        QTEST(Utility::enumToDisplayName(status), "name");
    }

    void setStatusAndReset()
    {
        SyncResult result;
        QVERIFY(!result.syncTime().isValid());
        result.setStatus(SyncResult::Success);
        const QDateTime first = result.syncTime();
        QVERIFY(first.isValid());
        QCOMPARE(first.timeSpec(), Qt::UTC);
        // Waits until the clock has moved past the first stamp. Without this, both calls could
        // fall within the same millisecond and the strict comparison below would fail.
        QTRY_VERIFY(QDateTime::currentDateTimeUtc() > first);
        // Setting the same status again must still renew the time.
        result.setStatus(SyncResult::Success);
        QVERIFY(result.syncTime() > first);

        // Gives reset() something to clear; otherwise the checks on errors, counters and first
        // item would pass on an untouched result.
        result.appendErrorString(u"e"_qs);
        result.processCompletedItem(makeItem(SyncFileItem::Success, I::CSYNC_INSTRUCTION_NEW, SyncFileItem::Down));
        result.setNumOldConflictItems(3);
        result.reset();
        QCOMPARE(result.status(), SyncResult::Undefined);
        QVERIFY(result.errorStrings().isEmpty());
        QCOMPARE(result.numNewItems(), 0);
        QCOMPARE(result.numOldConflictItems(), 0);
        QVERIFY(!result.firstItemNew());
        // reset() returns to Undefined without stamping a time, unlike setStatus().
        QVERIFY(!result.syncTime().isValid());
    }

    void pathFilter_data()
    {
        QTest::addColumn<bool>("casePreserving");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("matches");
        QTest::newRow("plain") << false << u"a.txt"_qs << true;
        QTest::newRow("in a folder") << false << u"d/a.txt"_qs << true;
        // The pattern must match a whole file name: "d/a.txt" matches because a separator comes
        // before the name, "xa.txt" does not.
        QTest::newRow("longer name") << false << u"xa.txt"_qs << false;
        QTest::newRow("suffix") << false << u"a.txt.bak"_qs << false;
        // The escaped string holds a single backslash, which counts as a separator just like the
        // slash.
        QTest::newRow("backslash") << false << u"d\\a.txt"_qs << true;
        QTest::newRow("other case, case-sensitive") << false << u"A.TXT"_qs << false;
        QTest::newRow("other case, case-preserving") << true << u"A.TXT"_qs << true;
    }

    void pathFilter()
    {
        QFETCH(bool, casePreserving);
        QFETCH(QString, path);
        // Set before the options are created and the pattern is applied, so the case mode is
        // already in place at both steps.
        fsCasePreserving_override = casePreserving;
        SyncOptions options(nullptr);
        // A default QRegularExpression with an empty pattern reports itself as valid, so the
        // options have to hold something else until a pattern is set.
        QVERIFY(!options.fileRegex().isValid());
        QCOMPARE(options._parallelNetworkJobs(), 6);
        QVERIFY(!options._moveToTrash);
        options.setFilePattern(u"a.txt"_qs);
        QVERIFY(options.fileRegex().isValid());
        QTEST(options.fileRegex().match(path).hasMatch(), "matches");
        // The override is global and outlives this slot, so it is not left switched on after the
        // case-preserving row.
        fsCasePreserving_override = false;
    }
};

QTEST_GUILESS_MAIN(TestSyncResult)
#include "tst_syncresult.moc"
