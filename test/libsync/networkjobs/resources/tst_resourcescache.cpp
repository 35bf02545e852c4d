/*
 * Tests a cache that downloads pictures through an account and keeps them as files in a folder.
 * Most tests go through fetch, which runs one job to its end and copies status, file name and icon
 * state into an Outcome; the folder is then inspected directly with cacheFiles. One server, one
 * account and thus one cache folder are shared, so init resets the server and deletes the stored
 * files before each test and data row. Without that, the checks on the exact list of files would
 * depend on the test order.
 */
#include "account/account.h"
#include "networkjobs/resources/resourcejob.h"
#include "networkjobs/resources/resourcescache.h"
#include "networktestsupport/serverhelpers.h"
#include "networktestsupport/testaccount.h"
#include "support/testserver.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

namespace {

// Gives 32 lower-case hex digits, the form in which both halves of a cache file name are compared.
QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

}

class TestResourcesCache : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    AccountPtr _account;

    // The "$" of the id stays as it is: the path below the account URL names the same URL.
    QString imagePath() const { return QStringLiteral("space-images/%1/image.png").arg(Test::TestServer::projectSpaceId); }
    QUrl imageUrl() const { return _server.url().resolved(QUrl(imagePath())); }

    // What one finished job left behind.
    struct Outcome
    {
        int status = 0;
        QString fileName;
        bool iconNull = true;
    };

    // With an empty path, rootUrl is the complete address of the picture. Without cacheControl the
    // job keeps its own load setting.
    Outcome fetch(const QUrl &rootUrl, const QString &path = {}, Optional<QNetworkRequest::CacheLoadControl> cacheControl = {})
    {
        Outcome outcome;
        auto *job = _account->resourcesCache()->makeGetJob(rootUrl, path, this);
        if (cacheControl) {
            job->setCacheLoadControl(*cacheControl);
        }
        // The job pointer is captured by value and outcome by reference; outcome outlives the
        // signal because runJob is called in this same function.
        connect(job, &AbstractNetworkJob::finishedSignal, this, [&outcome, job] {
            outcome.status = job->httpStatusCode();
            outcome.fileName = job->cacheFileName();
            outcome.iconNull = job->asIcon().isNull();
        });
        if (!Test::runJob(job)) {
            // No HTTP status is -1, so the status check of the caller fails. The 404 and 500 rows
            // expect their real status, so runJob has to return true for HTTP errors too.
            outcome.status = -1;
        }
        return outcome;
    }

    // The name "x" serves to learn the folder; no such file is created. The listing leaves out
    // subfolders.
    QStringList cacheFiles() const { return QDir(QFileInfo(_account->resourcesCache()->path(QStringLiteral("x"))).absolutePath()).entryList(QDir::Files); }

    // A failing QVERIFY returns from this helper only; the calling test continues but is marked as
    // failed.
    void addFault(const QJsonObject &rule) { QVERIFY(_server.addFault(rule) > 0); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        _account = Test::makeTestAccount(_server.url());
    }

    void init()
    {
        QVERIFY(_server.reset());
        // Just the files go, not the folder, because the shared account goes on using it for the
        // next test.
        for (const auto &name : cacheFiles()) {
            QFile::remove(_account->resourcesCache()->path(name));
        }
    }

    // The account keeps its cache in a temporary folder below its own cache folder, removed with the account.
    void cacheFolder()
    {
        // A separate account is needed because this test destroys it, while the shared one must
        // last for the other tests.
        auto account = Test::makeTestAccount(_server.url());
        // QPointer turns null once the object is deleted, which the check after the reset relies
        // on.
        QPointer<ResourcesCache> cache = account->resourcesCache();
        QVERIFY(cache);
        QCOMPARE(cache->parent(), account.data());
        QCOMPARE(cache->account(), account.data());
        const QFileInfo file(cache->path(QStringLiteral("a.png")));
        QCOMPARE(file.fileName(), QStringLiteral("a.png"));
        QVERIFY(file.absoluteDir().exists());
        QVERIFY(file.absoluteDir().dirName().startsWith(QLatin1String("tmp.")));
        QCOMPARE(QDir::cleanPath(file.absoluteDir().absolutePath() + QStringLiteral("/..")),
            QDir::cleanPath(account->cacheDirectory() + QStringLiteral("/resources")));
        // Taken before the reset, since the cache can no longer be asked for its path afterwards.
        const QString folder = file.absolutePath();
        // This must drop the last reference. If anything still held the account, the cache and its
        // folder would survive and both checks below would fail.
        account.reset();
        QVERIFY(!cache);
        QVERIFY(!QDir(folder).exists());
    }

    // The picture is stored under digests of URL and ETag with the suffix of its type.
    void storesUnderUrlAndEtag()
    {
        // Asked directly and not through the account, so the credentials have to be given by hand.
        // The ETag is needed to work out the expected file name.
        const auto etag = _server.request("GET", imageUrl(), {}, {{"Authorization", Test::TestServer::basicAuthorization()}}).header("ETag");
        QVERIFY(!etag.isEmpty());

        const auto first = fetch(imageUrl());
        QCOMPARE(first.status, 200);
        // The URL as the request went out.
        const auto requests = _server.requestLog();
        const QUrl sentUrl = _server.url().resolved(QUrl(requests.last().toObject().value(QStringLiteral("url")).toString()));
        // The name is 32 digits, a dash, 32 digits and ".png", 69 characters in all. The logged
        // URL is used because the digest covers its exact spelling, and another escaping of the
        // same address would give another digest.
        QCOMPARE(first.fileName, QStringLiteral("%1-%2.png").arg(md5(sentUrl.toString().toLatin1()), md5(etag)));
        QVERIFY(!first.iconNull);
        QFile file(_account->resourcesCache()->path(first.fileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // These are the first four bytes of the PNG signature, so the stored file holds the
        // picture itself.
        QVERIFY(file.readAll().startsWith("\x89PNG"));
        file.close();

        // The same URL and ETag through the first form of the job, below the account URL: the same file.
        const auto second = fetch(_account->url(), QStringLiteral("space-images/%1/image.png").arg(Test::TestServer::projectSpaceId));
        QCOMPARE(second.fileName, first.fileName);
        // One entry after two downloads: the second one did not add a file.
        QCOMPARE(cacheFiles(), QStringList{first.fileName});

        // An answer from the account's HTTP cache does not write the existing file again.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The marker replaces the picture on disk. If the cached answer were written out again,
        // the PNG bytes would come back and the later comparison would fail.
        file.write("kept");
        file.close();
        // AlwaysCache prefers a cached answer whatever its age, so this step depends on the
        // fetches above having filled the HTTP cache.
        const auto cached = fetch(imageUrl(), {}, QNetworkRequest::AlwaysCache);
        QCOMPARE(cached.status, 200);
        QCOMPARE(cached.fileName, first.fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("kept"));
        file.close();

        // A new picture has a new ETag, so a new file; the old one stays.
        QVERIFY(Test::setSpaceImage(_server, QStringLiteral("project"), QSize(2, 2), Qt::blue));
        const auto changed = fetch(imageUrl());
        QCOMPARE(changed.status, 200);
        QVERIFY(changed.fileName != first.fileName);
        // The URL half of the name stays the same and the ETag half changes, which is what tells
        // two versions of one picture apart.
        QVERIFY(changed.fileName.startsWith(md5(sentUrl.toString().toLatin1())));
        QCOMPARE(cacheFiles().size(), 2);
    }

    // The suffix comes from the Content-Type, else from the data, else "unknown".
    void suffix_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("suffix");

        // An empty fault means that no rule is added and the server sends its own picture.
        QTest::newRow("Content-Type png") << QJsonObject{} << QStringLiteral("png");
        // Only the header is removed; the body is still the real picture, so its bytes have to
        // reveal the type.
        QTest::newRow("png data without Content-Type")
            << QJsonObject{{QStringLiteral("removeHeaders"), QJsonArray{QStringLiteral("Content-Type")}}} << QStringLiteral("png");
        QTest::newRow("Content-Type names the type")
            << QJsonObject{{QStringLiteral("status"), 200}, {QStringLiteral("body"), QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")},
                   {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Content-Type"), QStringLiteral("image/svg+xml")}}}}
            << QStringLiteral("svg");
        QTest::newRow("unknown Content-Type, text data")
            << QJsonObject{{QStringLiteral("status"), 200}, {QStringLiteral("body"), QStringLiteral("hello")},
                   {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Content-Type"), QStringLiteral("application/x-no-such-type")}}}}
            << QStringLiteral("txt");
        // The length 6 is required: without it the text would end at the leading zero byte and the
        // body would be empty, which is a different case.
        QTest::newRow("neither")
            << QJsonObject{{QStringLiteral("status"), 200}, {QStringLiteral("body"), QString::fromLatin1("\0\1\2\3\4\5", 6)},
                   {QStringLiteral("removeHeaders"), QJsonArray{QStringLiteral("Content-Type")}}}
            << QStringLiteral("unknown");
    }

    void suffix()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, suffix);
        if (!fault.isEmpty()) {
            // Each rule gets its path here, so the rows need to describe just the answer.
            fault.insert(QStringLiteral("path"), QStringLiteral("^/space-images/"));
            addFault(fault);
        }
        const auto outcome = fetch(imageUrl());
        QCOMPARE(outcome.status, 200);
        // Section -1 is the part after the last dot: "abc.png" gives "png".
        QCOMPARE(outcome.fileName.section(QLatin1Char('.'), -1), suffix);
        QCOMPARE(cacheFiles(), QStringList{outcome.fileName});
    }

    // Nothing is stored for an empty body or an error; the icon is null.
    void nothingStored_data()
    {
        QTest::addColumn<int>("status");
        // Tells whether the job reports a file name at all. For 200 with an empty body it does,
        // although no file is written, so a name is no proof that the file exists.
        QTest::addColumn<bool>("named");

        QTest::newRow("200, empty body") << 200 << true;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("500") << 500 << false;
    }

    void nothingStored()
    {
        QFETCH(int, status);
        QFETCH(bool, named);
        addFault({{QStringLiteral("path"), QStringLiteral("^/space-images/")}, {QStringLiteral("status"), status}, {QStringLiteral("body"), QString()}});
        if (!named) {
            // Qt Test fails a test when an announced message does not arrive, so the error rows
            // also require this warning. The row with 200 must not announce it.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Network error: ")));
        }
        const auto outcome = fetch(imageUrl());
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.fileName.isEmpty(), !named);
        QVERIFY(outcome.iconNull);
        QVERIFY(cacheFiles().isEmpty());
    }
};

// The jobs hand out icons, and icon code in Qt needs a GUI application object, so the guiless
// variant will not do.
QTEST_MAIN(TestResourcesCache)
#include "tst_resourcescache.moc"
