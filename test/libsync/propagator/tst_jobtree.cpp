/*
 * Tests how the propagator builds its tree of jobs from a set of items, how many jobs it runs at a
 * time and in which order, and how a run ends. FakeJob takes the place of a transfer: it enters
 * the active list at its start and stays there until the test completes it, so slots can be held
 * and freed at will. Other tests run real items and then read the local folder, the journal and
 * the order of completions. Scheduling goes on in the event loop, so tests wait for a condition,
 * and a little longer where nothing more may happen.
 */
#include "common/journal/syncjournaldb.h"
#include "propagator/bandwidth/bandwidthmanager.h"
#include "propagator/propagaterootdirectory.h"
#include "support/propagatorfixture.h"
#include "support/testutils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace HVX::Test;

namespace {

// An item job that holds a network slot from its start until the test completes it.
class FakeJob : public PropagateItemJob
{
    Q_OBJECT
public:
    FakeJob(HalvioPropagator *propagator, const QString &path, JobParallelism parallelism = FullParallelism, bool quick = false)
        : PropagateItemJob(propagator, makeItem(path, CSyncEnums::CSYNC_INSTRUCTION_SYNC))
        , _parallelism(parallelism)
        , _quick(quick)
    {
    }

    JobParallelism parallelism() const override { return _parallelism; }
    bool isLikelyFinishedQuickly() const override { return _quick; }

    void complete(SyncFileItem::Status status)
    {
        // The slot is given up before done, so it is already free when the end of this job leads
        // to the next scheduling step. Calling done alone leaves the job listed as it ends, which
        // endedJobGivesItsSlotBack relies on.
        propagator()->_activeJobList.removeOne(this);
        done(status);
    }

    bool _started = false;
    bool _aborted = false;
    // When set, an asynchronous abort is noted but not answered; the test emits abortFinished
    // itself.
    bool _deferAbort = false;
    // Any status other than NoStatus ends the job within start, without it entering the active
    // list.
    SyncFileItem::Status _finishAtStart = SyncFileItem::NoStatus;

public Q_SLOTS:
    void start() override
    {
        _started = true;
        // Comes before a possible done, so a job that ends at its start is counted as well.
        Q_EMIT startedByPropagator();
        if (_finishAtStart != SyncFileItem::NoStatus) {
            done(_finishAtStart);
            // Going on would list a job that has already ended as active.
            return;
        }
        propagator()->_activeJobList.append(this);
    }

    void abort(HVX::PropagatorJob::AbortType abortType) override
    {
        _aborted = true;
        // A synchronous abort gets no answer; only in the asynchronous case does the caller wait
        // for abortFinished.
        if (abortType == Asynchronous && !_deferAbort) {
            Q_EMIT abortFinished();
        }
    }

Q_SIGNALS:
    // The tree deletes a job once it has completed, so counts of started jobs are kept outside of them.
    void startedByPropagator();

private:
    JobParallelism _parallelism;
    bool _quick;
};

// A running propagator with one fake job that has started; null when it did not start.
FakeJob *startFakeJob(PropagatorFixture &fixture, bool deferAbort)
{
    auto *p = fixture.makePropagator();
    p->start({});
    auto *job = new FakeJob(p, QStringLiteral("a"));
    job->_deferAbort = deferAbort;
    // Appended right after start, before the event loop gets a turn in which the empty run would
    // finish.
    p->rootJob()->appendJob(job);
    return QTest::qWaitFor([job] { return job->_started; }) ? job : nullptr;
}

SyncFileItemSet itemSet(std::initializer_list<SyncFileItemPtr> items)
{
    return SyncFileItemSet(items);
}

}

class TestJobTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptySetFinishesOnce()
    {
        PropagatorFixture fixture;
        QVERIFY(fixture.isValid());
        fixture.makePropagator();
        QVERIFY(fixture.run({}));
        // The run has ended by now; the pause gives a second finished signal time to arrive and be
        // counted.
        QTest::qWait(10);
        QCOMPARE(fixture.finishedCount(), 1);
    }

    void emptyCompositeFinishesAfterQueuedFinalize()
    {
        PropagatorFixture fixture;
        auto *p = fixture.makePropagator();
        auto *composite = new PropagatorCompositeJob(p, QStringLiteral("c"));
        QSignalSpy finished(composite, &PropagatorJob::finished);
        // With nothing to do the call returns false, but finished is not emitted from inside it.
        // The signal is queued, so the spy is still empty on return and fills only once the event
        // loop runs.
        QVERIFY(!composite->scheduleSelfOrChild());
        QCOMPARE(finished.count(), 0);
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().value<SyncFileItem::Status>(), SyncFileItem::Success);
    }

    void uselessTasksAreDropped()
    {
        PropagatorFixture fixture;
        auto *p = fixture.makePropagator();
        auto *composite = new PropagatorCompositeJob(p, QStringLiteral("c"));
        // An item with NONE leads to no job. The composite warns, drops it and goes on to the
        // next, and when nothing is left it ends with Success as an empty one does.
        composite->appendTask(makeItem(QStringLiteral("c/a"), CSyncEnums::CSYNC_INSTRUCTION_NONE));
        composite->appendTask(makeItem(QStringLiteral("c/b"), CSyncEnums::CSYNC_INSTRUCTION_NONE));
        QSignalSpy finished(composite, &PropagatorJob::finished);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Useless task found for file \"c/a\"")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Useless task found for file \"c/b\"")));
        QVERIFY(!composite->scheduleSelfOrChild());
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().value<SyncFileItem::Status>(), SyncFileItem::Success);
    }

    void compositeTakesStatusOfGreatestFailingPath()
    {
        PropagatorFixture fixture;
        auto *p = fixture.makePropagator();
        p->start({});
        auto *composite = new PropagatorCompositeJob(p, QStringLiteral("c"));
        auto *a = new FakeJob(p, QStringLiteral("a"));
        auto *b = new FakeJob(p, QStringLiteral("b"));
        // Jobs that end at their start take no slot, so both can run without the test completing
        // them. Their statuses differ, which shows whose failure the composite takes: that of b,
        // not the NormalError of a.
        a->_finishAtStart = SyncFileItem::NormalError;
        b->_finishAtStart = SyncFileItem::SoftError;
        composite->appendJob(a);
        composite->appendJob(b);
        p->rootJob()->appendJob(composite);
        // Connected before the event loop runs, so the composite cannot finish unseen.
        QSignalSpy finished(composite, &PropagatorJob::finished);
        QVERIFY(!fixture.waitForFinished());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<SyncFileItem::Status>(), SyncFileItem::SoftError);
    }

    void waitForFinishedHoldsBackLaterSiblings()
    {
        PropagatorFixture fixture;
        auto *p = fixture.makePropagator();
        p->start({});
        // The root does not schedule past a WaitForFinished job until that job has ended. The
        // second job, with the default FullParallelism, would hold nobody back.
        auto *first = new FakeJob(p, QStringLiteral("a"), PropagatorJob::WaitForFinished);
        auto *second = new FakeJob(p, QStringLiteral("b"));
        p->rootJob()->appendJob(first);
        p->rootJob()->appendJob(second);
        QVERIFY(QTest::qWaitFor([first] { return first->_started; }));
        // Leaves time for further scheduling steps, so a second job started too early would be
        // noticed.
        QTest::qWait(20);
        QVERIFY(!second->_started);
        // The tree deletes a completed job, so first must not be used after this line.
        first->complete(SyncFileItem::Success);
        QVERIFY(QTest::qWaitFor([second] { return second->_started; }));
        second->complete(SyncFileItem::Success);
        QVERIFY(fixture.waitForFinished());
    }

    void limits_data()
    {
        QTest::addColumn<int>("parallel");
        QTest::addColumn<int>("hard");
        QTest::addColumn<int>("transfers");
        // The hard limit is the parallel count, but at least 1. The transfer limit is half of it,
        // rounded up and at least 3: 11 gives 6, 10 gives 5 and 2 gives 3. The exception is a
        // count of 0, which leaves a single transfer.
        QTest::newRow("default") << 6 << 6 << 3;
        QTest::newRow("none") << 0 << 1 << 1;
        QTest::newRow("one") << 1 << 1 << 3;
        QTest::newRow("two") << 2 << 2 << 3;
        QTest::newRow("ten") << 10 << 10 << 5;
        QTest::newRow("eleven") << 11 << 11 << 6;
    }

    void limits()
    {
        QFETCH(int, parallel);
        PropagatorFixture fixture;
        auto *p = fixture.makePropagator(parallel);
        QTEST(p->hardMaximumActiveJob(), "hard");
        QTEST(p->maximumActiveTransferJob(), "transfers");
    }

    void activeJobsStayWithinLimits_data()
    {
        QTest::addColumn<int>("parallel");
        QTest::addColumn<QList<bool>>("quick");
        QTest::addColumn<int>("expectedStarted");
        const QList<bool> slow(8, false);
        const QList<bool> allQuick(8, true);
        QList<bool> firstQuick = slow;
        firstQuick[0] = true;
        // Slow jobs stop at the transfer limit of 3, although the hard limit is 6.
        QTest::newRow("transfers") << 6 << slow << 3;
        // Jobs that are likely to finish quickly do not use up the transfer limit, so the hard
        // limit of 6 is what stops them.
        QTest::newRow("quick ones pump more") << 6 << allQuick << 6;
        // The quick job allows one more beyond the transfer limit: 3 + 1 = 4.
        QTest::newRow("one quick among the first three") << 6 << firstQuick << 4;
        // Here the transfer limit of 3 lies above the hard limit of 1, and it is the larger one
        // that counts.
        QTest::newRow("one parallel job still allows three") << 1 << slow << 3;
        QTest::newRow("no parallel jobs") << 0 << allQuick << 1;
    }

    void activeJobsStayWithinLimits()
    {
        QFETCH(int, parallel);
        QFETCH(QList<bool>, quick);
        QFETCH(int, expectedStarted);
        PropagatorFixture fixture;
        auto *p = fixture.makePropagator(parallel);
        p->start({});
        // The tree deletes jobs as they complete. A QPointer turns null then, so the search below
        // can pass over them.
        QList<QPointer<FakeJob>> jobs;
        qsizetype started = 0;
        for (qsizetype i = 0; i < quick.size(); ++i) {
            auto *job = new FakeJob(p, QStringLiteral("f%1").arg(i), PropagatorJob::FullParallelism, quick.at(i));
            connect(job, &FakeJob::startedByPropagator, this, [&started] { ++started; });
            jobs.append(job);
            p->rootJob()->appendJob(job);
        }
        auto startedCount = [&started] { return started; };
        QVERIFY(QTest::qWaitFor([&] { return startedCount() == expectedStarted; }));
        // The expected number is reached; one job too many would start during this pause.
        QTest::qWait(20);
        QCOMPARE(startedCount(), expectedStarted);
        QCOMPARE(p->_activeJobList.size(), expectedStarted);

        // Each completion frees one slot for the next job, until all are done.
        for (qsizetype completed = 0; completed < jobs.size(); ++completed) {
            FakeJob *running = nullptr;
            QVERIFY(QTest::qWaitFor([&] {
                // Any running job will do. The state check leaves out a job that has ended but is
                // not deleted yet.
                const auto found = std::find_if(
                    jobs.cbegin(), jobs.cend(), [](const QPointer<FakeJob> &job) { return job && job->_started && job->state() == PropagatorJob::Running; });
                running = found != jobs.cend() ? found->data() : nullptr;
                return running != nullptr;
            }));
            running->complete(SyncFileItem::Success);
            // Handles the pending events, so a scheduling step caused by the completion can run
            // before the limit is checked.
            QTest::qWait(0);
            // The larger limit applies: with one parallel job, three transfers may run although
            // the hard limit is 1.
            QVERIFY(p->_activeJobList.size() <= std::max(p->hardMaximumActiveJob(), p->maximumActiveTransferJob()));
        }
        QVERIFY(fixture.waitForFinished());
        // All eight jobs have run, so none was left behind when the limit held it back.
        QCOMPARE(startedCount(), jobs.size());
    }

    // A job that ends while it is still listed as active (a failed upload did) gives its transfer slot back at
    // once. With transfer limits there is one slot: a scheduling step that came between the job's end and its
    // deletion found it taken, and nothing asked again, so the run never ended.
    void endedJobGivesItsSlotBack_data()
    {
        QTest::addColumn<bool>("limited");
        QTest::addColumn<int>("status");
        QTest::newRow("limits, failed") << true << int(SyncFileItem::NormalError);
        QTest::newRow("limits, soft error") << true << int(SyncFileItem::SoftError);
        QTest::newRow("limits, done") << true << int(SyncFileItem::Success);
        QTest::newRow("no limits, failed") << false << int(SyncFileItem::NormalError);
    }

    void endedJobGivesItsSlotBack()
    {
        QFETCH(bool, limited);
        QFETCH(int, status);
        PropagatorFixture fixture;
        auto *p = fixture.makePropagator();
        if (limited) {
            // Has to be in place before the loop below asks for the transfer limit, which it
            // lowers to 1.
            p->_bandwidthManager = new BandwidthManager(p);
        }
        p->start({});
        QList<FakeJob *> holders;
        // Fills every transfer slot, so the job appended after the loop cannot start until one of
        // these ends.
        for (int i = 0; i < p->maximumActiveTransferJob(); ++i) {
            holders << new FakeJob(p, QStringLiteral("a%1").arg(i));
            p->rootJob()->appendJob(holders.last());
        }
        auto *next = new FakeJob(p, QStringLiteral("z"));
        p->rootJob()->appendJob(next);
        QVERIFY(QTest::qWaitFor([&holders] { return std::all_of(holders.cbegin(), holders.cend(), [](FakeJob *job) { return job->_started; }); }));
        QTest::qWait(20);
        QVERIFY(!next->_started);

        // Another job's end asked for a step just before these end.
        p->scheduleNextJob();
        for (auto *holder : std::as_const(holders)) {
            // Calls done without complete, so the job is still on the active list as it ends. The
            // pointers stay good during this loop, as ended jobs are deleted later, from the event
            // loop.
            holder->done(SyncFileItem::Status(status));
        }
        QVERIFY(QTest::qWaitFor([next] { return next->_started; }, 5000));
        // If next is listed as active it must be alone there, which shows that the ended holders
        // have left the list.
        QVERIFY(!p->_activeJobList.contains(next) || p->_activeJobList.size() == 1);
        next->complete(SyncFileItem::Success);
        // A holder that ended with an error, even a soft one, makes the whole run fail; only the
        // Success row may end well.
        QCOMPARE(fixture.waitForFinished(), status == int(SyncFileItem::Success));
    }

    void abortBeforeStartFinishesAtOnce()
    {
        PropagatorFixture fixture;
        auto *p = fixture.makePropagator();
        QSignalSpy finished(p, &HalvioPropagator::finished);
        // Nothing is running, so there is no job to wait for and finished comes from within the
        // call, with false as its result. The second abort must not emit it again.
        p->abort();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        p->abort();
        QCOMPARE(finished.count(), 1);
    }

    void rootAbortWaitsForBothComposites()
    {
        PropagatorFixture fixture;
        auto *job = startFakeJob(fixture, true);
        QVERIFY(job);
        auto *p = fixture.propagator();

        QSignalSpy rootAborted(p->rootJob(), &PropagatorJob::abortFinished);
        // The root has one composite for ordinary jobs and one for directory deletions, and
        // reports its own abort once both have done so. The deletions are empty here, so the
        // answer still missing is that of the fake job.
        p->rootJob()->abort(PropagatorJob::Asynchronous);
        QVERIFY(job->_aborted);
        QCOMPARE(rootAborted.count(), 0);
        // Answers in place of the job, which was told to defer. The root must then report exactly
        // once, not once for each composite.
        Q_EMIT job->abortFinished();
        QCOMPARE(rootAborted.count(), 1);
    }

    void abortEndsTheRunOnce()
    {
        PropagatorFixture fixture;
        auto *job = startFakeJob(fixture, false);
        QVERIFY(job);
        auto *p = fixture.propagator();
        // The job answers the abort at once this time. The run then ends as failed, and the end of
        // the job and the abort together must give a single finished signal.
        p->abort();
        QVERIFY(!fixture.waitForFinished());
        QVERIFY(job->_aborted);
        QCOMPARE(fixture.finishedCount(), 1);
    }

    void twoFatalErrorsEndTheRunOnce()
    {
        PropagatorFixture fixture;
        auto first = makeItem(QStringLiteral("a"), CSyncEnums::CSYNC_INSTRUCTION_ERROR);
        first->_status = SyncFileItem::FatalError;
        auto second = makeItem(QStringLiteral("b"), CSyncEnums::CSYNC_INSTRUCTION_ERROR);
        second->_status = SyncFileItem::FatalError;
        fixture.makePropagator();
        // The first fatal error already aborts the run; neither the second one nor the abort may
        // finish it again.
        QVERIFY(!fixture.run(itemSet({first, second})));
        QTest::qWait(50);
        QCOMPARE(fixture.finishedCount(), 1);
        QCOMPARE(first->_status, SyncFileItem::FatalError);
        QVERIFY(fixture.propagator()->_abortRequested);
    }

    void removedDirectoryFoldsItsContents()
    {
        PropagatorFixture fixture;
        QDir().mkpath(fixture.localFile(QStringLiteral("r/b")));
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("r/a")), "a"));
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("r/b/c")), "c"));
        auto dir = makeItem(QStringLiteral("r"), CSyncEnums::CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        auto *p = fixture.makePropagator();
        p->start(itemSet({dir, seenOnDisk(fixture, makeItem(QStringLiteral("r/a"), CSyncEnums::CSYNC_INSTRUCTION_REMOVE)),
            makeItem(QStringLiteral("r/b"), CSyncEnums::CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory),
            seenOnDisk(fixture, makeItem(QStringLiteral("r/b/c"), CSyncEnums::CSYNC_INSTRUCTION_REMOVE)),
            makeItem(QStringLiteral("r/n"), CSyncEnums::CSYNC_INSTRUCTION_NEW, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory),
            makeItem(QStringLiteral("r/i"), CSyncEnums::CSYNC_INSTRUCTION_IGNORE)}));
        // Everything inside r is left to the removal of r: six items go in, one deletion job is
        // built, and at the end only the item of r is reported as completed.
        QCOMPARE(p->rootJob()->_dirDeletionJobs._jobsToDo.size(), 1);
        QCOMPARE(dir->_affectedItems, 5u);
        QVERIFY(fixture.waitForFinished());
        QVERIFY(!QFileInfo::exists(fixture.localFile(QStringLiteral("r"))));
        QCOMPARE(fixture._completed.size(), 1);
    }

    void workInsideRemovedDirectoryIsQueuedWithWarning()
    {
        PropagatorFixture fixture;
        auto *p = fixture.makePropagator();
        auto dir = makeItem(QStringLiteral("r"), CSyncEnums::CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        auto file = makeItem(QStringLiteral("r/s"), CSyncEnums::CSYNC_INSTRUCTION_SYNC);
        // A sync inside a folder that is to be removed contradicts the removal. The item is not
        // dropped: it is queued below the job of the folder, and a warning is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^WARNING:  Job within a removed directory\\?  This should not happen!")));
        p->start(itemSet({dir, file}));
        // Removals of directories are kept apart from the root's other jobs, in a list of their
        // own, so the job is looked up there.
        auto *dirJob = qobject_cast<PropagateDirectory *>(p->rootJob()->_dirDeletionJobs._jobsToDo.first());
        QVERIFY(dirJob);
        QCOMPARE(dirJob->_subJobs._tasksToDo.count(file), 1u);
        // Only the tree as built matters here; the abort comes before the event loop could run its
        // jobs.
        p->abort();
    }

    void instructionsCleanedWhileBuilding()
    {
        PropagatorFixture fixture;
        auto *p = fixture.makePropagator();
        auto conflict = makeItem(QStringLiteral("c"), CSyncEnums::CSYNC_INSTRUCTION_CONFLICT);
        auto insideConflict = makeItem(QStringLiteral("c/x"), CSyncEnums::CSYNC_INSTRUCTION_NEW);
        auto typeChanged = makeItem(QStringLiteral("t"), CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE, SyncFileItem::Up, CSyncEnums::ItemTypeDirectory);
        auto insideTypeChanged = makeItem(QStringLiteral("t/a"), CSyncEnums::CSYNC_INSTRUCTION_NEW, SyncFileItem::Up);
        auto metadataDir = makeItem(QStringLiteral("u"), CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        auto removedBelow = makeItem(QStringLiteral("u/r"), CSyncEnums::CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        p->start(itemSet({conflict, insideConflict, typeChanged, insideTypeChanged, metadataDir, removedBelow}));
        // Nothing can be placed below c or t before these are settled themselves, so their
        // contents are set to NONE and left to another sync. The type change at t keeps its own
        // instruction.
        QCOMPARE(insideConflict->instruction(), CSyncEnums::CSYNC_INSTRUCTION_NONE);
        QCOMPARE(insideTypeChanged->instruction(), CSyncEnums::CSYNC_INSTRUCTION_NONE);
        QCOMPARE(typeChanged->instruction(), CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE);
        // Its record waits for the removal below it; the run needs no other pass for it.
        QCOMPARE(metadataDir->instruction(), CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA);
        // Set because the contents of c and t were put off, not because of the folder u.
        QVERIFY(p->_anotherSyncNeeded);
        p->abort();
    }

    void directoryWithConflictingOwnJobRunsItsContents()
    {
        PropagatorFixture fixture;
        // With the CONFLICT instruction a file in the place of the folder is moved aside. With
        // NEW, as in failedDirectoryCreationSkipsItsContents, the same file makes the creation
        // fail.
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("d")), "a file in the way"));
        auto dir = makeItem(QStringLiteral("d"), CSyncEnums::CSYNC_INSTRUCTION_CONFLICT, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        auto inside = makeItem(QStringLiteral("d/i"), CSyncEnums::CSYNC_INSTRUCTION_IGNORE);
        fixture.makePropagator();
        // The folder's own job ends as Conflict and not as Success, which is worth a warning but
        // does not stop the jobs below it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^PropagateDirectory completed with")));
        QVERIFY(fixture.run(itemSet({dir, inside})));
        QCOMPARE(dir->_status, SyncFileItem::Conflict);
        QCOMPARE(inside->_status, SyncFileItem::FileIgnored);
        // A folder is reported after its contents, so the inner item comes first.
        QCOMPARE(fixture._completed, (QList<SyncFileItemPtr>{inside, dir}));
        QVERIFY(QFileInfo(fixture.localFile(QStringLiteral("d"))).isDir());
        // Since d is a folder now, the one file left at the top is the file that was in the way,
        // under another name.
        QCOMPARE(QDir(fixture.localPath()).entryList(QDir::Files).size(), 1);
    }

    void newDirectoryGetsTimeAndRecordAfterItsContents()
    {
        PropagatorFixture fixture;
        auto dir = makeItem(QStringLiteral("d"), CSyncEnums::CSYNC_INSTRUCTION_NEW, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        dir->_modtime = 1700000000;
        dir->_etag = QStringLiteral("dir-etag");
        auto sub = makeItem(QStringLiteral("d/s"), CSyncEnums::CSYNC_INSTRUCTION_NEW, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        // Creating d/s changes the modification time of d on disk. The time of d therefore has to
        // be set after its contents are done, or the comparison with 1700000000 below would fail.
        sub->_modtime = 1600000000;
        fixture.makePropagator();
        QVERIFY(fixture.run(itemSet({dir, sub})));
        QCOMPARE(fixture._completed, (QList<SyncFileItemPtr>{sub, dir}));
        QCOMPARE(QFileInfo(fixture.localFile(QStringLiteral("d"))).lastModified().toSecsSinceEpoch(), 1700000000);
        QCOMPARE(QFileInfo(fixture.localFile(QStringLiteral("d/s"))).lastModified().toSecsSinceEpoch(), 1600000000);
        // The record of the folder carries the ETag of the item, so it too is written by the end
        // of the run.
        const auto record = fixture.journal()->getFileRecord(QStringLiteral("d"));
        QVERIFY(record.isValid());
        QCOMPARE(record.etag(), QStringLiteral("dir-etag"));
        QCOMPARE(record.type(), CSyncEnums::ItemTypeDirectory);
    }

    // A folder whose contents are done while removals below it wait for the end of the run: its record takes
    // the server's ETag only once every removal has succeeded. Until then, and after a failed removal, even one
    // followed by a successful one, the next discovery lists the folder again.
    void folderRecordWaitsForTheRemovalBelow_data()
    {
        // The local names of the removed folders below; each is removed under its name in lower case.
        QTest::addColumn<QStringList>("localNames");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("etag");
        QTest::newRow("removal succeeds") << QStringList{QStringLiteral("d2")} << true << QStringLiteral("new-etag");
        // Another case of the name here: the removal refuses.
        QTest::newRow("removal fails") << QStringList{QStringLiteral("D2")} << false << HalvioPropagator::invalidEtag();
        QTest::newRow("removal fails before another succeeds") << QStringList{QStringLiteral("D2"), QStringLiteral("d3")} << false
                                                               << HalvioPropagator::invalidEtag();
        // The record waits for the last removal, not the first: the first ones are done before the last starts.
        QTest::newRow("removals succeed before another fails") << QStringList{QStringLiteral("d2"), QStringLiteral("d3"), QStringLiteral("D4")}
                                                               << false << HalvioPropagator::invalidEtag();
        QTest::newRow("three removals succeed") << QStringList{QStringLiteral("d2"), QStringLiteral("d3"), QStringLiteral("d4")} << true
                                                << QStringLiteral("new-etag");
    }

    void folderRecordWaitsForTheRemovalBelow()
    {
        QFETCH(QStringList, localNames);
        // Declared before the fixture, so it is destroyed after it and stays in force for the
        // whole run.
        CaseInsensitiveFileSystem caseInsensitive;
        PropagatorFixture fixture;
        auto dir = makeItem(QStringLiteral("top"), CSyncEnums::CSYNC_INSTRUCTION_RENAME, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        // The rename turns top into moved, so the record checked in the end is the one under the
        // new name.
        dir->_renameTarget = QStringLiteral("moved");
        dir->_etag = QStringLiteral("new-etag");
        SyncFileItemSet items{dir};
        QList<SyncFileItemPtr> removals;
        for (const QString &localName : std::as_const(localNames)) {
            // Creates top as well, since mkpath makes missing parents.
            QVERIFY(QDir().mkpath(fixture.localFile(QStringLiteral("top/") + localName)));
            QVERIFY(writeFile(fixture.localFile(QStringLiteral("top/") + localName + QStringLiteral("/x")), "x"));
            const QString name = localName.toLower();
            auto removed = makeItem(QStringLiteral("moved/") + name, CSyncEnums::CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down,
                CSyncEnums::ItemTypeDirectory);
            // Below a renamed folder an item has two names: moved/d2 is its place once the rename
            // is done, and top/d2 is where the journal knows it.
            removed->_journalPath = QStringLiteral("top/") + name;
            // What discovery saw below the folder it removes.
            auto inside = seenOnDisk(fixture, makeItem(QStringLiteral("top/") + localName + QStringLiteral("/x"), CSyncEnums::CSYNC_INSTRUCTION_REMOVE));
            // The file was looked up under top, where it lies before the run; only then does the
            // item get the name it has after the rename.
            inside->setLocalName(QStringLiteral("moved/") + name + QStringLiteral("/x"));
            inside->_journalPath = QStringLiteral("top/") + name + QStringLiteral("/x");
            items.insert(removed);
            items.insert(inside);
            removals.append(removed);
        }
        auto *p = fixture.makePropagator();
        QString etagWhenDone;
        QList<SyncFileItemPtr> removalOrder;
        // Reads the journal at the moment the folder is reported. After the run only the final
        // ETag could be seen, not the one that stood there while removals were still waiting.
        connect(p, &HalvioPropagator::itemCompleted, p, [&](const SyncFileItemPtr &item) {
            if (item == dir) {
                etagWhenDone = fixture.journal()->getFileRecord(QStringLiteral("moved")).etag();
            }
            // A removal's status is set as its own job ends; its item may be reported later, with its folder.
            for (const auto &removal : std::as_const(removals)) {
                // Each removal is listed at the first signal that finds it ended, and only once.
                if (removal->_status != SyncFileItem::NoStatus && !removalOrder.contains(removal)) {
                    removalOrder.append(removal);
                }
            }
        });
        QTEST(fixture.run(items), "success");
        QCOMPARE(dir->_status, SyncFileItem::Success);
        // Whatever becomes of the removals, the folder is reported before they are all done, so
        // its record holds the invalid ETag at that point.
        QCOMPARE(etagWhenDone, HalvioPropagator::invalidEtag());
        // The removals ended in the order given; only a name of the same case here is removed.
        QCOMPARE(removalOrder, removals);
        for (qsizetype i = 0; i < removals.size(); ++i) {
            // d2 equals its own lower case form and must have been removed; D2 does not, so its
            // removal must have failed.
            QCOMPARE(removals.at(i)->_status == SyncFileItem::Success, localNames.at(i) == localNames.at(i).toLower());
        }
        QTEST(fixture.journal()->getFileRecord(QStringLiteral("moved")).etag(), "etag");
    }

    void failedDirectoryCreationSkipsItsContents()
    {
        PropagatorFixture fixture;
        // The item asks for a new folder, but a file of that name is in the way, so the creation
        // fails.
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("d")), "a file in the way"));
        auto dir = makeItem(QStringLiteral("d"), CSyncEnums::CSYNC_INSTRUCTION_NEW, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        auto inside = makeItem(QStringLiteral("d/i"), CSyncEnums::CSYNC_INSTRUCTION_IGNORE);
        fixture.makePropagator();
        QVERIFY(!fixture.run(itemSet({dir, inside})));
        QCOMPARE(dir->_status, SyncFileItem::NormalError);
        // Still NoStatus: the job for the inner item never ran, and the item is not reported as
        // completed either.
        QCOMPARE(inside->_status, SyncFileItem::NoStatus);
        QCOMPARE(fixture._completed, (QList<SyncFileItemPtr>{dir}));
        // Counted once: the directory finishing with its own job's outcome adds no second failure.
        QCOMPARE(fixture.journal()->errorBlacklistEntry(QStringLiteral("d"))._retryCount, 1);
    }

    void deletionsBelowFailedPathsAreDropped_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("removed");
        // There is no item for d, yet the failure of d/f holds back the removal of d/x. The
        // removal of e/y, in another folder, goes ahead.
        QTest::newRow("failed item in a folder without item") << QStringList{QStringLiteral("d/f")} << QStringList{} << QStringList{QStringLiteral("d/x")}
                                                               << QStringList{QStringLiteral("e/y")};
        // The same failure, now with an item for d, so that the jobs below it hang under a
        // directory job.
        QTest::newRow("failure inside a top-level folder") << QStringList{QStringLiteral("d/f")} << QStringList{QStringLiteral("d")}
                                                           << QStringList{QStringLiteral("d/x")} << QStringList{QStringLiteral("e/y")};
        // The failed file lies at the top and has no folder around it, so no removal is held back.
        QTest::newRow("failed top-level file") << QStringList{QStringLiteral("f")} << QStringList{} << QStringList{}
                                               << QStringList{QStringLiteral("d/x"), QStringLiteral("e/y")};
    }

    void deletionsBelowFailedPathsAreDropped()
    {
        QFETCH(QStringList, failing);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, removed);
        PropagatorFixture fixture;
        SyncFileItemSet items;
        for (const auto &folder : folders) {
            // NONE gives the folder a place in the set without any work to do for it.
            items.insert(makeItem(folder, CSyncEnums::CSYNC_INSTRUCTION_NONE, SyncFileItem::None, CSyncEnums::ItemTypeDirectory));
        }
        for (const auto &path : failing) {
            auto item = makeItem(path, CSyncEnums::CSYNC_INSTRUCTION_ERROR);
            item->_errorString = QStringLiteral("failed in discovery");
            items.insert(item);
        }
        for (const auto &path : kept + removed) {
            // The folders to remove must exist, or the check that they are gone would prove
            // nothing.
            QVERIFY(QDir().mkpath(fixture.localFile(path)));
            items.insert(makeItem(path, CSyncEnums::CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory));
        }
        fixture.makePropagator();
        // Fails in each row, because each has an item that failed in discovery.
        QVERIFY(!fixture.run(items));
        for (const auto &path : kept) {
            QVERIFY2(QFileInfo::exists(fixture.localFile(path)), qPrintable(path));
        }
        for (const auto &path : removed) {
            QVERIFY2(!QFileInfo::exists(fixture.localFile(path)), qPrintable(path));
        }
    }

    void adjustRenamedPath_data()
    {
        QTest::addColumn<QHash<QString, QString>>("renamed");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("parent") << QHash<QString, QString>{{QStringLiteral("a"), QStringLiteral("x")}} << QStringLiteral("a/b/c") << QStringLiteral("x/b/c");
        // Both a and a/b are parents of the path. The longest wins, so a/b/c becomes y/c and not
        // x/b/c.
        QTest::newRow("longest parent") << QHash<QString, QString>{{QStringLiteral("a"), QStringLiteral("x")}, {QStringLiteral("a/b"), QStringLiteral("y")}}
                                        << QStringLiteral("a/b/c") << QStringLiteral("y/c");
        QTest::newRow("none") << QHash<QString, QString>{} << QStringLiteral("a/b/c") << QStringLiteral("a/b/c");
        // Before the leading slash there is only an empty name. It must not be taken for a parent
        // folder, even though the table has an entry for it.
        QTest::newRow("leading slash only") << QHash<QString, QString>{{QString(), QStringLiteral("x")}} << QStringLiteral("/a") << QStringLiteral("/a");
    }

    void adjustRenamedPath()
    {
        using RenameHash = QHash<QString, QString>;
        // The alias is needed because the comma in QHash<QString, QString> would split the
        // arguments of the macro.
        QFETCH(RenameHash, renamed);
        PropagatorFixture fixture;
        auto *p = fixture.makePropagator();
        // Filled by hand, so no rename has to run first.
        p->_renamedDirectories = renamed;
        QFETCH(QString, path);
        QTEST(p->adjustRenamedPath(path), "expected");
    }
};

QTEST_GUILESS_MAIN(TestJobTree)
#include "tst_jobtree.moc"
