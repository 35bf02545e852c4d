/*
 * Checks how the outcome of an item turns into its final status, its error text and a row in the
 * journal's error blacklist. The functions createBlacklistEntry and statusForNetworkError are
 * called directly, with tables of inputs and expected results. The other tests give the fixture's
 * propagator an item that already carries a status or an instruction, and read the item and the
 * journal once its job has ended. Several run more than one item on the same fixture, because the
 * row left by one run affects how the next failure is treated.
 */
#include "common/journal/syncjournaldb.h"
#include "propagator/blacklist.h"
#include "propagator/networkerrorstatus.h"
#include "propagator/propagateitemjob.h"
#include "support/propagatorfixture.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

using namespace HVX;
using namespace HVX::Test;

namespace {

// An item that ends with the status given, as an item job reports it.
SyncFileItemPtr failingItem(SyncFileItem::Status status, quint16 httpErrorCode = 0, const QString &path = QStringLiteral("f.txt"))
{
    // An ERROR item keeps a status that is already set, which is why Success can be passed in as
    // well. Without a status it would end as NormalError, as ignoreJob shows.
    auto item = makeItem(path, CSyncEnums::CSYNC_INSTRUCTION_ERROR);
    item->_status = status;
    item->_httpErrorCode = httpErrorCode;
    item->_errorString = QStringLiteral("it failed");
    // The ETag and the time go into the blacklist row as the state of the last try.
    item->_etag = QStringLiteral("etag");
    item->_modtime = 1234;
    return item;
}

}

class TestItemJobs : public QObject
{
    Q_OBJECT

    // Runs one item through its job and returns it.
    static SyncFileItemPtr propagate(PropagatorFixture &fixture, const SyncFileItemPtr &item)
    {
        // The propagator is made anew for each item, while the journal stays with the fixture, so
        // rows written by one call are there for the next.
        fixture.makePropagator();
        // The result is dropped because failures are expected here; callers judge by the item and
        // the journal.
        fixture.run({item});
        return item;
    }

private Q_SLOTS:
    void ignoreTimesGrow()
    {
        SyncJournalErrorBlacklistRecord record;
        SyncFileItem item(QStringLiteral("f"));
        item._status = SyncFileItem::NormalError;
        QList<qint64> durations;
        for (int i = 0; i < 9; ++i) {
            // Each entry is built from the one before and lasts five times as long, starting at 5.
            // After 78125 the next would be 390625, which is held at 86400, so the eighth and
            // ninth entries are equal. The retry count goes on rising all the same.
            record = createBlacklistEntry(i == 0 ? SyncJournalErrorBlacklistRecord() : record, item);
            durations.append(record._ignoreDuration);
        }
        QCOMPARE(durations, (QList<qint64>{5, 25, 125, 625, 3125, 15625, 78125, 86400, 86400}));
        QCOMPARE(record._retryCount, 9);

        item._httpErrorCode = 403;
        // Starts from an empty record again; the 86400 reached above would otherwise carry over
        // into the first duration.
        record = SyncJournalErrorBlacklistRecord();
        durations.clear();
        // With 403 the growth is the same but stops sooner: 3125 times five is 15625, which is
        // held at 3600.
        for (int i = 0; i < 7; ++i) {
            record = createBlacklistEntry(record, item);
            durations.append(record._ignoreDuration);
        }
        QCOMPARE(durations, (QList<qint64>{5, 25, 125, 625, 3125, 3600, 3600}));
    }

    void blacklistEntryFields_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("httpErrorCode");
        QTest::addColumn<qint64>("previousDuration");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<SyncJournalErrorBlacklistRecord::Category>("category");
        using Category = SyncJournalErrorBlacklistRecord::Category;
        QTest::newRow("first normal error") << int(SyncFileItem::NormalError) << 0 << qint64(0) << qint64(5) << Category::Normal;
        // A soft error is local only when there is no HTTP code. The same status with 503, in the
        // next row, falls into the Normal category.
        QTest::newRow("local soft error") << int(SyncFileItem::SoftError) << 0 << qint64(0) << qint64(5) << Category::LocalSoftError;
        QTest::newRow("http soft error") << int(SyncFileItem::SoftError) << 503 << qint64(0) << qint64(5) << Category::Normal;
        QTest::newRow("firewall after 3125") << int(SyncFileItem::NormalError) << 403 << qint64(3125) << qint64(3600) << Category::Normal;
        // 413 and 415 get the longest duration at the first failure, whereas 507 starts at 5 like
        // an ordinary error and differs only in its category.
        QTest::newRow("too large") << int(SyncFileItem::NormalError) << 413 << qint64(0) << qint64(86400) << Category::Normal;
        QTest::newRow("unsupported media type") << int(SyncFileItem::NormalError) << 415 << qint64(0) << qint64(86400) << Category::Normal;
        QTest::newRow("insufficient storage") << int(SyncFileItem::NormalError) << 507 << qint64(0) << qint64(5) << Category::InsufficientRemoteStorage;
    }

    void blacklistEntryFields()
    {
        QFETCH(int, status);
        QFETCH(int, httpErrorCode);
        QFETCH(qint64, previousDuration);
        SyncJournalErrorBlacklistRecord old;
        // A previous duration of 0 means a first failure, so the old record stays as constructed.
        // In the other case its count of 5 must become 6 in the new entry.
        if (previousDuration) {
            old._file = QStringLiteral("a/f");
            old._ignoreDuration = previousDuration;
            old._retryCount = 5;
        }
        SyncFileItem item(QStringLiteral("a/f"));
        item._status = static_cast<SyncFileItem::Status>(status);
        item._httpErrorCode = static_cast<quint16>(httpErrorCode);
        item._errorString = QStringLiteral("message");
        item._renameTarget = QStringLiteral("a/g");
        item._requestId = "request";
        item._etag = QStringLiteral("etag");
        item._modtime = 42;
        // QTest fails a function when an ignored message never arrives, so the expectation is set
        // only for the codes that log one. The pattern covers both texts, which saves a column in
        // the table.
        if (httpErrorCode == 403 || httpErrorCode == 413 || httpErrorCode == 415) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^(Probably firewall error|Fatal Error condition)")));
        }
        const auto entry = createBlacklistEntry(old, item);
        QTEST(entry._ignoreDuration, "duration");
        QTEST(entry._errorCategory, "category");
        QCOMPARE(entry._retryCount, old._retryCount + 1);
        QCOMPARE(entry._file, QStringLiteral("a/f"));
        QCOMPARE(entry._errorString, QStringLiteral("message"));
        QCOMPARE(entry._renameTarget, QStringLiteral("a/g"));
        QCOMPARE(entry._requestId, QByteArray("request"));
        QCOMPARE(entry._lastTryEtag, QByteArray("etag"));
        QCOMPARE(entry._lastTryModtime, 42);
        // No input carries this time; the call supplies it itself, so only its presence can be
        // checked.
        QVERIFY(entry._lastTryTime > 0);
    }

    void repeatedFailuresInTheJournal()
    {
        PropagatorFixture fixture;
        auto first = propagate(fixture, failingItem(SyncFileItem::NormalError));
        QCOMPARE(first->_status, SyncFileItem::NormalError);
        auto row = fixture.journal()->errorBlacklistEntry(QStringLiteral("f.txt"));
        QCOMPARE(row._retryCount, 1);
        QCOMPARE(row._ignoreDuration, 5);
        QCOMPARE(row._errorCategory, SyncJournalErrorBlacklistRecord::Category::Normal);

        auto second = failingItem(SyncFileItem::NormalError);
        // Marks the item as one that already has a row. With this flag set, the repeated
        // NormalError is reported as BlacklistedError.
        second->_hasBlacklistEntry = true;
        propagate(fixture, second);
        QCOMPARE(second->_status, SyncFileItem::BlacklistedError);
        row = fixture.journal()->errorBlacklistEntry(QStringLiteral("f.txt"));
        // The row grows although the reported status differs: the count goes from 1 to 2 and the
        // duration from 5 to 25.
        QCOMPARE(row._retryCount, 2);
        QCOMPARE(row._ignoreDuration, 25);
    }

    void httpSoftErrorEscalatesOnTheSecondFailure()
    {
        PropagatorFixture fixture;
        // With an HTTP code a soft error is let through once. The item of the second run does not
        // carry the blacklist flag, so the escalation rests on the row that this first run leaves
        // in the journal.
        QCOMPARE(propagate(fixture, failingItem(SyncFileItem::SoftError, 503))->_status, SyncFileItem::SoftError);
        // Makes the test fail if the second run ends without logging the escalation.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^escalating http soft error on ")));
        QCOMPARE(propagate(fixture, failingItem(SyncFileItem::SoftError, 503))->_status, SyncFileItem::NormalError);
    }

    void localSoftErrorIsNeverEscalated()
    {
        PropagatorFixture fixture;
        // Without an HTTP code the status stays SoftError in each of the three runs, even though
        // the retry count in the journal rises to 3.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(propagate(fixture, failingItem(SyncFileItem::SoftError))->_status, SyncFileItem::SoftError);
        }
        const auto row = fixture.journal()->errorBlacklistEntry(QStringLiteral("f.txt"));
        QCOMPARE(row._retryCount, 3);
        QCOMPARE(row._errorCategory, SyncJournalErrorBlacklistRecord::Category::LocalSoftError);
    }

    void successWipesBothRows()
    {
        PropagatorFixture fixture;
        // Each of these two failing runs leaves a row, so both paths are blacklisted before the
        // item that succeeds comes along.
        propagate(fixture, failingItem(SyncFileItem::NormalError, 0, QStringLiteral("old/f.txt")));
        propagate(fixture, failingItem(SyncFileItem::NormalError, 0, QStringLiteral("new/f.txt")));
        auto item = failingItem(SyncFileItem::Success, 0, QStringLiteral("new/f.txt"));
        // A moved item can have a row under its present path and another under its path in the
        // journal. Success has to clear both, or the old path would stay blacklisted.
        item->_journalPath = QStringLiteral("old/f.txt");
        item->_hasBlacklistEntry = true;
        propagate(fixture, item);
        QCOMPARE(item->_status, SyncFileItem::Success);
        QVERIFY(!fixture.journal()->errorBlacklistEntry(QStringLiteral("new/f.txt")).isValid());
        QVERIFY(!fixture.journal()->errorBlacklistEntry(QStringLiteral("old/f.txt")).isValid());
    }

    void fatalErrorWipesTheRowAndAbortsTheRun()
    {
        PropagatorFixture fixture;
        // The ordinary failure comes first so that there is a row to remove; without it the last
        // check on the journal would pass even if the fatal error left rows alone.
        propagate(fixture, failingItem(SyncFileItem::NormalError));
        QVERIFY(fixture.journal()->errorBlacklistEntry(QStringLiteral("f.txt")).isValid());
        auto item = propagate(fixture, failingItem(SyncFileItem::FatalError));
        QCOMPARE(item->_status, SyncFileItem::FatalError);
        QVERIFY(!fixture.journal()->errorBlacklistEntry(QStringLiteral("f.txt")).isValid());
        QVERIFY(fixture.propagator()->_abortRequested);
    }

    void restorations_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("error");
        QTest::newRow("success") << int(SyncFileItem::Success) << int(SyncFileItem::Restoration) << QString();
        QTest::newRow("conflict") << int(SyncFileItem::Conflict) << int(SyncFileItem::Restoration) << QString();
        // The failure text is appended to what the item already says, giving "it failed;
        // Restoration Failed: it failed". The two good outcomes both become Restoration and leave
        // the text as it was.
        QTest::newRow("error") << int(SyncFileItem::NormalError) << int(SyncFileItem::NormalError) << QStringLiteral("; Restoration Failed: it failed");
    }

    void restorations()
    {
        QFETCH(int, status);
        PropagatorFixture fixture;
        auto item = failingItem(static_cast<SyncFileItem::Status>(status));
        item->_isRestoration = true;
        // Copied before the run, because the run appends to the item's own text.
        const QString discoveryText = item->_errorString;
        propagate(fixture, item);
        QTEST(int(item->_status), "expected");
        QFETCH(QString, error);
        QCOMPARE(item->_errorString, discoveryText + error);
    }

    void ignoreJob_data()
    {
        QTest::addColumn<int>("instruction");
        QTest::addColumn<int>("expected");
        QTest::newRow("ignored") << int(CSyncEnums::CSYNC_INSTRUCTION_IGNORE) << int(SyncFileItem::FileIgnored);
        QTest::newRow("error") << int(CSyncEnums::CSYNC_INSTRUCTION_ERROR) << int(SyncFileItem::NormalError);
    }

    void ignoreJob()
    {
        QFETCH(int, instruction);
        PropagatorFixture fixture;
        // No status is set on the item, so the job has to derive it from the instruction. The text
        // set next must come through the run unchanged.
        auto item = makeItem(QStringLiteral("f"), static_cast<CSyncEnums::SyncInstruction>(instruction));
        item->_errorString = QStringLiteral("discovery's text");
        propagate(fixture, item);
        QTEST(int(item->_status), "expected");
        QCOMPARE(item->_errorString, QStringLiteral("discovery's text"));
        // The item is reported exactly once.
        QCOMPARE(fixture._completed, QList<SyncFileItemPtr>{item});
    }

    void errorsWhileAbortingAreSoft()
    {
        PropagatorFixture fixture;
        auto *p = fixture.makePropagator();
        p->start({});
        p->abort();
        auto item = failingItem(SyncFileItem::NormalError);
        // Created and started by hand, since the abort has already been requested. The job ends
        // within start, so its status can be read straight after it, and the NormalError has
        // become a SoftError.
        auto *job = p->createJob(item);
        job->start();
        QCOMPARE(item->_status, SyncFileItem::SoftError);
    }

    void statusForNetworkError_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("anotherSync");
        const QByteArray none;
        // The rows with an HTTP code share one network error, so the differences between their
        // results come from the code and the body alone.
        const int content = QNetworkReply::ContentNotFoundError;
        QTest::newRow("remote host closed") << int(QNetworkReply::RemoteHostClosedError) << 0 << none << int(SyncFileItem::NormalError) << false;
        QTest::newRow("time-out") << int(QNetworkReply::TimeoutError) << 0 << none << int(SyncFileItem::NormalError) << true;
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << 0 << none << int(SyncFileItem::NormalError) << true;
        QTest::newRow("proxy time-out") << int(QNetworkReply::ProxyTimeoutError) << 0 << none << int(SyncFileItem::NormalError) << true;
        QTest::newRow("ssl") << int(QNetworkReply::SslHandshakeFailedError) << 0 << none << int(SyncFileItem::FatalError) << false;
        QTest::newRow("cancelled") << int(QNetworkReply::OperationCanceledError) << 0 << none << int(SyncFileItem::FatalError) << false;
        // 409, 502 and 412 are all soft errors, but 412 does not ask for another sync. In the same
        // way 423 and 425 both give Message, and only 423 asks for one.
        QTest::newRow("409") << content << 409 << none << int(SyncFileItem::SoftError) << true;
        QTest::newRow("502") << content << 502 << none << int(SyncFileItem::SoftError) << true;
        QTest::newRow("412") << content << 412 << none << int(SyncFileItem::SoftError) << false;
        QTest::newRow("423") << content << 423 << none << int(SyncFileItem::Message) << true;
        QTest::newRow("425") << content << 425 << none << int(SyncFileItem::Message) << false;
        QTest::newRow("503 empty") << content << 503 << none << int(SyncFileItem::NormalError) << false;
        // A 503 alone is a NormalError. The ServiceUnavailable exception in the body makes it
        // fatal, and the storage message in the next row turns it back into a NormalError.
        QTest::newRow("503 service unavailable") << content << 503 << QByteArray("<s:exception>Sabre\\DAV\\Exception\\ServiceUnavailable</s:exception>")
                                                 << int(SyncFileItem::FatalError) << false;
        QTest::newRow("503 storage") << content << 503
                                     << QByteArray("<s:exception>Sabre\\DAV\\Exception\\ServiceUnavailable</s:exception>"
                                                   "<s:message>Storage is temporarily not available</s:message>")
                                     << int(SyncFileItem::NormalError) << false;
        QTest::newRow("404") << content << 404 << none << int(SyncFileItem::NormalError) << false;
    }

    void statusForNetworkError()
    {
        QFETCH(int, error);
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        // Starts as false, so a row that expects true proves that the function has set it.
        bool anotherSync = false;
        // The qualifier is needed: inside this class the bare name finds the slot, which hides the
        // function.
        QTEST(int(HVX::statusForNetworkError(static_cast<QNetworkReply::NetworkError>(error), httpStatus, &anotherSync, body)), "expected");
        QTEST(anotherSync, "anotherSync");
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestItemJobs)
#include "tst_itemjobs.moc"
