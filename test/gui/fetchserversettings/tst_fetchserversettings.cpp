/*
 * Runs FetchServerSettingsJob against a test server and checks what ends up in the account. The
 * job asks for the capabilities and reports its end; after an accepted reply come requests for the
 * user, the photo and, where the capabilities offer it, the app list. Tests therefore wait for the
 * finished signal first and poll for the later results. The server is shared by all tests, and
 * init clears its faults and request log, so a count covers one test only.
 */
#include "networktestsupport/requestlog.h"
#include "support/gui/guitestenvironment.h"
#include "support/testserver.h"

#include "account/account.h"
#include "appprovider/appprovider.h"
#include "fetchserversettings/fetchserversettingsjob.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMimeDatabase>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

namespace {
// Wraps data as an OCS reply: status 997 with empty data gives
// {"ocs":{"data":{},"meta":{"statuscode":997}}}. This status is independent of the HTTP status.
QString ocsBody(int statusCode, const QJsonObject &data)
{
    const QJsonObject body{{QStringLiteral("ocs"), QJsonObject{{QStringLiteral("meta"), QJsonObject{{QStringLiteral("statuscode"), statusCode}}},
                                                         {QStringLiteral("data"), data}}}};
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Names no app providers, so no request for the app list should follow from these.
const QJsonObject someCapabilities{{QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("core"), QJsonObject{{QStringLiteral("pollinterval"), 5000}}}}}};
}

class TestFetchServerSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    std::unique_ptr<Test::TestServer> _server;

    int requests(const QString &path) { return static_cast<int>(Test::requestsTo(*_server, path).size()); }

    // Starts a fetch and waits for its end; the follow-up requests may still run.
    bool fetch(const AccountPtr &account)
    {
        FetchServerSettingsJob job(account, nullptr);
        // Connected before start so that no signal is missed. The wait below counts only signals
        // that come after it begins: an end reported within start() itself would time out and give
        // false.
        QSignalSpy finished(&job, &FetchServerSettingsJob::finishedSignal);
        job.start();
        return finished.wait(20000) && finished.count() == 1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
        _server = Test::startServer(false);
        QVERIFY(_server);
    }

    void init()
    {
        QVERIFY(_server->clearFaults());
        QVERIFY(_server->clearRequestLog());
    }

    void everythingFetched()
    {
        const auto account = Test::accountWithTokens(*_server);
        QSignalSpy avatarChanged(account.data(), &Account::avatarChanged);
        FetchServerSettingsJob job(account, nullptr);
        // Starts as true so that the check below also fails if the handler never ran.
        bool nameKnownAtFinish = true;
        connect(&job, &FetchServerSettingsJob::finishedSignal, this, [&] { nameKnownAtFinish = !account->davDisplayName().isEmpty(); });
        QSignalSpy finished(&job, &FetchServerSettingsJob::finishedSignal);
        job.start();
        QVERIFY(finished.wait(20000));
        // The caller learns of the capabilities before any follow-up has answered.
        QVERIFY(!nameKnownAtFinish);
        QVERIFY(account->capabilities().raw().contains(QStringLiteral("core")));
        QVERIFY(!account->capabilities().raw().contains(QStringLiteral("cached")));

        QTRY_COMPARE_WITH_TIMEOUT(account->davDisplayName(), QStringLiteral("Alice Hansen"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(account->hasAvatar(), 20000);
        QCOMPARE(avatarChanged.count(), 1);
        const auto textType = QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain"));
        QTRY_VERIFY_WITH_TIMEOUT(account->appProvider().app(textType).isValid(), 20000);
        QCOMPARE(requests(QStringLiteral("/ocs/v2.php/cloud/capabilities")), 1);
        QCOMPARE(requests(QStringLiteral("/app/list")), 1);
    }

    void ocsStatus_data()
    {
        QTest::addColumn<int>("statusCode");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("100") << 100 << someCapabilities << true;
        QTest::newRow("200") << 200 << someCapabilities << true;
        QTest::newRow("997") << 997 << someCapabilities << false;
        // Accepted with nothing in it: the missing member reads as an empty object, so the
        // account's capabilities are expected to become empty.
        QTest::newRow("no capabilities member") << 100 << QJsonObject() << true;
    }

    void ocsStatus()
    {
        QFETCH(int, statusCode);
        QFETCH(QJsonObject, data);
        QFETCH(bool, accepted);
        // The HTTP status is 200 in every row; only the status code in the body decides.
        QVERIFY(_server->addFault(Test::alwaysFault(QStringLiteral("GET"), QStringLiteral("^/ocs/v2.php/cloud/capabilities$"), {{"status", 200}, {"body", ocsBody(statusCode, data)}})) >= 0);
        const auto account = Test::accountWithTokens(*_server);
        const auto before = account->capabilities().raw();
        // The end is reported for a refused reply too, so this must hold for 997 as well.
        QVERIFY(fetch(account));
        const QVariantMap expected = data.value(QStringLiteral("capabilities")).toObject().toVariantMap();
        // An accepted set replaces the old one whole, without merging; a refused one leaves what
        // the account had.
        QCOMPARE(account->capabilities().raw(), accepted ? expected : before);
        // Only an accepted reply is followed by the other requests.
        QTest::qWait(200);
        QCOMPARE(requests(QStringLiteral("/graph/v1.0/me")), accepted ? 1 : 0);
    }

    void withoutAppProviders()
    {
        QVERIFY(_server->addFault(Test::alwaysFault(QStringLiteral("GET"), QStringLiteral("^/ocs/v2.php/cloud/capabilities$"), {{"status", 200}, {"body", ocsBody(100, someCapabilities)}})) >= 0);
        const auto account = Test::accountWithTokens(*_server);
        QVERIFY(fetch(account));
        // The two counts below are read as soon as the photo request has arrived, so the user
        // request must be in the log by then.
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("/graph/v1.0/me/photo/$value")), 1, 20000);
        QCOMPARE(requests(QStringLiteral("/graph/v1.0/me")), 1);
        QCOMPARE(requests(QStringLiteral("/app/list")), 0);
    }

    void failedFollowUps()
    {
        // The anchor at the end keeps this fault off the photo path, which begins the same way.
        QVERIFY(_server->addFault(Test::alwaysFault(QStringLiteral("GET"), QStringLiteral("^/graph/v1.0/me$"), {{"status", 401}})) >= 0);
        QVERIFY(_server->addFault(Test::alwaysFault(QStringLiteral("GET"), QStringLiteral("^/graph/v1.0/me/photo/\\$value$"), {{"status", 200}, {"body", "not a picture"}})) >= 0);
        const auto account = Test::accountWithTokens(*_server);
        // Set beforehand, so that a refused user request can be seen to leave the name alone.
        account->setDavDisplayName(QStringLiteral("Known"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to read avatar image:")));
        QVERIFY(fetch(account));
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("/graph/v1.0/me/photo/$value")), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("/graph/v1.0/me")), 1, 20000);
        // The log can show a request before its reply has been handled; the pause gives both
        // replies time to take effect before the account is checked for staying unchanged.
        QTest::qWait(200);
        QCOMPARE(account->davDisplayName(), QStringLiteral("Known"));
        QVERIFY(!account->hasAvatar());
    }
};

QTEST_MAIN(TestFetchServerSettings)
#include "tst_fetchserversettings.moc"
