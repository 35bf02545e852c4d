/*
 * Tests the table model behind the activity rows, which holds a fixed number of items in a ring.
 * Small helpers build items, address cells and read back the paths in row order, so a test can
 * compare the whole content with an expected list. Items named by consecutive numbers make the
 * arrival order visible: after wrapping, the list must be the latest numbers, ascending. Signal
 * spies tell apart changes made row by row from full resets.
 */
#include "activity/protocolitemmodel.h"
#include "tableutils/models.h"

#include "common/utility/utility.h"

#include <QtCore/QDateTime>
#include <QtCore/QStringListModel>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

namespace {
using Column = ProtocolItemModel::ProtocolItemRole;

// Builds a row for a finished 2048 byte download. The defaults give a successful new file with a
// fixed server date, which the cell test compares against; the null first argument means that the
// row belongs to no folder.
ProtocolItem itemAt(const QString &path, SyncFileItem::Status status = SyncFileItem::Success,
    CSyncEnums::SyncInstruction instruction = CSyncEnums::CSYNC_INSTRUCTION_NEW, const QByteArray &date = "Tue, 04 Mar 2025 10:11:12 GMT")
{
    auto item = SyncFileItemPtr::create(path);
    item->_status = status;
    item->setInstruction(instruction);
    item->_direction = SyncFileItem::Down;
    item->_type = CSyncEnums::ItemTypeFile;
    item->_size = 2048;
    item->_responseTimeStamp = date;
    return ProtocolItem(nullptr, item);
}

QModelIndex cell(const ProtocolItemModel &model, int row, Column column)
{
    return model.index(row, static_cast<int>(column));
}

// Walks the rows from top to bottom through the model's interface, so the result shows the order a
// view would see and not the order in the ring's storage.
QStringList paths(const ProtocolItemModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row) {
        result.append(cell(model, row, Column::File).data(Models::UnderlyingDataRole).toString());
    }
    return result;
}

// Both ends are included: 2 to 4 gives "2", "3", "4", and a start above the end gives an empty
// list.
QStringList numbered(int from, int to)
{
    QStringList result;
    for (int i = from; i <= to; ++i) {
        result.append(QString::number(i));
    }
    return result;
}
}

// The activity rows: the ring, the removal and replacement of rows, and what each cell shows.
class TestProtocolItemModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A full ring drops its oldest row, then appends at the bottom; the row count stays.
    void ringWraps()
    {
        ProtocolItemModel model(2000, false);
        for (int i = 1; i <= 2000; ++i) {
            model.addProtocolItem(itemAt(QString::number(i)));
        }
        QVERIFY(model.isModelFull());
        // The spies are created after filling, so they see only the one append that overflows the
        // ring.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.addProtocolItem(itemAt(u"2001"_qs));
        QCOMPARE(removed.size(), 1);
        // Argument 1 of both row signals is the first affected row. The oldest leaves at row 0,
        // which makes 1999 rows, and the new one then enters at row 1999.
        QCOMPARE(removed.first().at(1).toInt(), 0);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 1999);
        QVERIFY(reset.isEmpty());
        QCOMPARE(model.rowCount(), 2000);
        QCOMPARE(paths(model), numbered(2, 2001));
    }

    // After many wraps the counters stay in range and the rows still read in arrival order.
    void manyWraps()
    {
        ProtocolItemModel model(7, false);
        for (int i = 1; i <= 1000; ++i) {
            model.addProtocolItem(itemAt(QString::number(i)));
            const auto ring = model.rawData();
            // The start is an index into the storage, while the end may run past the capacity by
            // up to one round. With 7 slots and a start of 6, a full ring ends at 13, which is
            // still below 14, and end minus start gives the 7 rows.
            QVERIFY(ring.start() < 7);
            QVERIFY(ring.end() < 14);
            QVERIFY(ring.end() - ring.start() <= 7);
        }
        // The last seven of 1000 arrivals are 994 to 1000.
        QCOMPARE(paths(model), numbered(994, 1000));
    }

    void removeIf()
    {
        ProtocolItemModel model(5, false);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // On an empty model even a predicate that matches everything must not cause a reset.
        model.remove_if([](const ProtocolItem &) { return true; });
        QVERIFY(reset.isEmpty());

        // A full, wrapped ring keeps its survivors oldest first as the first rows.
        for (int i = 1; i <= 8; ++i) {
            model.addProtocolItem(itemAt(QString::number(i)));
        }
        // Eight items in five slots push out 1, 2 and 3, so the ring no longer starts at slot 0
        // when the removal begins.
        QCOMPARE(paths(model), numbered(4, 8));
        // The odd paths 5 and 7 go, which leaves 4, 6 and 8 and takes a single reset for both.
        model.remove_if([](const ProtocolItem &item) { return item.path().toInt() % 2 == 1; });
        QCOMPARE(reset.size(), 1);
        QCOMPARE(paths(model), (QStringList{u"4"_qs, u"6"_qs, u"8"_qs}));
        // The survivors are moved to the front of the storage, not just skipped: the start is 0
        // again and slot 0 holds the oldest one.
        QCOMPARE(model.rawData().start(), 0u);
        QCOMPARE(model.rawData().storage().at(0).path(), u"4"_qs);

        // Appending fills up again before anything is dropped.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // Three survivors and two new items fill the five slots without a loss; the item after
        // them drops "4".
        model.addProtocolItem(itemAt(u"9"_qs));
        model.addProtocolItem(itemAt(u"10"_qs));
        QVERIFY(removed.isEmpty());
        QVERIFY(model.isModelFull());
        model.addProtocolItem(itemAt(u"11"_qs));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(paths(model), (QStringList{u"6"_qs, u"8"_qs, u"9"_qs, u"10"_qs, u"11"_qs}));
    }

    void resetRows()
    {
        ProtocolItemModel model(4, false);
        for (int i = 1; i <= 6; ++i) {
            model.addProtocolItem(itemAt(QString::number(i)));
        }
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Six items in four slots have already wrapped the ring. The new content must replace it
        // whole, in the given order, with two slots free again.
        model.reset({itemAt(u"a"_qs), itemAt(u"b"_qs)});
        QCOMPARE(reset.size(), 1);
        QCOMPARE(paths(model), (QStringList{u"a"_qs, u"b"_qs}));
        QVERIFY(!model.isModelFull());
    }

    void cells()
    {
        ProtocolItemModel model(10, false);
        model.addProtocolItem(itemAt(u"docs/a.txt"_qs));
        // A directory's size does not show, but it still sorts by it.
        auto directory = SyncFileItemPtr::create(u"docs"_qs);
        directory->_type = CSyncEnums::ItemTypeDirectory;
        directory->setInstruction(CSyncEnums::CSYNC_INSTRUCTION_REMOVE);
        directory->_size = 4096;
        model.addProtocolItem(ProtocolItem(nullptr, directory));

        // The same moment as the default date in itemAt, written out as a UTC value.
        const QDateTime date(QDate(2025, 3, 4), QTime(10, 11, 12), Qt::UTC);
        QCOMPARE(cell(model, 0, Column::Action).data().toString(), u"Downloaded"_qs);
        QCOMPARE(cell(model, 0, Column::File).data().toString(), u"docs/a.txt"_qs);
        QCOMPARE(cell(model, 0, Column::Size).data().toString(), Utility::octetsToString(2048));
        QCOMPARE(cell(model, 0, Column::Size).data(Models::UnderlyingDataRole).toLongLong(), 2048);
        QCOMPARE(cell(model, 0, Column::Time).data().toDateTime(), date);
        // Equality of two QDateTime values compares the moment and not the time spec, so the spec
        // needs its own check: local time for display, UTC for the underlying value.
        QCOMPARE(cell(model, 0, Column::Time).data().toDateTime().timeSpec(), Qt::LocalTime);
        QCOMPARE(cell(model, 0, Column::Time).data(Models::UnderlyingDataRole).toDateTime().timeSpec(), Qt::UTC);
        QCOMPARE(cell(model, 0, Column::Status).data().toString(), u"Success"_qs);
        QCOMPARE(cell(model, 0, Column::Status).data(Models::UnderlyingDataRole).toInt(), int(SyncFileItem::Success));
        QVERIFY(!cell(model, 0, Column::Action).data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!cell(model, 0, Column::File).data(Qt::DecorationRole).isValid());
        QVERIFY(!cell(model, 0, Column::File).data(Qt::ToolTipRole).isValid());

        QCOMPARE(cell(model, 1, Column::Action).data().toString(), u"Deleted"_qs);
        QVERIFY(!cell(model, 1, Column::Size).data().isValid());
        // The underlying value is kept although the display text is absent, which lets a view sort
        // directories by size.
        QCOMPARE(cell(model, 1, Column::Size).data(Models::UnderlyingDataRole).toLongLong(), 4096);

        // An error text stands in place of the result text.
        auto failed = SyncFileItemPtr::create(u"b.txt"_qs);
        failed->_status = SyncFileItem::NormalError;
        failed->_errorString = u"Server replied \"403 Forbidden\""_qs;
        model.addProtocolItem(ProtocolItem(nullptr, failed));
        QCOMPARE(cell(model, 2, Column::Action).data().toString(), failed->_errorString);
        QCOMPARE(cell(model, 2, Column::Status).data().toString(), u"Error"_qs);
    }

    // Without a reply from the server the row takes the time it was made.
    void timeWithoutReply()
    {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const ProtocolItem item = itemAt(u"a"_qs, SyncFileItem::Success, CSyncEnums::CSYNC_INSTRUCTION_NEW, {});
        QCOMPARE(item.timestamp().timeSpec(), Qt::UTC);
        // The second of slack admits a timestamp cut to whole seconds: for a start at 10.7 s, a
        // row stamped 10.0 s still passes.
        QVERIFY(item.timestamp() >= before.addSecs(-1));
        QVERIFY(item.timestamp() <= QDateTime::currentDateTimeUtc());
    }

    // The flag given to the model's constructor changes the title of the first column only; the
    // other titles and the widths are shared by both cases.
    void headers_data()
    {
        QTest::addColumn<bool>("issuesList");
        QTest::addColumn<QString>("first");
        QTest::newRow("activity") << false << u"Action"_qs;
        QTest::newRow("issues") << true << u"Issues"_qs;
    }

    void headers()
    {
        QFETCH(bool, issuesList);
        QFETCH(QString, first);
        ProtocolItemModel model(1, issuesList);
        QStringList texts;
        QList<int> widths;
        for (int section = 0; section < model.columnCount(); ++section) {
            texts.append(model.headerData(section, Qt::Horizontal).toString());
            widths.append(model.headerData(section, Qt::Horizontal, Models::StringFormatWidthRole).toInt());
        }
        QCOMPARE(texts, (QStringList{first, u"File"_qs, u"Folder"_qs, u"Size"_qs, u"Account"_qs, u"Time"_qs, u"Status"_qs}));
        QCOMPARE(widths, (QList<int>{15, 64, 30, 6, 20, 20, 20}));
        // Past the columns, and vertically, the base class answers: the section's number.
        QCOMPARE(model.headerData(7, Qt::Horizontal).toInt(), 8);
        QVERIFY(!model.headerData(7, Qt::Horizontal, Models::StringFormatWidthRole).isValid());
        QCOMPARE(model.headerData(0, Qt::Vertical).toInt(), 1);
    }

    void foreignAndChildIndexes()
    {
        ProtocolItemModel model(3, false);
        model.addProtocolItem(itemAt(u"a"_qs));
        const QModelIndex valid = cell(model, 0, Column::File);
        // A table has no tree below its cells, so a valid parent must report no rows and no
        // columns.
        QCOMPARE(model.rowCount(valid), 0);
        QCOMPARE(model.columnCount(valid), 0);
        QStringListModel other({u"a"_qs});
        // The foreign index has row 0 and column 0, which exist here too, so only the model it
        // belongs to tells it apart.
        QVERIFY(!model.data(other.index(0), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    }
};

QTEST_MAIN(TestProtocolItemModel)
#include "tst_protocolitemmodel.moc"
