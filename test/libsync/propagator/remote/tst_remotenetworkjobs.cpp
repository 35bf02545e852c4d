/*
 * Starts single network jobs directly, without propagator or journal, and checks what they send
 * and report. Deletions, moves and uploads go through run(), which starts the job, waits for its
 * end and copies status, error and reply headers into an Outcome; the listing job is waited for in
 * its own test because it answers through callbacks. Results are compared with the server's side:
 * its request log, its metadata and the files in alice's space. The server is refilled before each
 * row, while the account is made once for all of them.
 */
#include "account/account.h"
#include "networktestsupport/testaccount.h"
#include "propagator/remote/deletejob.h"
#include "propagator/remote/movejob.h"
#include "propagator/remote/singleentrypropfind.h"
#include "networkjobs/webdav/propfindjob.h"
#include "propagator/upload/putfilejob.h"
#include "support/testserver.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

// The plain network jobs of propagation against the test server.
class TestRemoteNetworkJobs : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    AccountPtr _account;

    // Jobs take their source as this base URL plus a relative path, whereas MoveJob gets its
    // destination as a full path on the server, which davPath() begins.
    QUrl davUrl() const { return _server.davUrl(Test::TestServer::personalSpaceId); }
    QString davPath() const { return QStringLiteral("/dav/spaces/") + Test::TestServer::personalSpaceId; }

    struct Outcome
    {
        int status = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray etag;
        QByteArray fileId;
    };

    // Runs a job to its end and reads its reply before the job goes away.
    Outcome run(AbstractNetworkJob *job)
    {
        Outcome outcome;
        connect(job, &AbstractNetworkJob::finishedSignal, this, [&] {
            outcome.status = job->httpStatusCode();
            outcome.error = job->reply()->error();
            outcome.etag = job->reply()->rawHeader("HV-ETag");
            outcome.fileId = job->reply()->rawHeader("HV-FileId");
        });
        QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
        job->start();
        // QVERIFY contains a plain return, which does not compile in a function that returns a
        // value; the void lambda gives it a place. On a time-out the failure is recorded and run()
        // still returns, with status 0.
        [&] { QVERIFY(finished.wait(20000)); }();
        return outcome;
    }

    QByteArray serverFile(const QString &path) const
    {
        QFile file(_server.spacePath(QStringLiteral("alice")) + QLatin1Char('/') + path);
        // Reads the server's own storage instead of asking over the network. A missing file gives
        // the same empty array as an empty one, so callers compare with real content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        _account = Test::makeTestAccount(_server.url());
    }

    void init() { QVERIFY(_server.reset({{QStringLiteral("alice"), {{QStringLiteral("a.txt"), "alpha"}, {QStringLiteral("dir/b.txt"), "beta"}}}})); }

    void deleteFileAndFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("file") << QStringLiteral("a.txt") << 204;
        QTest::newRow("folder") << QStringLiteral("dir") << 204;
        // The job passes the 404 on as it is; treating it as a completed deletion is left to the
        // propagation built on it.
        QTest::newRow("missing") << QStringLiteral("none.txt") << 404;
    }

    void deleteFileAndFolder()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        const auto outcome = run(new DeleteJob(_account, davUrl(), path, this));
        QCOMPARE(outcome.status, status);
        QVERIFY(_server.metadata(QStringLiteral("alice"), path).isEmpty());
        const auto request = _server.requestLog().last().toObject();
        QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("DELETE"));
    }

    void destinationHeader_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("plain") << QStringLiteral("/dav/space/a.txt") << QByteArray("/dav/space/a.txt");
        // Each UTF-8 byte is encoded on its own, so "ä" becomes %C3%A4, while slashes stay as
        // separators.
        QTest::newRow("blank and umlaut") << QStringLiteral("/dav/space/New Folder/ä.txt") << QByteArray("/dav/space/New%20Folder/%C3%A4.txt");
        // Unencoded, "#" or "?" would end the path of a URL and "%" would start an escape; they
        // become %23, %3F and %25.
        QTest::newRow("reserved") << QStringLiteral("/d/a#b?c%d") << QByteArray("/d/a%23b%3Fc%25d");
    }

    void destinationHeader()
    {
        QFETCH(QString, destination);
        QFETCH(QByteArray, header);
        QCOMPARE(MoveJob::destinationHeader(destination), header);
    }

    void move()
    {
        const QString destination = davPath() + QStringLiteral("/New Folder/ä.txt");
        // A WebDAV MOVE does not create missing parents, so the destination folder has to exist
        // first.
        QVERIFY(!_server.makeRemoteFolder(QStringLiteral("alice"), QStringLiteral("New Folder")).isEmpty());
        const auto outcome = run(new MoveJob(_account, davUrl(), QStringLiteral("a.txt"), destination, {{"X-Extra", "1"}}, this));
        QCOMPARE(outcome.status, 201);
        QCOMPARE(serverFile(QStringLiteral("New Folder/ä.txt")), QByteArray("alpha"));
        const auto request = _server.requestLog().last().toObject();
        QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("MOVE"));
        QCOMPARE(request.value(QStringLiteral("headers")).toObject().value(QStringLiteral("x-extra")).toString(), QStringLiteral("1"));
    }

    void moveRefused()
    {
        QVERIFY(_server.setPermissions(QStringLiteral("alice"), QStringLiteral("a.txt"), QStringLiteral("RDW")));
        const auto outcome = run(new MoveJob(_account, davUrl(), QStringLiteral("a.txt"), davPath() + QStringLiteral("/z.txt"), {}, this));
        QCOMPARE(outcome.status, 403);
        // Qt maps a 403 to ContentAccessDenied. The source must still hold its content afterwards.
        QCOMPARE(outcome.error, QNetworkReply::ContentAccessDenied);
        QCOMPARE(serverFile(QStringLiteral("a.txt")), QByteArray("alpha"));
    }

    // A depth-0 listing ends in exactly one callback, and only the asked-for entry counts.
    void singleEntryPropfind_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("faultBody");
        QTest::addColumn<bool>("entry");
        QTest::addColumn<bool>("errorText");
        const QByteArray head = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:v=\"http://veltaro.eu/ns\">";
        // The explicit return type makes the concatenation a real QByteArray; with Qt's string
        // builder the bare expression would only refer to its parts.
        const auto entry = [&](const QByteArray &path) -> QByteArray {
            return "<d:response><d:href>" + davPath().toUtf8() + path + "</d:href><d:propstat><d:prop><v:permissions>RD</v:permissions></d:prop>"
              "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
        };
        QTest::newRow("file") << QStringLiteral("a.txt") << QByteArray() << true << false;
        QTest::newRow("folder") << QStringLiteral("dir") << QByteArray() << true << false;
        // Expects neither an entry nor a text: the error callback gets an empty string, so a
        // caller can tell a missing entry from an unusable answer.
        QTest::newRow("missing") << QStringLiteral("none.txt") << QByteArray() << false << false;
        QTest::newRow("no entry") << QStringLiteral("a.txt") << QByteArray(head + "</d:multistatus>") << false << true;
        QTest::newRow("foreign entry") << QStringLiteral("a.txt") << QByteArray(head + entry("/dir/b.txt") + "</d:multistatus>") << false << true;
        // "/a.txt.bak" begins with "/a.txt", so this row catches a comparison by prefix.
        QTest::newRow("sibling entry") << QStringLiteral("a.txt") << QByteArray(head + entry("/a.txt.bak") + "</d:multistatus>") << false << true;
        // The asked-for entry is present but comes second, and the result is still an error: a
        // foreign entry in front is not skipped.
        QTest::newRow("sibling first") << QStringLiteral("a.txt")
                                       << QByteArray(head + entry("/a.txt.bak") + entry("/a.txt") + "</d:multistatus>") << false << true;
    }

    void singleEntryPropfind()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, faultBody);
        QFETCH(bool, entry);
        QFETCH(bool, errorText);
        if (!faultBody.isEmpty()) {
            // Puts the row's XML in place of the server's answer. Status 207 and the XML content
            // type make it pass as a regular multistatus reply, so that its entries alone decide
            // the result.
            QVERIFY(_server.addFault({{QStringLiteral("method"), QStringLiteral("PROPFIND")}, {QStringLiteral("path"), QStringLiteral("a\\.txt$")},
                                         {QStringLiteral("status"), 207}, {QStringLiteral("body"), QString::fromUtf8(faultBody)},
                                         {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Content-Type"), QStringLiteral("application/xml; charset=utf-8")}}}})
                >= 0);
        }
        int entries = 0;
        int errors = 0;
        QMap<QString, QString> properties;
        QString error;
        // Properties are requested as namespace, colon and name but come back under the bare name,
        // as the lookups of "permissions" and "fileid" below show.
        auto *job = SingleEntryPropfind::create(
            _account, davUrl(), path, {QByteArrayLiteral("http://veltaro.eu/ns:permissions"), QByteArrayLiteral("http://veltaro.eu/ns:fileid")}, this,
            [&](const QMap<QString, QString> &props) {
                ++entries;
                properties = props;
            },
            [&](const QString &text) {
                ++errors;
                error = text;
            });
        QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
        job->start();
        QVERIFY(finished.wait(20000));
        // The sum catches a job that calls both callbacks, one of them twice or none. For
        // "missing" it is 0 + 1, with the error text still empty.
        QCOMPARE(entries + errors, 1);
        QCOMPARE(entries == 1, entry);
        QCOMPARE(!error.isEmpty(), errorText);
        if (entry) {
            QVERIFY(!properties.value(QStringLiteral("permissions")).isEmpty());
            QCOMPARE(properties.value(QStringLiteral("fileid")),
                _server.metadata(QStringLiteral("alice"), path).value(QStringLiteral("fileId")).toString());
        }
    }

    void put()
    {
        auto body = std::make_unique<QBuffer>();
        body->setData("fresh content");
        QVERIFY(body->open(QIODevice::ReadOnly));
        // The buffer is opened for reading before it is handed over, because the move gives its
        // ownership away.
        auto *job = new PUTFileJob(_account, davUrl(), QStringLiteral("c.txt"), std::move(body),
            {{"X-HV-Mtime", "1700000000"}, {"Content-Type", "application/octet-stream"}}, this);
        QCOMPARE(job->priority(), QNetworkRequest::LowPriority);
        // The spy has to exist before the start to see the progress signals, and it keeps its own
        // list, which can still be read after the job has ended.
        QSignalSpy progress(job, &PUTFileJob::uploadProgress);
        const auto outcome = run(job);
        QCOMPARE(outcome.status, 201);
        QVERIFY(!outcome.etag.isEmpty());
        QVERIFY(!outcome.fileId.isEmpty());
        QVERIFY(!progress.isEmpty());
        QCOMPARE(serverFile(QStringLiteral("c.txt")), QByteArray("fresh content"));
        QCOMPARE(_server.metadata(QStringLiteral("alice"), QStringLiteral("c.txt")).value(QStringLiteral("mtime")).toInteger(), 1700000000);
    }
};

QTEST_GUILESS_MAIN(TestRemoteNetworkJobs)
#include "tst_remotenetworkjobs.moc"
