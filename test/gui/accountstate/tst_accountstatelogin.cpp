/*
 * Drives an account state through a full login against a local test server. The environment and
 * server are built once and shared, while the test itself puts a revoked refresh token into the
 * account's credential store and then starts a connectivity check. From there control passes from
 * the failed refresh to a recorded login page, through the scripted browser, and back to a
 * connected state. The store has to be filled before the check starts, because the refused token
 * is what leads to the login.
 */
#include "creds/credentialtestsupport.h"
#include "creds/oauthtestsupport.h"
#include "networktestsupport/requestlog.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/promptrecorder.h"
#include "support/testserver.h"

#include "account/account.h"
#include "accountstate/accountstate.h"
#include "creds/credentialmanager.h"
#include "creds/httpcredentialsgui.h"
#include "creds/qmloauthcredentials.h"

#include <QtCore/QJsonObject>
#include <QtCore/QUrlQuery>
#include <QtCore/QUuid>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace std::chrono_literals;

// The account state with the real login behind it: provider, keychain and a scripted browser.
class TestAccountStateLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    std::unique_ptr<Test::TestServer> _server;

    bool revoke(const QString &token)
    {
        // The same client id is registered in the account's store further down, so the token is
        // revoked and later used under one client.
        const QUrlQuery form{{QStringLiteral("token"), token}, {QStringLiteral("client_id"), QStringLiteral("pelmordocs-agent")}};
        return _server
                   ->request("POST", _server->url().resolved(QUrl(QStringLiteral("oidc/token/revocation"))), form.toString(QUrl::FullyEncoded).toUtf8(),
                       {{"Content-Type", "application/x-www-form-urlencoded"}})
                   .status
            == 200;
    }

private Q_SLOTS:
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
        _server = Test::startServer(true, true);
        QVERIFY(_server);
        // Both settings are static, so they hold for the rest of the process and are set before an
        // account state exists.
        AccountState::CheckInterval = 1h;
        HttpCredentials::TokenRefreshDefaultTimeoutOneError = 0s;
    }

    // A restored account whose stored refresh token the provider refuses: the refreshes fail, and exactly one
    // new login follows, which connects the account.
    void refusedTokenLeadsToOneLogin()
    {
        Test::PromptRecorder prompts;
        auto account = Account::create(QUuid::createUuid());
        account->setUrl(_server->url());
        account->setCapabilities(Capabilities(account->url(), {{QStringLiteral("cached"), true}}));
        auto *credentials = new HttpCredentialsGui;
        account->setCredentials(credentials);

        const auto tokens = _server->issueTokens();
        const QString refreshToken = tokens.value(QStringLiteral("refresh_token")).toString();
        QVERIFY(revoke(refreshToken));
        QVERIFY(Test::waitForKeychain(account->credentialManager()->set(QStringLiteral("http/oauthtoken"), refreshToken)));
        QVERIFY(Test::waitForKeychain(account->credentialManager()->set(
            QStringLiteral("oauth/dynamicRegistration"), QVariantMap{{QStringLiteral("client_id"), QStringLiteral("pelmordocs-agent")}})));
        // Drops the requests made during setup, so that the count of authorization requests at the
        // end covers this login alone.
        QVERIFY(_server->clearRequestLog());

        auto state = AccountState::fromNewAccount(account);
        Test::ScriptedBrowser browser;
        // The spy has to be connected before the check starts, or a failure could go uncounted.
        QSignalSpy failed(credentials, &AbstractCredentials::authenticationFailed);
        state->checkConnectivity();
        QTRY_COMPARE_WITH_TIMEOUT(prompts.modalPages.size(), 1, 30000);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(state->state(), AccountState::Connecting);
        // The refused token must be gone by the time the login page appears; the last check of the
        // test looks for a new one under this same key.
        QVERIFY(!account->credentialManager()->contains(QStringLiteral("http/oauthtoken")));

        auto *page = qobject_cast<QmlOAuthCredentials *>(prompts.modalPages.first().context.data());
        QTRY_VERIFY_WITH_TIMEOUT(page->ready(), 20000);
        page->openAuthenticationUrlInBrowser();
        QTRY_COMPARE_WITH_TIMEOUT(state->state(), AccountState::Connected, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(state->readyForSync(), 20000);

        // Settle: nothing asks for a second login.
        QTest::qWait(300);
        // One login is counted in three places: pages prompted, browser launches and requests that
        // reached the provider.
        QCOMPARE(prompts.modalPages.size(), 1);
        QCOMPARE(browser.opened().size(), 1);
        QCOMPARE(Test::requestsTo(*_server, QStringLiteral("/oidc/auth")).size(), 1);
        QVERIFY(credentials->ready());
        // Polled, because storing the new token may finish later than the connection.
        QTRY_VERIFY_WITH_TIMEOUT(account->credentialManager()->contains(QStringLiteral("http/oauthtoken")), 20000);
    }
};

QTEST_MAIN(TestAccountStateLogin)
#include "tst_accountstatelogin.moc"
