/*
 * Runs the table helpers on small in-memory models and compares the text, filter or header state
 * they leave with exact values. Each test builds its rows with tableModel, hands the model to a
 * proxy or a table, acts as a user would through menus and header calls, and reads the result
 * back. The header tests share one name for their stored state, so each test starts with a
 * settings object of its own. Tests that depend on real widths or on repainting show a window
 * first and let the event loop run before they compare.
 */
#include "support/gui/guitestutils.h"

#include "configfile/configfile.h"
#include "tableutils/expandingheaderview.h"
#include "tableutils/models.h"
#include "tableutils/repaintthrottle.h"
#include "tableutils/signalledqsortfilterproxymodel.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableView>

#include <memory>

using namespace HVX;

namespace {
// Three columns of widths 4, 6 and 3, with a row per list of texts.
std::unique_ptr<QStandardItemModel> tableModel(const QList<QStringList> &rows)
{
    auto model = std::make_unique<QStandardItemModel>(0, 3);
    const QStringList headers = {u"Name"_qs, u"Where"_qs, u"Who"_qs};
    const QList<int> widths = {4, 6, 3};
    for (int column = 0; column < 3; ++column) {
        model->setHeaderData(column, Qt::Horizontal, headers.at(column));
        // Stored under a role of its own, so the header text set just before stays as it is.
        model->setHeaderData(column, Qt::Horizontal, widths.at(column), Models::StringFormatWidthRole);
    }
    for (const QStringList &row : rows) {
        QList<QStandardItem *> items;
        for (const QString &text : row) {
            items.append(new QStandardItem(text));
        }
        // The model takes ownership of the items. With no rows at all the result still has its
        // three columns and headers, which the header and repaint tests rely on.
        model->appendRow(items);
    }
    return model;
}

// Gives the texts in menu order. Comparing the whole list shows both that the expected entry is
// checked and that no other one is.
QStringList checkedTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions()) {
        if (action->isChecked()) {
            texts.append(action->text());
        }
    }
    return texts;
}

// Returns the first entry with exactly this text, or null after a warning that names the text.
QAction *entry(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    qWarning() << "no menu entry" << text;
    return nullptr;
}
}

// What the activity tables share: the text copy of rows, the filter menu entries and the header that keeps its
// state and gives one column the rest of the width.
class TestTableUtils : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::ScratchSettings> _settings;

private Q_SLOTS:
    // Three tests use the header name TestHeader, so state stored by one of them must not reach
    // the next.
    void init()
    {
        Test::failOnUnexpectedWarnings();
        _settings = std::make_unique<Test::ScratchSettings>();
        QVERIFY(_settings->isValid());
    }

    // The layout direction belongs to the whole application. Resetting it here also covers a
    // right-to-left row that fails halfway.
    void cleanup() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }

    void formatSelection_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("text");

        // An empty selection gives an empty text, without even the header line.
        QTest::newRow("no rows") << false << QList<int>{} << QString();
        // Cells are padded on the right to the column's width: "a" in the column of width 4
        // becomes "a" and three spaces. A longer text is not cut, so "longer" keeps its six
        // characters and pushes its line out.
        QTest::newRow("two rows") << false << QList<int>{0, 2} << u"Name,Where ,Who,\na   ,b     ,c  ,\nlonger,x     ,y  ,\n"_qs;
        // Columns run in reverse, the padding goes to the left of the text and the comma leads
        // each cell: "c" in the column of width 3 becomes a comma, two spaces and "c".
        QTest::newRow("right to left") << true << QList<int>{0} << u",Who, Where,Name\n,  c,     b,   a\n"_qs;
    }

    void formatSelection()
    {
        QFETCH(bool, rightToLeft);
        QFETCH(QList<int>, rows);
        QFETCH(QString, text);

        QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        // The middle row is in none of the selections, so its text must not turn up in any result.
        const auto model = tableModel({{u"a"_qs, u"b"_qs, u"c"_qs}, {u"skipped"_qs, u"-"_qs, u"-"_qs}, {u"longer"_qs, u"x"_qs, u"y"_qs}});
        QModelIndexList indexes;
        for (const int row : rows) {
            // Any column of the row stands for it.
            indexes.append(model->index(row, row == 2 ? 1 : 0));
        }
        QCOMPARE(Models::formatSelection(indexes), text);
    }

    void filterMenu()
    {
        const auto model = tableModel({{u"1"_qs, u"x"_qs, u"alice@host"_qs}, {u"2"_qs, u"y"_qs, u"a.b+c@host"_qs}, {u"3"_qs, u"z"_qs, u"bob@host"_qs}});
        Models::SignalledQSortFilterProxyModel proxy;
        proxy.setSourceModel(model.get());
        QSignalSpy changed(&proxy, &Models::SignalledQSortFilterProxyModel::filterChanged);
        const QStringList candidates = {u"alice@host"_qs, u"a.b+c@host"_qs, u"bob@host"_qs};

        QMenu menu;
        // The entries filter column 2 of the proxy. The returned function goes back to "All" and
        // is kept for the end of the test.
        auto resetToAll = Models::addFilterMenuItems(&menu, candidates, &proxy, 2, u"Who"_qs, Qt::DisplayRole);
        QCOMPARE(menu.actions().first()->text(), u"Who Filter:"_qs);
        QVERIFY(!menu.actions().first()->isEnabled());
        QCOMPARE(checkedTexts(menu), QStringList{u"All"_qs});

        entry(menu, u"a.b+c@host"_qs)->trigger();
        QCOMPARE(changed.size(), 1);
        // The value has to be matched literally. Read as a pattern, "b+" would stand for a run of
        // b and the plus sign in the text would stop the match, leaving no row.
        QCOMPARE(proxy.rowCount(), 1);
        QCOMPARE(proxy.index(0, 0).data().toString(), u"2"_qs);
        QCOMPARE(checkedTexts(menu), QStringList{u"a.b+c@host"_qs});

        // A menu built now shows the chosen value, whose text holds pattern characters, checked.
        QMenu later;
        Models::addFilterMenuItems(&later, candidates, &proxy, 2, u"Who"_qs, Qt::DisplayRole);
        QCOMPARE(checkedTexts(later), QStringList{u"a.b+c@host"_qs});

        // A filter keeps the rows whose value contains it.
        entry(later, u"bob@host"_qs)->trigger();
        QCOMPARE(proxy.rowCount(), 1);

        resetToAll();
        // Three changes: the choice in the first menu, the one in the later menu and the reset.
        QCOMPARE(changed.size(), 3);
        QCOMPARE(proxy.filterRegularExpression().pattern(), QString());
        QCOMPARE(proxy.rowCount(), 3);
        // The first menu still had its own old choice checked, so the reset has to move the check
        // mark as well.
        QCOMPARE(checkedTexts(menu), QStringList{u"All"_qs});
    }

    // One column takes what the visible others leave; "Reset column sizes" gives the others the default size.
    void expandingColumn()
    {
        const auto model = tableModel({{u"a"_qs, u"b"_qs, u"c"_qs}});
        // A fourth column, hidden below, that must take no part in sharing out the width.
        model->insertColumn(3);
        QTableView table;
        table.setModel(model.get());
        auto *header = new ExpandingHeaderView(u"TestHeader"_qs, &table);
        table.setHorizontalHeader(header);
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setExpandingColumn(1);
        header->hideSection(3);
        table.resize(600, 300);
        table.show();
        // The header's width is only settled once the window is laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        // Reads the sizes anew at each call, because they change between the comparisons.
        const auto others = [header] { return header->sectionSize(0) + header->sectionSize(2); };
        QCOMPARE(header->sectionSize(1), header->width() - others());

        header->resizeSection(0, 150);
        table.resize(700, 300);
        // The new table size may reach the header through later events, hence the wait. Column 0
        // must keep the 150 it was given while column 1 absorbs the difference.
        QTRY_COMPARE(header->sectionSize(1), header->width() - others());
        QCOMPARE(header->sectionSize(0), 150);

        QMenu menu;
        header->addResetActionToMenu(&menu);
        QCOMPARE(menu.actions().size(), 1);
        QCOMPARE(menu.actions().first()->text(), u"Reset column sizes"_qs);
        menu.actions().first()->trigger();
        QCOMPARE(header->sectionSize(0), header->defaultSectionSize());
        QCOMPARE(header->sectionSize(2), header->defaultSectionSize());
        // Compared without waiting, so the reset must have stretched column 1 again by the time
        // the action returns.
        QCOMPARE(header->sectionSize(1), header->width() - 2 * header->defaultSectionSize());
    }

    // Order, sizes, hidden sections and the sort indicator come back in a new table.
    void stateSurvives()
    {
        const auto model = tableModel({{u"a"_qs, u"b"_qs, u"c"_qs}});
        const auto makeTable = [&model] {
            auto table = std::make_unique<QTableView>();
            table->setModel(model.get());
            table->setHorizontalHeader(new ExpandingHeaderView(u"TestHeader"_qs, table.get()));
            return table;
        };
        {
            // This table and its header are destroyed at the end of the block, so whatever the
            // second table shows can only come from the stored state.
            auto table = makeTable();
            auto *header = table->horizontalHeader();
            header->resizeSection(0, 77);
            // Moves by position, from the third place to the first: the order 0, 1, 2 becomes 2,
            // 0, 1. The calls around it take the column's own number, which does not change with
            // the move.
            header->moveSection(2, 0);
            header->hideSection(1);
            header->setSortIndicator(2, Qt::AscendingOrder);
        }
        QVERIFY(ConfigFile::makeQSettings().contains(u"TestHeader/geometry"_qs));

        auto table = makeTable();
        auto *header = table->horizontalHeader();
        QCOMPARE(header->sectionSize(0), 77);
        QCOMPARE(header->visualIndex(2), 0);
        QVERIFY(header->isSectionHidden(1));
        QCOMPARE(header->sortIndicatorSection(), 2);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    // Nothing stored, or something unusable: the header starts as it is.
    void noUsableState()
    {
        // Has to be stored before the header is built under the same name.
        ConfigFile::makeQSettings().setValue(u"TestHeader/geometry"_qs, QByteArray("garbage"));
        const auto model = tableModel({});
        QTableView table;
        table.setModel(model.get());
        auto *header = new ExpandingHeaderView(u"TestHeader"_qs, &table);
        table.setHorizontalHeader(header);
        QCOMPARE(header->count(), 3);
        QVERIFY(!header->isSectionHidden(0));
    }

    // While rows pour in the table does not repaint for each; once they stop it repaints, whole.
    void repaintThrottle()
    {
        const auto model = tableModel({});
        QTableView table;
        table.setModel(model.get());
        // A short interval keeps the waits below short.
        new RepaintThrottle(&table, std::chrono::milliseconds(20));
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        model->appendRow(new QStandardItem(u"first"_qs));
        // No events are processed since the row was added, so updates must already be off when
        // appendRow returns.
        QVERIFY(!table.viewport()->updatesEnabled());
        model->appendRow(new QStandardItem(u"second"_qs));
        // The wait runs the event loop, without which no timer could turn updates on again.
        QTRY_VERIFY(table.viewport()->updatesEnabled());
        // Removing a row holds repaints back too, and the throttle works again after its first
        // round.
        model->removeRow(0);
        QVERIFY(!table.viewport()->updatesEnabled());
        QTRY_VERIFY(table.viewport()->updatesEnabled());
    }
};

QTEST_MAIN(TestTableUtils)
#include "tst_tableutils.moc"
