#include "account/account.h"
#include "common/utility/utility.h"
#include "networkjobs/getfilejob/getfilejob.h"
#include "networktestsupport/testaccount.h"
#include "support/testserver.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace std::chrono_literals;

namespace {

QByteArray content(int size)
{
    QByteArray data;
    data.reserve(size);
    for (int i = 0; i < size; ++i) {
        data.append(static_cast<char>('a' + (i * 7) % 26));
    }
    return data;
}

// What a finished job left behind.
struct Outcome
{
    bool finished = false;
    SyncFileItem::Status errorStatus = SyncFileItem::NoStatus;
    QString errorString;
    QString etag;
    qint64 lastModified = 0;
    qint64 resumeStart = 0;
    int httpStatus = 0;
    bool otherVersion = false;
    QByteArray written;
};

}

class TestGetFileJob : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    AccountPtr _account;
    QTemporaryDir _dir;
    const QByteArray _data = content(2000);

    QUrl davUrl() const { return _server.davUrl(Test::TestServer::personalSpaceId); }

    // Runs a GET of path into a file that starts with initial; set up changes the job before it starts.
    Outcome get(const QString &path, const QByteArray &initial, qint64 resumeStart, const QString &expectedEtag = {},
        const std::function<void(GETFileJob *)> &setUp = {})
    {
        const QString fileName = _dir.filePath(QStringLiteral("download"));
        QFile::remove(fileName);
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(initial) != initial.size()) {
            return {};
        }
        file.close();
        if (!file.open(QIODevice::Append | QIODevice::Unbuffered)) {
            return {};
        }
        Outcome outcome;
        QPointer<GETFileJob> job = new GETFileJob(_account, davUrl(), path, &file, {}, expectedEtag, resumeStart, this);
        if (setUp) {
            setUp(job);
        }
        connect(job, &AbstractNetworkJob::finishedSignal, this, [&] {
            outcome.finished = true;
            outcome.errorStatus = job->errorStatus();
            outcome.errorString = job->errorString();
            outcome.etag = job->etag();
            outcome.otherVersion = job->otherVersion();
            outcome.lastModified = job->lastModified();
            outcome.resumeStart = job->resumeStart();
            outcome.httpStatus = job->httpStatusCode();
        });
        job->start();
        if (!QTest::qWaitFor([&] { return outcome.finished; }, 20000)) {
            // Every caller reads the outcome; a job that never ended fails the test here.
            QTest::qFail("the GET job did not finish", __FILE__, __LINE__);
        }
        QTest::qWait(0);
        file.close();
        QFile readBack(fileName);
        if (readBack.open(QIODevice::ReadOnly)) {
            outcome.written = readBack.readAll();
        }
        return outcome;
    }

    QJsonObject lastGetHeaders()
    {
        const auto log = _server.requestLog();
        for (qsizetype i = log.size() - 1; i >= 0; --i) {
            const auto entry = log.at(i).toObject();
            if (entry.value(QStringLiteral("method")).toString() == QStringLiteral("GET")) {
                return entry.value(QStringLiteral("headers")).toObject();
            }
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        QVERIFY(_dir.isValid());
        _account = Test::makeTestAccount(_server.url());
    }

    void init()
    {
        QVERIFY(_server.reset());
        QVERIFY(!_server.putRemoteFile(QStringLiteral("alice"), QStringLiteral("file.bin"), _data, 1700000000).isEmpty());
    }

    void wholeFile()
    {
        const auto meta = _server.metadata(QStringLiteral("alice"), QStringLiteral("file.bin"));
        const auto outcome = get(QStringLiteral("file.bin"), {}, 0);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.errorStatus, SyncFileItem::NoStatus);
        QCOMPARE(outcome.written, _data);
        QCOMPARE(outcome.etag, Utility::normalizeEtag(meta.value(QStringLiteral("etag")).toString()));
        QCOMPARE(outcome.lastModified, 1700000000);
        const auto headers = lastGetHeaders();
        QVERIFY(!headers.contains(QStringLiteral("range")));
        QVERIFY(!headers.contains(QStringLiteral("accept-ranges")));
    }

    void resumeAppendsTheRange()
    {
        const auto outcome = get(QStringLiteral("file.bin"), _data.left(1000), 1000);
        QCOMPARE(outcome.errorStatus, SyncFileItem::NoStatus);
        QCOMPARE(outcome.resumeStart, 1000);
        QCOMPARE(outcome.written, _data);
        const auto headers = lastGetHeaders();
        QCOMPARE(headers.value(QStringLiteral("range")).toString(), QStringLiteral("bytes=1000-"));
        QCOMPARE(headers.value(QStringLiteral("accept-ranges")).toString(), QStringLiteral("bytes"));
    }

    void wholeFileInsteadOfRangeStartsOver()
    {
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "file\\.bin$"}, {"removeHeaders", QJsonArray{"Content-Range"}}}) >= 0);
        const auto outcome = get(QStringLiteral("file.bin"), QByteArray("old partial content"), 1000);
        QCOMPARE(outcome.errorStatus, SyncFileItem::NoStatus);
        QCOMPARE(outcome.resumeStart, 0);
        // The server's partial body without a range is taken as the whole content: the old bytes are gone.
        QCOMPARE(outcome.written, _data.mid(1000));
    }

    // A resumed download whose server ignores the range: the whole file comes, with its whole length, and
    // replaces the partial content. The download sets the expected length of the rest.
    void resumeAnsweredWithTheWholeFile_data()
    {
        QTest::addColumn<bool>("ignoreRange");
        QTest::addColumn<qint64>("expectedLength");
        QTest::addColumn<qint64>("resumeStart");
        const qint64 rest = _data.size() - 1000;
        QTest::newRow("range answered") << false << rest << qint64(1000);
        QTest::newRow("range ignored, rest expected") << true << rest << qint64(0);
        QTest::newRow("range ignored, no length expected") << true << qint64(-1) << qint64(0);
    }

    void resumeAnsweredWithTheWholeFile()
    {
        QFETCH(bool, ignoreRange);
        QFETCH(qint64, expectedLength);
        if (ignoreRange) {
            QVERIFY(_server.addFault({{"method", "GET"}, {"path", "file\\.bin$"}, {"ignoreRange", true}}) > 0);
        }
        const auto outcome = get(QStringLiteral("file.bin"), _data.left(1000), 1000, {},
            [expectedLength](GETFileJob *job) { job->setExpectedContentLength(expectedLength); });
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.errorStatus, SyncFileItem::NoStatus);
        QCOMPARE(outcome.httpStatus, ignoreRange ? 200 : 206);
        QTEST(outcome.resumeStart, "resumeStart");
        QCOMPARE(outcome.written, _data);
    }

    // A refused reply leaves the device as it was.
    void refusedReplies_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<qint64>("resumeStart");
        QTest::addColumn<QString>("expectedEtag");
        QTest::addColumn<qint64>("expectedLength");
        QTest::addColumn<QString>("message");
        // Refused as a reply of another version of the file: the server's file changed since it was listed.
        QTest::addColumn<bool>("otherVersion");
        const QJsonObject none;
        QTest::newRow("no etag") << QJsonObject{{"removeHeaders", QJsonArray{"ETag", "HV-ETag"}}} << qint64(0) << QString() << qint64(-1)
                                 << QStringLiteral("No E-Tag received from server, check Proxy/Gateway") << false;
        QTest::newRow("different etag") << none << qint64(1000) << QStringLiteral("other") << qint64(-1)
                                        << QStringLiteral("We received a different E-Tag for resuming. Retrying next time.") << true;
        QTest::newRow("different length") << none << qint64(0) << QString() << qint64(1999)
                                          << QStringLiteral("We received an unexpected download Content-Length.") << true;
        QTest::newRow("different length, resumed") << none << qint64(1000) << QString() << qint64(999)
                                                   << QStringLiteral("We received an unexpected download Content-Length.") << true;
        QTest::newRow("different length, at odds with the range")
            << QJsonObject{{"headers", QJsonObject{{"Content-Range", "bytes 1000-1499/2000"}}}} << qint64(1000) << QString() << qint64(999)
            << QStringLiteral("We received an unexpected download Content-Length.") << false;
        QTest::newRow("wrong range start") << QJsonObject{{"headers", QJsonObject{{"Content-Range", "bytes 0-1999/2000"}}}} << qint64(1000) << QString()
                                           << qint64(-1) << QStringLiteral("Server returned wrong content-range") << false;
        QTest::newRow("range for a whole-file request") << QJsonObject{{"headers", QJsonObject{{"Content-Range", "bytes 5-1999/2000"}}}} << qint64(0)
                                                        << QString() << qint64(-1) << QStringLiteral("Server returned wrong content-range") << false;
    }

    void refusedReplies()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(qint64, resumeStart);
        QFETCH(QString, expectedEtag);
        QFETCH(qint64, expectedLength);
        if (!fault.isEmpty()) {
            fault.insert(QStringLiteral("method"), QStringLiteral("GET"));
            fault.insert(QStringLiteral("path"), QStringLiteral("file\\.bin$"));
            QVERIFY(_server.addFault(fault) >= 0);
        }
        const QByteArray initial = _data.left(resumeStart);
        const auto outcome = get(QStringLiteral("file.bin"), initial, resumeStart, expectedEtag,
            [expectedLength](GETFileJob *job) { job->setExpectedContentLength(expectedLength); });
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.errorStatus, SyncFileItem::NormalError);
        QTEST(outcome.errorString, "message");
        QTEST(outcome.otherVersion, "otherVersion");
        QCOMPARE(outcome.written, initial);
    }

    void emptyHvEtagFallsBackToEtag()
    {
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "file\\.bin$"}, {"headers", QJsonObject{{"HV-ETag", ""}, {"ETag", "W/\"abc-gzip\""}}}}) >= 0);
        const auto outcome = get(QStringLiteral("file.bin"), {}, 0, QStringLiteral("abc"));
        QCOMPARE(outcome.errorStatus, SyncFileItem::NoStatus);
        QCOMPARE(outcome.etag, QStringLiteral("abc"));
        QCOMPARE(outcome.written, _data);
    }

    void anyLengthWithoutExpectation()
    {
        const auto outcome = get(QStringLiteral("file.bin"), {}, 0, {}, [](GETFileJob *job) { QCOMPARE(job->expectedContentLength(), -1); });
        QCOMPARE(outcome.errorStatus, SyncFileItem::NoStatus);
        QCOMPARE(outcome.written, _data);
    }

    void errorRepliesWriteNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("304") << 304;
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }

    void errorRepliesWriteNothing()
    {
        QFETCH(int, status);
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "file\\.bin$"}, {"status", status}, {"body", "error body"}}) >= 0);
        const auto outcome = get(QStringLiteral("file.bin"), {}, 0);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.httpStatus, status);
        QCOMPARE(outcome.errorStatus, SyncFileItem::NoStatus);
        QVERIFY(outcome.written.isEmpty());
    }

    void timeoutIsFatal()
    {
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "file\\.bin$"}, {"stall", true}}) >= 0);
        const auto outcome = get(QStringLiteral("file.bin"), {}, 0, {}, [](GETFileJob *job) { job->setTimeout(300ms); });
        QVERIFY(_server.clearFaults());
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.errorStatus, SyncFileItem::FatalError);
        QCOMPARE(outcome.errorString, QStringLiteral("Connection Timeout"));
        QVERIFY(outcome.written.isEmpty());
    }

    void ownAbortIsNoTimeout()
    {
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "file\\.bin$"}, {"stall", true}}) >= 0);
        const auto outcome = get(QStringLiteral("file.bin"), {}, 0, {}, [](GETFileJob *job) {
            QTimer::singleShot(100, job, [job] { job->abort(); });
        });
        QVERIFY(_server.clearFaults());
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.errorStatus, SyncFileItem::NoStatus);
        QVERIFY(outcome.errorString != QStringLiteral("Connection Timeout"));
    }

    // Finishing lifts every limit, so nothing of the body stays behind in the reply.
    void limitsAreLiftedAtTheEnd_data()
    {
        QTest::addColumn<bool>("choked");
        QTest::newRow("choked") << true;
        QTest::newRow("out of quota") << false;
    }

    void limitsAreLiftedAtTheEnd()
    {
        QFETCH(bool, choked);
        const auto outcome = get(QStringLiteral("file.bin"), {}, 0, {}, [choked](GETFileJob *job) {
            if (choked) {
                job->setChoked(true);
            } else {
                job->setBandwidthLimited(true);
            }
        });
        QCOMPARE(outcome.errorStatus, SyncFileItem::NoStatus);
        QCOMPARE(outcome.written, _data);
    }
};

QTEST_GUILESS_MAIN(TestGetFileJob)
#include "tst_getfilejob.moc"
