/*
 * Pins the behaviour of a single sync item: its default state, the tab predicates, the ordering
 * inside the item set, the conversion to and from a journal record, and its debug and display
 * text. Qt Test calls the private slots one by one, and a slot ending in _data fills the table
 * that the slot of the same name then runs through row by row. The slots share no state, since
 * they build their items locally, often through the static item() helper. Expected values are
 * written out literally, so a change in behaviour has to be matched by a change here.
 */
#include "common/journal/syncjournalfilerecord.h"
#include "syncfileitem/syncfileitem.h"

#include <QtTest/QtTest>

using namespace HVX;

class TestSyncFileItem : public QObject
{
    Q_OBJECT

    static SyncFileItemPtr item(const QString &name, const QString &target = {})
    {
        // With the default empty target, destination() is expected to fall back to the name, which
        // itemOrder relies on. A non-empty target makes the item a rename from name to target.
        auto result = SyncFileItemPtr::create(name);
        result->_renameTarget = target;
        return result;
    }

private Q_SLOTS:
    void defaults()
    {
        const SyncFileItem item;
        QCOMPARE(item.instruction(), CSyncEnums::CSYNC_INSTRUCTION_NONE);
        // Checks the number as well as the name, so renumbering the enum fails here even if the
        // default instruction stays the same.
        QCOMPARE(int(item.instruction()), 2);
        QCOMPARE(item._type, CSyncEnums::ItemTypeUnsupported);
        QCOMPARE(item._affectedItems, 1u);
        QCOMPARE(item._direction, SyncFileItem::None);
        QCOMPARE(item._status, SyncFileItem::NoStatus);
        QVERIFY(!item.hasErrorStatus());
        QVERIFY(item.isEmpty());
    }

    void displayPredicates_data()
    {
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<CSyncEnums::SyncInstruction>("instruction");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<bool>("issues");
        QTest::addColumn<bool>("protocol");

        using I = CSyncEnums::SyncInstruction;
        QTest::newRow("plain success") << SyncFileItem::Success << I::CSYNC_INSTRUCTION_NEW << QString() << false << false << true;
        // Same status and instruction as the row above. The error text alone makes it an error and
        // moves it from the protocol to the issues tab.
        QTest::newRow("success with error text") << SyncFileItem::Success << I::CSYNC_INSTRUCTION_NEW << u"x"_qs << true << true << false;
        // The only row expected in both tabs.
        QTest::newRow("restoration with text") << SyncFileItem::Restoration << I::CSYNC_INSTRUCTION_NEW << u"x"_qs << true << true << true;
        // The only row expected in neither tab: the conflict instruction keeps a success out of
        // the protocol.
        QTest::newRow("new conflict resolved") << SyncFileItem::Success << I::CSYNC_INSTRUCTION_CONFLICT << QString() << false << false << false;
        QTest::newRow("conflict") << SyncFileItem::Conflict << I::CSYNC_INSTRUCTION_IGNORE << QString() << false << true << false;
        QTest::newRow("soft error") << SyncFileItem::SoftError << I::CSYNC_INSTRUCTION_SYNC << QString() << true << true << false;
        // Without error text, a detail error does not count as an error and goes to the protocol,
        // unlike the soft error above.
        QTest::newRow("detail error") << SyncFileItem::DetailError << I::CSYNC_INSTRUCTION_SYNC << QString() << false << false << true;
    }

    void displayPredicates()
    {
        QFETCH(SyncFileItem::Status, status);
        QFETCH(CSyncEnums::SyncInstruction, instruction);
        QFETCH(QString, error);
        SyncFileItem item(u"a"_qs);
        item._status = status;
        item.setInstruction(instruction);
        item._errorString = error;
        // QTEST compares with the column of that name in the current row, so these strings must
        // match the addColumn() names.
        QTEST(item.hasErrorStatus(), "hasError");
        QTEST(item.showInIssuesTab(), "issues");
        QTEST(item.showInProtocolTab(), "protocol");
    }

    void itemOrder()
    {
        // Children follow directly after their folder. Plain character order would not give this,
        // because '-' (0x2D) and '.' (0x2E) come before '/' (0x2F) and would put "a-b" ahead of
        // "a/b".
        const QStringList expected = {u"a"_qs, u"a/b"_qs, u"a/b/c"_qs, u"a-b"_qs, u"a.b"_qs, u"ab"_qs, u"foo"_qs, u"foo/bar"_qs, u"foo-bar"_qs};
        SyncFileItemSet set;
        // Inserts in reverse, so the order can only come from the set's comparison and not from
        // the order of insertion.
        for (auto it = expected.crbegin(); it != expected.crend(); ++it) {
            set.insert(item(*it));
        }
        QStringList order;
        for (const auto &i : set) {
            order << i->destination();
        }
        QCOMPARE(order, expected);
    }

    // The set is keyed on the destination, not on the name: "old" renamed to "x" collides with a
    // plain "x".
    void setKeepsFirstOfOneDestination()
    {
        SyncFileItemSet set;
        const auto first = item(u"x"_qs);
        QVERIFY(set.insert(first).second);
        QVERIFY(!set.insert(item(u"x"_qs)).second);
        QVERIFY(!set.insert(item(u"old"_qs, u"x"_qs)).second);
        QCOMPARE(set.size(), 1u);
        // Compares pointers, not contents, which shows that the rejected inserts did not replace
        // the first object.
        QCOMPARE(*set.begin(), first);
        // Different case, different key.
        QVERIFY(set.insert(item(u"X"_qs)).second);
        QVERIFY(set.insert(item(u"A"_qs)).second);
        QVERIFY(set.insert(item(u"a"_qs)).second);
    }

    void renameSortsByTarget()
    {
        // By name "z" would sort after "b", but its target "a" decides. The next line is the
        // reverse case.
        QVERIFY(*item(u"z"_qs, u"a"_qs) < *item(u"b"_qs));
        QVERIFY(!(*item(u"a"_qs, u"z"_qs) < *item(u"b"_qs)));
        QCOMPARE(item(u"z"_qs, u"a"_qs)->destination(), u"a"_qs);
    }

    void journalRecordRoundTrip()
    {
        SyncFileItem source(u"d/f.txt"_qs);
        source._type = CSyncEnums::ItemTypeVirtualFileDownload;
        // The fields get values other than their defaults, so one that is dropped in either
        // direction shows up below.
        source._modtime = 1234;
        source._etag = u"etag"_qs;
        source._fileId = "id1";
        source._size = 77;
        source._inode = 9;
        source._remotePerm = RemotePermissions::fromServerString(u"WS"_qs);
        source._serverHasIgnoredFiles = true;
        source._checksumHeader = "SHA1:ab";

        const auto record = SyncJournalFileRecord::fromSyncFileItem(source);
        // The record does not copy the type: an item marked for download is stored as the plain
        // file it becomes.
        QCOMPARE(record.type(), CSyncEnums::ItemTypeFile);

        const auto item = SyncFileItem::fromSyncJournalFileRecord(record);
        QCOMPARE(item->localName(), source.localName());
        QCOMPARE(item->_modtime, 1234);
        QCOMPARE(item->_etag, source._etag);
        QCOMPARE(item->_fileId, source._fileId);
        QCOMPARE(item->_size, 77);
        QCOMPARE(item->_inode, 9u);
        QCOMPARE(item->_remotePerm, source._remotePerm);
        QVERIFY(item->_serverHasIgnoredFiles);
        QCOMPARE(item->_checksumHeader, source._checksumHeader);
        // The source leaves these three at their defaults too, so the checks show that the
        // conversion itself adds no instruction, direction or rename.
        QCOMPARE(item->instruction(), CSyncEnums::CSYNC_INSTRUCTION_NONE);
        QCOMPARE(item->_direction, SyncFileItem::None);
        QVERIFY(item->_renameTarget.isEmpty());
    }

    // The counterpart to the download case in journalRecordRoundTrip: a dehydration is stored as
    // its outcome, a virtual file.
    void virtualDownloadRecordKeepsItsType()
    {
        SyncFileItem dehydrate(u"p"_qs);
        dehydrate._type = CSyncEnums::ItemTypeVirtualFileDehydration;
        QCOMPARE(SyncJournalFileRecord::fromSyncFileItem(dehydrate).type(), CSyncEnums::ItemTypeVirtualFile);
    }

    void statusDisplayNames_data()
    {
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << SyncFileItem::NoStatus << u"Undefined"_qs;
        QTest::newRow("fatal") << SyncFileItem::FatalError << u"Fatal Error"_qs;
        QTest::newRow("normal") << SyncFileItem::NormalError << u"Error"_qs;
        // Shares its text with NormalError, so a display name cannot be mapped back to one status.
        QTest::newRow("detail") << SyncFileItem::DetailError << u"Error"_qs;
        QTest::newRow("soft") << SyncFileItem::SoftError << u"Info"_qs;
        QTest::newRow("restored") << SyncFileItem::Restoration << u"Restored"_qs;
        QTest::newRow("blacklisted") << SyncFileItem::BlacklistedError << u"Blacklisted"_qs;
        QTest::newRow("reserved") << SyncFileItem::FilenameReserved << u"Filename Reserved"_qs;
    }

    void statusDisplayNames()
    {
        QFETCH(SyncFileItem::Status, status);
        QTEST(Utility::enumToDisplayName(status), "name");
    }

    void debugDescription()
    {
        QString text;
        // The temporary QDebug is destroyed at the end of the statement, so the text is complete
        // on the next line. A null pointer has to print as an address without being dereferenced.
        QDebug(&text) << SyncFileItemPtr();
        QCOMPARE(text, u"HVX::SyncFileItem(0x0) "_qs);

        auto moved = item(u"a"_qs, u"b"_qs);
        moved->setInstruction(CSyncEnums::CSYNC_INSTRUCTION_RENAME);
        moved->_type = CSyncEnums::ItemTypeFile;
        moved->_status = SyncFileItem::Success;
        // QDebug appends to the string, so the earlier output has to go first.
        text.clear();
        QDebug(&text) << moved;
        QCOMPARE(text, u"HVX::SyncFileItem(file=\"a\", destination=\"b\", type=ItemTypeFile, instruction=CSYNC_INSTRUCTION_RENAME, status=Success) "_qs);
    }

    void statusGroups()
    {
        QCOMPARE(SyncFileItem::ErrorStatusItems.front(), SyncFileItem::FatalError);
        QCOMPARE(SyncFileItem::OtherDisplayableStatusItems.back(), SyncFileItem::FilenameReserved);
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSyncFileItem)
#include "tst_syncfileitem.moc"
