/*
 * Runs network jobs against a local test server and checks both what each job reports and what the
 * server saw of it. One server and one account serve all tests: initTestCase builds the account
 * once, and Qt Test calls init before each test and each data row to reset the server. A test adds
 * fault rules where it needs a special answer, creates a job, connects to finishedSignal and then
 * drives the job with runJob. Results are read in that handler, either checked there or copied
 * into locals that are checked after runJob returns.
 */
#include "account/account.h"
#include "capabilities/capabilities.h"
#include "networkjobs/jsonjob/jsonapijob.h"
#include "networkjobs/simplenetworkjob/simplenetworkjob.h"
#include "networktestsupport/requestlog.h"
#include "networktestsupport/serverhelpers.h"
#include "networktestsupport/testaccount.h"
#include "support/testserver.h"
#include "networktestsupport/testcredentials.h"

#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

class TestJsonJobs : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    AccountPtr _account;

    // Call this only after a request has been made: QJsonArray::last() must not be used on an
    // empty array.
    QJsonObject lastRequest() { return _server.requestLog().last().toObject(); }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the remaining tests, so none of them runs with a null
        // account.
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        _account = Test::makeTestAccount(_server.url());
    }

    void init() { QVERIFY(_server.reset()); }

    // The capabilities of a real reply, read as the console client and the GUI read them.
    void capabilities()
    {
        auto *job = new JsonApiJob(_account, QStringLiteral("ocs/v1.php/cloud/capabilities"), {}, {}, this);
        // The handler below fills these locals by reference while runJob is running, and the
        // checks read them afterwards.
        QVariantMap map;
        bool success = false;
        connect(job, &AbstractNetworkJob::finishedSignal, this, [&] {
            success = job->ocsSuccess();
            // A missing level yields an empty object, so a reply of another shape ends as an empty
            // map and not as a crash.
            map = job->data().value(QStringLiteral("ocs")).toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("capabilities")).toObject().toVariantMap();
        });
        QVERIFY(Test::runJob(job));
        QVERIFY(success);
        const Capabilities caps(_account->url(), map);
        QVERIFY(caps.isValid());
        QVERIFY(caps.tusSupport().isValid());
        QVERIFY(caps.spacesSupport().enabled);
        QCOMPARE(caps.status().productVersion, QStringLiteral("4.0.0"));
        QCOMPARE(caps.remotePollInterval(), std::chrono::seconds(60));
        QVERIFY(caps.appProviders().appsUrl.toString().startsWith(_server.url().toString()));

        QSignalSpy changed(_account.data(), &Account::capabilitiesChanged);
        QSignalSpy version(_account.data(), &Account::serverVersionChanged);
        _account->setCapabilities(caps);
        // The second call passes equal capabilities. The counts of 1 below demand that it emits
        // neither signal again.
        _account->setCapabilities(caps);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(version.count(), 1);
        QCOMPARE(_account->serverSupportLevel(), Account::ServerSupportLevel::Supported);

        // Nothing above may send a further request, or the last log entry would no longer be the
        // capabilities one.
        const auto request = lastRequest();
        // The caller gave neither the format parameter nor the header checked next; the job has to
        // add both.
        QCOMPARE(request.value(QStringLiteral("url")).toString(), QStringLiteral("/ocs/v1.php/cloud/capabilities?format=json"));
        QCOMPARE(request.value(QStringLiteral("headers")).toObject().value(QStringLiteral("ocs-apirequest")).toString(), QStringLiteral("true"));
    }

    void ocsStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("ocsStatus");
        QTest::addColumn<bool>("dataEmpty");
        QTest::newRow("json 100") << 200 << "{\"ocs\": {\"meta\": {\"statuscode\": 100, \"message\": \"OK\"}, \"data\": {}}}" << 100 << false;
        // The data counts as filled although there is no "data" key, because data() is the whole
        // root object and not the part below "ocs".
        QTest::newRow("json 997") << 200 << "{\"ocs\": {\"meta\": {\"statuscode\": 997}}}" << 997 << false;
        // The body is no JSON, so data() stays empty, yet the status code is still found in the
        // XML.
        QTest::newRow("xml 997") << 200 << "<?xml version=\"1.0\"?><ocs><meta><statuscode>997</statuscode></meta></ocs>" << 997 << true;
        // Valid JSON, but the matching text inside a string is taken as the status: 42 is reported
        // and the data is empty.
        QTest::newRow("status code text inside json") << 200 << "{\"x\": \"<statuscode>42</statuscode>\"}" << 42 << true;
        // With an HTTP error the 100 in the body must not count: the status stays 0 and the data
        // empty.
        QTest::newRow("http 401") << 401 << "{\"ocs\": {\"meta\": {\"statuscode\": 100}}}" << 0 << true;
        QTest::newRow("json array") << 200 << "[1, 2]" << 0 << true;
    }

    void ocsStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, ocsStatus);
        QFETCH(bool, dataEmpty);
        // The rule stays in force for the whole row, so a repeated request would get the same
        // answer.
        QVERIFY(_server.addFault({{"path", "^/ocs/"}, {"status", status}, {"body", body}, {"times", "always"}}) > 0);
        auto *job = new JsonApiJob(_account, QStringLiteral("ocs/v2.php/cloud/user"), {}, {}, this);
        connect(job, &AbstractNetworkJob::finishedSignal, this, [&] {
            // A failing QCOMPARE leaves just this lambda. The test function goes on, but Qt Test
            // has recorded the failure.
            QCOMPARE(job->ocsStatus(), ocsStatus);
            // Only the "json 100" row makes the right side true; 997, 42 and 0 all have to report
            // no success.
            QCOMPARE(job->ocsSuccess(), ocsStatus == 100 || ocsStatus == 200);
            QCOMPARE(job->data().isEmpty(), dataEmpty);
        });
        QVERIFY(Test::runJob(job));
    }

    void invalidJson()
    {
        QVERIFY(_server.addFault({{"path", "^/ocs/"}, {"status", 200}, {"body", "not json"}}) > 0);
        // The job itself still has to finish normally; the broken body shows up in parseError()
        // alone.
        auto *job = new JsonJob(_account, _server.url(), QStringLiteral("ocs/v2.php/cloud/user"), QByteArrayLiteral("GET"), this);
        connect(job, &AbstractNetworkJob::finishedSignal, this, [&] {
            QVERIFY(job->parseError().error != QJsonParseError::NoError);
            QVERIFY(job->data().isEmpty());
        });
        QVERIFY(Test::runJob(job));
    }

    void formPairs_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("contentType");
        const QString form = QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8");
        // The pair value "x y+" becomes "x%20y%2B": a bare plus would be read as a space by a form
        // decoder. The lower-case row shows that the verb is compared with case, so "post" is
        // handled like GET.
        QTest::newRow("GET in the query") << QByteArray("GET") << "a=1&b=x%20y%2B" << QString();
        QTest::newRow("POST in the body") << QByteArray("POST") << "" << form;
        QTest::newRow("lower-case post in the query") << QByteArray("post") << "a=1&b=x%20y%2B" << QString();
    }

    void formPairs()
    {
        QFETCH(QByteArray, verb);
        const SimpleNetworkJob::UrlQuery pairs{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("x y+")}};
        QCOMPARE(SimpleNetworkJob::formEncoded(pairs), QByteArray("a=1&b=x%20y%2B"));
        auto *job = new SimpleNetworkJob(_account, _server.url(), QStringLiteral("status.php"), verb, pairs, {}, this);
        QString sentQuery;
        QString sentType;
        connect(job, &AbstractNetworkJob::finishedSignal, this, [&] {
            // FullyEncoded keeps %20 and %2B as they were sent; the default format could decode
            // some of them and spoil the comparison.
            sentQuery = job->reply()->request().url().query(QUrl::FullyEncoded);
            sentType = job->reply()->request().header(QNetworkRequest::ContentTypeHeader).toString();
        });
        QVERIFY(Test::runJob(job));
        // QTEST fetches the named column itself, which is why "query" and "contentType" have no
        // QFETCH above.
        QTEST(sentQuery, "query");
        QTEST(sentType, "contentType");
    }

    // The exact URL also proves that k=v did not slip into the query of a POST.
    void ocsPostCarriesFormatInUrl()
    {
        auto *job = new JsonApiJob(_account, QStringLiteral("ocs/v2.php/cloud/user"), QByteArrayLiteral("POST"),
            {{QStringLiteral("k"), QStringLiteral("v")}}, {}, this);
        QVERIFY(Test::runJob(job));
        QCOMPARE(lastRequest().value(QStringLiteral("url")).toString(), QStringLiteral("/ocs/v2.php/cloud/user?format=json"));
    }

    void replyHooksSeeRetries()
    {
        // The first two requests for status.php get a redirect and the third gets the normal
        // answer, which makes 2 + 1 = 3 replies for the hook to see.
        QVERIFY(_server.addFault({{"path", "^/status.php$"}, {"status", 302}, {"times", 2},
            {"headers", QJsonObject{{"Location", Test::serverUrl(_server, QStringLiteral("x")).toString()}}}}) > 0);
        auto *job = new SimpleNetworkJob(_account, _server.url(), QStringLiteral("status.php"), QByteArrayLiteral("GET"), this);
        int hooks = 0;
        job->addNewReplyHook([&](QNetworkReply *) { ++hooks; });
        QVERIFY(Test::runJob(job));
        QCOMPARE(hooks, 3);
    }
};

QTEST_GUILESS_MAIN(TestJsonJobs)
#include "tst_jsonjobs.moc"
