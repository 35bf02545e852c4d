/*
 * Runs connection checks against a local test server and compares the reported status, the error
 * texts and the requests that the server logged. A test prepares the server's faults or settings,
 * builds an account with a good, refused or absent token, and then starts a validator, mostly
 * through validate(). The server, the two timeouts and the captive portal flag outlive a single
 * test, so init() puts them back before each test and data row. The request log shows how far a
 * check got: a failed probe of status.php must leave no request for the user behind.
 */
#include "networktestsupport/requestlog.h"
#include "creds/oauthtestsupport.h"
#include "support/gui/guitestenvironment.h"
#include "support/testserver.h"

#include "abstractnetworkjob/abstractnetworkjob.h"
#include "account/account.h"
#include "connectionvalidator/connectionvalidator.h"
#include "creds/httpcredentialsgui.h"
#include "networkinformation/networkinformation.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>
#include <QtNetwork/QTcpServer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace std::chrono_literals;
using CheckStatus = ConnectionValidator::Status;
using Mode = ConnectionValidator::ValidationMode;

namespace {
// What one check reported. The defaults describe a validator that has said nothing yet.
struct Outcome
{
    // Expected to be 1. More means repeated reports, and validate() sets -1 when the validator
    // outlives its check.
    int results = 0;
    CheckStatus status = CheckStatus::Undefined;
    QStringList errors;
};

// Runs one check to its end; a validator that never reports leaves results at 0.
Outcome validate(const AccountPtr &account, Mode mode, std::chrono::milliseconds wait = 20s)
{
    Outcome outcome;
    // Nothing here deletes the validator; it has to delete itself after reporting. The QPointer
    // turns null when that happens, which is what the second wait looks for.
    QPointer<ConnectionValidator> validator = new ConnectionValidator(account);
    QObject::connect(validator, &ConnectionValidator::connectionResult, [&outcome](CheckStatus status, const QStringList &errors) {
        ++outcome.results;
        outcome.status = status;
        outcome.errors = errors;
    });
    validator->checkServer(mode);
    // Waiting runs the event loop, which the network replies need. On a timeout the function
    // carries on, and the caller's comparison fails on the untouched defaults.
    if (!QTest::qWaitFor([&outcome] { return outcome.results > 0; }, static_cast<int>(wait.count()))) {
        qWarning() << "the validator did not report";
    }
    // The validator goes on the next turn of the event loop.
    if (!QTest::qWaitFor([&validator] { return validator.isNull(); }, 5000)) {
        qWarning() << "the validator was not deleted";
        // Overwrites even a good count, so that serverConditions() fails on its comparison with 1.
        outcome.results = -1;
    }
    return outcome;
}

}


// The tests share one plain HTTP server; tlsErrors() starts a second one with a certificate for
// itself.
class TestConnectionValidator : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    std::unique_ptr<Test::TestServer> _server;

    // "valid" gives working tokens and "bogus" a token that the server refuses. Any other word,
    // such as "none", leaves the account without tokens, which a check reports as
    // CredentialsNotReady.
    AccountPtr accountWithToken(const QString &token)
    {
        if (token == QLatin1String("valid")) {
            return Test::accountWithTokens(*_server);
        }
        auto account = Test::accountWithTokens(*_server, false);
        if (token == QLatin1String("bogus")) {
            account->setCredentials(new HttpCredentialsGui(QStringLiteral("bogus-token"), QString()));
        }
        return account;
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
        // A failed QCOMPARE leaves a test function at once, so clearing up at its end could be
        // skipped. Doing it here also empties the log, which lets the tests compare exact request
        // counts.
        QVERIFY(_server->clearFaults());
        QVERIFY(_server->configure({{QStringLiteral("status"), QJsonObject{{QStringLiteral("maintenance"), false}}}}));
        QVERIFY(_server->clearRequestLog());
        // Static values, lowered to 300 ms by the timeout tests. At 60 s the watchdog lies well
        // beyond the 20 s that validate() waits, so it does not decide the outcome of the other
        // tests.
        ConnectionValidator::WatchdogTimeout = 60s;
        AbstractNetworkJob::httpTimeout = AbstractNetworkJob::DefaultHttpTimeout;
        NetworkInformation::instance()->setForcedCaptivePortal(false);
    }

    void serverConditions_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QJsonObject>("faultRule");
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<CheckStatus>("expected");
        QTest::addColumn<QString>("expectedError");
        // True stands for exactly one logged request to /graph/v1.0/me, false for none.
        QTest::addColumn<bool>("asksAboutUser");

        // An empty object tells serverConditions() to leave the server as init() set it up.
        const QJsonObject none;
        QTest::newRow("up") << "valid" << none << none << CheckStatus::Connected << QString() << true;
        QTest::newRow("no token yet") << "none" << none << none << CheckStatus::CredentialsNotReady << QString() << false;
        // The token is present, so the check goes ahead; that it is wrong shows only in the answer
        // to the user request.
        QTest::newRow("refused token") << "bogus" << none << none << CheckStatus::CredentialsWrong << QString() << true;
        QTest::newRow("user request 503") << "valid" << Test::alwaysFault("GET", "^/graph/v1.0/me$", {{"status", 503}}) << none << CheckStatus::ServiceUnavailable
                                          << QString() << true;
        // The user request is still expected here: maintenance does not stop the check at the
        // probe, and the result matches that of the 503 row above.
        QTest::newRow("maintenance") << "valid" << none << QJsonObject{{"status", QJsonObject{{"maintenance", true}}}}
                                     << CheckStatus::ServiceUnavailable << QString() << true;
        // Undefined is also the default in Outcome, so the status alone would not show that a
        // report came. The comparison of results with 1 does.
        QTest::newRow("user request 404") << "valid" << Test::alwaysFault("GET", "^/graph/v1.0/me$", {{"status", 404}}) << none << CheckStatus::Undefined
                                          << QString() << true;
        // From here on the probe itself fails, which ends the check before the user request and
        // adds a text to the result.
        QTest::newRow("probe 404") << "valid" << Test::alwaysFault("GET", "^/status.php$", {{"status", 404}}) << none << CheckStatus::StatusNotFound
                                   << "Invalid HTTP status code received for status.php: 404" << false;
        // The body is valid JSON with a version but no "installed" key, so a 200 answer alone is
        // not enough to pass the probe.
        QTest::newRow("probe without installed") << "valid" << Test::alwaysFault("GET", "^/status.php$", {{"status", 200}, {"body", "{\"version\": \"1\"}"}})
                                                 << none << CheckStatus::StatusNotFound << "Did not receive expected reply from server" << false;
        // A 302 is refused with a text of its own. A 301 to another host takes a different way,
        // see redirectToAnotherHost().
        QTest::newRow("temporary redirect") << "valid"
                                            << Test::alwaysFault("GET", "^/status.php$", {{"status", 302}, {"headers", QJsonObject{{"Location", "/other/status.php"}}}})
                                            << none << CheckStatus::StatusNotFound << "Illegal redirect by server" << false;
    }

    // The status that each answer of the server gives, and the texts that come with it.
    void serverConditions()
    {
        QFETCH(QString, token);
        QFETCH(QJsonObject, faultRule);
        QFETCH(QJsonObject, config);
        QFETCH(CheckStatus, expected);
        QFETCH(QString, expectedError);
        QFETCH(bool, asksAboutUser);

        if (!faultRule.isEmpty()) {
            QVERIFY(_server->addFault(faultRule) >= 0);
        }
        if (!config.isEmpty()) {
            QVERIFY(_server->configure(config));
        }
        const auto account = accountWithToken(token);
        const auto outcome = validate(account, Mode::ValidateAuthAndUpdate);
        QCOMPARE(outcome.results, 1);
        QCOMPARE(outcome.status, expected);
        // An empty expectedError means an empty list, not a list holding one empty string.
        QCOMPARE(outcome.errors, expectedError.isEmpty() ? QStringList() : QStringList{expectedError});
        QCOMPARE(Test::requestsTo(*_server, QStringLiteral("/graph/v1.0/me")).size(), asksAboutUser ? 1 : 0);
        // Whatever the server answers, redirects included, the check must not change the account's
        // URL.
        QCOMPARE(account->url(), _server->url());
    }

    // In this mode Connected rests on the probe alone. Missing credentials are reported all the
    // same, as the second half shows.
    void serverModeSendsNoUserRequest()
    {
        const auto account = accountWithToken(QStringLiteral("valid"));
        QCOMPARE(validate(account, Mode::ValidateServer).status, CheckStatus::Connected);
        // Counted before the second check, which could add requests of its own to the same log.
        QCOMPARE(Test::requestsTo(*_server, QStringLiteral("/status.php")).size(), 1);
        QCOMPARE(Test::requestsTo(*_server, QStringLiteral("/graph/v1.0/me")).size(), 0);

        const auto notReady = accountWithToken(QStringLiteral("none"));
        QCOMPARE(validate(notReady, Mode::ValidateServer).status, CheckStatus::CredentialsNotReady);
    }

    void serverDown()
    {
        // Listening without a port number lets the system pick a free one. The number must be read
        // before close(), since a closed server reports port 0; afterwards connections to it find
        // no listener.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();

        auto account = accountWithToken(QStringLiteral("valid"));
        account->setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        // No HTTP reply arrives, so the text ends in status code 0, where the "probe 404" row ends
        // in 404.
        const auto outcome = validate(account, Mode::ValidateAuthAndUpdate);
        QCOMPARE(outcome.status, CheckStatus::StatusNotFound);
        // The probe's own text, for the GUI to show.
        QCOMPARE(outcome.errors, QStringList{QStringLiteral("Invalid HTTP status code received for status.php: 0")});
    }

    // A server that takes the connection and never answers: the watchdog ends the check, once.
    void hangingServerTimesOutOnce()
    {
        // The watchdog runs out after 300 ms while the answer is held back for 1500 ms, so about
        // 1200 ms remain in which a late answer could cause a second report.
        ConnectionValidator::WatchdogTimeout = 300ms;
        QVERIFY(_server->addFault(Test::alwaysFault("GET", "^/status.php$", {{"stallMs", 1500}})) >= 0);
        const auto account = accountWithToken(QStringLiteral("valid"));

        // Counted here and not through validate(), because validate() returns once the validator
        // is gone and would miss a report that comes after it.
        int results = 0;
        Outcome outcome;
        auto *validator = new ConnectionValidator(account);
        connect(validator, &ConnectionValidator::connectionResult, this, [&](CheckStatus status, const QStringList &errors) {
            ++results;
            outcome.status = status;
            outcome.errors = errors;
        });
        validator->checkServer(Mode::ValidateAuthAndUpdate);
        QTRY_COMPARE_WITH_TIMEOUT(results, 1, 10000);
        QCOMPARE(outcome.status, CheckStatus::Timeout);
        QCOMPARE(outcome.errors, QStringList{QStringLiteral("timeout")});
        // The stalled answer comes later and changes nothing.
        QTRY_COMPARE_WITH_TIMEOUT(Test::requestsTo(*_server, QStringLiteral("/status.php")).first().toObject().value("status").toInt(), 200, 10000);
        // The log entry shows that the server has answered, not that the client has handled it.
        // These 200 ms let the event loop deliver what is left before the count is compared again.
        QTest::qWait(200);
        QCOMPARE(results, 1);
    }

    void userRequestTimesOut()
    {
        // The request's own limit of 300 ms ends it here, long before the 3000 ms stall is over;
        // the watchdog is still at the 60 s from init(). The two timeouts share a status but
        // differ in text: "timeout" from the watchdog, an empty list here.
        AbstractNetworkJob::httpTimeout = 300ms;
        QVERIFY(_server->addFault(Test::alwaysFault("GET", "^/graph/v1.0/me$", {{"stallMs", 3000}})) >= 0);
        const auto outcome = validate(accountWithToken(QStringLiteral("valid")), Mode::ValidateAuthAndUpdate);
        QCOMPARE(outcome.status, CheckStatus::Timeout);
        QCOMPARE(outcome.errors, QStringList());
    }

    // A permanent redirect to another host: the user is asked, the account keeps its URL, and nothing of the
    // credentials goes to the other host.
    void redirectToAnotherHost()
    {
        const QUrl elsewhere(QStringLiteral("http://localhost:%1/").arg(_server->url().port()));
        // Once: the second hop, to the other host name, reaches the real probe.
        QJsonObject location;
        location.insert(QStringLiteral("Location"), QString(elsewhere.toString() + QStringLiteral("status.php")));
        auto redirect = Test::alwaysFault(QStringLiteral("GET"), QStringLiteral("^/status.php$"), {{"status", 301}, {"headers", location}});
        redirect.insert(QStringLiteral("times"), 1);
        QVERIFY(_server->addFault(redirect) >= 0);

        const auto account = accountWithToken(QStringLiteral("valid"));
        // Has to exist before the check starts, as a spy records only what is emitted after its
        // creation.
        QSignalSpy urlUpdate(account.data(), &Account::requestUrlUpdate);
        const auto outcome = validate(account, Mode::ValidateAuthAndUpdate);
        // The check does not go on at the new address. The empty error list sets this apart from
        // the 302 row, which has the same status with a text.
        QCOMPARE(outcome.status, CheckStatus::StatusNotFound);
        QCOMPARE(outcome.errors, QStringList());
        QCOMPARE(urlUpdate.count(), 1);
        QCOMPARE(urlUpdate.first().first().toUrl(), elsewhere);
        QCOMPARE(account->url(), _server->url());

        const auto probes = Test::requestsTo(*_server, QStringLiteral("/status.php"));
        // The log is in order of arrival: entry 0 is the first hop, entry 1 the redirected one.
        QCOMPARE(probes.size(), 2);
        const auto first = probes.at(0).toObject().value("headers").toObject();
        const auto second = probes.at(1).toObject().value("headers").toObject();
        QVERIFY(first.value("host").toString().startsWith(QLatin1String("127.0.0.1")));
        QVERIFY(first.value("authorization").toString().startsWith(QLatin1String("Bearer ")));
        QVERIFY(second.value("host").toString().startsWith(QLatin1String("localhost")));
        // The first hop did carry "authorization" under this very key, so its absence here means
        // that the header was dropped and not that the log spells it differently.
        QVERIFY2(!second.contains(QLatin1String("authorization")), "the credentials went to another host");
        QCOMPARE(Test::requestsTo(*_server, QStringLiteral("/graph/v1.0/me")).size(), 0);
    }

    void tlsErrors()
    {
        const auto tls = Test::startServer(true);
        QVERIFY(tls);
        auto &tlsServer = *tls;
        auto account = Test::accountWithTokens(tlsServer);

        // Both passes meet the same unapproved certificate on the same account. Only the flag
        // differs, turning SslError into CaptivePortal.
        for (const bool captivePortal : {false, true}) {
            NetworkInformation::instance()->setForcedCaptivePortal(captivePortal);
            QList<QSslError> reported;
            auto *validator = new ConnectionValidator(account);
            connect(validator, &ConnectionValidator::sslErrors, this, [&reported](const QList<QSslError> &errors) { reported += errors; });
            QSignalSpy result(validator, &ConnectionValidator::connectionResult);
            validator->checkServer(Mode::ValidateAuthAndUpdate);
            QVERIFY(result.wait(20000));
            QCOMPARE(result.first().at(0).value<CheckStatus>(), captivePortal ? CheckStatus::CaptivePortal : CheckStatus::SslError);
            QCOMPARE(result.first().at(1).toStringList(), QStringList());
            // The certificate travels by the sslErrors signal; the result itself carries no error
            // text.
            QVERIFY(!reported.isEmpty());
            QCOMPARE(reported.first().certificate(), tlsServer.certificate());
        }
        // The last pass leaves the flag on, and it belongs to an instance that the following check
        // uses too.
        NetworkInformation::instance()->setForcedCaptivePortal(false);

        // Once the certificate is approved the same server is fine.
        account->setApprovedCerts({tlsServer.certificate()});
        QCOMPARE(validate(account, Mode::ValidateAuthAndUpdate).status, CheckStatus::Connected);
    }
};

QTEST_MAIN(TestConnectionValidator)
#include "tst_connectionvalidator.moc"
