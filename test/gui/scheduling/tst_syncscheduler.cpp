/*
 * Runs a SyncScheduler over folders that sync with a local test server and checks which folder
 * starts, when, and which stay queued. Server and account are started once and shared, while each
 * test gets a new FolderMan, and with it a new scheduler, plus an empty local directory.
 * addFolder() hooks into a folder's running signal and appends to _started, the record that
 * waitForRuns() and most order checks read. Nothing syncs until a test enables syncing or calls
 * start(), so folders can be queued and raised beforehand. cleanup() has to undo the metered
 * network state, the setting and the server faults, because those outlive the FolderMan.
 */
#include "support/gui/guitestenvironment.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "configfile/configfile.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "folderwatcher/folderwatcher.h"
#include "networkinformation/networkinformation.h"
#include "progress/progressdispatcher.h"
#include "scheduling/folderpriorityqueue.h"
#include "scheduling/syncscheduler.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace std::chrono_literals;
using Priority = SyncScheduler::Priority;

// Lets a Priority be stored in a QVariant, which the "priority" column of
// meteredPauseLetsOnlyHighPriorityThrough_data() relies on.
Q_DECLARE_METATYPE(HVX::SyncScheduler::Priority)

// The scheduler with real folders of the personal space: which folder runs when.
class TestSyncScheduler : public QObject
{
    Q_OBJECT

    Test::SyncFolderSetup _setup;
    // Replaced for each test, and once more inside periodicPass(). Pointers from scheduler() and
    // addFolder() must not be used after a reset.
    std::unique_ptr<FolderMan> _folderMan;
    // Replaced in init(), after cleanup() has destroyed the FolderMan, so no folder of an earlier
    // test still works in the directory being deleted.
    std::unique_ptr<QTemporaryDir> _local;
    // The folders in the order their runs started.
    QList<Folder *> _started;

    SyncScheduler *scheduler() const { return _folderMan->scheduler(); }

    // Returns null when the folder can't be added or doesn't get ready. With wantReady false
    // neither the directory is created nor readiness awaited: queueOrder() wants folders that
    // can't sync, and newFolderAtARemovedOnesAddress() creates the directory itself and waits for
    // one folder only.
    Folder *addFolder(const QString &name, const AccountStatePtr &accountState, bool wantReady = true)
    {
        const QString path = _local->path() + QLatin1Char('/') + name;
        if (wantReady) {
            QDir().mkpath(path);
        }
        const auto definition = Test::personalFolderDefinition(accountState, *_setup.server, path, name);
        auto *folder = _folderMan->addFolder(accountState, definition);
        if (!folder) {
            return nullptr;
        }
        // Connected before the wait below, so a run that starts during it is recorded too. The
        // signal comes at the start and at the end of a run; the check keeps the starts, so one
        // run adds one entry.
        connect(folder, &Folder::isSyncRunningChanged, this, [folder, this] {
            if (folder->isSyncRunning()) {
                _started.append(folder);
            }
        });
        if (wantReady && !Test::waitUntilReady(folder)) {
            return nullptr;
        }
        return folder;
    }

    // Adds f0, f1 and so on, in that order. A single failure gives an empty list instead of a
    // shorter one, so callers need just the isEmpty() check before indexing.
    QList<Folder *> readyFolders(int count)
    {
        QList<Folder *> folders;
        for (int i = 0; i < count; ++i) {
            folders.append(addFolder(QStringLiteral("f%1").arg(i), _setup.accountState));
            if (!folders.last()) {
                return {};
            }
        }
        return folders;
    }

    // Waits until every folder has run as often as given.
    bool waitForRuns(const QList<Folder *> &folders, int runs = 1)
    {
        // Counts the starts since _started was last cleared and accepts more runs than asked for,
        // so a test that needs an exact number compares _started itself. The folders must also be
        // idle again, and the scheduler without a current sync. The event loop runs while waiting,
        // up to 60 seconds.
        return QTest::qWaitFor(
            [&] {
                return !scheduler()->hasCurrentSync()
                    && std::all_of(folders.begin(), folders.end(), [&](Folder *f) { return _started.count(f) >= runs && !f->isSyncRunning(); });
            },
            60000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_setup.start());
    }

    void init()
    {
        // Gives each test the same remote tree, one file of one byte, whatever an earlier test
        // uploaded.
        QVERIFY(_setup.server->reset({{u"alice"_qs, {{u"a.txt"_qs, "a"}}}}));
        _local = std::make_unique<QTemporaryDir>();
        QVERIFY(_local->isValid());
        // A static that periodicPass() sets. It is cleared before the next FolderMan is created,
        // so that the other tests don't run with the 300 ms interval.
        SyncScheduler::PeriodicPassIntervalForTesting = {};
        _folderMan = FolderMan::createInstance();
        _started.clear();
    }

    void cleanup()
    {
        _folderMan.reset();
        // A null receiver means all objects: whatever was released with deleteLater() is destroyed
        // now and doesn't reach into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(_setup.server->clearFaults());
        // The network first: leaving the metered connection ends the account's pause while the setting asks for it.
        NetworkInformation::instance()->setSystemStateForTesting({});
        ConfigFile().setPauseSyncWhenMetered(false);
        // pauseOnAMeteredConnection() leaves the account in Connecting. The next test shares this
        // account and needs it connected for its folders to get ready.
        QTRY_COMPARE_WITH_TIMEOUT(_setup.accountState->state(), AccountState::Connected, 30000);
    }

    // The setting pauses syncing on the metered connection that the network reports: the account is connecting,
    // its folders are still ready to sync.
    bool pauseOnAMeteredConnection()
    {
        // The setting goes to the configuration and to the scheduler separately, and both are in
        // place before the network reports the metered connection. The account state is read right
        // after that call, without a wait, so false means that the account did not react at once.
        ConfigFile().setPauseSyncWhenMetered(true);
        scheduler()->setPauseSyncWhenMetered(true);
        NetworkInformation::instance()->setSystemStateForTesting(NetworkInformation::SystemState{QNetworkInformation::Reachability::Online, true, false});
        return _setup.accountState->state() == AccountState::Connecting;
    }

    // One folder after its first run, then the account paused on a metered connection; null where that fails.
    Folder *syncedFolderPausedOnAMeteredConnection()
    {
        const auto folders = readyFolders(1);
        if (folders.isEmpty()) {
            return nullptr;
        }
        // The first run takes place before the connection turns metered. Its entry is then cleared
        // from _started, which leaves only runs that began under the pause for the caller to
        // check.
        _folderMan->setSyncEnabled(true);
        if (!waitForRuns(folders)) {
            return nullptr;
        }
        _started.clear();
        return pauseOnAMeteredConnection() ? folders.first() : nullptr;
    }

    // Each operation is either "name:Priority", which enqueues, or "~name", which destroys the
    // folder. The expected pops use the same notation with the priority the entry ended up with:
    // "A:Low B:Medium C:Low A:High" raises A in place, so A comes out first as High, then B, then
    // C.
    void queueOrder_data()
    {
        QTest::addColumn<QString>("operations");
        QTest::addColumn<QString>("pops");

        QTest::newRow("by priority") << "A:Low B:Medium C:High" << "C:High B:Medium A:Low";
        QTest::newRow("raised ahead of all") << "A:Low B:Medium C:Low A:High" << "A:High B:Medium C:Low";
        QTest::newRow("never lowered") << "A:High B:Medium A:Low" << "A:High B:Medium";
        QTest::newRow("once per folder") << "A:Low A:Low A:Low" << "A:Low";
        QTest::newRow("destroyed folders are passed over") << "A:High B:Low C:Medium ~A" << "C:Medium B:Low";
        QTest::newRow("destroyed last") << "A:High ~A" << "";
    }

    // The queue alone: folders with a set-up error serve as entries, the queue does not look at them.
    void queueOrder()
    {
        QFETCH(QString, operations);
        QFETCH(QString, pops);
        // QPointer turns null when its folder is destroyed, which the "~" operation checks. The
        // second map goes the other way, from a popped pointer back to its letter.
        QMap<QString, QPointer<Folder>> folders;
        QMap<Folder *, QString> names;
        for (const QString &name : {u"A"_qs, u"B"_qs, u"C"_qs}) {
            // QTest fails a test when an announced message does not come. This line therefore also
            // asserts that each folder without a directory gives its warning; the same holds for
            // the other ignoreMessage() calls below.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"does not exist"_qs));
            auto *folder = addFolder(name, _setup.accountState, false);
            QVERIFY(folder);
            folders.insert(name, folder);
            names.insert(folder, name);
        }

        FolderPriorityQueue queue;
        // Translates the priority names of the rows to values and back. keyToValue() gives -1 for
        // an unknown name, so the rows must spell the enum's keys exactly.
        const QMetaEnum priorities = QMetaEnum::fromType<Priority>();
        for (const QString &operation : operations.split(u' ')) {
            if (operation.startsWith(u'~')) {
                auto *folder = folders.value(operation.mid(1)).data();
                _folderMan->removeFolder(folder);
                // Carries out the deferred deletion without returning to the event loop. The queue
                // now holds an entry whose folder no longer exists, which is the case the "~" rows
                // are about.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QVERIFY(folders.value(operation.mid(1)).isNull());
                continue;
            }
            const QStringList parts = operation.split(u':');
            queue.enqueue(folders.value(parts.at(0)), Priority(priorities.keyToValue(qPrintable(parts.at(1)))));
            QVERIFY(queue.contains(folders.value(parts.at(0))));
        }
        QStringList popped;
        while (!queue.empty()) {
            const auto [folder, priority] = queue.pop();
            // A null folder is accepted and skipped here, so an entry of a destroyed folder may
            // still be popped as long as it yields no pointer.
            if (folder) {
                popped.append(names.value(folder) + u':' + QString::fromLatin1(priorities.valueToKey(int(priority))));
                // One pop must take the folder out completely. After "A:Low A:Low A:Low" a second
                // entry for A would show up here.
                QVERIFY(!queue.contains(folder));
            }
        }
        QCOMPARE(popped.join(u' '), pops);
        QCOMPARE(queue.size(), 0);
    }

    // Nothing runs before start, and start makes its first attempt from the event loop.
    void startIsDeferred()
    {
        // Announced before the folder is added, because becoming ready is enough to queue it:
        // readyFolders() enqueues nothing itself, and the scheduler, not started yet, logs its
        // refusal at that point.
        QTest::ignoreMessage(QtInfoMsg, "Scheduler is paused, next sync is not started");
        const auto folders = readyFolders(1);
        QVERIFY(!folders.isEmpty());
        QVERIFY(scheduler()->isFolderQueued(folders.first()));
        QCOMPARE(folders.first()->syncState(), SyncResult::Queued);
        QTest::qWait(100);
        QVERIFY(_started.isEmpty());

        // The signal has to come once and inside start(), as no event loop runs between the call
        // and the check.
        QSignalSpy running(scheduler(), &SyncScheduler::isRunningChanged);
        scheduler()->start();
        QCOMPARE(running.size(), 1);
        QVERIFY(scheduler()->isRunning());
        // Still nothing running directly after start(). The first attempt needs the event loop,
        // which waitForRuns() provides.
        QVERIFY(!scheduler()->hasCurrentSync());
        QVERIFY(_started.isEmpty());
        QVERIFY(waitForRuns(folders));
        QCOMPARE(folders.first()->syncState(), SyncResult::Success);
        QVERIFY(!scheduler()->isFolderQueued(folders.first()));
    }

    // One folder at a time; a forced sync goes ahead of everything that waits; a running folder's queuing
    // only queues it.
    void forcedSyncGoesToTheHead()
    {
        const auto folders = readyFolders(4);
        QVERIFY(!folders.isEmpty());
        for (auto *folder : folders) {
            QVERIFY(scheduler()->isFolderQueued(folder));
        }
        // While one runs, nobody else starts.
        QList<int> runningAtOnce;
        // Samples the number of running folders at each change. Ends are sampled as well, so both
        // 0 and 1 are regular values and 2 would mean an overlap.
        for (auto *folder : folders) {
            connect(folder, &Folder::isSyncRunningChanged, this, [&runningAtOnce, folders] {
                runningAtOnce.append(int(std::count_if(folders.begin(), folders.end(), [](Folder *f) { return f->isSyncRunning(); })));
            });
        }
        // The folder is in the queue already, so this raises its entry instead of adding one. The
        // total of four runs below shows that it didn't run twice.
        scheduler()->enqueueFolder(folders.at(2), Priority::High);
        _folderMan->setSyncEnabled(true);
        QVERIFY(waitForRuns(folders));
        QCOMPARE(_started.size(), 4);
        QCOMPARE(_started.first(), folders.at(2));
        QVERIFY(std::all_of(runningAtOnce.begin(), runningAtOnce.end(), [](int n) { return n <= 1; }));

        // Queued during a run: the run goes on, the forced folder comes next, before one queued earlier.
        _started.clear();
        // Holds one PROPFIND for 500 ms, so that folder 0 is still running while the next two are
        // queued. addFault() is taken to have failed when it returns a negative number.
        QVERIFY(_setup.server->addFault({{"method", "PROPFIND"}, {"path", "^/dav/spaces/"}, {"stallMs", 500}, {"times", 1}}) >= 0);
        scheduler()->enqueueFolder(folders.at(0), Priority::Low);
        QVERIFY(QTest::qWaitFor([&] { return folders.at(0)->isSyncRunning(); }, 10000));
        scheduler()->enqueueFolder(folders.at(1), Priority::Low);
        scheduler()->enqueueFolder(folders.at(3), Priority::High);
        // High priority does not interrupt a run. Folder 0 stays current, 1 waits as Low and 3 as
        // High, which gives the start order 0, 3, 1.
        QCOMPARE(scheduler()->currentSync(), folders.at(0));
        QCOMPARE(folders.at(3)->syncState(), SyncResult::Queued);
        QVERIFY(waitForRuns({folders.at(0), folders.at(1), folders.at(3)}));
        QCOMPARE(_started, (QList<Folder *>{folders.at(0), folders.at(3), folders.at(1)}));
    }

    void stopLetsTheRunEnd()
    {
        const auto folders = readyFolders(2);
        QVERIFY(!folders.isEmpty());
        // The delay of 300 ms keeps the first run going long enough for syncing to be switched off
        // in the middle of it.
        QVERIFY(_setup.server->addFault({{"method", "PROPFIND"}, {"path", "^/dav/spaces/"}, {"stallMs", 300}, {"times", 1}}) >= 0);
        _folderMan->setSyncEnabled(true);
        QVERIFY(QTest::qWaitFor([this] { return scheduler()->hasCurrentSync(); }, 10000));
        auto *first = scheduler()->currentSync();
        _folderMan->setSyncEnabled(false);

        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^Sync finished for .* with status HVX::SyncResult::Success$"_qs));
        QTest::ignoreMessage(QtInfoMsg, "Scheduler is paused, next sync is not started");
        QCOMPARE(Test::waitForRun(first), SyncResult::Success);
        // Gives a second start, which would be wrong, time to happen before the count is checked.
        QTest::qWait(200);
        QCOMPARE(_started.size(), 1);

        _folderMan->setSyncEnabled(true);
        // The first folder already meets the condition with its earlier run, so this waits for the
        // second one. A total of 2 then shows that the finished folder wasn't run again.
        QVERIFY(waitForRuns(folders));
        QCOMPARE(_started.size(), 2);
    }

    void meteredConnectionHoldsLowPriority()
    {
        const auto folders = readyFolders(2);
        QVERIFY(!folders.isEmpty());
        NetworkInformation::instance()->setSystemStateForTesting(NetworkInformation::SystemState{QNetworkInformation::Reachability::Online, true, false});
        // Only the scheduler's own flag is set here, not the stored setting that
        // pauseOnAMeteredConnection() writes as well. What holds the folders back is thus the
        // scheduler's decision.
        scheduler()->setPauseSyncWhenMetered(true);

        QTest::ignoreMessage(QtInfoMsg, "Scheduler is paused due to metered internet connection, next sync is not started");
        _folderMan->setSyncEnabled(true);
        QTest::qWait(200);
        QVERIFY(_started.isEmpty());
        QVERIFY(scheduler()->isFolderQueued(folders.at(0)));
        QVERIFY(scheduler()->isFolderQueued(folders.at(1)));

        QTest::ignoreMessage(QtInfoMsg,
            "Scheduler is paused due to metered internet connection, BUT next sync is HIGH priority, so allow sync to start");
        // Raises a folder that is already waiting. After its run the other one must still be
        // queued: the exception holds for the entry at the head and doesn't end the pause.
        scheduler()->enqueueFolder(folders.at(1), Priority::High);
        QVERIFY(waitForRuns({folders.at(1)}));
        QCOMPARE(_started, QList<Folder *>{folders.at(1)});
        QVERIFY(scheduler()->isFolderQueued(folders.at(0)));

        // Clearing the flag has to be enough to get the waiting folder going; no further
        // enqueueFolder() or start() follows.
        scheduler()->setPauseSyncWhenMetered(false);
        QVERIFY(waitForRuns(folders));
        QCOMPARE(_started, (QList<Folder *>{folders.at(1), folders.at(0)}));
    }

    void meteredPauseLetsOnlyHighPriorityThrough_data()
    {
        QTest::addColumn<Priority>("priority");
        QTest::addColumn<bool>("starts");
        QTest::newRow("Low") << Priority::Low << false;
        QTest::newRow("Medium") << Priority::Medium << false;
        QTest::newRow("High") << Priority::High << true;
    }

    // With the account paused on a metered connection only a sync of High priority, the one a user asks for,
    // starts; the others wait in the queue with their priority.
    void meteredPauseLetsOnlyHighPriorityThrough()
    {
        QFETCH(Priority, priority);
        QFETCH(bool, starts);
        auto *folder = syncedFolderPausedOnAMeteredConnection();
        QVERIFY(folder);

        // A refused folder wouldn't start either, and the Low and Medium rows could be mistaken
        // for a pause. The warning that goes with a refusal therefore fails the test.
        QTest::failOnWarning(QRegularExpression(u"Cannot enqueue folder"_qs));
        if (starts) {
            QTest::ignoreMessage(QtInfoMsg,
                "Scheduler is paused due to metered internet connection, BUT next sync is HIGH priority, so allow sync to start");
        } else {
            QTest::ignoreMessage(QtInfoMsg, "Scheduler is paused due to metered internet connection, next sync is not started");
        }
        // Nothing else runs, so the scheduler decides inside the call.
        scheduler()->enqueueFolder(folder, priority);
        QCOMPARE(folder->isSyncRunning(), starts);
        QCOMPARE(scheduler()->isFolderQueued(folder), !starts);
        if (starts) {
            QCOMPARE(Test::waitForRun(folder), SyncResult::Success);
            QCOMPARE(_started, QList<Folder *>{folder});
        } else {
            // The entry must keep the priority it was queued with, since the order after the pause
            // depends on it.
            QCOMPARE(scheduler()->queuedPriority(folder), priority);
            QVERIFY(_started.isEmpty());
            QCOMPARE(folder->syncState(), SyncResult::Queued);
        }
    }

    // On a metered connection that pauses syncing, a local change waits in the queue and a forced sync
    // uploads it.
    void forcedSyncRunsOnAMeteredConnection()
    {
        // Shortens the watcher's delay before the folder is added. The guard puts the old value
        // back even when a QVERIFY leaves the function early; as a static, it would otherwise
        // carry over into later tests.
        const auto delay = std::exchange(FolderWatcher::NotificationDelay, 100ms);
        const auto restore = qScopeGuard([delay] { FolderWatcher::NotificationDelay = delay; });
        auto *folder = syncedFolderPausedOnAMeteredConnection();
        QVERIFY(folder);

        QVERIFY(Test::writeFile(folder->path() + u"metered.txt"_qs, "on the road"));
        QTRY_VERIFY_WITH_TIMEOUT(scheduler()->isFolderQueued(folder), 20000);
        QVERIFY(_started.isEmpty());
        // spacePath() is a directory on the local disk, so the server's copy can be looked up
        // without a request.
        QVERIFY(!QFileInfo::exists(_setup.server->spacePath(u"alice"_qs) + u"/metered.txt"_qs));

        // What the account page does for a forced sync.
        scheduler()->stop();
        folder->slotNextSyncFullLocalDiscovery();
        // The scheduler is stopped at this point, so the call only raises the waiting entry.
        // start() then finds it at the head with High priority, which lets it pass the metered
        // pause.
        scheduler()->enqueueFolder(folder, Priority::High);
        scheduler()->start();
        QCOMPARE(Test::waitForRun(folder), SyncResult::Success);
        QCOMPARE(Test::readFile(_setup.server->spacePath(u"alice"_qs) + u"/metered.txt"_qs), QByteArray("on the road"));
    }

    void terminateAbortsAndTheNextWaitsForTheEnd()
    {
        const auto folders = readyFolders(2);
        QVERIFY(!folders.isEmpty());
        // Nothing to terminate.
        scheduler()->terminateCurrentSync(u"no run"_qs);
        QVERIFY(!scheduler()->hasCurrentSync());

        QVERIFY(_setup.server->addFault({{"method", "PROPFIND"}, {"path", "^/dav/spaces/"}, {"stallMs", 2000}, {"times", 1}}) >= 0);
        _folderMan->setSyncEnabled(true);
        QVERIFY(QTest::qWaitFor([this] { return scheduler()->hasCurrentSync(); }, 10000));
        auto *first = scheduler()->currentSync();
        // Both folders wait with whatever priority they got when they became ready. The test takes
        // the one that started first and doesn't assume an order.
        auto *second = folders.at(0) == first ? folders.at(1) : folders.at(0);

        QSignalSpy errors(ProgressDispatcher::instance(), &ProgressDispatcher::syncError);
        QSignalSpy firstFinished(first, &Folder::syncFinished);
        bool secondStartedAfterTheEnd = false;
        connect(second, &Folder::isSyncRunningChanged, this, [&] { secondStartedAfterTheEnd = !firstFinished.isEmpty(); });
        scheduler()->terminateCurrentSync(u"Because the test says so"_qs);
        // The scheduler has no current sync as soon as the call returns. The end of the folder's
        // run is awaited separately through syncFinished, so hasCurrentSync() being false doesn't
        // prove that the folder is idle.
        QVERIFY(!scheduler()->hasCurrentSync());
        QVERIFY(QTest::qWaitFor([&] { return !firstFinished.isEmpty(); }, 10000));
        QCOMPARE(firstFinished.first().first().value<SyncResult>().status(), SyncResult::Error);
        // Argument 1 of syncError is the message: the reason passed to terminateCurrentSync()
        // behind a fixed prefix.
        QVERIFY(std::any_of(errors.begin(), errors.end(), [](const QList<QVariant> &e) { return e.at(1).toString() == u"Aborted due to: Because the test says so"_qs; }));
        QVERIFY(waitForRuns({second}));
        QVERIFY(secondStartedAfterTheEnd);
    }

    void removedFolderLeavesTheQueue()
    {
        const auto folders = readyFolders(2);
        QVERIFY(!folders.isEmpty());
        // Puts the folder at the head before it is removed, so the scheduler meets the dead entry
        // first and has to go on to the other one. After the removal folders.at(0) dangles and
        // must not be used.
        scheduler()->enqueueFolder(folders.at(0), Priority::High);
        _folderMan->removeFolder(folders.at(0));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        _folderMan->setSyncEnabled(true);
        QVERIFY(waitForRuns({folders.at(1)}));
        QCOMPARE(_started.size(), 1);
    }

    // The entry that a removed folder leaves in the queue does not stand for a new folder that the allocator
    // places at the same address: the new one is not taken for queued, and queuing it runs it.
    void newFolderAtARemovedOnesAddress()
    {
        auto *gone = addFolder(u"gone"_qs, _setup.accountState);
        QVERIFY(gone);
        scheduler()->enqueueFolder(gone, Priority::High);
        // Kept for comparison only; the folder behind it is destroyed two lines further down.
        const void *address = gone;
        _folderMan->removeFolder(gone);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The freed block comes back to one of the next objects of its size: to a new folder, sooner or later, that
        // either lives beside the earlier ones or follows one that was removed right away.
        Folder *reused = nullptr;
        // The first 40 folders stay alive, which uses up free blocks. From i = 40 on, a folder at
        // another address is removed at once, so its block can be handed out again.
        for (int i = 0; i < 80 && !reused; ++i) {
            const QString name = QStringLiteral("new%1").arg(i);
            QVERIFY(QDir().mkpath(_local->path() + QLatin1Char('/') + name));
            auto *folder = addFolder(name, _setup.accountState, false);
            QVERIFY(folder);
            if (folder == address) {
                reused = folder;
            } else if (i >= 40) {
                _folderMan->removeFolder(folder);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        // Reusing an address is up to the allocator, so its absence skips the test instead of
        // failing it.
        if (!reused) {
            QSKIP("the allocator gave no folder the removed one's address");
        }
        QVERIFY(!scheduler()->isFolderQueued(reused));
        QVERIFY(Test::waitUntilReady(reused));
        scheduler()->enqueueFolder(reused, Priority::Low);
        QVERIFY(scheduler()->isFolderQueued(reused));
        // Syncing is enabled only now, so the stale High entry has not been taken out of the queue
        // before. _started compares addresses as well, and since the removed folder never ran, a
        // count for this address belongs to the new one.
        _folderMan->setSyncEnabled(true);
        QVERIFY(waitForRuns({reused}));
    }

    // The periodic pass queues ready folders of connected accounts, and passes over the rest before asking them.
    void periodicPass()
    {
        // The old FolderMan goes first, then the interval is set, and the new instance is created
        // with it in place.
        _folderMan.reset();
        SyncScheduler::PeriodicPassIntervalForTesting = 300ms;
        _folderMan = FolderMan::createInstance();
        auto otherAccount = Test::connectedAccountState(*_setup.server);
        QVERIFY(otherAccount);

        const auto folders = readyFolders(1);
        QVERIFY(!folders.isEmpty());
        auto *signedOut = addFolder(u"signedout"_qs, otherAccount);
        QVERIFY(signedOut);
        _folderMan->setSyncEnabled(true);
        QVERIFY(waitForRuns({folders.first(), signedOut}));

        otherAccount->signOutByUi();
        // A pass just before the sign-out may have queued it; it is dropped when its turn comes.
        QVERIFY(QTest::qWaitFor([this, signedOut] { return !signedOut->isSyncRunning() && !scheduler()->isFolderQueued(signedOut); }, 10000));
        const auto runsWhenSignedOut = _started.count(signedOut);
        const auto runsOfTheOther = _started.count(folders.first());
        // Set after the sign-out, so a pass that tried to queue the signed-out folder would fail
        // the test through this warning.
        QTest::failOnWarning(QRegularExpression(u"Cannot enqueue folder"_qs));
        // Nothing in the test queues folders any more, so further runs come from the passes. One
        // may have been queued before the sign-out, hence two: with 3 runs counted so far it waits
        // for the fifth.
        QVERIFY(waitForRuns(folders, int(runsOfTheOther) + 2));
        QCOMPARE(_started.count(signedOut), runsWhenSignedOut);
    }
};

QTEST_MAIN(TestSyncScheduler)
#include "tst_syncscheduler.moc"
