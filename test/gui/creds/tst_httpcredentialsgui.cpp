/*
 * Drives the browser login of an account from restartOauth() to its end: accepted, failed,
 * restarted, logged out, or cut short by removing the account. A login has two halves that the
 * tests follow separately: the run, an OAuth child of the credentials, and the page, which a
 * recorder collects as it is shown. Success closes both, while a failure ends the run and leaves
 * the page in place. The tests act on the page's context object where a user would click. Much of
 * the closing happens later in the event loop, hence the many waiting checks.
 */
#include "creds/credentialtestsupport.h"
#include "creds/oauthtestsupport.h"
#include "networktestsupport/requestlog.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/modalwidgetrecorder.h"
#include "support/testserver.h"

#include "account/account.h"
#include "accountmanager/accountmanager.h"
#include "application/application.h"
#include "creds/credentialmanager.h"
#include "creds/httpcredentialsgui.h"
#include "creds/oauth.h"
#include "creds/qmloauthcredentials.h"
#include "settings/accountsettings/accountsettings.h"
#include "settings/settingsdialog/settingsdialog.h"

#include <QtCore/QUuid>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

using namespace HVX;

// The environment and the server serve the whole class; the recorder and the accounts last for one
// test.
class TestHttpCredentialsGui : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    std::unique_ptr<Test::TestServer> _server;
    // Made anew for each test, so modalPages.first() is the first page of the current test.
    std::unique_ptr<Test::ModalWidgetRecorder> _prompts;

    // The raw pointer is a shortcut to the credentials set on the account and keeps nothing alive.
    struct Login
    {
        AccountPtr account;
        HttpCredentialsGui *credentials = nullptr;
    };

    // An account of the account manager, with its page in the settings window, unless it is to have none.
    Login newLogin(bool withPage = true)
    {
        // With false the account stays out of the account manager, so the settings window has no
        // page for it.
        Login login;
        login.account = Account::create(QUuid::createUuid());
        login.account->setUrl(_server->url());
        login.account->setDavDisplayName(QStringLiteral("Alice Hansen"));
        login.credentials = new HttpCredentialsGui;
        login.account->setCredentials(login.credentials);
        if (withPage) {
            const auto state = AccountManager::instance()->addAccount(login.account);
            // Only the credentials are under test: the account state's own checks after a login stay out.
            QObject::disconnect(login.account.data(), &Account::credentialsFetched, state.data(), nullptr);
        }
        return login;
    }

    // Null when the recorded context is gone or of another type. The index must exist, because
    // at() does not tolerate one out of range.
    QmlOAuthCredentials *page(int index) { return qobject_cast<QmlOAuthCredentials *>(_prompts->modalPages.at(index).context.data()); }

    // Counts the OAuth objects below the credentials. A finished run counts until it is really
    // deleted, so checks for 0 have to wait.
    int runs(const Login &login) { return static_cast<int>(login.credentials->findChildren<OAuth *>().size()); }

private Q_SLOTS:
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>(Test::GuiTestEnvironment::Window::SettingsDialog);
        QVERIFY(_env->isValid());
        _server = Test::startServer(true, true);
        QVERIFY(_server);
    }

    void init()
    {
        _prompts = std::make_unique<Test::ModalWidgetRecorder>();
        // Starting hidden gives the visibility check in failedLoginAndRestart() its meaning: the
        // failure must have opened the window.
        _env->application()->settingsDialog()->hide();
    }

    void cleanup()
    {
        // The records hold shared pointers to accounts, so they go before the accounts are
        // deleted.
        _prompts.reset();
        for (const auto &accountState : AccountManager::instance()->accounts()) {
            AccountManager::instance()->deleteAccount(accountState);
        }
    }

    // One login at a time: a second request while one runs shows nothing more.
    void oneRunAndPage()
    {
        auto login = newLogin();
        // Must be registered before the call that logs it. One registration covers one message,
        // and the test fails if the message never comes; a single one is enough for both calls
        // below because only the first starts a run.
        QTest::ignoreMessage(QtWarningMsg, "idToken token credential not found");
        login.credentials->restartOauth();
        login.credentials->restartOauth();
        QCOMPARE(_prompts->modalPages.size(), 1);
        QCOMPARE(runs(login), 1);
        const auto shown = _prompts->modalPages.first();
        QCOMPARE(shown.title, QStringLiteral("Login required"));
        QCOMPARE(shown.page, QUrl(QStringLiteral("qrc:/qt/qml/eu/Veltaro/gui/qml/credentials/OAuthCredentials.qml")));
        QCOMPARE(shown.account, login.account);
        // On the account's page, which the settings window shows.
        auto *accountPage = _env->settingsDialog()->accountSettings(login.account.data());
        QVERIFY(accountPage && accountPage->isAncestorOf(shown.widget));
        QCOMPARE(_env->settingsDialog()->currentAccount(), login.account.data());

        auto *context = page(0);
        QVERIFY(context);
        QCOMPARE(context->host(), _server->url());
        QCOMPARE(context->displayName(), QStringLiteral("Alice Hansen"));
        QVERIFY(context->isRefresh());
        QVERIFY(context->isValid());
        QVERIFY(!context->ready());
        // No event loop turn lies between the check above and this spy, so a signal from the event
        // loop cannot slip by unseen.
        QSignalSpy readyChanged(context, &QmlCredentials::readyChanged);
        QVERIFY(readyChanged.wait(20000));
        QVERIFY(context->ready());
    }

    void successfulLogin()
    {
        auto login = newLogin();
        QSignalSpy fetched(login.credentials, &AbstractCredentials::fetched);
        QSignalSpy accepted(login.credentials, &HttpCredentialsGui::oAuthLoginAccepted);
        // Takes the URLs that would go to the system's browser for as long as it lives.
        // failedLoginAndRestart() has none, and there the login fails.
        Test::ScriptedBrowser browser;
        QTest::ignoreMessage(QtWarningMsg, "idToken token credential not found");
        login.credentials->restartOauth();
        auto *context = page(0);
        QTRY_VERIFY_WITH_TIMEOUT(context->ready(), 20000);

        // The link exists only once the context is ready, hence the wait before it.
        context->copyAuthenticationUrlToClipboard();
        const QString link = QGuiApplication::clipboard()->text();
        QVERIFY(link.startsWith(_server->url().toString()));

        // Attached before the login goes on, because the widget is deleted soon after it finishes.
        QSignalSpy pageFinished(_prompts->modalPages.first().widget.data(), &AccountModalWidget::finished);
        context->openAuthenticationUrlInBrowser();
        QVERIFY(fetched.wait(30000));
        QCOMPARE(browser.opened().size(), 1);
        // The clipboard has the link in encoded form. The default toString() may decode some
        // escapes and would then differ for the same URL.
        QCOMPARE(browser.opened().first().toString(QUrl::FullyEncoded), link);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(pageFinished.count(), 1);
        QCOMPARE(pageFinished.first().first().value<AccountModalWidget::Result>(), AccountModalWidget::Result::Accepted);
        QVERIFY(login.credentials->ready());
        // Storing the token may end after fetched has been emitted, so its key is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(login.account->credentialManager()->contains(QStringLiteral("http/oauthtoken")), 20000);
        // The page closes and the run goes with it.
        QTRY_VERIFY(_prompts->modalPages.first().widget.isNull());
        QTRY_COMPARE(runs(login), 0);
        // Gives a second fetched signal time to arrive before the count is checked.
        QTest::qWait(100);
        QCOMPARE(fetched.count(), 1);
    }

    // A failed login keeps the page in its failed state and brings the settings window up; restarting makes a new
    // run and page.
    void failedLoginAndRestart()
    {
        auto login = newLogin();
        QSignalSpy errors(login.credentials, &HttpCredentialsGui::oAuthErrorOccurred);
        QSignalSpy fetched(login.credentials, &AbstractCredentials::fetched);
        QTest::ignoreMessage(QtWarningMsg, "idToken token credential not found");
        login.credentials->restartOauth();
        auto *context = page(0);
        QTRY_VERIFY_WITH_TIMEOUT(context->ready(), 20000);
        // No browser can be started here.
        context->openAuthenticationUrlInBrowser();
        // The error arrives first; the context may turn invalid a little later, so that is waited
        // for as well.
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 20000);
        QTRY_VERIFY(!context->isValid());
        QVERIFY(!context->ready());
        // The widget must still exist, since the user restarts the login from it.
        QVERIFY(_prompts->modalPages.first().widget);
        QVERIFY(_env->application()->settingsDialog()->isVisible());
        QVERIFY(!login.credentials->ready());
        QCOMPARE(fetched.count(), 0);
        // Without the run the page's actions do nothing.
        context->openAuthenticationUrlInBrowser();
        QCOMPARE(errors.count(), 1);

        QSignalSpy pageFinished(_prompts->modalPages.first().widget.data(), &AccountModalWidget::finished);
        // The restart begins a new run, which logs the warning again and needs a registration of
        // its own.
        QTest::ignoreMessage(QtWarningMsg, "idToken token credential not found");
        // Closing the old page as Rejected and showing the new one both happen within this emit,
        // so the counts below need no wait. Only the deletion of the old widget comes later.
        Q_EMIT context->requestRestart();
        QCOMPARE(pageFinished.count(), 1);
        QCOMPARE(pageFinished.first().first().value<AccountModalWidget::Result>(), AccountModalWidget::Result::Rejected);
        QCOMPARE(_prompts->modalPages.size(), 2);
        QCOMPARE(runs(login), 1);
        QTRY_VERIFY(_prompts->modalPages.first().widget.isNull());
    }

    void stayLoggedOut()
    {
        auto login = newLogin();
        QSignalSpy logout(login.credentials, &AbstractCredentials::requestLogout);
        QTest::ignoreMessage(QtWarningMsg, "idToken token credential not found");
        login.credentials->restartOauth();
        auto *context = page(0);
        // Staying logged out ends the run and closes the page, as a success does, but asks for a
        // logout once and leaves the credentials not ready.
        Q_EMIT context->logOutRequested();
        QCOMPARE(logout.count(), 1);
        QTRY_VERIFY(_prompts->modalPages.first().widget.isNull());
        QTRY_COMPARE(runs(login), 0);
        QVERIFY(!login.credentials->ready());
    }

    // A page left from a failed run is replaced by the next request, which says that it was still there.
    void stalePageIsReplaced()
    {
        auto login = newLogin();
        QTest::ignoreMessage(QtWarningMsg, "idToken token credential not found");
        login.credentials->restartOauth();
        QTRY_VERIFY_WITH_TIMEOUT(page(0)->ready(), 20000);
        page(0)->openAuthenticationUrlInBrowser();
        // The run has to be gone first. While one exists, restartOauth() shows nothing new, as
        // oneRunAndPage() checks.
        QTRY_COMPARE_WITH_TIMEOUT(runs(login), 0, 20000);

        // Matches only the start of the message, so that what follows the condition may vary.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ENSURE: \"!_modalWidget\"")));
        QTest::ignoreMessage(QtWarningMsg, "idToken token credential not found");
        // Called directly and not through the page's requestRestart, so the old page is still set
        // when the new login begins.
        login.credentials->restartOauth();
        QCOMPARE(_prompts->modalPages.size(), 2);
        QTRY_VERIFY(_prompts->modalPages.first().widget.isNull());
        QVERIFY(_prompts->modalPages.at(1).widget);
    }

    void loginWithoutAccountPage()
    {
        auto login = newLogin(false);
        QTest::ignoreMessage(QtWarningMsg, "No page to show the login in; the login runs all the same");
        QTest::ignoreMessage(QtWarningMsg, "idToken token credential not found");
        login.credentials->restartOauth();
        QCOMPARE(runs(login), 1);
        QVERIFY(_prompts->modalPages.isEmpty());
        // The run exists already, as checked above, so findChild() is not null. The link arriving
        // shows that the login works with nothing on screen.
        QSignalSpy linked(login.credentials->findChild<OAuth *>(), &OAuth::authorisationLinkChanged);
        QVERIFY(linked.wait(20000));
    }

    // An account removed while its login is open goes with all it owns: the login's run holds it no longer.
    void accountRemovedDuringLoginIsFreed_data()
    {
        QTest::addColumn<bool>("withPage");
        QTest::newRow("on the account's page") << true;
        QTest::newRow("without a page") << false;
    }

    void accountRemovedDuringLoginIsFreed()
    {
        QFETCH(bool, withPage);
        auto login = newLogin(withPage);
        if (!withPage) {
            QTest::ignoreMessage(QtWarningMsg, "No page to show the login in; the login runs all the same");
        }
        QTest::ignoreMessage(QtWarningMsg, "idToken token credential not found");
        login.credentials->restartOauth();
        QSignalSpy linked(login.credentials->findChild<OAuth *>(), &OAuth::authorisationLinkChanged);
        // The removal has to hit a login that is well under way, with its link fetched and the run
        // still present.
        QVERIFY(linked.wait(20000));
        QCOMPARE(runs(login), 1);

        // Watches the account without keeping it alive; it turns null when the last strong
        // reference goes.
        const QWeakPointer<Account> account = login.account;
        login.account.reset();
        // The recorded pages refer to the account too. With these and login.account released, the
        // test itself holds it no more, and login.credentials must not be used from here on.
        _prompts->modalPages.clear();
        if (withPage) {
            // The strong reference is a temporary that ends with this statement, so it does not
            // delay the deletion.
            AccountManager::instance()->deleteAccount(AccountManager::instance()->account(account.toStrongRef()->uuid()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(account.isNull(), 20000);
    }

    void isRefresh()
    {
        // No account is needed to try the page's context alone. The run is declared first and
        // therefore destroyed last, after the page that was given its address.
        OAuth run(_server->url(), nullptr, {}, nullptr);
        QmlOAuthCredentials page(&run, _server->url(), QStringLiteral("Alice"), nullptr);
        QVERIFY(page.isRefresh());
        QVERIFY(page.isValid());
        QSignalSpy changed(&page, &QmlCredentials::isRefreshChanged);
        page.setIsRefresh(false);
        // Setting the same value again must not signal: two calls with false give a count of 1.
        page.setIsRefresh(false);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!page.isRefresh());
    }
};

QTEST_MAIN(TestHttpCredentialsGui)
#include "tst_httpcredentialsgui.moc"
