/*
 * Syncs a folder with a test server and compares the issues list with how the run went. Each test
 * starts from the same three troubles: a download that is refused, a local name with a colon and a
 * file that differs on both sides. The page is opened before the first run, so it hears what the
 * run reports; tests then start further runs, report issues by hand through the progress
 * dispatcher, or use the menus. The page is closed before the fixture is stopped.
 */
#include "support/gui/folderrunfixture.h"
#include "support/gui/guitestutils.h"
#include "support/gui/syncfolderfixture.h"
#include "support/gui/tabletestutils.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "account/account.h"
#include "activity/activitysettings.h"
#include "activity/protocolitemmodel.h"
#include "configfile/configfile.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "issues/issueswidget.h"
#include "progress/progressdispatcher.h"
#include "syncengine/syncengine.h"
#include "tableutils/models.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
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

// Takes the rows by value, as it reorders them. The table is sorted by time, and rows of one run
// can be too close in time to have a dependable order; sorting by the first column, the file name,
// gives them one.
QList<QStringList> sorted(QList<QStringList> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

const QString invalidCharacter = u"File names containing the character ':' are not supported on this file system."_qs;
const QString conflictResult = u"Server version downloaded, local copy was backed up as conflict file"_qs;
const QString keptConflict = u"Conflict: Server version downloaded, local copy renamed and not uploaded."_qs;

// The rows' file names and statuses, sorted.
QList<QStringList> namesAndStatuses(const QTableView *table)
{
    return sorted(Test::shownRows(table, {Column::File, Column::Status}));
}

// Finds the copy that a conflict on c.txt leaves behind; the middle of its name varies. Without a
// match value(0) gives an empty string, which the caller checks for.
QString conflictFileIn(const QString &folder)
{
    const QStringList names = QDir(folder).entryList({u"c (conflicted copy *).txt"_qs}, QDir::Files);
    return names.value(0);
}
}

// The issues list against real sync runs: what becomes a row and with which texts, what a folder's next run drops,
// the conflicts it reports, its filters and header after a restart, the row menu's retry, and a full list.
class TestIssuesWidget : public QObject
{
    Q_OBJECT

    Test::FolderRunFixture _fixture;
    // The widgets returned by the helpers below belong to this page. They are looked up anew at
    // each call, so a pointer kept from before a reset must not be used afterwards.
    std::unique_ptr<ActivitySettings> _page;

    QString localRoot() const { return _fixture.localRoot(); }
    IssuesWidget *issues() const { return _page->issuesWidget(); }
    QTableView *table() const { return Test::child<QTableView>(issues(), "_tableView"); }
    QPushButton *filterButton() const { return Test::child<QPushButton>(issues(), "_filterButton"); }
    QString issuesTabText() const { return _page->tabWidget()->tabText(1); }

    void showPage()
    {
        _page = std::make_unique<ActivitySettings>();
        _page->resize(1000, 500);
        _page->show();
        QVERIFY(QTest::qWaitForWindowExposed(_page.get()));
        _page->slotShowIssuesTab();
    }

    Folder *folderAfterFirstRun(SyncResult::Status expected) { return _fixture.folderAfterFirstRun(expected); }

    QMenu *openFilterMenu()
    {
        // Each click builds a new menu from the filters as they are at that moment, which
        // filterMenu() relies on.
        Test::click(filterButton());
        return nextMenu(issues());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_fixture.setUp());
        // Without an age limit, files written just before a run are taken up by it at once. The
        // retry delay of an hour keeps a failed folder from starting a run of its own between the
        // steps of a test.
        SyncEngine::minimumFileAgeForUpload = 0s;
        Folder::SyncRetryDelay = 1h;
    }

    void init()
    {
        // These files, the fault and the local files below yield the three issues: fails.txt is
        // refused at each download, bad:name.txt exists only locally, and sub/c.txt has different
        // content on both sides with no earlier sync to say which is newer.
        QVERIFY(_fixture.start({{u"alice"_qs, {{u"ok.txt"_qs, "ok"}, {u"fails.txt"_qs, "x"}, {u"sub/"_qs, {}}, {u"sub/c.txt"_qs, "remote"}}}}));
        QVERIFY(_fixture.server->addFault(Test::alwaysFault(u"GET"_qs, u".*/fails\\.txt$"_qs, {{u"status"_qs, 403}})) >= 0);
        QVERIFY(Test::writeFile(localRoot() + u"bad:name.txt"_qs, "local"));
        QVERIFY(QDir(localRoot()).mkpath(u"sub"_qs));
        QVERIFY(Test::writeFile(localRoot() + u"sub/c.txt"_qs, "local and different"));
        // The stored filter and header outlive the page and would carry over into the next test,
        // where a status switched off earlier would hide rows.
        ConfigFile::makeQSettings().remove(u"issuesWidgetFilter"_qs);
        ConfigFile::makeQSettings().remove(u"ActivityErrorListHeaderV2"_qs);
    }

    void cleanup()
    {
        // The page goes first, while the folder and the account it shows still exist.
        _page.reset();
        QVERIFY(_fixture.stop());
    }

    void rowsOfARun()
    {
        showPage();
        QTRY_COMPARE(issuesTabText(), u"Not Synced"_qs);
        // The spy is set up before the run, so that the last count it holds is the one after all
        // rows have come in.
        QSignalSpy counts(issues(), &IssuesWidget::issueCountUpdated);
        auto *folder = folderAfterFirstRun(SyncResult::Error);
        QVERIFY(folder);

        auto rows = sorted(Test::shownRows(table(), {Column::File, Column::Status, Column::Action}));
        QCOMPARE(rows.size(), 3);
        // After sorting, row 1 is fails.txt. Its message contains the full address, which differs
        // from run to run, so it is taken out of the row and checked only at its beginning and
        // end; that is why this row has two columns in the comparison below.
        const QString error = rows[1].takeLast();
        QVERIFY2(error.startsWith(u"Server replied \"403 Forbidden\" to \"GET "_qs) && error.endsWith(u"/fails.txt\""_qs), qPrintable(error));
        QCOMPARE(rows,
            (QList<QStringList>{{u"bad:name.txt"_qs, u"File Ignored"_qs, invalidCharacter}, {u"fails.txt"_qs, u"Error"_qs},
                {u"sub/c.txt"_qs, u"Conflict"_qs, conflictResult}}));
        // The folder's column and the account's.
        QCOMPARE(table()->model()->index(0, col(Column::Folder)).data().toString(), folder->shortGuiLocalPath());
        QCOMPARE(table()->model()->index(0, col(Column::Account)).data().toString(), _fixture.accountState->account()->displayNameWithHost());
        // The rows are there when the run ends, but the tab's text may follow later, so it is
        // waited for here and in the other tests.
        QTRY_COMPARE(issuesTabText(), u"Not Synced (3)"_qs);
        QCOMPARE(counts.last().first().toInt(), 3);
        QVERIFY(!table()->horizontalHeader()->isSectionHidden(col(Column::Status)));
        QCOMPARE(table()->horizontalHeader()->sortIndicatorSection(), col(Column::Time));
        QCOMPARE(table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        const auto *model = table()->model();
        // Comparing neighbours is enough to prove the whole order, newest first. Equal times are
        // allowed.
        for (int row = 1; row < model->rowCount(); ++row) {
            QVERIFY(model->index(row - 1, col(Column::Time)).data().toDateTime() >= model->index(row, col(Column::Time)).data().toDateTime());
        }
        QVERIFY(!Test::child<QLabel>(issues(), "_tooManyIssuesWarning")->isVisible());
        QCOMPARE(filterButton()->text(), u"Filter"_qs);
    }

    // A run-level error is a row without a file, under "Error".
    void runLevelError()
    {
        showPage();
        // The pattern matches the listing of the space's root but nothing deeper. When that fails,
        // the run ends before it looks at single files, so the usual three issues do not appear
        // and the one row is the run's own.
        QVERIFY(_fixture.server->addFault(Test::alwaysFault(u"PROPFIND"_qs, u"^/dav/spaces/[^/]+/?$"_qs, {{u"status"_qs, 500}})) >= 0);
        auto *folder = folderAfterFirstRun(SyncResult::Error);
        QVERIFY(folder);
        const auto rows = Test::shownRows(table(), {Column::File, Column::Status, Column::Action});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().mid(0, 2), (QStringList{QString(), u"Error"_qs}));
        QCOMPARE(rows.first().at(2), folder->syncResult().errorStrings().value(0));
        // Needed beside the comparison above: value(0) of an empty list is an empty string, and
        // two empty texts would be equal.
        QVERIFY(!rows.first().at(2).isEmpty());
    }

    // With the whole local tree listed, the next run drops every earlier row of the folder but reserved names.
    void nextRunDropsRows()
    {
        showPage();
        auto *folder = folderAfterFirstRun(SyncResult::Error);
        QVERIFY(folder);
        // Reports the reserved name directly, without a run that meets such a file. It is the
        // fourth row beside the three from init().
        Q_EMIT ProgressDispatcher::instance()->excluded(folder, u"CON"_qs);
        QTRY_COMPARE(issuesTabText(), u"Not Synced (4)"_qs);

        QVERIFY(_fixture.server->clearFaults());
        QVERIFY(QFile::remove(localRoot() + u"bad:name.txt"_qs));
        // Clearing the fault is not enough: the failed download is noted in the journal, and with
        // that entry in place the next run would not try the file again yet.
        folder->journalDb()->wipeErrorBlacklistEntry(u"fails.txt"_qs);
        // The conflict file left by the first run is not synced.
        QCOMPARE(Test::runNow(folder), SyncResult::Problem);

        // The conflict file of the first run stays a conflict.
        const QString conflictFile = conflictFileIn(localRoot() + u"sub"_qs);
        QVERIFY(!conflictFile.isEmpty());
        QCOMPARE(namesAndStatuses(table()), (QList<QStringList>{{u"CON"_qs, u"Filename Reserved"_qs}, {u"sub/"_qs + conflictFile, u"Conflict"_qs}}));
        const auto *model = table()->model();
        // Without a match value(0) is an invalid index with empty data, so the comparison that
        // follows fails instead of the test crashing.
        const QModelIndex notice = model->match(model->index(0, col(Column::File)), Qt::DisplayRole, u"CON"_qs).value(0);
        QCOMPARE(notice.siblingAtColumn(col(Column::Action)).data().toString(), u"The file »CON« was ignored as its name is reserved by %1"_qs.arg(Theme::instance()->appNameGUI()));
        const QModelIndex kept = model->match(model->index(0, col(Column::Status)), Qt::DisplayRole, u"Conflict"_qs).value(0);
        QCOMPARE(kept.siblingAtColumn(col(Column::Action)).data().toString(), keptConflict);
        QTRY_COMPARE(issuesTabText(), u"Not Synced (2)"_qs);
    }

    // A run that lists only some local folders keeps the local issues it does not look at again.
    void partialRunKeepsLocalIssues()
    {
        showPage();
        // Only an excluded file, which lets the runs end well: after such a run the next lists only what changed.
        QVERIFY(_fixture.server->clearFaults());
        QVERIFY(QFile::remove(localRoot() + u"bad:name.txt"_qs));
        QVERIFY(QFile::remove(localRoot() + u"sub/c.txt"_qs));
        QVERIFY(Test::writeFile(localRoot() + u"sub/notes.txt~"_qs, "excluded"));
        // Success matters here: it shows that an excluded file is no problem of the run, and it is
        // what allows the next run to look at changed folders only.
        auto *folder = folderAfterFirstRun(SyncResult::Success);
        QVERIFY(folder);
        const QStringList excluded = {u"sub/notes.txt~"_qs, u"Excluded"_qs};
        QCOMPARE(namesAndStatuses(table()), QList<QStringList>{excluded});
        // A local issue whose file is gone is not kept.
        Q_EMIT ProgressDispatcher::instance()->itemCompleted(folder, [] {
            auto item = SyncFileItemPtr::create(u"sub/gone.txt"_qs);
            item->_status = SyncFileItem::Excluded;
            item->_errorString = u"excluded"_qs;
            return item;
        }());

        // Only another folder changed: "sub" is not looked at, its issue stays.
        QVERIFY(QDir(localRoot()).mkpath(u"elsewhere"_qs));
        QVERIFY(Test::writeFile(localRoot() + u"elsewhere/x.txt"_qs, "x"));
        folder->schedulePathForLocalDiscovery(u"elsewhere/x.txt"_qs);
        // How the run ends is left open; it only has to have taken place.
        QVERIFY(Test::runNow(folder) != SyncResult::Undefined);
        // Confirms the premise. After a full run the excluded file would have been found again,
        // and its row would not prove that it had been kept.
        QCOMPARE(folder->syncEngine().lastLocalDiscoveryStyle(), SyncEngine::Partial);
        const auto rows = namesAndStatuses(table());
        QVERIFY2(rows.contains(excluded), qPrintable(QDebug::toString(rows)));
        QVERIFY(!rows.contains(QStringList{u"sub/gone.txt"_qs, u"Excluded"_qs}));

        // A full run drops it too. The write of x.txt reached the folder only after the run above had started:
        // a run after this one looks at its content.
        folder->slotNextSyncFullLocalDiscovery();
        QTest::ignoreMessage(QtInfoMsg, "Forbidding local discovery to read from the database");
        QVERIFY(Test::runNow(folder) != SyncResult::Undefined);
        // Exactly one row: the old one was dropped and the file, which still exists, was reported
        // anew. Two would mean that the old row had stayed.
        QCOMPARE(namesAndStatuses(table()).count(excluded), 1);
    }

    // Each run's end reports the folder's conflict rows, also when there are none.
    void conflictsAtDone()
    {
        showPage();
        // The lambda refers to this local list, so the connection has to be cut before the test
        // returns; a later run would otherwise write to a list that is gone.
        QList<std::pair<Folder *, QStringList>> conflicts;
        connect(ProgressDispatcher::instance(), &ProgressDispatcher::folderConflicts, this,
            [&conflicts](Folder *folder, const QStringList &paths) { conflicts.append({folder, paths}); });
        auto *folder = folderAfterFirstRun(SyncResult::Error);
        QVERIFY(folder);
        QCOMPARE(conflicts.size(), 1);
        QCOMPARE(conflicts.last().first, folder);
        QCOMPARE(conflicts.last().second, QStringList{u"sub/c.txt"_qs});
        // The folder counts them.
        QCOMPARE(folder->syncResult().numNewConflictItems() + folder->syncResult().numOldConflictItems(), 1);

        // Removing the folder on both sides takes away the original and the conflict copy, so
        // nothing is left to report as a conflict. The other two issues are not touched, hence the
        // run still ends as Problem.
        QVERIFY(QDir(localRoot() + u"sub"_qs).removeRecursively());
        QVERIFY(_fixture.server->deleteRemote(u"alice"_qs, u"sub"_qs));
        QCOMPARE(Test::runNow(folder), SyncResult::Problem);
        QCOMPARE(conflicts.size(), 2);
        // The signal comes with an empty list instead of staying away, so a receiver learns that
        // the earlier conflict is over.
        QCOMPARE(conflicts.last().second, QStringList());
        disconnect(ProgressDispatcher::instance(), &ProgressDispatcher::folderConflicts, this, nullptr);
    }

    void filterMenu()
    {
        showPage();
        QVERIFY(folderAfterFirstRun(SyncResult::Error));
        const QString account = _fixture.accountState->account()->displayNameWithHost();
        QMenu *menu = openFilterMenu();
        QVERIFY(menu);
        QCOMPARE(entryTexts(menu),
            (QStringList{u"Account Filter:"_qs, u"All"_qs, account, u"--"_qs, u"Status Filter:"_qs, u"Error"_qs, u"--"_qs, u"Blacklisted"_qs,
                u"Conflict"_qs, u"Excluded"_qs, u"File Ignored"_qs, u"Filename Reserved"_qs, u"Message"_qs, u"Restored"_qs, u"--"_qs, u"--"_qs,
                u"Reset Filters"_qs}));
        // At the start each entry that can be checked is checked, except the single account: "All"
        // stands for the accounts. Headings and separators cannot be checked and must read as
        // unchecked.
        for (const QAction *action : menu->actions()) {
            QCOMPARE(action->isChecked(), action->isCheckable() && action->text() != account);
        }

        entry(menu, u"Conflict"_qs)->trigger();
        QCOMPARE(filterButton()->text(), u"1 Filter(s)"_qs);
        QVERIFY(!namesAndStatuses(table()).contains(QStringList{u"sub/c.txt"_qs, u"Conflict"_qs}));
        // The settings keep the statuses that are shown, so switching one off takes it out of the
        // stored set, and this happens while the menu is still open.
        QVERIFY(!ConfigFile().issuesWidgetFilter()->contains(u"Conflict"_qs));
        // The error group counts once.
        entry(menu, u"Error"_qs)->trigger();
        QCOMPARE(filterButton()->text(), u"2 Filter(s)"_qs);
        // Conflict and the error group are now hidden, so of the three rows only the ignored file
        // remains.
        QCOMPARE(namesAndStatuses(table()), (QList<QStringList>{{u"bad:name.txt"_qs, u"File Ignored"_qs}}));
        entry(menu, account)->trigger();
        QCOMPARE(filterButton()->text(), u"3 Filter(s)"_qs);
        menu->close();

        // A new menu shows the set as it is now, and "Reset Filters" clears all of it.
        menu = openFilterMenu();
        QVERIFY(!entry(menu, u"Conflict"_qs)->isChecked());
        QVERIFY(!entry(menu, u"Error"_qs)->isChecked());
        QVERIFY(entry(menu, account)->isChecked());
        entry(menu, u"Reset Filters"_qs)->trigger();
        QCOMPARE(filterButton()->text(), u"Filter"_qs);
        // All three rows are back without another run: filtering hides rows and does not remove
        // them.
        QCOMPARE(table()->model()->rowCount(), 3);
        QVERIFY(entry(menu, u"Conflict"_qs)->isChecked());
        QVERIFY(entry(menu, u"All"_qs)->isChecked());
        // The menu has 8 status entries, yet 11 statuses are stored, because the one entry for
        // errors covers several of them.
        QCOMPARE(ConfigFile().issuesWidgetFilter()->size(), 11);
        menu->close();

        // The header's menu is opened by emitting the signal a right click would cause. It offers
        // the filters as well, with the reset of the columns at its end.
        Q_EMIT table()->horizontalHeader()->customContextMenuRequested({});
        menu = nextMenu(table()->horizontalHeader());
        QVERIFY(menu);
        QCOMPARE(menu->actions().last()->text(), u"Reset column sizes"_qs);
        QVERIFY(entryTexts(menu).contains(u"Status Filter:"_qs));
        menu->close();
    }

    // The status set and the header come back with a new page; the account filter does not.
    void stateAfterRestart()
    {
        showPage();
        auto *folder = folderAfterFirstRun(SyncResult::Error);
        QVERIFY(folder);
        QMenu *menu = openFilterMenu();
        entry(menu, u"Conflict"_qs)->trigger();
        entry(menu, _fixture.accountState->account()->displayNameWithHost())->trigger();
        menu->close();
        // An odd width, unlikely to be a default, so finding it again shows that it was restored.
        table()->horizontalHeader()->resizeSection(col(Column::File), 133);
        table()->sortByColumn(col(Column::File), Qt::AscendingOrder);
        // showPage() builds the new page before it deletes the one it replaces. Without this reset
        // both would exist for a moment, and the new page would not start from what a closed one
        // left behind.
        _page.reset();

        showPage();
        // Two filters were set, the status and the account; one is counted now because only the
        // status is stored.
        QCOMPARE(filterButton()->text(), u"1 Filter(s)"_qs);
        auto *header = table()->horizontalHeader();
        QCOMPARE(header->sectionSize(col(Column::File)), 133);
        // The order by file name chosen above is not kept: a new page begins again with the newest
        // rows first, although the column widths return.
        QCOMPARE(header->sortIndicatorSection(), col(Column::Time));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QVERIFY(!header->isSectionHidden(col(Column::Status)));
        // The entry has to go so that the run tries fails.txt again and reports its error to the
        // new page. The conflict row is meanwhile still filtered out.
        folder->journalDb()->wipeErrorBlacklistEntry(u"fails.txt"_qs);
        QCOMPARE(Test::runNow(folder), SyncResult::Error);
        QVERIFY(!namesAndStatuses(table()).contains(QStringList{u"sub/c.txt"_qs, u"Conflict"_qs}));
        QVERIFY(namesAndStatuses(table()).contains(QStringList{u"fails.txt"_qs, u"Error"_qs}));
    }

    // A row that failed softly can be retried: its blacklist entry goes and the folder runs.
    void retrySync()
    {
        showPage();
        QVERIFY(_fixture.server->clearFaults());
        // Status 412 in place of the 403 from init() turns the failure into a soft one: its row
        // says Info, not Error, and the run ends as Problem.
        QVERIFY(_fixture.server->addFault(Test::alwaysFault(u"GET"_qs, u".*/fails\\.txt$"_qs, {{u"status"_qs, 412}})) >= 0);
        // A soft error is no error of the run.
        auto *folder = folderAfterFirstRun(SyncResult::Problem);
        QVERIFY(folder);
        const auto *model = table()->model();
        const QModelIndex soft = model->match(model->index(0, col(Column::File)), Qt::DisplayRole, u"fails.txt"_qs).value(0);
        QCOMPARE(soft.siblingAtColumn(col(Column::Status)).data().toString(), u"Info"_qs);
        QVERIFY(folder->journalDb()->errorBlacklistEntry(u"fails.txt"_qs).isValid());

        // The menu is opened at the same point for both rows in this test, so it is the selection,
        // not the position, that decides which row it is for.
        table()->selectRow(soft.row());
        Q_EMIT table()->customContextMenuRequested(QPoint(2, 2));
        QMenu *menu = nextMenu(issues());
        QVERIFY(menu);
        QCOMPARE(entryTexts(menu).mid(entryTexts(menu).size() - 2), (QStringList{u"--"_qs, u"Retry sync"_qs}));
        // The server has to be well again before the retry, or the download would fail once more.
        QVERIFY(_fixture.server->clearFaults());
        // Set up before the entry is triggered, so the end of the run cannot be missed. The
        // blacklist entry must be gone as soon as the trigger returns, while the run itself is
        // waited for.
        QSignalSpy finished(folder, &Folder::syncFinished);
        entry(menu, u"Retry sync"_qs)->trigger();
        QVERIFY(!folder->journalDb()->errorBlacklistEntry(u"fails.txt"_qs).isValid());
        QVERIFY(finished.wait(30000));
        QVERIFY(QFile::exists(localRoot() + u"fails.txt"_qs));

        // Other rows have no retry.
        const QModelIndex ignored = model->match(model->index(0, col(Column::File)), Qt::DisplayRole, u"bad:name.txt"_qs).value(0);
        QVERIFY(ignored.isValid());
        table()->selectRow(ignored.row());
        Q_EMIT table()->customContextMenuRequested(QPoint(2, 2));
        menu = nextMenu(issues());
        QVERIFY(!entryTexts(menu).contains(u"Retry sync"_qs));
        menu->close();
    }

    // A removed folder's rows go, reserved names too.
    void removedFolder()
    {
        showPage();
        auto *folder = folderAfterFirstRun(SyncResult::Error);
        QVERIFY(folder);
        Q_EMIT ProgressDispatcher::instance()->excluded(folder, u"CON"_qs);
        QCOMPARE(table()->model()->rowCount(), 4);
        _fixture.folderMan->removeFolder(folder);
        // The rows are gone when removeFolder() returns, with no wait. That includes the reserved
        // name, which a further run would have kept.
        QCOMPARE(table()->model()->rowCount(), 0);
        QTRY_COMPARE(issuesTabText(), u"Not Synced"_qs);
    }

    // 20000 issues in one run: the list is full, says so, and the event loop kept turning while it filled.
    void fullList()
    {
        showPage();
        // Leaves the files made below as the only ones with a forbidden name, so their number is
        // exact.
        QVERIFY(QFile::remove(localRoot() + u"bad:name.txt"_qs));
        for (int i = 0; i < 20000; ++i) {
            // The number is padded to five digits, so 7 gives bad:00007.txt and the names sort in
            // the order of their numbers.
            QFile file(localRoot() + u"bad:%1.txt"_qs.arg(i, 5, 10, QLatin1Char('0')));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        auto *label = Test::child<QLabel>(issues(), "_tooManyIssuesWarning");
        bool turnedWhileFilling = false;
        bool finished = false;
        // With the first row a timer of zero length is started, which fires as soon as the event
        // loop turns. If the run blocked the loop, the timer would fire only after finished had
        // been set, and turnedWhileFilling would stay false.
        const auto connection = connect(issues(), &IssuesWidget::issueCountUpdated, this, [&](int count) {
            if (count == 1) {
                QTimer::singleShot(0, this, [&] { turnedWhileFilling = !finished; });
            }
        });
        QElapsedTimer timer;
        timer.start();
        auto *folder = folderAfterFirstRun(SyncResult::Error);
        finished = true;
        // The lambda refers to local variables of this test, and the count changes again further
        // down.
        disconnect(connection);
        qInfo() << "the run took" << timer.elapsed() << "ms";
        QVERIFY(folder);
        QVERIFY(turnedWhileFilling);

        // The run has 20000 forbidden names, one failed download and one conflict, 20002 issues in
        // all, so the list has reached its limit and dropped some.
        QCOMPARE(table()->model()->rowCount(), 20000);
        QVERIFY(label->isVisible());
        QTRY_COMPARE(issuesTabText(), u"Not Synced (20000)"_qs);
        // The newest rows are kept: the run's last failures are among them.
        QVERIFY(!table()->model()->match(table()->model()->index(0, col(Column::File)), Qt::DisplayRole, u"fails.txt"_qs).isEmpty());

        // Filtering and sorting work on the full list.
        QMenu *menu = openFilterMenu();
        entry(menu, u"File Ignored"_qs)->trigger();
        menu->close();
        QCOMPARE(filterButton()->text(), u"1 Filter(s)"_qs);
        // With the ignored files hidden, just the few other issues of the run are left.
        QVERIFY(table()->model()->rowCount() < 10);
        menu = openFilterMenu();
        entry(menu, u"Reset Filters"_qs)->trigger();
        menu->close();
        QCOMPARE(table()->model()->rowCount(), 20000);
        // Nothing is compared after sorting and scrolling; the test has to get through both with
        // the full list.
        table()->sortByColumn(col(Column::File), Qt::AscendingOrder);
        table()->scrollToBottom();

        // A run that drops rows brings the label down.
        for (int i = 0; i < 20000; ++i) {
            QVERIFY(QFile::remove(localRoot() + u"bad:%1.txt"_qs.arg(i, 5, 10, QLatin1Char('0'))));
        }
        // The ignored files are gone, so the run drops their rows. The other issues may remain,
        // which is why the result is left open and the last check allows a few rows.
        QVERIFY(Test::runNow(folder) != SyncResult::Undefined);
        QVERIFY(!label->isVisible());
        QVERIFY(table()->model()->rowCount() < 10);
    }
};

QTEST_MAIN(TestIssuesWidget)
#include "tst_issueswidget.moc"
