/*
 * Runs login, token refresh, sign-out and Authorization header handling against a local TLS
 * server, with the secrets held in the keychain. Tests give an account TestHttpCredentials, drive
 * it with network jobs or direct calls, and compare the emitted signals, the server's request log
 * and the stored values. One server is shared by the whole class; init() clears its fault rules
 * and log, so that a permanent rule from one test cannot reach the next. Keychain writes and
 * refreshes end in the event loop, so spies and expected warnings are set up before the call that
 * triggers them, and stored values are polled.
 */
#include "credentialtestsupport.h"
#include "oauthtestsupport.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "account/account.h"
#include "configfile/configfile.h"
#include "creds/accountbasedoauth.h"
#include "creds/credentialcodec.h"
#include "creds/credentialmanager.h"
#include "creds/httpcredentials.h"
#include "networkjobs/simplenetworkjob/simplenetworkjob.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
// What the GUI's credentials add: the login itself is the test's business.
class TestHttpCredentials : public HttpCredentials
{
public:
    TestHttpCredentials() = default;
    // Credentials built with a token count as ready from the start, which fetchWhenReady() relies
    // on. The default constructor leaves them not ready.
    explicit TestHttpCredentials(const QString &accessToken)
        : HttpCredentials(accessToken)
    {
    }

    // Does nothing, so a failed refresh leaves the account signed out and the tests can inspect
    // that state.
    void restartOauth() override { }

    // Puts the result of a login in place. The tokens and _ready are set before persist() and
    // fetched(), so that a slot run by the signal already sees complete credentials.
    void loggedIn(const QString &accessToken, const QString &refreshToken)
    {
        _accessToken = accessToken;
        _refreshToken = refreshToken;
        _ready = true;
        persist();
        Q_EMIT fetched();
    }
    // The setters change only the value in memory, without storing or signalling. That lets a test
    // create a mismatch, such as a broken access token next to a refresh token that still works.
    void setRefreshToken(const QString &refreshToken) { _refreshToken = refreshToken; }
    void setAccessToken(const QString &accessToken) { _accessToken = accessToken; }
    QString accessToken() const { return _accessToken; }
    QString refreshToken() const { return _refreshToken; }
};

// Reads the secret straight from the keychain under the account's scoped key and decodes it,
// without going through the manager's get(). It shows what was really written, while contains()
// only speaks for the key index.
QVariant storedValue(const AccountPtr &account, const QString &key)
{
    QCborParserError error;
    return CredentialCodec::decode(Test::readRawSecret(account->credentialManager()->scopedKey(key)), &error).toVariant();
}

// How one job ended: with a reply, or aborted by the account's queue without reporting one.
struct JobResult
{
    bool finished = false;
    bool deletedUnfinished = false;
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};
}

class TestHttpCredentialsLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::TestServer> _server;
    QTemporaryDir _config;
    QTemporaryDir _cache;

    // The uuid is part of the scope under which secrets are stored. Passing the same one again
    // gives a new account that finds the earlier login, which is how a restart is imitated; the
    // default gives an account with nothing stored.
    AccountPtr newAccount(TestHttpCredentials *credentials, const QUuid &uuid = QUuid::createUuid())
    {
        auto account = Account::create(uuid);
        account->setUrl(_server->url());
        account->setCredentials(credentials);
        return account;
    }

    // Starts all jobs before waiting, so that several can be refused during the same refresh. The
    // results keep the order in which the jobs were created.
    QList<JobResult> runJobs(const AccountPtr &account, int count, const QNetworkRequest &request = {})
    {
        QList<JobResult> results(count);
        int ended = 0;
        for (int i = 0; i < count; ++i) {
            auto *job = new SimpleNetworkJob(account, account->url(), QStringLiteral("graph/v1.0/me"), "GET", request, this);
            // Status and error are copied here because the job no longer exists once runJobs()
            // returns. A job that ends without a reply is recorded as UnknownNetworkError.
            connect(job, &AbstractNetworkJob::finishedSignal, this, [&results, job, i] {
                results[i].finished = true;
                results[i].status = job->httpStatusCode();
                results[i].error = job->reply() ? job->reply()->error() : QNetworkReply::UnknownNetworkError;
            });
            // Destruction is counted rather than finishedSignal, since an aborted job may be
            // deleted without finishing. This handler must not touch the job, only the flag noted
            // earlier.
            connect(job, &QObject::destroyed, this, [&results, &ended, i] {
                results[i].deletedUnfinished = !results[i].finished;
                ++ended;
            });
            job->start();
        }
        if (!QTest::qWaitFor([&ended, count] { return ended == count; }, 60000)) {
            QTest::qFail("the jobs did not end", __FILE__, __LINE__);
        }
        return results;
    }

    // Authorisation headers that the server saw for a path since the log was cleared, with the status it gave.
    QList<QPair<QString, int>> seen(const QString &path)
    {
        // Entries keep the order of the log, so last() is the latest request. A request without an
        // Authorization header gives an empty string, which the tests use to check that no header
        // was sent.
        QList<QPair<QString, int>> out;
        for (const auto &entry : _server->requestLog()) {
            const auto object = entry.toObject();
            // Only the path is compared, and it must match in full: "/status.php?x=1" counts for
            // "/status.php", "/sub/status.php" does not.
            if (QUrl(object.value(QStringLiteral("url")).toString()).path() == path) {
                out.append({object.value(QStringLiteral("headers")).toObject().value(QStringLiteral("authorization")).toString(),
                    object.value(QStringLiteral("status")).toInt()});
            }
        }
        return out;
    }

    // Revokes a token in the name of the client it was issued to, so clientId has to come from the
    // same login. True means that the server answered 200.
    bool revoke(const QString &token, const QString &clientId)
    {
        const QUrlQuery form{{QStringLiteral("token"), token}, {QStringLiteral("client_id"), clientId}};
        return _server
                   ->request("POST", QUrl(_server->url().toString() + QStringLiteral("oidc/token/revocation")), form.toString(QUrl::FullyEncoded).toUtf8(),
                       {{"Content-Type", "application/x-www-form-urlencoded"}})
                   .status
            == 200;
    }

    // The path is a regular expression, so callers anchor it: "^/oidc/token$" leaves
    // "/oidc/token/revocation" alone. The rule stays active until clearFaults(); callers take a
    // result above zero as success.
    int addFault(const QString &method, const QString &path, const QJsonObject &fault)
    {
        QJsonObject rule = fault;
        rule.insert(QStringLiteral("method"), method);
        rule.insert(QStringLiteral("path"), path);
        rule.insert(QStringLiteral("times"), QStringLiteral("always"));
        return _server->addFault(rule);
    }

    // A refresh token of the static client, with that client stored as the account's registration.
    QString prepareStaticClient(const AccountPtr &account)
    {
        // The refresh token and the stored client id must belong together, because a refresh uses
        // the stored registration. The write is awaited so that a refresh started right afterwards
        // finds it. An empty result means that the write failed, and callers check for it.
        const auto tokens = _server->issueTokens();
        if (!Test::waitForKeychain(account->credentialManager()->set(
                QStringLiteral("oauth/dynamicRegistration"), QVariantMap{{QStringLiteral("client_id"), QStringLiteral("pelmordocs-agent")}}))) {
            return {};
        }
        return tokens.value(QStringLiteral("refresh_token")).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Both directories are redirected before any account exists, so that the tests work on
        // temporary files and not on the user's own configuration.
        QVERIFY(ConfigFile::setConfDir(_config.path()));
        Account::setCommonCacheDirectory(_cache.path());
        _server = std::make_unique<Test::TestServer>(Test::TestServer::Options{.tls = true});
        QVERIFY2(_server->isRunning(), qPrintable(_server->errorString()));
        Test::trustCertificate(_server->certificate());
        // Retries follow at once: the order of events is what counts here, not the wait.
        HttpCredentials::TokenRefreshDefaultTimeoutOneError = 0s;
    }

    // Qt Test calls this before each test function and also before each data row, so every row
    // starts with an empty log and no faults.
    void init()
    {
        QVERIFY(_server->clearFaults());
        QVERIFY(_server->clearRequestLog());
    }

    // Takes one uuid through login, restart, a refused access token and a revoked refresh token.
    // The spies created after the restart are never cleared, so their counts add up: fetched goes
    // 1, 2, 3 and started 1, 2.
    void loginRestoreRefreshAndSignOut()
    {
        const QUuid uuid = QUuid::createUuid();
        QString clientId;
        QString refreshToken;
        {
            // The block ends the life of the first account and credentials. Whatever the second
            // pair knows afterwards must come from the keychain or the server.
            auto *credentials = new TestHttpCredentials;
            auto account = newAccount(credentials, uuid);
            AccountBasedOAuth oauth(account, nullptr);
            QSignalSpy result(&oauth, &OAuth::result);
            QSignalSpy link(&oauth, &OAuth::authorisationLinkChanged);
            Test::ScriptedBrowser browser;
            QTest::ignoreMessage(QtWarningMsg, "idToken token credential not found");
            oauth.startAuthentication();
            // The link is only known after the event loop has run, so openBrowser() has to wait
            // for this signal.
            QVERIFY(link.wait(20000));
            oauth.openBrowser();
            QVERIFY(result.wait(30000));
            QCOMPARE(result.at(0).at(0).value<OAuth::Result>(), OAuth::LoggedIn);
            clientId = oauth.clientId();
            // The result signal carries the outcome, the access token and the refresh token, in
            // that order.
            credentials->loggedIn(result.at(0).at(1).toString(), result.at(0).at(2).toString());
            refreshToken = credentials->refreshToken();

            // The secrets are in the keychain, nothing but the key list in the configuration file.
            auto *store = account->credentialManager();
            // Three separate writes are under way: the refresh token, the ID token and the client
            // registration. Reading the raw secrets before all three are indexed would race with
            // them.
            QTRY_VERIFY_WITH_TIMEOUT(store->contains(QStringLiteral("http/oauthtoken")) && store->contains(QStringLiteral("oauth/id_token"))
                    && store->contains(QStringLiteral("oauth/dynamicRegistration")),
                20000);
            QCOMPARE(storedValue(account, QStringLiteral("http/oauthtoken")), QVariant(refreshToken));
            QCOMPARE(storedValue(account, QStringLiteral("oauth/id_token")).toMap().value(QStringLiteral("preferred_username")), QVariant("alice"));
            QCOMPARE(storedValue(account, QStringLiteral("oauth/dynamicRegistration")).toMap().value(QStringLiteral("client_id")), QVariant(clientId));
            const QByteArray config = Test::readFile(ConfigFile::configFile());
            QVERIFY(!config.contains(refreshToken.toUtf8()));
            QVERIFY(!config.contains(credentials->accessToken().toUtf8()));

            const auto results = runJobs(account, 1);
            QCOMPARE(results.at(0).status, 200);
            QCOMPARE(seen(QStringLiteral("/graph/v1.0/me")).last().first, QStringLiteral("Bearer ") + credentials->accessToken());
        }

        // A restart: new objects find the login in the keychain.
        QVERIFY(_server->clearRequestLog());
        auto *credentials = new TestHttpCredentials;
        auto account = newAccount(credentials, uuid);
        QSignalSpy started(credentials, &AbstractCredentials::authenticationStarted);
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        QSignalSpy failed(credentials, &AbstractCredentials::authenticationFailed);
        QVERIFY(!credentials->wasFetched());
        credentials->fetchFromKeychain();
        // wasFetched() turns true as soon as the fetch begins, before any token is there. Code
        // that needs a usable token must wait for fetched() or ask ready().
        QVERIFY(credentials->wasFetched());
        QVERIFY(fetched.wait(30000));
        // Only the refresh token was stored, so restoring the login includes one refresh, seen
        // below as one probe of status.php and one token request.
        QCOMPARE(started.count(), 1);
        QVERIFY(failed.isEmpty());
        QVERIFY(credentials->ready());
        QVERIFY(!credentials->accessToken().isEmpty());
        // The stored registration is reused; the refreshed token is stored again.
        QVERIFY(seen(QStringLiteral("/oidc/reg")).isEmpty());
        QCOMPARE(seen(QStringLiteral("/status.php")).size(), 1);
        QCOMPARE(seen(QStringLiteral("/oidc/token")).size(), 1);
        // The refresh may have replaced the refresh token, so the stored value is compared with
        // the current one and not with the one from the login.
        QTRY_COMPARE_WITH_TIMEOUT(storedValue(account, QStringLiteral("http/oauthtoken")), QVariant(credentials->refreshToken()), 20000);
        QCOMPARE(runJobs(account, 1).at(0).status, 200);

        // The access token stops working (the provider no longer knows it, as after its expiry): the refused jobs
        // wait in the queue and are sent again with the new one.
        credentials->setAccessToken(QStringLiteral("expired-") + credentials->accessToken());
        const QString oldAccessToken = credentials->accessToken();
        QVERIFY(_server->clearRequestLog());
        // Starting at -1 tells a slot that never ran apart from a queue that was empty, which
        // would give 0.
        int parked = -1;
        // The account reports the fetch before it releases the queue.
        connect(account.data(), &Account::credentialsFetched, this, [&parked, &account] { parked = static_cast<int>(account->jobQueue()->size()); });
        const auto results = runJobs(account, 3);
        for (const auto &result : results) {
            QCOMPARE(result.status, 200);
        }
        // Three refused jobs share one refresh: started goes from 1 to 2, not to 4.
        QCOMPARE(started.count(), 2);
        QCOMPARE(fetched.count(), 2);
        // How many of the three jobs are already queued when the refresh ends depends on timing,
        // so only one is required.
        QVERIFY2(parked >= 1, qPrintable(QString::number(parked)));
        QVERIFY(credentials->accessToken() != oldAccessToken);
        const auto requests = seen(QStringLiteral("/graph/v1.0/me"));
        // Qt's network layer may send a refused request once more on its own before the reply ends.
        int refused = 0;
        int accepted = 0;
        for (const auto &request : requests) {
            // Sorts the log by outcome: a 401 must carry the old token and anything else must be a
            // 200 with the new one. Three accepted requests for three jobs mean that none was lost
            // or sent twice after the refresh.
            if (request.second == 401) {
                ++refused;
                QCOMPARE(request.first, QStringLiteral("Bearer ") + oldAccessToken);
            } else {
                QCOMPARE(request.second, 200);
                QCOMPARE(request.first, QStringLiteral("Bearer ") + credentials->accessToken());
                ++accepted;
            }
        }
        QVERIFY(refused >= 3);
        QCOMPARE(accepted, 3);

        // The refresh token is revoked (with its grant): the next refusal signs the account out and aborts the
        // waiting job.
        QTRY_COMPARE_WITH_TIMEOUT(storedValue(account, QStringLiteral("http/oauthtoken")), QVariant(credentials->refreshToken()), 20000);
        QVERIFY(revoke(credentials->refreshToken(), clientId));
        const auto signedOut = runJobs(account, 1);
        // The aborted job still ends with the refusal it was waiting to resend.
        QVERIFY(signedOut.at(0).finished);
        QCOMPARE(signedOut.at(0).status, 401);
        QCOMPARE(failed.count(), 1);
        // fetched() is emitted for the failed refresh as well, so it means that the attempt is
        // over, not that it succeeded. ready() tells the two apart.
        QCOMPARE(fetched.count(), 3);
        QVERIFY(!credentials->ready());
        QVERIFY(credentials->refreshToken().isEmpty());
        // The key leaves the index at once, while the secret itself is deleted asynchronously and
        // has to be polled for.
        QVERIFY(!account->credentialManager()->contains(QStringLiteral("http/oauthtoken")));
        QTRY_VERIFY_WITH_TIMEOUT(Test::readRawSecret(account->credentialManager()->scopedKey(QStringLiteral("http/oauthtoken"))).isEmpty(), 20000);
    }

    void bearerHeader_data()
    {
        QTest::addColumn<QString>("token");
        // An invalid QVariant means that the attribute is not set on the request, which is a
        // different case from setting it to false.
        QTest::addColumn<QVariant>("dontAdd");
        QTest::addColumn<QString>("expected");

        QTest::newRow("token") << "abc" << QVariant() << "Bearer abc";
        QTest::newRow("attribute false") << "abc" << QVariant(false) << "Bearer abc";
        QTest::newRow("attribute true") << "abc" << QVariant(true) << "";
        // Without a token the header must be left out altogether, not sent as "Bearer " with
        // nothing behind it.
        QTest::newRow("no token") << "" << QVariant() << "";
    }

    void bearerHeader()
    {
        QFETCH(QString, token);
        QFETCH(QVariant, dontAdd);
        QFETCH(QString, expected);
        auto account = newAccount(new TestHttpCredentials(token));
        QNetworkRequest request;
        request.setRawHeader("Authorization", "Basic replaced");
        if (dontAdd.isValid()) {
            request.setAttribute(HttpCredentials::DontAddCredentialsAttribute, dontAdd);
            // A null value removes the header again. In the "attribute true" row the server must
            // therefore see no Authorization at all, and in the "attribute false" row only the
            // bearer token.
            request.setRawHeader("Authorization", {});
        } else {
            request = QNetworkRequest();
        }
        auto *job = new SimpleNetworkJob(account, account->url(), QStringLiteral("status.php"), "GET", request, this);
        QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
        job->start();
        QVERIFY(finished.wait(20000));
        QCOMPARE(seen(QStringLiteral("/status.php")).last().first, expected);
    }

    void headerReplacedAndGoneWithCredentials()
    {
        auto *credentials = new TestHttpCredentials(QStringLiteral("abc"));
        auto account = Account::create(QUuid::createUuid());
        account->setUrl(_server->url());
        // The credentials learn their account but are not handed over with setCredentials(), so
        // this test keeps ownership and can delete them while the access manager lives on.
        credentials->setAccount(account.get());
        std::unique_ptr<AccessManager> am(credentials->createAM());
        QNetworkRequest request(QUrl(_server->url().toString() + QStringLiteral("status.php")));
        request.setRawHeader("Authorization", "Basic caller");
        std::unique_ptr<QNetworkReply> reply(am->get(request));
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(20000));
        QCOMPARE(seen(QStringLiteral("/status.php")).last().first, QStringLiteral("Bearer abc"));
        // The access manager outlives its credentials here. It must still send requests, but
        // without adding a header from the deleted object.
        delete credentials;
        // The caller's own header is removed too, so an empty value in the log shows that nothing
        // was added.
        request.setRawHeader("Authorization", {});
        reply.reset(am->get(request));
        QSignalSpy again(reply.get(), &QNetworkReply::finished);
        QVERIFY(again.wait(20000));
        QCOMPARE(seen(QStringLiteral("/status.php")).last().first, QString());
    }

    void fetchWithoutStoredToken()
    {
        auto *credentials = new TestHttpCredentials;
        auto account = newAccount(credentials);
        QSignalSpy started(credentials, &AbstractCredentials::authenticationStarted);
        QSignalSpy failed(credentials, &AbstractCredentials::authenticationFailed);
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        QTest::ignoreMessage(QtWarningMsg, "Could not retrieve client password from keychain \"\"");
        credentials->fetchFromKeychain();
        QVERIFY(credentials->wasFetched());
        // The missing entry is reported from the event loop, not from within fetchFromKeychain(),
        // so a caller may still connect to fetched() after the call. With ready credentials the
        // signal comes inside the call, see fetchWhenReady().
        QCOMPARE(fetched.count(), 0);
        QVERIFY(fetched.wait(20000));
        QVERIFY(!credentials->ready());
        QVERIFY(started.isEmpty());
        QVERIFY(failed.isEmpty());
        // With no refresh token there is nothing to exchange: the call returns false and no
        // attempt was announced above.
        QVERIFY(!credentials->refreshAccessToken());
    }

    void fetchWhenReady()
    {
        auto *credentials = new TestHttpCredentials(QStringLiteral("abc"));
        auto account = newAccount(credentials);
        QSignalSpy started(credentials, &AbstractCredentials::authenticationStarted);
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        credentials->fetchFromKeychain();
        QCOMPARE(fetched.count(), 1);
        QVERIFY(started.isEmpty());
    }

    void refusedWhileNotReady()
    {
        auto *credentials = new TestHttpCredentials;
        auto account = newAccount(credentials);
        // A refresh token is present, yet the 401 starts no refresh because the credentials are
        // not ready. The job ends with the refusal instead of waiting in the queue.
        credentials->setRefreshToken(QStringLiteral("r"));
        QSignalSpy started(credentials, &AbstractCredentials::authenticationStarted);
        QCOMPARE(runJobs(account, 1).at(0).status, 401);
        QVERIFY(started.isEmpty());
    }

    void failedRefreshesSignOut_data()
    {
        QTest::addColumn<QJsonObject>("fault");

        const auto json = [](int status, const QString &body) {
            return QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("body"), body},
                {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}}};
        };
        // This error differs from invalid_grant, which refreshReplies() shows ending the refresh
        // with both tokens empty. Here the refresh token is kept and the attempt is repeated until
        // the limit.
        QTest::newRow("server error") << json(400, QStringLiteral("{\"error\":\"temporarily_unavailable\",\"error_description\":\"busy\"}"));
        // A reply without an access token must not count as a renewed token.
        QTest::newRow("no access token") << json(200, QStringLiteral("{\"token_type\":\"bearer\",\"refresh_token\":\"r2\"}"));
        QTest::newRow("not JSON") << json(200, QStringLiteral("<html>"));
        // A connection that is accepted and then closed counts towards the limit, unlike the
        // refused connection in networkFailuresAreRetried().
        QTest::newRow("closed connection") << QJsonObject{{QStringLiteral("drop"), true}};
    }

    void failedRefreshesSignOut()
    {
        QFETCH(QJsonObject, fault);
        // The server does not know the token "refused", so the job gets a 401 while the
        // credentials are ready, and that starts the refresh.
        auto *credentials = new TestHttpCredentials(QStringLiteral("refused"));
        auto account = newAccount(credentials);
        const QString refreshToken = prepareStaticClient(account);
        QVERIFY(!refreshToken.isEmpty());
        credentials->setRefreshToken(refreshToken);
        credentials->persist();
        QTRY_VERIFY_WITH_TIMEOUT(account->credentialManager()->contains(QStringLiteral("http/oauthtoken")), 20000);
        // Added after the tokens were issued, and only for the token endpoint. Probe and discovery
        // still answer, so the failure comes from the exchange itself.
        QVERIFY(addFault(QStringLiteral("POST"), QStringLiteral("^/oidc/token$"), fault) > 0);

        QSignalSpy started(credentials, &AbstractCredentials::authenticationStarted);
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        QSignalSpy failed(credentials, &AbstractCredentials::authenticationFailed);
        QTest::ignoreMessage(QtWarningMsg, "Too many failed refreshes 3 -> log out");
        const auto results = runJobs(account, 1);
        QVERIFY(results.at(0).finished);
        QCOMPARE(results.at(0).status, 401);
        // Each failed attempt counts: the first and second are followed by another try, the third
        // gives the warning and one authenticationFailed(). fetched() comes once, at the end, and
        // the waiting job then ends with its 401.
        QCOMPARE(started.count(), 3);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(fetched.count(), 1);
        QVERIFY(!credentials->ready());
        QVERIFY(!account->credentialManager()->contains(QStringLiteral("http/oauthtoken")));
        // A queue left blocked after the sign-out would hold back later jobs of this account.
        QVERIFY(!account->jobQueue()->isBlocked());
    }

    void networkFailuresAreRetried()
    {
        auto *credentials = new TestHttpCredentials;
        auto account = newAccount(credentials);
        const QString refreshToken = prepareStaticClient(account);
        QVERIFY(!refreshToken.isEmpty());
        credentials->setRefreshToken(refreshToken);
        // A token endpoint where nothing listens: the connection is refused, which never counts.
        const QString discovery = QStringLiteral("{\"authorization_endpoint\":\"%1oidc/auth\",\"token_endpoint\":\"https://127.0.0.1:1/token\"}")
                                      .arg(_server->url().toString());
        // Only the discovery document is replaced, so the server stays reachable and just the
        // token request goes to the dead port.
        const int rule = addFault(QStringLiteral("GET"), QStringLiteral("^/oidc/\\.well-known/openid-configuration$"),
            {{QStringLiteral("status"), 200}, {QStringLiteral("body"), discovery}});
        QVERIFY(rule > 0);
        QSignalSpy started(credentials, &AbstractCredentials::authenticationStarted);
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        QSignalSpy failed(credentials, &AbstractCredentials::authenticationFailed);
        QVERIFY(credentials->refreshAccessToken());
        // A second call while a refresh is running also returns true: a refresh is on its way, and
        // the caller can wait for fetched().
        QVERIFY(credentials->refreshAccessToken());
        // Five attempts exceed the three that sign the account out in failedRefreshesSignOut(), so
        // refused connections are shown not to count.
        QTRY_VERIFY_WITH_TIMEOUT(started.count() >= 5, 30000);
        QVERIFY(fetched.isEmpty());
        QVERIFY(failed.isEmpty());
        QVERIFY(account->jobQueue()->isBlocked());
        // From here on discovery names the real token endpoint again. The pending retry can only
        // succeed if it asks for the document anew instead of reusing the earlier answer.
        QVERIFY(_server->clearFaults());
        QVERIFY(fetched.wait(30000));
        QVERIFY(credentials->ready());
        QVERIFY(failed.isEmpty());
        QVERIFY(!account->jobQueue()->isBlocked());
        QCOMPARE(runJobs(account, 1).at(0).status, 200);
    }

    // The signal column selects the checks: "finished" for refreshFinished, "error" for
    // refreshError with NoError as its code, "network" for refreshError with a real network error.
    // In the "error" row the refreshToken column holds the expected error text.
    void refreshReplies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("accessToken");
        QTest::addColumn<QString>("refreshToken");

        // Two empty tokens tell the receiver that the login is gone. Compare the "html" row, where
        // the access token is empty but OLD is kept, so the refresh can be tried again.
        QTest::newRow("invalid grant") << "^/oidc/token$" << 400 << "{\"error\":\"invalid_grant\"}" << "finished" << "" << "";
        QTest::newRow("invalid request") << "^/oidc/token$" << 400 << "{\"error\":\"invalid_request\"}" << "finished" << "" << "";
        QTest::newRow("other error") << "^/oidc/token$" << 400 << "{\"error\":\"slow_down\",\"error_description\":\"later\"}" << "error" << "" << "later";
        // A reply may leave out the refresh token. The old one then stays valid for the caller,
        // and the rows with an empty or null value below expect the same.
        QTest::newRow("access token only") << "^/oidc/token$" << 200 << "{\"access_token\":\"a\"}" << "finished" << "a" << "OLD";
        QTest::newRow("new refresh token") << "^/oidc/token$" << 200 << "{\"access_token\":\"a\",\"refresh_token\":\"r2\"}" << "finished" << "a" << "r2";
        QTest::newRow("html") << "^/oidc/token$" << 200 << "<html>" << "finished" << "" << "OLD";
        QTest::newRow("empty refresh token") << "^/oidc/token$" << 200 << "{\"access_token\":\"a\",\"refresh_token\":\"\"}" << "finished" << "a" << "OLD";
        QTest::newRow("null refresh token") << "^/oidc/token$" << 200 << "{\"access_token\":\"a\",\"refresh_token\":null}" << "finished" << "a" << "OLD";
        QTest::newRow("server unavailable") << "^/oidc/token$" << 503 << "" << "network" << "" << "";
        // The probe of status.php comes before the token request, so its failure ends the refresh
        // as a network error.
        QTest::newRow("probe fails") << "^/status\\.php$" << 500 << "" << "network" << "" << "";
    }

    void refreshReplies()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, signal);
        QFETCH(QString, accessToken);
        QFETCH(QString, refreshToken);

        auto account = newAccount(new TestHttpCredentials);
        QJsonObject fault{{QStringLiteral("status"), status}};
        if (!body.isEmpty()) {
            fault.insert(QStringLiteral("body"), body);
            fault.insert(QStringLiteral("headers"), QJsonObject{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}});
        }
        QVERIFY(addFault(QStringLiteral("*"), path, fault) > 0);
        AccountBasedOAuth oauth(account, nullptr);
        QSignalSpy finished(&oauth, &AccountBasedOAuth::refreshFinished);
        QSignalSpy error(&oauth, &OAuth::refreshError);
        QSignalSpy result(&oauth, &OAuth::result);
        QTest::ignoreMessage(QtWarningMsg, "idToken token credential not found");
        oauth.refreshAuthentication(QStringLiteral("OLD"));
        // The second call arrives while the first is still running. It must trip the guard and
        // start nothing, which the total of one signal below confirms.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ENSURE: \"!_isRefreshingToken\"")));
        oauth.refreshAuthentication(QStringLiteral("OLD"));
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() + error.count() == 1, 20000);
        // result() belongs to the interactive login; a refresh reports through its own two
        // signals.
        QVERIFY(result.isEmpty());
        if (signal == QLatin1String("finished")) {
            QCOMPARE(finished.count(), 1);
            QCOMPARE(finished.at(0).at(0).toString(), accessToken);
            QCOMPARE(finished.at(0).at(1).toString(), refreshToken);
        } else {
            QCOMPARE(error.count(), 1);
            const auto code = error.at(0).at(0).value<QNetworkReply::NetworkError>();
            // Compares two conditions, so it checks both kinds of row: "error" needs NoError,
            // since the server did answer, and "network" needs any other code.
            QCOMPARE(code == QNetworkReply::NoError, signal == QLatin1String("error"));
            if (signal == QLatin1String("error")) {
                QCOMPARE(error.at(0).at(1).toString(), refreshToken);
            }
        }
    }

    void invalidateKeepsStoredTokenForgetRemovesIt()
    {
        auto *credentials = new TestHttpCredentials(QStringLiteral("abc"));
        auto account = newAccount(credentials);
        credentials->setRefreshToken(QStringLiteral("r"));
        credentials->persist();
        auto *store = account->credentialManager();
        QTRY_VERIFY_WITH_TIMEOUT(store->contains(QStringLiteral("http/oauthtoken")), 20000);
        // Drops the access token and readiness but keeps the stored refresh token, so a new access
        // token can still be obtained. forgetSensitiveData() below removes the stored entry too.
        credentials->invalidateToken();
        QVERIFY(!credentials->ready());
        QVERIFY(credentials->accessToken().isEmpty());
        QVERIFY(store->contains(QStringLiteral("http/oauthtoken")));
        credentials->forgetSensitiveData();
        QVERIFY(credentials->refreshToken().isEmpty());
        QVERIFY(!store->contains(QStringLiteral("http/oauthtoken")));
        QTRY_VERIFY_WITH_TIMEOUT(Test::readRawSecret(store->scopedKey(QStringLiteral("http/oauthtoken"))).isEmpty(), 20000);
    }

    void persistWritesOrRemovesTheLoginEntries()
    {
        auto account = newAccount(new TestHttpCredentials);
        auto *store = account->credentialManager();
        const QVariantMap registration{{QStringLiteral("client_id"), QStringLiteral("c1")}};
        const IdToken token(QJsonObject{{QStringLiteral("sub"), QStringLiteral("u1")}});
        // Writes both entries without waiting, so the test polls until the two keys are indexed.
        OAuth::persist(account, registration, token);
        QTRY_VERIFY_WITH_TIMEOUT(store->contains(QStringLiteral("oauth/id_token")) && store->contains(QStringLiteral("oauth/dynamicRegistration")), 20000);
        QCOMPARE(storedValue(account, QStringLiteral("oauth/dynamicRegistration")), QVariant(registration));
        QCOMPARE(storedValue(account, QStringLiteral("oauth/id_token")), QVariant(QVariantMap{{QStringLiteral("sub"), QStringLiteral("u1")}}));
        // An empty registration and an empty ID token mean removal, not storing empty values. Both
        // keys are gone from the index when the call returns, so no wait is needed.
        OAuth::persist(account, {}, IdToken());
        QVERIFY(!store->contains(QStringLiteral("oauth/id_token")));
        QVERIFY(!store->contains(QStringLiteral("oauth/dynamicRegistration")));
        // Nothing stored, nothing to remove.
        OAuth::persist(account, {}, IdToken());
    }
};

QTEST_MAIN(TestHttpCredentialsLogin)
#include "tst_httpcredentials.moc"
