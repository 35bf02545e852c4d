/*
 * Runs the WebDAV jobs against a test server and checks both the requests it logs and the results
 * the jobs signal. One server and one account are shared by the whole class; init resets the
 * server before each test function and each data row. Listings go through list(), which starts a
 * PropfindJob and gathers its signals into a Listing. Tests that need a bad or special reply plant
 * it with addFault first, so the next matching request gets it instead of real content.
 */
#include "account/account.h"
#include "networkjobs/webdav/entityexistsjob.h"
#include "networkjobs/webdav/mkcoljob.h"
#include "networkjobs/webdav/privatelink.h"
#include "networkjobs/webdav/propfindjob.h"
#include "networkjobs/webdav/requestetagjob.h"
#include "networktestsupport/requestlog.h"
#include "networktestsupport/testaccount.h"
#include "support/testserver.h"
#include "networktestsupport/testcredentials.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

class TestWebDavJobs : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    AccountPtr _account;

    QUrl davUrl() const { return _server.davUrl(Test::TestServer::personalSpaceId); }
    QString davPath() const { return QStringLiteral("/dav/spaces/") + Test::TestServer::personalSpaceId; }

    // What one PropfindJob signalled. ok and error are separate flags, so a test can tell a job
    // that gave neither signal, or both, from a plain success or failure.
    struct Listing
    {
        QStringList names;
        // Runs parallel to names: both grow in the same slot, so an index found in names is valid
        // here too.
        QList<QMap<QString, QString>> properties;
        QStringList folders;
        bool ok = false;
        bool error = false;
        QString listingError;
        QHash<QString, qint64> sizes;
    };

    // Makes a blocking call of the asynchronous job: the slots fill the result while wait() runs
    // the event loop. sizes() and listingErrorString() are copied inside the slots, so nothing is
    // read from the job after it has finished.
    Listing list(const QString &path, PropfindJob::Depth depth, const QList<QByteArray> &properties)
    {
        Listing result;
        auto *job = new PropfindJob(_account, davUrl(), path, depth, this);
        job->setProperties(properties);
        connect(job, &PropfindJob::directoryListingIterated, this, [&](const QString &name, const QMap<QString, QString> &props) {
            result.names.append(name);
            result.properties.append(props);
        });
        connect(job, &PropfindJob::directoryListingSubfolders, this, [&](const QStringList &items) { result.folders = items; });
        connect(job, &PropfindJob::finishedWithoutError, this, [&] {
            result.ok = true;
            result.sizes = job->sizes();
        });
        connect(job, &PropfindJob::finishedWithError, this, [&] {
            result.error = true;
            result.listingError = job->listingErrorString();
        });
        // The spy has to exist before start(), as it records only signals emitted after its
        // construction.
        QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
        job->start();
        if (!finished.wait(20000)) {
            // The QFAIL and QVERIFY macros contain a plain return and do not compile in a function
            // that returns a value. qFail only records the failure, so the function goes on to
            // return what it has.
            QTest::qFail("the listing did not finish", __FILE__, __LINE__);
        }
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here keeps Qt Test from running the test functions, which could do nothing
        // without the server.
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        _account = Test::makeTestAccount(_server.url());
    }

    void init() { QVERIFY(_server.reset()); }

    void createAndList()
    {
        // The space in the name has to be encoded for the request; the listing below must give it
        // back decoded.
        auto *mkcol = new MkColJob(_account, davUrl(), QStringLiteral("new folder"), {{"X-Test", "1"}}, this);
        QSignalSpy created(mkcol, &MkColJob::finishedWithoutError);
        mkcol->start();
        QVERIFY(created.wait());
        // Read before the listing below, whose PROPFIND becomes the newest log entry.
        const auto mkcolRequest = _server.requestLog().last().toObject();
        QCOMPARE(mkcolRequest.value(QStringLiteral("method")).toString(), QStringLiteral("MKCOL"));
        // The header went out as X-Test, but the log is searched with lower-case names.
        QCOMPARE(mkcolRequest.value(QStringLiteral("headers")).toObject().value(QStringLiteral("x-test")).toString(), QStringLiteral("1"));

        const auto listing = list(QString(), PropfindJob::Depth::One,
            {QByteArrayLiteral("resourcetype"), QByteArrayLiteral("getetag"), QByteArrayLiteral("http://veltaro.eu/ns:size"),
                QByteArrayLiteral("http://veltaro.eu/ns:id")});
        QVERIFY(listing.ok);
        QVERIFY(!listing.error);
        // The first entry is the listed folder itself, ahead of its children.
        QCOMPARE(listing.names.first(), davPath());
        const QString folder = davPath() + QStringLiteral("/new folder");
        QVERIFY(listing.names.contains(folder));
        // names holds a folder without a trailing slash, while folders and sizes hold the same
        // path with one.
        QVERIFY(listing.folders.contains(folder + QLatin1Char('/')));
        const auto props = listing.properties.at(listing.names.indexOf(folder));
        QVERIFY(!props.value(QStringLiteral("getetag")).isEmpty());
        // The property was requested with its namespace but is delivered under its local name
        // alone.
        QVERIFY(!props.value(QStringLiteral("id")).isEmpty());
        QVERIFY(listing.sizes.contains(folder + QLatin1Char('/')));

        const auto request = _server.requestLog().last().toObject();
        QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("PROPFIND"));
        const auto headers = request.value(QStringLiteral("headers")).toObject();
        QCOMPARE(headers.value(QStringLiteral("depth")).toString(), QStringLiteral("1"));
        QCOMPARE(headers.value(QStringLiteral("prefer")).toString(), QStringLiteral("return=minimal"));
    }

    void depthZeroDeliversOne()
    {
        const auto listing = list(QString(), PropfindJob::Depth::Zero, {QByteArrayLiteral("getetag")});
        QVERIFY(listing.ok);
        // Comparing the whole list, not just the first entry, makes the test fail if a child is
        // delivered as well.
        QCOMPARE(listing.names, QStringList{davPath()});
    }

    void etag()
    {
        auto *job = new RequestEtagJob(_account, davUrl(), QString(), this);
        QString etag;
        // The ETag is copied in the slot, through the success signal that the job shares with
        // PropfindJob. If the job fails, etag stays empty and the check below catches it.
        connect(job, &PropfindJob::finishedWithoutError, this, [&] { etag = job->etag(); });
        QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
        job->start();
        QVERIFY(finished.wait());
        QVERIFY(!etag.isEmpty());
        // On the wire an ETag stands in double quotes; the job has to strip them.
        QVERIFY(!etag.contains(QLatin1Char('"')));
    }

    void requestBody()
    {
        QCOMPARE(PropfindJob::requestBody({}),
            QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop></d:prop></d:propfind>\n"));
        // The last colon separates namespace and name: "urn:a:b:name" becomes name in "urn:a:b",
        // and the colon of "http:" does not split. Without a colon, as in "getetag", the name
        // belongs to DAV: and takes the d prefix.
        QCOMPARE(PropfindJob::requestBody({"getetag", "http://veltaro.eu/ns:id", "urn:a:b:name"}),
            QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:getetag/>"
                       "<id xmlns=\"http://veltaro.eu/ns\"/><name xmlns=\"urn:a:b\"/></d:prop></d:propfind>\n"));
    }

    // A bad listing is an error of the job and delivers nothing.
    void badListings_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("body");
        // False where only the status is wrong: the job still fails, but its listing error stays
        // empty.
        QTest::addColumn<bool>("hasListingError");
        const QString path = QStringLiteral("/dav/spaces/") + Test::TestServer::personalSpaceId;
        // %1 takes the href and %2 any further responses. The two-argument arg() fills both in one
        // pass, so a percent sign in the first value is not taken for a marker.
        const QString ok = QStringLiteral("<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>%1</d:href>"
                                          "<d:propstat><d:prop><d:getetag>e</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                                          "</d:response>%2</d:multistatus>");
        const QString outside = QStringLiteral("<d:response><d:href>/dav/spaces/other/x</d:href></d:response>");
        QTest::newRow("href outside the path") << 207 << "application/xml; charset=utf-8" << ok.arg(path, outside) << true;
        // The closing multistatus tag has 16 characters, so cutting 10 leaves "</d:mu". The
        // response before it is complete, and only the end of the document shows the damage.
        QTest::newRow("truncated") << 207 << "application/xml; charset=utf-8" << ok.arg(path, QString()).chopped(10) << true;
        QTest::newRow("text/xml") << 207 << "text/xml; charset=utf-8" << ok.arg(path, QString()) << true;
        // Differs from the content type of the other rows by one space only, and is refused all
        // the same.
        QTest::newRow("no space before charset") << 207 << "application/xml;charset=utf-8" << ok.arg(path, QString()) << true;
        QTest::newRow("not 207") << 200 << "application/xml; charset=utf-8" << ok.arg(path, QString()) << false;
    }

    void badListings()
    {
        QFETCH(int, status);
        QFETCH(QString, contentType);
        QFETCH(QString, body);
        QFETCH(bool, hasListingError);
        // addFault returns a positive id when the server has taken the rule. It must be in place
        // before the job sends its request.
        QVERIFY(_server.addFault({{"method", "PROPFIND"}, {"status", status}, {"body", body}, {"headers", QJsonObject{{"Content-Type", contentType}}}}) > 0);
        const auto listing = list(QString(), PropfindJob::Depth::One, {QByteArrayLiteral("getetag")});
        QVERIFY(listing.error);
        QVERIFY(!listing.ok);
        // In most rows the first response is well formed, so this also checks that no entry is
        // handed out before the whole reply has been accepted.
        QVERIFY(listing.names.isEmpty());
        QCOMPARE(!listing.listingError.isEmpty(), hasListingError);
    }

    void entityExists()
    {
        auto *job = new EntityExistsJob(_account, davUrl(), QStringLiteral("missing.txt"), this);
        int status = 0;
        // The signal comes for a missing file too, so the answer lies in the status of the reply.
        // A status still 0 at the end would mean that the signal never came.
        connect(job, &EntityExistsJob::exists, this, [&](QNetworkReply *reply) { status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); });
        QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
        job->start();
        QVERIFY(finished.wait());
        QCOMPARE(status, 404);
        QCOMPARE(_server.requestLog().last().toObject().value(QStringLiteral("method")).toString(), QStringLiteral("HEAD"));
    }

    // The link goes to the browser and the shell: only a web link may come out of the lookup.
    void privateLink_data()
    {
        QTest::addColumn<QString>("link");
        // Empty when the link must be dropped.
        QTest::addColumn<QString>("delivered");
        QTest::newRow("https") << "https://elsewhere.example/f/1" << "https://elsewhere.example/f/1";
        QTest::newRow("http") << "http://127.0.0.1/f/1" << "http://127.0.0.1/f/1";
        QTest::newRow("local file") << "file:///bin/sh" << "";
        QTest::newRow("script") << "javascript:alert(1)" << "";
        QTest::newRow("network share") << "smb://host/share/run.exe" << "";
    }

    void privateLink()
    {
        QFETCH(QString, link);
        QFETCH(QString, delivered);
        const QString body = QStringLiteral("<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:v=\"http://veltaro.eu/ns\"><d:response><d:href>%1</d:href>"
                                            "<d:propstat><d:prop><v:privatelink>%2</v:privatelink></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                                            "</d:response></d:multistatus>")
                                 .arg(davPath(), link);
        QVERIFY(_server.addFault({{"method", "PROPFIND"}, {"status", 207}, {"body", body},
                    {"headers", QJsonObject{{"Content-Type", "application/xml; charset=utf-8"}}}})
            > 0);
        _account->setCapabilities(Capabilities(_account->url(), {{QStringLiteral("files"), QVariantMap{{QStringLiteral("privateLinks"), true}}}}));
        // ignoreMessage must precede the warning, and the test fails if the announced message does
        // not come. It is therefore set only for the rows whose link is dropped.
        if (delivered.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Ignoring a private link that is no web link:")));
        }
        QObject target;
        QList<QUrl> links;
        fetchPrivateLinkUrl(_account, davUrl(), QString(), &target, [&](const QUrl &url) { links.append(url); });
        // The call returns no job, so the test finds it as a child of the target object. It is
        // already started, and its reply can arrive only once wait() runs the event loop.
        auto *job = target.findChild<AbstractNetworkJob *>();
        QVERIFY(job);
        QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
        QVERIFY(finished.wait(20000));
        // The account is shared with the other test functions, so the capability set above is
        // taken off again.
        _account->setCapabilities(Capabilities(_account->url(), {}));
        // For a dropped link the callback must not run at all: a call with an empty URL would also
        // fail here.
        QCOMPARE(links, delivered.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(delivered)});
    }

    void mkcolError()
    {
        // MKCOL creates one collection and not its parents. With no a/b on the server, the request
        // has to be refused.
        auto *job = new MkColJob(_account, davUrl(), QStringLiteral("a/b/c"), {}, this);
        QSignalSpy failed(job, &MkColJob::finishedWithError);
        job->start();
        QVERIFY(failed.wait());
    }
};

QTEST_GUILESS_MAIN(TestWebDavJobs)
#include "tst_webdavjobs.moc"
