/*
 * Runs HydrationJob against a test server and checks what comes out: the finished or error signal,
 * needSync on the Vfs, the bytes in the device and the record the job looked up. One account,
 * journal, engine and Vfs are built in initTestCase() and shared by the tests, while init() puts
 * the server files back before each of them. A test first stores a journal record with record(),
 * because the job starts from a file id and finds path and size there, and then runs the job
 * through hydrate(). The abort tests create the job themselves, as they have to step in between
 * start() and the result.
 */
#include "account/account.h"
#include "jobqueue/jobqueueguard.h"
#include "common/journal/syncjournaldb.h"
#include "networktestsupport/testaccount.h"
#include "support/testserver.h"
#include "syncengine/syncengine.h"
#include "syncfileitem/syncfileitem.h"
#include "vfs/hydrationjob/hydrationjob.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

// Fetches placeholder content from the test server into a buffer.
class TestHydrationJob : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    // Members are destroyed in reverse order: the Vfs goes first, then the engine, then the
    // journal whose raw pointer both were given. Keep that order when adding members.
    AccountPtr _account;
    QTemporaryDir _dir;
    std::unique_ptr<SyncJournalDb> _journal;
    std::unique_ptr<SyncEngine> _engine;
    std::unique_ptr<Vfs> _vfs;

    // The size stored here is the one the job expects from the server. A failing QVERIFY leaves
    // only this helper, so the calling test runs on.
    void record(const QString &path, const QByteArray &fileId, qint64 size)
    {
        SyncFileItem item(path);
        item._type = CSyncEnums::ItemTypeVirtualFile;
        item._fileId = fileId;
        item._size = size;
        item._etag = u"e"_qs;
        QVERIFY(_journal->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(item)));
    }

    // Holds copies of what the job reported, because the job is deleted before a test looks at the
    // result.
    struct Outcome
    {
        bool finished = false;
        QString error;
        int needSync = 0;
        QByteArray content;
        QString recordPath;
    };

    // The job takes ownership of the device. Without an argument each call gets a fresh QBuffer,
    // so content from an earlier job cannot show up.
    Outcome hydrate(const QByteArray &fileId, std::unique_ptr<QIODevice> device = std::make_unique<QBuffer>())
    {
        Outcome outcome;
        // The spies are connected before start(), so that signals emitted within start() are
        // counted as well.
        QSignalSpy needSync(_vfs.get(), &Vfs::needSync);
        auto *job = new HydrationJob(_vfs.get(), fileId, std::move(device), this);
        QSignalSpy finished(job, &HydrationJob::finished);
        QSignalSpy error(job, &HydrationJob::error);
        job->start();
        if (finished.isEmpty() && error.isEmpty()) {
            // On failure the macro executes a plain return, which does not compile in a function
            // that returns an Outcome; the lambda gives it a void function to leave. After a
            // timeout the code below still runs and yields finished == false with an empty error.
            [&] { QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !error.isEmpty(), 20000); }();
        }
        outcome.finished = !finished.isEmpty();
        outcome.error = error.isEmpty() ? QString() : error.first().first().toString();
        outcome.needSync = int(needSync.count());
        // Only a QBuffer can be read back; with another device, such as the QFile in
        // deviceThatCannotOpen(), content stays empty.
        if (auto *buffer = qobject_cast<QBuffer *>(job->device())) {
            outcome.content = buffer->data();
        }
        outcome.recordPath = job->record().path();
        delete job;
        return outcome;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        _account = Test::makeTestAccount(_server.url());
        _journal = std::make_unique<SyncJournalDb>(_dir.filePath(u".sync_journal.db"_qs));
        QVERIFY(_journal->open());
        _engine = std::make_unique<SyncEngine>(_account, _server.davUrl(Test::TestServer::personalSpaceId), _dir.path() + u'/', QString(), _journal.get());
        // Off mode is enough here, since the tests construct HydrationJob directly and do not
        // depend on hydrateFile().
        _vfs = VfsPluginManager::instance().createVfsFromPlugin(Vfs::Mode::Off);
        QVERIFY(_vfs);
        VfsSetupParams params(_account, _server.davUrl(Test::TestServer::personalSpaceId), Test::TestServer::personalSpaceId, u"Personal"_qs, _engine.get());
        params.journal = _journal.get();
        _vfs->start(params);
        // The parameters were given no path of their own; the folder is the one passed to the
        // engine, including its trailing slash.
        QCOMPARE(_vfs->params().filesystemPath(), _dir.path() + u'/');
    }

    void init()
    {
        // On the server a.txt has five bytes and empty.txt none; the record sizes used by the
        // tests are chosen against these.
        QVERIFY(_server.reset({{u"alice"_qs, {{u"a.txt"_qs, "alpha"}, {u"empty.txt"_qs, ""}}}}));
        _journal->deleteFileRecord(QString(), true);
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("recordSize");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("needSync");
        QTest::newRow("whole file") << u"a.txt"_qs << 5 << QString() << 0;
        QTest::newRow("empty file") << u"empty.txt"_qs << 0 << QString() << 0;
        QTest::newRow("missing on the server") << u"gone.txt"_qs << 3 << u"File not found"_qs << 1;
        // The record promises 9 bytes and the server sends the 5 of "alpha", so the job fails and
        // needSync is emitted once.
        QTest::newRow("other size") << u"a.txt"_qs << 9 << u"Unexpected file size transferred. Expected 9 received 5"_qs << 1;
    }

    void outcomes()
    {
        QFETCH(QString, path);
        QFETCH(int, recordSize);
        QFETCH(QString, error);
        record(path, "id-" + path.toUtf8(), recordSize);
        const Outcome outcome = hydrate("id-" + path.toUtf8());
        QTEST(outcome.error, "error");
        // Success and error exclude each other: a row that expects an error also expects that
        // finished was not emitted.
        QCOMPARE(outcome.finished, error.isEmpty());
        QTEST(outcome.needSync, "needSync");
        QCOMPARE(outcome.recordPath, path);
        if (error.isEmpty()) {
            QCOMPARE(outcome.content, path == u"a.txt"_qs ? QByteArray("alpha") : QByteArray());
        }
    }

    // The faked answer carries all five bytes, matching the size in the record, so it is the
    // status 206 that makes the job fail. Unlike a missing file or a wrong size, this does not
    // emit needSync.
    void partialContentIsAFailure()
    {
        record(u"a.txt"_qs, "id-a", 5);
        QVERIFY(_server.addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u".*a\\.txt$"_qs}, {u"status"_qs, 206}, {u"body"_qs, u"alpha"_qs}}) >= 0);
        const Outcome outcome = hydrate("id-a");
        QVERIFY(!outcome.finished);
        QVERIFY(!outcome.error.isEmpty());
        QCOMPARE(outcome.needSync, 0);
    }

    // The lookup in the journal fails, so there is no path to report, and needSync is emitted as
    // for a file missing on the server.
    void unknownFileId()
    {
        const Outcome outcome = hydrate("nope");
        QCOMPARE(outcome.error, u"Failed to find fileId: nope in db"_qs);
        QCOMPARE(outcome.needSync, 1);
        QVERIFY(outcome.recordPath.isEmpty());
    }

    // The callback overwrites last for each record, so it ends with the final one in the journal's
    // order, and the job has to pick the same. The test does not assume which path that is: both
    // records have the right size, so either download succeeds.
    void lastRecordOfAFileIdWins()
    {
        record(u"empty.txt"_qs, "shared", 0);
        record(u"a.txt"_qs, "shared", 5);
        QString last;
        _journal->getFileRecordsByFileId("shared", [&last](const SyncJournalFileRecord &r) { last = r.path(); });
        const Outcome outcome = hydrate("shared");
        QCOMPARE(outcome.recordPath, last);
        QVERIFY2(outcome.finished, qPrintable(outcome.error));
    }

    void deviceThatCannotOpen()
    {
        record(u"a.txt"_qs, "id-a", 5);
        // The parent folders do not exist, and QFile does not create them, so opening the target
        // fails. This is a local problem and needSync stays at 0.
        auto file = std::make_unique<QFile>(_dir.filePath(u"no/such/folder/target"_qs));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"ENSURE"_qs));
        const Outcome outcome = hydrate("id-a", std::move(file));
        QVERIFY(!outcome.finished);
        QVERIFY(!outcome.error.isEmpty());
        QCOMPARE(outcome.needSync, 0);
    }

    void abortBeforeTheRequestIsSent()
    {
        record(u"a.txt"_qs, "id-a", 5);
        // The blocked queue holds the request back, so abort() comes before anything is sent.
        JobQueueGuard guard(_account->jobQueue());
        QVERIFY(guard.block());
        auto *job = new HydrationJob(_vfs.get(), "id-a", std::make_unique<QBuffer>(), this);
        QSignalSpy error(job, &HydrationJob::error);
        QSignalSpy finished(job, &HydrationJob::finished);
        job->start();
        job->abort();
        // No event loop runs between abort() and this check, so the error has to be emitted within
        // abort() itself.
        QCOMPARE(error.count(), 1);
        QCOMPARE(error.first().first().toString(), u"Aborted."_qs);
        QVERIFY(guard.unblock());
        // Gives a request released by unblock() time to report. The aborted job must not emit a
        // second error or finish after all.
        QTest::qWait(100);
        QCOMPARE(error.count(), 1);
        QCOMPARE(finished.count(), 0);
        delete job;
    }

    void abortWhileDownloading()
    {
        record(u"a.txt"_qs, "id-a", 5);
        // The stalled answer keeps the download open, so that abort() meets a running request.
        QVERIFY(_server.addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u".*a\\.txt$"_qs}, {u"stall"_qs, true}}) >= 0);
        auto *job = new HydrationJob(_vfs.get(), "id-a", std::make_unique<QBuffer>(), this);
        QSignalSpy error(job, &HydrationJob::error);
        job->start();
        // Waits until the server has logged a request; aborting earlier would repeat the case of
        // abortBeforeTheRequestIsSent().
        QTRY_VERIFY_WITH_TIMEOUT(!_server.requestLog().isEmpty(), 20000);
        job->abort();
        // Here the error may arrive later through the event loop, so it is waited for instead of
        // compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(error.count(), 1, 20000);
        QCOMPARE(error.first().first().toString(), u"Aborted."_qs);
        QVERIFY(_server.clearFaults());
        delete job;
    }

    void noJobFromThePlugins()
    {
        QVERIFY(!_vfs->hydrateFile("id", _dir.filePath(u"x"_qs)));
    }
};

QTEST_GUILESS_MAIN(TestHydrationJob)
#include "tst_hydrationjob.moc"
