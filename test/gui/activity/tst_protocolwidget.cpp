/*
 * Tests the local activity list as a user meets it, with rows produced by sync runs against a test
 * server. Each test shows a new widget, then lets a folder run, then reads the table, its header
 * and its menus. The fixture is set up once and started and stopped around each test, so server
 * content and local files begin anew. Most menus are opened by emitting the context menu signal
 * and picked up as the next menu below a given parent. The capacity test bypasses the sync and
 * feeds finished items straight to the progress dispatcher.
 */
#include "support/gui/folderrunfixture.h"
#include "support/gui/guitestutils.h"
#include "support/gui/syncfolderfixture.h"
#include "support/gui/tabletestutils.h"
#include "support/gui/urlrecorder.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "account/account.h"
#include "activity/protocolitemmodel.h"
#include "common/utility/utility.h"
#include "activity/protocolwidget.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "progress/progressdispatcher.h"
#include "syncengine/syncengine.h"
#include "tableutils/models.h"

#include <QtCore/QDir>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

#include <memory>

using namespace HVX;
using HVX::Test::col;
using HVX::Test::entry;
using HVX::Test::entryTexts;
using HVX::Test::nextMenu;
using namespace std::chrono_literals;

namespace {
using Column = ProtocolItemModel::ProtocolItemRole;
}

// The local activity list against real sync runs: its rows and texts, its order, filter, header state, row menu,
// capacity and the rows of removed folders.
class TestProtocolWidget : public QObject
{
    Q_OBJECT

    Test::FolderRunFixture _fixture;
    // Owned here so that a test can destroy and rebuild it, and so that cleanup can remove it
    // before the fixture stops.
    std::unique_ptr<ProtocolWidget> _widget;

    QString localRoot() const { return _fixture.localRoot(); }
    QTableView *table() const { return Test::child<QTableView>(_widget.get(), "_tableView"); }
    QPushButton *filterButton() const { return Test::child<QPushButton>(_widget.get(), "_filterButton"); }

    void showWidget()
    {
        _widget = std::make_unique<ProtocolWidget>();
        _widget->resize(900, 400);
        _widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(_widget.get()));
    }

    // A folder of the personal space after its first run.
    Folder *syncedFolder(const QString &below = {}) { return _fixture.folderAfterFirstRun(SyncResult::Success, below); }

    // Replaces the selection. Each row is added with Select after one clear, so several rows can
    // be selected together; ClearAndSelect in the loop would leave only the last.
    void selectRows(const QList<int> &rows)
    {
        table()->clearSelection();
        for (const int row : rows) {
            table()->selectionModel()->select(table()->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Opens the row menu two pixels inside the given column. The point lies at the top of the
    // viewport whichever rows are selected, so a test picks its rows with selectRows first and
    // passes only the column here.
    QMenu *rowMenu(int column)
    {
        const int x = table()->columnViewportPosition(column) + 2;
        Q_EMIT table()->customContextMenuRequested(QPoint(x, 2));
        return nextMenu(_widget.get());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_fixture.setUp());
        // Lets a file be uploaded in the run that directly follows its writing, as the test of a
        // run's rows does with its local file.
        SyncEngine::minimumFileAgeForUpload = 0s;
    }

    // These three remote items are what the row counts of the tests rest on: a.txt, the directory
    // docs and the file in it.
    void init() { QVERIFY(_fixture.start({{u"alice"_qs, {{u"a.txt"_qs, "remote a"}, {u"docs/"_qs, {}}, {u"docs/b.txt"_qs, "remote b"}}}})); }

    void cleanup()
    {
        // The widget goes first, while the folders and accounts it shows still exist.
        _widget.reset();
        QVERIFY(_fixture.stop());
    }

    // The rows of a run: names, actions, folder, account and the server's time, newest first, without Status.
    void rowsOfARun()
    {
        showWidget();
        QVERIFY(Test::writeFile(localRoot() + u"up.txt"_qs, "local"));
        // Server times in HTTP date form carry whole seconds, so a row may be stamped slightly
        // before this moment; the second taken off allows for that.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        auto *folder = syncedFolder();
        QVERIFY(folder);

        auto rows = Test::shownRows(table(), {Column::File, Column::Action});
        // Sorted because the order in which a run finishes its items is not what this check is
        // about; the loop below checks the order by time.
        std::sort(rows.begin(), rows.end());
        QCOMPARE(rows,
            (QList<QStringList>{{u"a.txt"_qs, u"Downloaded"_qs}, {u"docs"_qs, u"Downloaded"_qs}, {u"docs/b.txt"_qs, u"Downloaded"_qs},
                {u"up.txt"_qs, u"Uploaded"_qs}}));

        const auto *model = table()->model();
        // Starts a second ahead so that the first row passes. After that each row may be as old as
        // the one above or older, since several items can share one second.
        QDateTime previous = QDateTime::currentDateTime().addSecs(1);
        for (int row = 0; row < model->rowCount(); ++row) {
            QCOMPARE(model->index(row, col(Column::Folder)).data().toString(), folder->shortGuiLocalPath());
            QCOMPARE(model->index(row, col(Column::Account)).data().toString(), _fixture.accountState->account()->displayNameWithHost());
            const QDateTime time = model->index(row, col(Column::Time)).data().toDateTime();
            QVERIFY2(time >= before && time <= QDateTime::currentDateTime(), qPrintable(time.toString(Qt::ISODateWithMs)));
            QVERIFY(time <= previous);
            previous = time;
        }
        // match returns an empty list when nothing is found, and value(0) then gives an invalid
        // index instead of reading past the end.
        const QModelIndex upload = model->match(model->index(0, col(Column::File)), Qt::DisplayRole, u"up.txt"_qs).value(0);
        // The five bytes are the text "local" written above.
        QCOMPARE(upload.siblingAtColumn(col(Column::Size)).data().toString(), Utility::octetsToString(5));
        // The directory's row shows no size; the lookup finds its row number and the cell is then
        // taken from the Size column.
        QVERIFY(!model->index(0, col(Column::Size)).siblingAtRow(
                          model->match(model->index(0, col(Column::File)), Qt::DisplayRole, u"docs"_qs).value(0).row())
                     .data()
                     .isValid());
        QVERIFY(table()->horizontalHeader()->isSectionHidden(col(Column::Status)));
        QCOMPARE(table()->horizontalHeader()->sortIndicatorSection(), col(Column::Time));
        QCOMPARE(table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

        // Items of an issue kind are the issues list's.
        QVERIFY(_fixture.server->addFault(Test::alwaysFault(u"GET"_qs, u".*/fails\\.txt$"_qs, {{u"status"_qs, 403}})) >= 0);
        QVERIFY(!_fixture.server->putRemoteFile(u"alice"_qs, u"fails.txt"_qs, "x").isEmpty());
        QCOMPARE(Test::runNow(folder), SyncResult::Error);
        // Still the four rows of the first run: the refused download makes the run end in an error
        // but adds nothing here.
        QCOMPARE(model->rowCount(), 4);
        QVERIFY(model->match(model->index(0, col(Column::File)), Qt::DisplayRole, u"fails.txt"_qs).isEmpty());
    }

    void filterButtonAndMenu()
    {
        showWidget();
        // The columns that do not expand start at the default size.
        QCOMPARE(table()->horizontalHeader()->sectionSize(col(Column::Action)), table()->horizontalHeader()->defaultSectionSize());
        QVERIFY(syncedFolder());
        QCOMPARE(filterButton()->text(), u"Filter"_qs);

        Test::click(filterButton());
        QMenu *menu = nextMenu(_widget.get());
        QVERIFY(menu);
        QCOMPARE(menu->accessibleName(), u"Filter menu"_qs);
        const QString account = _fixture.accountState->account()->displayNameWithHost();
        QCOMPARE(entryTexts(menu), (QStringList{u"Account Filter:"_qs, u"All"_qs, account}));
        // The entry is triggered before the menu closes, while its action is still there to use.
        entry(menu, account)->trigger();
        menu->close();
        QCOMPARE(filterButton()->text(), u"1 Filter(s)"_qs);
        // Choosing the only account hides nothing, so the three rows stay and just the button's
        // text shows that a filter is set.
        QCOMPARE(table()->model()->rowCount(), 3);

        // The header's menu holds the same entries and the column reset last.
        Q_EMIT table()->horizontalHeader()->customContextMenuRequested({});
        menu = nextMenu(table()->horizontalHeader());
        QVERIFY(menu);
        QCOMPARE(entryTexts(menu), (QStringList{u"Account Filter:"_qs, u"All"_qs, account, u"--"_qs, u"Reset column sizes"_qs}));
        // Both menus reflect one filter: the choice made through the button is checked in the
        // header's menu.
        QVERIFY(entry(menu, account)->isChecked());
        entry(menu, u"All"_qs)->trigger();
        menu->close();
        // Once a filter has been chosen and taken back, the button shows a count of zero rather
        // than its first text, "Filter".
        QCOMPARE(filterButton()->text(), u"0 Filter(s)"_qs);
    }

    // Column sizes and order come back; the sort by time, newest first, and the hidden Status come back always.
    void headerAfterRestart()
    {
        showWidget();
        auto *header = table()->horizontalHeader();
        header->resizeSection(col(Column::Action), 140);
        // moveSection works on visual positions, so the logical column has to be translated first.
        header->moveSection(header->visualIndex(col(Column::Account)), 0);
        // Showing Status and sorting by File are changes that must not survive, unlike the width
        // and the move above.
        header->showSection(col(Column::Status));
        table()->sortByColumn(col(Column::File), Qt::AscendingOrder);
        // Destroying the widget and building another stands for a restart: what returns can only
        // have come from saved settings.
        _widget.reset();

        showWidget();
        header = table()->horizontalHeader();
        QCOMPARE(header->sectionSize(col(Column::Action)), 140);
        QCOMPARE(header->visualIndex(col(Column::Account)), 0);
        QVERIFY(header->isSectionHidden(col(Column::Status)));
        QCOMPARE(header->sortIndicatorSection(), col(Column::Time));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // File takes the rest of the width.
        int others = 0;
        for (int section = 0; section < header->count(); ++section) {
            if (section != col(Column::File) && !header->isSectionHidden(section)) {
                others += header->sectionSize(section);
            }
        }
        QCOMPARE(header->sectionSize(col(Column::File)), header->width() - others);
    }

    void rowMenu()
    {
        showWidget();
        auto *folder = syncedFolder();
        QVERIFY(folder);
        const QModelIndex b = table()->model()->match(table()->model()->index(0, col(Column::File)), Qt::DisplayRole, u"docs/b.txt"_qs).value(0);
        QVERIFY(b.isValid());
        selectRows({b.row()});

        // The column under the pointer names the two sort entries, while the entries above them
        // act on the selected row.
        QMenu *menu = rowMenu(col(Column::Time));
        QVERIFY(menu);
        QCOMPARE(menu->accessibleName(), u"Actions menu"_qs);
        QCOMPARE(entryTexts(menu),
            (QStringList{u"Copy"_qs, u"Show in Explorer"_qs, u"Show in web browser"_qs, u"--"_qs, u"Sort ascending by Time"_qs,
                u"Sort descending by Time"_qs}));
        QVERIFY(entry(menu, u"Show in Explorer"_qs)->isEnabled());
        QVERIFY(!entry(menu, u"Sort ascending by Time"_qs)->isChecked());
        QVERIFY(entry(menu, u"Sort descending by Time"_qs)->isChecked());
        // The private link arrives from the server and is opened in the browser.
        QAction *web = entry(menu, u"Show in web browser"_qs);
        // The entry becomes usable only once the server has answered with the link, so it has to
        // be waited for.
        QTRY_VERIFY(web->isEnabled());
        // Has to exist before the trigger, so that the opened address is recorded.
        Test::UrlRecorder urls;
        web->trigger();
        QCOMPARE(urls.urls().size(), 1);
        QCOMPARE(urls.urls().first().host(), _fixture.server->url().host());
        // Compared in decoded form, because a file id may hold characters that are percent-encoded
        // in a URL.
        QCOMPARE(urls.urls().first().path(QUrl::FullyDecoded), u"/f/"_qs + _fixture.server->metadata(u"alice"_qs, u"docs/b.txt"_qs).value(u"fileId"_qs).toString());
        entry(menu, u"Sort ascending by Time"_qs)->trigger();
        menu->close();
        QCOMPARE(table()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

        // A file that is gone cannot be shown.
        QVERIFY(QFile::remove(localRoot() + u"docs/b.txt"_qs));
        // A new menu is needed, as the file's presence is judged for the menu that is being
        // opened.
        menu = rowMenu(col(Column::File));
        QVERIFY(!entry(menu, u"Show in Explorer"_qs)->isEnabled());
        QVERIFY(entry(menu, u"Sort ascending by File"_qs));
        menu->close();

        // Two rows: only the copy, of a header line and two row lines of every column.
        selectRows({0, 1});
        menu = rowMenu(0);
        QCOMPARE(entryTexts(menu), QStringList{u"Copy"_qs});
        menu->actions().first()->trigger();
        menu->close();
        // Skipping empty parts keeps a line break at the end from counting as a fourth line.
        const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // Cells are padded to the column's text width: "Action" has 6 characters and is filled
        // with 9 spaces to 15 before the comma.
        QVERIFY(lines.first().startsWith(u"Action         ,File"_qs));
        for (const QString &line : lines) {
            // There are seven columns, the hidden Status among them, and a comma follows each one,
            // the last included.
            QCOMPARE(line.count(u','), 7);
        }
    }

    // Only a web page is offered: a link of another kind could start a program.
    void privateLinkKinds_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("offered");
        QTest::newRow("https") << u"https://elsewhere.example/f/1"_qs << true;
        QTest::newRow("a local file") << u"file:///bin/sh"_qs << false;
        QTest::newRow("script") << u"javascript:alert(1)"_qs << false;
    }

    void privateLinkKinds()
    {
        QFETCH(QString, link);
        QFETCH(bool, offered);

        showWidget();
        QVERIFY(syncedFolder());
        // The encoded path is used because the reply's href has to name the resource as a URL
        // path.
        const QString href = _fixture.server->davUrl(Test::TestServer::personalSpaceId, u"a.txt"_qs).path(QUrl::FullyEncoded);
        // Both values go into one call of arg, which fills the two places in a single pass.
        // Chained calls could mistake a percent sequence in the encoded path, such as %20, for a
        // place marker.
        const QString body = u"<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:v=\"http://veltaro.eu/ns\"><d:response><d:href>%1</d:href>"
                             u"<d:propstat><d:prop><v:privatelink>%2</v:privatelink></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                             u"</d:response></d:multistatus>"_qs.arg(href, link);
        // Added only after the first run, so that the sync gets the server's own replies and just
        // the later query for the link gets this one.
        QVERIFY(_fixture.server->addFault(Test::alwaysFault(u"PROPFIND"_qs, u".*/a\\.txt$"_qs,
                    {{u"status"_qs, 207}, {u"body"_qs, body}, {u"headers"_qs, QJsonObject{{u"Content-Type"_qs, u"application/xml; charset=utf-8"_qs}}}}))
            >= 0);
        const QModelIndex a = table()->model()->match(table()->model()->index(0, col(Column::File)), Qt::DisplayRole, u"a.txt"_qs).value(0);
        selectRows({a.row()});
        // Empties the log so that the next request in it is the one caused by opening the menu.
        QVERIFY(_fixture.server->clearRequestLog());
        QMenu *menu = rowMenu(0);
        QAction *web = entry(menu, u"Show in web browser"_qs);
        // Shows that the link was asked for. Without this, a disabled entry would prove nothing in
        // the refused cases, as it also starts out disabled until the answer comes.
        QTRY_VERIFY(_fixture.server->requestLog().size() > 0);
        if (offered) {
            QTRY_VERIFY(web->isEnabled());
        } else {
            // Time for the answer to come in: it must leave the entry disabled.
            QTest::qWait(100);
            QVERIFY(!web->isEnabled());
        }
        menu->close();
    }

    // At 2000 rows every new one pushes out the oldest.
    void capacity()
    {
        showWidget();
        auto *folder = syncedFolder();
        QVERIFY(folder);
        // Must be above zero, as checked below, since only rows that were there before can be
        // pushed out.
        const int before = table()->model()->rowCount();
        for (int i = 0; i < 2000; ++i) {
            auto item = SyncFileItemPtr::create(u"many/%1"_qs.arg(i));
            item->setInstruction(CSyncEnums::CSYNC_INSTRUCTION_NEW);
            item->_status = SyncFileItem::Success;
            // Sends the item by the dispatcher's signal, which spares the test 2000 real
            // transfers.
            Q_EMIT ProgressDispatcher::instance()->itemCompleted(folder, item);
        }
        const auto *model = table()->model();
        // The three rows of the run and 2000 new ones make 2003, so exactly the run's three are
        // dropped and many/0 becomes the oldest left.
        QCOMPARE(model->rowCount(), 2000);
        QVERIFY(before > 0);
        QVERIFY(model->match(model->index(0, col(Column::File)), Qt::DisplayRole, u"a.txt"_qs).isEmpty());
        // By default match accepts a prefix and stops at the first hit. No other number here
        // begins with 0, so the hit can only be the first item sent.
        QCOMPARE(model->match(model->index(0, col(Column::File)), Qt::DisplayRole, u"many/0"_qs).size(), 1);
    }

    // A removed folder's rows go at once; another folder's stay.
    void removedFolder()
    {
        showWidget();
        // Replaces the content set up in init, so that each of the two folders gives exactly one
        // row.
        QVERIFY(_fixture.server->reset({{u"alice"_qs, {{u"a.txt"_qs, "a"}}}, {u"project"_qs, {{u"p.txt"_qs, "p"}}}}));
        // Each folder gets its own directory below the local root, so the two runs do not touch
        // each other's files.
        auto *personal = syncedFolder(u"personal/"_qs);
        QVERIFY(personal);
        QVERIFY(_fixture.folderAfterFirstRun(SyncResult::Success, u"project/"_qs, Test::TestServer::projectSpaceId));
        QCOMPARE(table()->model()->rowCount(), 2);

        _fixture.folderMan->removeFolder(personal);
        // Read without waiting: the rows have to be gone when removeFolder returns.
        QCOMPARE(Test::shownRows(table(), {Column::File}), QList<QStringList>{{u"p.txt"_qs}});
    }
};

QTEST_MAIN(TestProtocolWidget)
#include "tst_protocolwidget.moc"
