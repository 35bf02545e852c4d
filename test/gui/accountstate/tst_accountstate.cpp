/*
 * Checks how an account's connection state follows what the server, the network, the credentials
 * and the user do. Real checks run against two local test servers, one plain and one with TLS,
 * whose faults and settings a test changes before it starts a check. Results arrive through the
 * event loop, so the tests wait for a state or a status and then compare signals, the server's
 * request log, the job queue and the dialogs that were opened. Timeouts, intervals, the network
 * state and the server faults are shared by the run, and init() puts them back before each test.
 */
#include "networktestsupport/requestlog.h"
#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestenvironment.h"
#include "support/testserver.h"

#include "abstractnetworkjob/abstractnetworkjob.h"
#include "account/account.h"
#include "accountstate/accountstate.h"
#include "application/application.h"
#include "configfile/configfile.h"
#include "theme/theme.h"
#include "connectionvalidator/connectionvalidator.h"
#include "creds/httpcredentialsgui.h"
#include "creds/oauth.h"
#include "networkinformation/networkinformation.h"
#include "networkjobs/simplenetworkjob/simplenetworkjob.h"
#include "tlserrordialog/tlserrordialog.h"
#include "widgets/fonticonmessagebox.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryFile>
#include <QtCore/QUuid>
#include <QtNetwork/QTcpServer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

using namespace HVX;
using namespace std::chrono_literals;
using CheckStatus = ConnectionValidator::Status;

namespace {
// Counts from the server's own log, so it shows what really arrived and not what the client meant
// to send.
int requestCount(Test::TestServer &server, const QString &path)
{
    return static_cast<int>(Test::requestsTo(server, path).size());
}

// The dialogs of a kind opened since the test began, those deleted since included.
template <typename Dialog>
int openedDialogs()
{
    int count = 0;
    for (const auto &dialog : Test::DialogAnswerer::instance()->dialogs()) {
        // A deleted dialog leaves a null pointer whose kind can't be told any more, so it counts
        // for whichever kind is asked. With one open TlsErrorDialog and one deleted dialog,
        // openedDialogs<TlsErrorDialog>() gives 2.
        count += dialog.isNull() || qobject_cast<Dialog *>(dialog.data()) ? 1 : 0;
    }
    return count;
}
}

class TestAccountState : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    std::unique_ptr<Test::TestServer> _server;
    std::unique_ptr<Test::TestServer> _tlsServer;

    // Lets a table row pick its server with a flag. Both servers must have been started by
    // initTestCase().
    Test::TestServer &server(bool tls) { return tls ? *_tlsServer : *_server; }

    // Waits until a check has ended: the state is no longer Connecting because of it, or it stays so.
    static bool waitForState(AccountState *state, AccountState::State expected, int timeout = 20000)
    {
        // Returns as soon as the state matches, even at the first look. If the account is already
        // in the expected state, this does not show that a check has ended, and the caller must
        // wait for something else as well.
        return QTest::qWaitFor([state, expected] { return state->state() == expected; }, timeout);
    }

private Q_SLOTS:
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
        _server = Test::startServer(false);
        QVERIFY(_server);
        _tlsServer = Test::startServer(true);
        QVERIFY(_tlsServer);
        // The periodic check stays out of the way unless a test asks for it.
        AccountState::CheckInterval = 1h;
    }

    // QTest calls this before each test and each table row. A test that changes another global
    // setting needs a line here, or the change leaks into the tests that follow it.
    void init()
    {
        for (auto *s : {_server.get(), _tlsServer.get()}) {
            QVERIFY(s->clearFaults());
            QVERIFY(s->configure({{QStringLiteral("status"), QJsonObject{{QStringLiteral("maintenance"), false}}}}));
            // Empties the log so that the request counts of a test start at zero.
            QVERIFY(s->clearRequestLog());
        }
        // Forgets the dialogs of earlier tests. Their null pointers would otherwise be counted by
        // openedDialogs().
        Test::DialogAnswerer::instance()->clear();
        // Long enough to stay out of the way. Two tests shorten it to 300 ms and 500 ms to end a
        // stalled check quickly.
        ConnectionValidator::WatchdogTimeout = 60s;
        AccountState::ServerSettingsInterval = 1h;
        // The network information is a singleton that states listen to, so a forced portal or a
        // network state left over from an earlier test would change the start of the next one.
        NetworkInformation::instance()->setForcedCaptivePortal(false);
        NetworkInformation::instance()->setSystemStateForTesting(NetworkInformation::SystemState{});
        ConfigFile().setPauseSyncWhenMetered(false);
    }

    void newStateSendsNothing()
    {
        auto state = AccountState::fromNewAccount(Test::accountWithTokens(*_server));
        QCOMPARE(state->state(), AccountState::Disconnected);
        QCOMPARE(state->connectionStatus(), CheckStatus::Undefined);
        QCOMPARE(state->connectionErrors(), QStringList());
        // Gives the event loop time to send a request that creating the state might have queued;
        // without it the empty log would prove little.
        QTest::qWait(100);
        QCOMPARE(_server->requestLog().size(), 0);
    }

    void transitions_data()
    {
        // The flag picks the server, the condition is a word that transitions() turns into a
        // setup, and the other columns say where the account ends. A new condition needs a branch
        // there too.
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<AccountState::State>("expectedState");
        QTest::addColumn<CheckStatus>("expectedStatus");
        QTest::addColumn<bool>("hasErrors");

        QTest::newRow("up") << false << "up" << AccountState::Connected << CheckStatus::Connected << false;
        QTest::newRow("down") << false << "down" << AccountState::Disconnected << CheckStatus::StatusNotFound << true;
        QTest::newRow("hanging") << false << "hanging" << AccountState::Disconnected << CheckStatus::Timeout << true;
        // A refused token leaves the account Connecting and not Disconnected, because it is
        // waiting for a new login. The untrusted certificate and the portal wait in the same way.
        QTest::newRow("401") << false << "401" << AccountState::Connecting << CheckStatus::CredentialsWrong << false;
        QTest::newRow("503") << false << "503" << AccountState::Disconnected << CheckStatus::ServiceUnavailable << false;
        // Ends like the 503 row but comes about earlier: here status.php itself reports the
        // maintenance, while in the other row a later request is refused.
        QTest::newRow("maintenance") << false << "maintenance" << AccountState::Disconnected << CheckStatus::ServiceUnavailable << false;
        QTest::newRow("redirect to another host") << false << "redirect" << AccountState::Disconnected << CheckStatus::StatusNotFound << false;
        QTest::newRow("tls error") << true << "untrusted" << AccountState::Connecting << CheckStatus::SslError << false;
        QTest::newRow("captive portal forced") << true << "portal" << AccountState::Connecting << CheckStatus::CaptivePortal << false;
    }

    // Each answer of the server, through a real check, to the state the account ends in.
    void transitions()
    {
        QFETCH(bool, tls);
        QFETCH(QString, condition);
        QFETCH(AccountState::State, expectedState);
        QFETCH(CheckStatus, expectedStatus);
        QFETCH(bool, hasErrors);

        auto &srv = server(tls);
        auto account = Test::accountWithTokens(srv);
        if (tls && condition != QLatin1String("untrusted") && condition != QLatin1String("portal")) {
            account->setApprovedCerts({srv.certificate()});
        }
        if (condition == QLatin1String("down")) {
            // Listening briefly gets a port that is free. The server object dies at the end of
            // this block, so nothing answers on that port when the check runs and the connection
            // is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            account->setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort())));
        } else if (condition == QLatin1String("hanging")) {
            // The stalled status.php gives no answer, so the watchdog has to end the check. With
            // the usual 60 s the test would run into its own 20 s limit first.
            ConnectionValidator::WatchdogTimeout = 300ms;
            QVERIFY(srv.addFault(Test::alwaysFault(QStringLiteral("GET"), QStringLiteral("^/status.php$"), {{"stall", true}})) >= 0);
        } else if (condition == QLatin1String("401")) {
            account->setCredentials(new HttpCredentialsGui(QStringLiteral("refused"), QString()));
        } else if (condition == QLatin1String("503")) {
            // The fault sits on the request for the user and not on status.php, so the server is
            // found first and the check fails at a later step.
            QVERIFY(srv.addFault(Test::alwaysFault(QStringLiteral("GET"), QStringLiteral("^/graph/v1.0/me$"), {{"status", 503}})) >= 0);
        } else if (condition == QLatin1String("maintenance")) {
            QVERIFY(srv.configure({{QStringLiteral("status"), QJsonObject{{QStringLiteral("maintenance"), true}}}}));
        } else if (condition == QLatin1String("redirect")) {
            QJsonObject location;
            // The port stays the same and just the host name becomes localhost, which is enough to
            // count as another host.
            location.insert(QStringLiteral("Location"), QStringLiteral("http://localhost:%1/status.php").arg(srv.url().port()));
            auto rule = Test::alwaysFault(QStringLiteral("GET"), QStringLiteral("^/status.php$"), {{"status", 301}, {"headers", location}});
            rule.insert(QStringLiteral("times"), 1);
            QVERIFY(srv.addFault(rule) >= 0);
        } else if (condition == QLatin1String("portal")) {
            NetworkInformation::instance()->setForcedCaptivePortal(true);
        }

        auto state = AccountState::fromNewAccount(account);
        // Both spies must exist before the check starts, since the change to Connecting happens
        // inside the call, as the comparison right after it shows.
        QSignalSpy stateChanged(state.get(), &AccountState::stateChanged);
        QSignalSpy urlUpdate(account.data(), &Account::requestUrlUpdate);
        state->checkConnectivity();
        QCOMPARE(state->state(), AccountState::Connecting);
        // Waits for a result before looking at the state. In the rows that end in Connecting the
        // account is in that state from the start, and waiting for the state alone would succeed
        // before the server had answered.
        QVERIFY(QTest::qWaitFor([&state] { return state->connectionStatus() != CheckStatus::Undefined; }, 20000));
        QVERIFY(waitForState(state.get(), expectedState));
        QCOMPARE(state->connectionStatus(), expectedStatus);
        QCOMPARE(!state->connectionErrors().isEmpty(), hasErrors);
        QCOMPARE(stateChanged.first().first().value<AccountState::State>(), AccountState::Connecting);

        if (condition == QLatin1String("redirect")) {
            // The new address is offered through the signal, and the account keeps its old url
            // until someone acts on it.
            QCOMPARE(urlUpdate.count(), 1);
            QCOMPARE(account->url(), srv.url());
        }
        // Only a refused token asks for a new login, only a certificate nobody trusts asks about it.
        QCOMPARE(account->credentials()->findChildren<OAuth *>().size(), condition == QLatin1String("401") ? 1 : 0);
        QCOMPARE(openedDialogs<TlsErrorDialog>(), condition == QLatin1String("untrusted") ? 1 : 0);
        if (condition == QLatin1String("portal")) {
            // Behind the portal the jobs wait.
            QVERIFY(account->jobQueue()->isBlocked());
        }
        if (condition == QLatin1String("hanging")) {
            QVERIFY(srv.clearFaults());
        }
    }

    // The rest of the GUI hears of the connection only once fresh server settings are in, and those are fetched
    // at most once per interval.
    void connectedAfterServerSettings()
    {
        auto account = Test::accountWithTokens(*_server);
        auto state = AccountState::fromNewAccount(account);
        QSignalSpy stateChanged(state.get(), &AccountState::stateChanged);
        QSignalSpy isConnectedChanged(state.get(), &AccountState::isConnectedChanged);
        // Together the three spies tell apart the state as such, the news that the account is
        // usable, and the arrival of new capabilities.
        QSignalSpy capabilitiesChanged(account.data(), &Account::capabilitiesChanged);

        state->checkConnectivity();
        QVERIFY(waitForState(state.get(), AccountState::Connected));
        // Connected as a state comes before readyForSync(). The signals sent up to here are
        // counted, so that the one that follows the settings can be told from them.
        const int connectingSignals = static_cast<int>(isConnectedChanged.count());
        // No event loop runs between the end of the wait and this line, so the settings can't slip
        // in unnoticed.
        QVERIFY(!state->readyForSync());
        QVERIFY(isConnectedChanged.wait(20000));
        QCOMPARE(isConnectedChanged.count(), connectingSignals + 1);
        QVERIFY(state->readyForSync());
        QVERIFY(account->hasCapabilities());
        QCOMPARE(capabilitiesChanged.count(), 1);
        QCOMPARE(requestCount(*_server, QStringLiteral("/ocs/v2.php/cloud/capabilities")), 1);
        // The two changes are to Connecting and then to Connected; the arrival of the settings
        // adds none.
        QCOMPARE(stateChanged.count(), 2);

        // A second successful check within the interval: no fetch, nothing emitted, the block released.
        stateChanged.clear();
        isConnectedChanged.clear();
        // A verifying check blocks the job queue within the call but leaves a connected account
        // Connected, so the interface does not flicker during a routine check.
        state->checkConnectivity(true);
        QVERIFY(account->jobQueue()->isBlocked());
        QCOMPARE(state->state(), AccountState::Connected);
        QTRY_VERIFY_WITH_TIMEOUT(!account->jobQueue()->isBlocked(), 20000);
        // Some extra time for a late signal or request, because the following lines claim that
        // none came.
        QTest::qWait(100);
        // Two checks have asked for status.php twice, while the capabilities still stand at one
        // request.
        QCOMPARE(requestCount(*_server, QStringLiteral("/status.php")), 2);
        QCOMPARE(requestCount(*_server, QStringLiteral("/ocs/v2.php/cloud/capabilities")), 1);
        QCOMPARE(stateChanged.count(), 0);
        QCOMPARE(isConnectedChanged.count(), 0);

        // Once the interval has passed, the next successful check fetches again.
        AccountState::ServerSettingsInterval = 0ms;
        // With an interval of 0 ms the last fetch is out of date at once, so the count of
        // capabilities requests must go from 1 to 2.
        state->checkConnectivity(true);
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(*_server, QStringLiteral("/ocs/v2.php/cloud/capabilities")), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(state->readyForSync(), 20000);
    }

    // A recent ETag answer already proves that the server is there, so a plain check can be saved.
    // The argument true asks for the check in spite of it.
    void recentETagSkipsTheCheck()
    {
        auto account = Test::accountWithTokens(*_server);
        auto state = AccountState::fromNewAccount(account);
        state->checkConnectivity();
        QVERIFY(waitForState(state.get(), AccountState::Connected));
        // The first round, settings included, must be over before the log is cleared, or its late
        // requests would be counted below.
        QTRY_VERIFY_WITH_TIMEOUT(state->readyForSync(), 20000);
        QVERIFY(_server->clearRequestLog());

        // The server polls every 60 s: an ETag request 10 s ago is recent enough.
        state->tagLastSuccessfullETagRequest(QDateTime::currentDateTimeUtc().addSecs(-10));
        state->checkConnectivity(false);
        // Time for a probe to reach the server if one was sent after all.
        QTest::qWait(200);
        QCOMPARE(requestCount(*_server, QStringLiteral("/status.php")), 0);

        // One that is too old, and a check that verifies the server, run the validator.
        state->tagLastSuccessfullETagRequest(QDateTime::currentDateTimeUtc().addSecs(-120));
        state->checkConnectivity(false);
        // An answer 120 s old is beyond the polling time of 60 s, so this plain check does send
        // its probe.
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(*_server, QStringLiteral("/status.php")), 1, 20000);
        state->tagLastSuccessfullETagRequest(QDateTime::currentDateTimeUtc());
        // The tag is as fresh as it can be, yet the probe goes out and the count rises from 1 to
        // 2.
        state->checkConnectivity(true);
        QVERIFY(account->jobQueue()->isBlocked());
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(*_server, QStringLiteral("/status.php")), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!account->jobQueue()->isBlocked(), 20000);
        QCOMPARE(state->state(), AccountState::Connected);
    }

    void oneCheckAtATime()
    {
        // The stalled answer keeps the first checks running while the later calls are made; the
        // watchdog then ends the last one after half a second.
        ConnectionValidator::WatchdogTimeout = 500ms;
        QVERIFY(_server->addFault(Test::alwaysFault(QStringLiteral("GET"), QStringLiteral("^/status.php$"), {{"stall", true}})) >= 0);
        auto state = AccountState::fromNewAccount(Test::accountWithTokens(*_server));
        state->checkConnectivity(false);
        // The message must be announced before the call that causes it. "false" at its end shows
        // that the running check is the plain one, which does not block the queue.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ConnectionValidator already running, ignoring .* Queue is blocked: false")));
        state->checkConnectivity(false);
        // A verifying check replaces a plain one, and is then not replaced itself.
        state->checkConnectivity(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ConnectionValidator already running, ignoring .* Queue is blocked: true")));
        state->checkConnectivity(true);
        // The account has been Connecting since the first call, so reaching Disconnected means
        // that the surviving check has run out of time.
        QVERIFY(waitForState(state.get(), AccountState::Disconnected));
        QCOMPARE(state->connectionStatus(), CheckStatus::Timeout);
        // The replaced probe may have gone before it was sent; the ignored checks sent none.
        const int probes = requestCount(*_server, QStringLiteral("/status.php"));
        QVERIFY2(probes >= 1 && probes <= 2, qPrintable(QString::number(probes)));
        QVERIFY(_server->clearFaults());
    }

    void periodicCheck()
    {
        // The short interval has to be in place while the state is created, and it can be set back
        // at once, because this state has already picked it up.
        AccountState::CheckInterval = 200ms;
        auto state = AccountState::fromNewAccount(Test::accountWithTokens(*_server));
        AccountState::CheckInterval = 1h;
        // Nothing here calls checkConnectivity(), so the account can become Connected only through
        // its own timer.
        QVERIFY(waitForState(state.get(), AccountState::Connected));
    }

    void signedOutStaysSignedOut()
    {
        QTemporaryFile file;
        // A temporary file gets its name when it is opened, and the settings need that name.
        QVERIFY(file.open());
        QSettings settings(file.fileName(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("userExplicitlySignedOut"), true);

        auto account = Test::accountWithTokens(*_server);
        auto state = AccountState::loadFromSettings(account, settings);
        QCOMPARE(state->state(), AccountState::SignedOut);
        // Neither this call nor the loss of the network below may move a signed-out account, not
        // even to Disconnected.
        state->checkConnectivity();
        NetworkInformation::instance()->setSystemStateForTesting(
            NetworkInformation::SystemState{QNetworkInformation::Reachability::Disconnected, false, false});
        QCOMPARE(state->state(), AccountState::SignedOut);
        QTest::qWait(200);
        QCOMPARE(_server->requestLog().size(), 0);
        NetworkInformation::instance()->setSystemStateForTesting(NetworkInformation::SystemState{});

        // Counts the requests to save the account. Signing in and signing out each add one, which
        // is how the choice gets into the configuration.
        QSignalSpy saved(account.data(), &Account::wantsAccountSaved);
        state->signIn();
        QCOMPARE(state->state(), AccountState::Connecting);
        QCOMPARE(saved.count(), 1);
        // The flag is false as soon as the user has signed in, before the server has confirmed
        // anything.
        state->writeToSettings(settings);
        QCOMPARE(settings.value(QStringLiteral("userExplicitlySignedOut")), QVariant(false));
        QVERIFY(waitForState(state.get(), AccountState::Connected));

        // Signing out forgets the last result; a result that arrives afterwards changes nothing.
        state->tagLastSuccessfullETagRequest({});
        // Starts a check and leaves it running while the account is signed out, so that its result
        // arrives too late.
        state->checkConnectivity(true);
        state->signOutByUi();
        QCOMPARE(saved.count(), 2);
        QCOMPARE(state->state(), AccountState::SignedOut);
        // The earlier successful result must not be left over, or a signed-out account would still
        // report a working connection.
        QCOMPARE(state->connectionStatus(), CheckStatus::Undefined);
        QCOMPARE(state->connectionErrors(), QStringList());
        QVERIFY(!account->credentials()->ready());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Signed out, ignoring")));
        // One probe belongs to the sign-in and one to the check that was overtaken. Seeing the
        // second shows that the late check really reached the server and was not just dropped.
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(*_server, QStringLiteral("/status.php")), 2, 20000);
        // Time for the late answer to come back and for its warning to appear.
        QTest::qWait(300);
        QCOMPARE(state->state(), AccountState::SignedOut);
        QCOMPARE(state->connectionStatus(), CheckStatus::Undefined);
        state->writeToSettings(settings);
        QCOMPARE(settings.value(QStringLiteral("userExplicitlySignedOut")), QVariant(true));
    }

    void tlsDialogDecides_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("rejected") << false;
    }

    void tlsDialogDecides()
    {
        QFETCH(bool, accept);
        auto account = Test::accountWithTokens(*_tlsServer);
        auto state = AccountState::fromNewAccount(account);
        QSignalSpy saved(account.data(), &Account::wantsAccountSaved);
        state->checkConnectivity();
        // The pointer is guarded, because the dialog is deleted after it is answered and the last
        // line checks that.
        QPointer<QDialog> dialog = Test::DialogAnswerer::instance()->waitForDialog(20s);
        QVERIFY(qobject_cast<TlsErrorDialog *>(dialog.data()));
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("hostnameLabel"))->text().endsWith(QLatin1String(" 127.0.0.1")));
        QCOMPARE(dialog->parentWidget(), _env->application()->settingsDialog());
        QVERIFY(_env->application()->settingsDialog()->isVisible());
        // The dialog may appear before the check has stored its status, so the status is waited
        // for and not read at once.
        QTRY_COMPARE_WITH_TIMEOUT(state->connectionStatus(), CheckStatus::SslError, 20000);
        QCOMPARE(state->state(), AccountState::Connecting);

        // While the dialog is open no check runs.
        const int probes = requestCount(*_tlsServer, QStringLiteral("/status.php"));
        // Taken as a base line: the first check may already have logged a probe, and it is the
        // difference that counts.
        state->checkConnectivity();
        QTest::qWait(100);
        QCOMPARE(requestCount(*_tlsServer, QStringLiteral("/status.php")), probes);

        if (accept) {
            QVERIFY(Test::DialogAnswerer::press(dialog, QDialogButtonBox::Yes));
            QVERIFY(account->approvedCerts().contains(_tlsServer->certificate()));
            // Approving a certificate asks for the account to be saved, so that the question does
            // not come back after a restart.
            QCOMPARE(saved.count(), 1);
            // Accepting starts a new check without help from the test. It finds the certificate
            // approved and connects.
            QVERIFY(waitForState(state.get(), AccountState::Connected));
        } else {
            QVERIFY(Test::DialogAnswerer::press(dialog, QDialogButtonBox::No));
            // Rejecting signs the account out within the button press. Merely disconnecting it
            // would let a later check ask the same question again.
            QCOMPARE(state->state(), AccountState::SignedOut);
            QVERIFY(account->approvedCerts().isEmpty());
        }
        // Neither answer leads to a second dialog.
        QCOMPARE(openedDialogs<TlsErrorDialog>(), 1);
        QTRY_VERIFY(dialog.isNull());
    }

    void trustedCertificateAsksNothing()
    {
        auto account = Test::accountWithTokens(*_tlsServer);
        // The approval is in place before the first check; the server and its certificate are the
        // ones that cause the dialog in the test above.
        account->setApprovedCerts({_tlsServer->certificate()});
        auto state = AccountState::fromNewAccount(account);
        state->checkConnectivity();
        QVERIFY(waitForState(state.get(), AccountState::Connected));
        QCOMPARE(openedDialogs<TlsErrorDialog>(), 0);
    }

    void captivePortal()
    {
        NetworkInformation::instance()->setForcedCaptivePortal(true);
        auto account = Test::accountWithTokens(*_server);
        auto state = AccountState::fromNewAccount(account);
        // The queue is blocked as soon as the state is created inside a portal, before a check has
        // been made.
        QVERIFY(account->jobQueue()->isBlocked());

        // A job waits instead of failing.
        QPointer<AbstractNetworkJob> job = new SimpleNetworkJob(account, account->url(), QStringLiteral("graph/v1.0/me"), "GET", nullptr);
        job->start();
        QTest::qWait(200);
        // The started job sits in the blocked queue, and the server has seen nothing of it.
        QCOMPARE(account->jobQueue()->size(), 1u);
        QCOMPARE(requestCount(*_server, QStringLiteral("/graph/v1.0/me")), 0);

        // Leaving the portal drops the waiting jobs unsent and checks at once.
        NetworkInformation::instance()->setForcedCaptivePortal(false);
        QVERIFY(!account->jobQueue()->isBlocked());
        QCOMPARE(account->jobQueue()->size(), 0u);
        // The dropped job is also deleted, so whoever keeps a pointer to a job must guard it as is
        // done here.
        QTRY_VERIFY_WITH_TIMEOUT(job.isNull(), 5000);
        // The test starts no check itself; leaving the portal did that.
        QVERIFY(waitForState(state.get(), AccountState::Connected));

        // Entering a portal holds the jobs back; a successful check there leaves the account connecting and
        // releases them.
        NetworkInformation::instance()->setForcedCaptivePortal(true);
        QVERIFY(account->jobQueue()->isBlocked());
        QVERIFY(waitForState(state.get(), AccountState::Connecting));
        QTRY_VERIFY_WITH_TIMEOUT(!account->jobQueue()->isBlocked(), 20000);
        QCOMPARE(state->state(), AccountState::Connecting);
    }

    void meteredConnection()
    {
        // Runs the same network change twice, first with the pause option off and then with it on.
        // The second field of the network state marks the connection as metered.
        auto state = AccountState::fromNewAccount(Test::accountWithTokens(*_server));
        state->checkConnectivity();
        QVERIFY(waitForState(state.get(), AccountState::Connected));
        QTRY_VERIFY_WITH_TIMEOUT(state->readyForSync(), 20000);

        auto *network = NetworkInformation::instance();
        network->setSystemStateForTesting(NetworkInformation::SystemState{QNetworkInformation::Reachability::Online, true, false});
        QCOMPARE(state->state(), AccountState::Connected);
        // Goes back to an ordinary network before the option changes, so that the next switch to a
        // metered one is a real change that the state hears of.
        network->setSystemStateForTesting(NetworkInformation::SystemState{});

        ConfigFile().setPauseSyncWhenMetered(true);
        QSignalSpy stateChanged(state.get(), &AccountState::stateChanged);
        network->setSystemStateForTesting(NetworkInformation::SystemState{QNetworkInformation::Reachability::Online, true, false});
        // Read without waiting: the state follows the network within the call, and so does the way
        // back to Connected.
        QCOMPARE(state->state(), AccountState::Connecting);
        network->setSystemStateForTesting(NetworkInformation::SystemState{});
        QCOMPARE(state->state(), AccountState::Connected);
        // One change to Connecting and one back, without a check in between having to report
        // anything.
        QCOMPARE(stateChanged.count(), 2);

        // A successful check on a metered network stays connecting, and says so.
        network->setSystemStateForTesting(NetworkInformation::SystemState{QNetworkInformation::Reachability::Online, true, false});
        // Let the follow-up of the last change run first.
        QCoreApplication::processEvents();
        // Drops the signal of the network change above, so that the one counted below comes from
        // the check.
        stateChanged.clear();
        state->checkConnectivity(true);
        QVERIFY(state->account()->jobQueue()->isBlocked());
        // The account was Connecting already, so this signal repeats the state it had. Receivers
        // can't take stateChanged as proof that the value differs.
        QVERIFY(stateChanged.wait(20000));
        QCOMPARE(stateChanged.count(), 1);
        QCOMPARE(stateChanged.first().first().value<AccountState::State>(), AccountState::Connecting);
        QCOMPARE(state->state(), AccountState::Connecting);
        QVERIFY(!state->isConnected());
        // The follow-up still runs and releases the jobs.
        QTRY_VERIFY_WITH_TIMEOUT(!state->account()->jobQueue()->isBlocked(), 20000);
        network->setSystemStateForTesting(NetworkInformation::SystemState{});
    }

    // Leaving a metered network ends the pause only: an account that waits for a new login stays connecting.
    void meteredChangeDuringALogin()
    {
        auto account = Test::accountWithTokens(*_server);
        // A token that the server refuses brings the account into the same Connecting state that
        // the pause uses, but for another reason.
        account->setCredentials(new HttpCredentialsGui(QStringLiteral("refused"), QString()));
        auto state = AccountState::fromNewAccount(account);
        state->checkConnectivity();
        // The state alone can't tell the two reasons apart, so the test waits for the status.
        QVERIFY(QTest::qWaitFor([&state] { return state->connectionStatus() == CheckStatus::CredentialsWrong; }, 20000));
        QCOMPARE(state->state(), AccountState::Connecting);

        ConfigFile().setPauseSyncWhenMetered(true);
        auto *network = NetworkInformation::instance();
        network->setSystemStateForTesting(NetworkInformation::SystemState{QNetworkInformation::Reachability::Online, true, false});
        network->setSystemStateForTesting(NetworkInformation::SystemState{});
        // Simply going back to Connected when the metered network ends would claim a connection
        // that the server has refused.
        QCOMPARE(state->state(), AccountState::Connecting);
        QVERIFY(!state->readyForSync());
    }

    void reachability()
    {
        auto state = AccountState::fromNewAccount(Test::accountWithTokens(*_server));
        state->checkConnectivity();
        QVERIFY(waitForState(state.get(), AccountState::Connected));
        QTRY_VERIFY_WITH_TIMEOUT(state->readyForSync(), 20000);

        auto *network = NetworkInformation::instance();
        // A network that reaches just local hosts does not disconnect the account, as the server
        // may be one of them.
        network->setSystemStateForTesting(NetworkInformation::SystemState{QNetworkInformation::Reachability::Local, false, false});
        QCOMPARE(state->state(), AccountState::Connected);
        network->setSystemStateForTesting(NetworkInformation::SystemState{QNetworkInformation::Reachability::Disconnected, false, false});
        QCOMPARE(state->state(), AccountState::Disconnected);
        // The log is emptied while the account is offline, so that the count at the end covers the
        // reconnection alone.
        QVERIFY(_server->clearRequestLog());
        // Back online: a check follows by itself.
        network->setSystemStateForTesting(NetworkInformation::SystemState{});
        QVERIFY(waitForState(state.get(), AccountState::Connected));
        // Exactly one probe: coming back online must not set off several checks at once.
        QCOMPARE(requestCount(*_server, QStringLiteral("/status.php")), 1);
    }

    void credentialsLogOut()
    {
        auto account = Test::accountWithTokens(*_server);
        auto state = AccountState::fromNewAccount(account);
        // Sends the credentials' own signal in their place. The account is signed out when the
        // emit returns, so the state is connected to it directly.
        Q_EMIT account->credentials()->requestLogout();
        QCOMPARE(state->state(), AccountState::SignedOut);
    }

    void appProviderErrorIsShown()
    {
        auto account = Test::accountWithTokens(*_server);
        auto state = AccountState::fromNewAccount(account);
        Q_EMIT account->appProviderErrorOccured(QStringLiteral("Opening failed"));
        // The cast gives null for a dialog of another kind as well as for none, and the next line
        // catches both.
        auto *box = qobject_cast<FontIconMessageBox *>(Test::DialogAnswerer::instance()->waitForDialog());
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Opening failed"));
        QCOMPARE(box->windowTitle(), Theme::instance()->appNameGUI());
        // The box frees itself when it is closed, so nobody has to keep a pointer to it.
        QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(_env->application()->settingsDialog()->isVisible());
        // The message concerns one action of the user; the connection state stays as it was when
        // the account was created.
        QCOMPARE(state->state(), AccountState::Disconnected);
    }
};

QTEST_MAIN(TestAccountState)
#include "tst_accountstate.moc"
