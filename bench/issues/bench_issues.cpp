// The issues list with 20000 issues: the time to take them in (one run's worth, as the progress dispatcher hands
// them over), the time to filter them by status and by account, and the memory of the model that holds them.
// Run offscreen inside scripts/with-session: QT_QPA_PLATFORM=offscreen scripts/with-session build/bin/bench_issues [ROUNDS]

#include "support/gui/guitestenvironment.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"

#include "account/account.h"
#include "activity/protocolitemmodel.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "issues/issueswidget.h"
#include "progress/progressdispatcher.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

#include <malloc.h>

#include <cstdio>
#include <memory>

using namespace HVX;

namespace {
// One set of failed items is built up front and used twice: to fill a bare model whose heap use is
// measured, and to fill the issues widget in rounds, hidden and then shown. The widget gets the
// items through the progress dispatcher's signal, and its filters are chosen through its own menu.
// Clock and heap are read between these steps, with settle() in between to empty the event loop,
// so moving a step changes what a figure covers. This count is also the capacity of the bare
// model.
constexpr int issueCount = 20000;

// Large blocks come from mmap and count apart.
size_t heapInUse()
{
    // The fields of mallinfo2 are size_t, so they don't wrap at 2 GiB as the int fields of the
    // older mallinfo do.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Failed items as a run with many errors leaves them: distinct paths and messages, a few statuses.
QList<SyncFileItemPtr> failedItems(const QString &server)
{
    static const SyncFileItem::Status statuses[] = {SyncFileItem::NormalError, SyncFileItem::SoftError, SyncFileItem::Conflict, SyncFileItem::FileIgnored};
    QList<SyncFileItemPtr> items;
    items.reserve(issueCount);
    for (int i = 0; i < issueCount; ++i) {
        // Item 100 becomes projects/p3/documents/file-00100.docx; the running number keeps the
        // paths distinct.
        auto item = SyncFileItemPtr::create(QStringLiteral("projects/p%1/documents/file-%2.docx").arg(i % 97).arg(i, 5, 10, QLatin1Char('0')));
        item->setInstruction(CSyncEnums::CSYNC_INSTRUCTION_NEW);
        item->_direction = SyncFileItem::Down;
        // The statuses take turns, so each of the four gets 5000 of the 20000 items.
        item->_status = statuses[i % 4];
        item->_size = 1000 + i;
        item->_responseTimeStamp = "Tue, 04 Mar 2025 10:11:12 GMT";
        item->_errorString = QStringLiteral("Server replied \"403 Forbidden\" to \"GET %1/dav/spaces/personal/%2\"").arg(server, item->localName());
        items.append(item);
    }
    return items;
}

QMenu *openFilterMenu(IssuesWidget *issues)
{
    issues->findChild<QPushButton *>(QStringLiteral("_filterButton"))->click();
    QMenu *menu = nullptr;
    // The wait runs the event loop so that the menu can appear. Menus of the widget that exist but
    // are hidden don't count.
    QTest::qWaitFor([&] {
        for (QMenu *candidate : issues->findChildren<QMenu *>()) {
            if (candidate->isVisible()) {
                menu = candidate;
            }
        }
        return menu != nullptr;
    });
    return menu;
}

// Finds the entry by its visible text, so the callers' strings must equal the menu's. The times
// taken around this call include opening and closing the menu.
void choose(IssuesWidget *issues, const QString &text)
{
    QMenu *menu = openFilterMenu(issues);
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            action->trigger();
        }
    }
    // Triggering an action from code doesn't close the menu, and one left open would be taken for
    // the new one by the next openFilterMenu.
    menu->close();
}

// Until every posted event, paints included, has been handled.
void settle()
{
    QTest::qWait(150);
    QCoreApplication::processEvents();
}

double ms(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false"));
    // An argument that is no number gives 0 rounds: only the model's memory is printed then.
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3;

    Test::GuiTestEnvironment env;
    const auto server = Test::startServer(false);
    QTemporaryDir local;
    if (!env.isValid() || !server || !local.isValid()) {
        return 1;
    }
    const auto folderMan = FolderMan::createInstance();
    const auto accountState = Test::connectedAccountState(*server);
    // The canonical path resolves symbolic links in the temporary directory's path.
    Folder *folder = accountState ? Test::addReadyFolder(accountState, *server, QDir(local.path()).canonicalPath()) : nullptr;
    if (!folder) {
        return 1;
    }
    // Built before the first heap reading, so the items themselves are in none of the differences.
    const auto items = failedItems(server->url().toString());
    const QString account = accountState->account()->displayNameWithHost();

    // The model alone: its ring at full capacity, empty and filled, the rows' texts its own as after a run.
    {
        const size_t before = heapInUse();
        auto model = std::make_unique<ProtocolItemModel>(issueCount, true);
        const size_t empty = heapInUse();
        for (const auto &item : items) {
            auto copy = SyncFileItemPtr::create(*item);
            // A plain copy of a QString shares its buffer with the original, and the heap would
            // not grow by the texts. Building it from data and length allocates a buffer of its
            // own.
            copy->setLocalName(QString(item->localName().data(), item->localName().size()));
            copy->_errorString = QString(item->_errorString.data(), item->_errorString.size());
            model->addProtocolItem(ProtocolItem(folder, copy));
        }
        const size_t full = heapInUse();
        // The bytes a row are counted from before the model existed, so they include each row's
        // part of the empty ring.
        std::printf("model memory: %.2f MiB allocated empty, %.2f MiB with %d issues (%zu bytes a row)\n", (empty - before) / 1048576.0,
            (full - before) / 1048576.0, issueCount, (full - before) / issueCount);
    }

    for (int round = 1; round <= rounds; ++round) {
        for (const bool shown : {false, true}) {
            // Read before the widget is created, so the printed size includes the widget itself
            // and not only its rows.
            const size_t before = heapInUse();
            // Destroyed at the end of each pass, so every pass fills a new widget.
            auto issues = std::make_unique<IssuesWidget>();
            auto *table = issues->findChild<QTableView *>(QStringLiteral("_tableView"));
            if (shown) {
                issues->resize(1000, 600);
                issues->show();
                // Waited for before the timer starts, so that opening the window is not part of
                // the insert time.
                if (!QTest::qWaitForWindowExposed(issues.get())) {
                    return 1;
                }
            }

            QElapsedTimer timer;
            timer.start();
            for (const auto &item : items) {
                Q_EMIT ProgressDispatcher::instance()->itemCompleted(folder, item);
            }
            // Taken before settle(): work put off to the event loop is not in this time, but what
            // it allocates is in the next heap reading.
            const double insert = ms(timer);
            settle();
            const size_t filled = heapInUse();

            timer.restart();
            choose(issues.get(), QStringLiteral("Error"));
            const double statusFilter = ms(timer);
            // The number of rows still listed under the status filter, printed as "rows left".
            const int errorsHidden = table->model()->rowCount();
            timer.restart();
            // No reset comes before this, so the account is chosen on top of the status chosen
            // above.
            choose(issues.get(), account);
            const double accountFilter = ms(timer);
            timer.restart();
            choose(issues.get(), QStringLiteral("Reset Filters"));
            const double reset = ms(timer);
            // Printed so that the reader can see whether the reset brought the rows back.
            const int all = table->model()->rowCount();

            std::printf("round %d, %s: insert %d issues %.0f ms; status filter %.0f ms (%d rows left), account filter %.0f ms, reset %.0f ms "
                        "(%d rows); widget with the rows (their texts shared with the items) %.2f MiB\n",
                round, shown ? "shown" : "hidden", issueCount, insert, statusFilter, errorsHidden, accountFilter, reset, all,
                (filled - before) / 1048576.0);
            // Shows each pass's line at once, also when the output goes to a pipe or a file.
            std::fflush(stdout);
        }
    }
    return 0;
}
