// Scripted runs of the new-account wizard against the test server with its OpenID Connect provider, a scripted
// browser and the real keychain: from the typed address to the stored account with its folders, and every
// failure of a step with its text and the step it returns to.
#include "wizarddriver.h"

#include "creds/credentialtestsupport.h"
#include "creds/oauthtestsupport.h"
#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/logrecorder.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "accountmanager/accountmanager.h"
#include "application/application.h"
#include "creds/credentialjob.h"
#include "creds/credentialmanager.h"
#include "creds/qmloauthcredentials.h"
#include "fetchserversettings/fetchserversettingsjob.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"
#include "guiutility/syncroottags.h"
#include "newwizard/navigation.h"
#include "newwizard/setupwizardcontext.h"
#include "newwizard/setupwizardwidget.h"
#include "newwizard/states/abstractsetupwizardstate.h"
#include "newwizard/states/oauthcredentialssetupwizardstate.h"
#include "syncengine/syncengine.h"
#include "tlserrordialog/tlserrordialog.h"
#include "updateurldialog/updateurldialog.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

using namespace HVX;
using namespace HVX::Wizard;
using namespace std::chrono_literals;

namespace {

// Builds the instance lookup's answer: {a, b} becomes {"links": [{"href": a}, {"href": b}]}. An
// empty list still gives an object, with an empty array, which loginFailures() tells apart from
// "no answer configured".
QJsonObject instanceLinks(const QStringList &hrefs)
{
    QJsonArray links;
    for (const auto &href : hrefs) {
        links.append(QJsonObject{{u"href"_qs, href}});
    }
    return {{u"links"_qs, links}};
}

// Waits for the asynchronous read. A failed read and a stored empty text both come back as an
// empty string, so a caller has to test for a non-empty value.
QString keychainValue(const AccountPtr &account, const QString &key)
{
    auto *job = account->credentialManager()->get(key);
    if (!Test::waitForCredentialJob(job)) {
        return {};
    }
    return job->data().toString();
}

}

// The test functions share the environment, the three servers and the trust in the TLS server's
// certificate; a function that runs the wizard makes its own driver. Server faults and settings
// made by one function are undone in cleanup().
class TestSetupWizardController : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;
    // Declared after _home and therefore destroyed before it, so the directory HOME points to
    // outlives the environment.
    std::unique_ptr<Test::GuiTestEnvironment> _env;
    std::unique_ptr<Test::TestServer> _tls;
    // Started with the same options as _tls, but its certificate is answered with No in the one
    // row that uses it, so the question about it still comes up there.
    std::unique_ptr<Test::TestServer> _untrusted;
    std::unique_ptr<Test::TestServer> _plain;
    // Set once the certificate question was answered with Yes. Later passes through the address
    // step, in the same or another test function, then expect no dialog, whichever function came
    // first.
    bool _trusted = false;

    QWidget *settings() const { return _env->application()->settingsDialog(); }

    // Types the TLS server's address and answers the certificate question, the first time, with trust.
    [[nodiscard]] bool passServerUrl(Test::WizardDriver &wizard, const QString &typed = {})
    {
        // Holds both for a newly opened wizard and for one that went back to the address step.
        if (!wizard.waitForPage(SetupWizardState::ServerUrlState)) {
            return false;
        }
        wizard.typeServerUrl(typed.isEmpty() ? _tls->url().toString() : typed);
        // Remembered so that waitForPage() can tell the next step from this one. The pointer is
        // only handed on, not dereferenced, since the state may be gone by then.
        const auto *urlState = wizard.state();
        // Drops dialogs recorded earlier, so that the one waited for below can only come from this
        // click.
        Test::DialogAnswerer::instance()->clear();
        if (!wizard.clickButton("nextButton")) {
            return false;
        }
        if (!_trusted) {
            auto *dialog = qobject_cast<TlsErrorDialog *>(Test::DialogAnswerer::instance()->waitForDialog(20s));
            // The cast gives null for a dialog of another kind as well as for none, so both end in
            // the warning.
            if (!dialog || !Test::DialogAnswerer::press(dialog, QDialogButtonBox::Yes)) {
                qWarning() << "no question about the certificate";
                return false;
            }
            // The scripted browser has an access manager of its own.
            Test::trustCertificate(_tls->certificate());
            _trusted = true;
        }
        return wizard.waitForPage(SetupWizardState::CredentialsState, urlState);
    }

    // Logs in through the sign-in page with the scripted browser.
    [[nodiscard]] bool logIn(Test::WizardDriver &wizard, SetupWizardState next = SetupWizardState::AccountConfiguredState)
    {
        // Has to exist before the click that opens the browser and stay in scope until the page
        // has changed, because it carries out the login in between. Without it opening the link
        // fails, which the "no browser" row makes use of.
        Test::ScriptedBrowser browser;
        const auto *loginState = wizard.state();
        if (!wizard.waitUntilSignInReady() || !wizard.clickSignInControl("openBrowserButton")) {
            return false;
        }
        // A failed login leads to a new sign-in page, the same kind of step as before. With next
        // set to CredentialsState, only the comparison with loginState shows that the step was
        // left at all.
        return wizard.waitForPage(next, loginState, 30000);
    }

    // A failed address step ends the chain, so logIn() is not tried on the wrong page.
    [[nodiscard]] bool reachSyncOptions(Test::WizardDriver &wizard) { return passServerUrl(wizard) && logIn(wizard); }

    // The wizard's result as the application takes it: registered, connected, one folder per space.
    QList<Folder *> setUpFolders(const AccountPtr &account, FolderMan &folderMan)
    {
        // Goes through fixed stages: server settings, registration, connection, list of spaces,
        // folders. Each one needs the result of the one before, and a timeout in any of them
        // returns an empty list, which the caller's count of folders exposes.
        auto *fetch = new FetchServerSettingsJob(account, nullptr);
        QSignalSpy fetched(fetch, &FetchServerSettingsJob::finishedSignal);
        fetch->start();
        // The signal may already have been emitted during start(); waiting then would sit out the
        // whole timeout for a second one. The spy is therefore looked at first, and likewise for
        // ready below.
        if (fetched.isEmpty() && !fetched.wait(30000)) {
            return {};
        }
        fetch->deleteLater();
        const AccountStatePtr state = AccountManager::instance()->addAccount(account);
        state->checkConnectivity();
        // The state is tested on every poll before it is used, so one that has become null simply
        // counts as not ready.
        if (!QTest::qWaitFor([&state] { return state && state->readyForSync(); }, 30000)) {
            return {};
        }
        QSignalSpy ready(account->spacesManager(), &GraphApi::SpacesManager::ready);
        account->spacesManager()->checkReady();
        if (ready.isEmpty() && !ready.wait(30000)) {
            return {};
        }
        QList<Folder *> folders;
        for (auto *space : account->spacesManager()->spaces()) {
            // Disabled spaces and those whose name starts with "PEL-" get no folder, so they do
            // not count towards the three that scriptedRun() expects.
            if (space->disabled() || space->displayName().startsWith(u"PEL-"_qs)) {
                continue;
            }
            // The space's name decides the parent directory below the default sync root;
            // findGoodPathForNewSyncFolder() then settles the folder's own path in it.
            const QString parent = FolderMan::spaceParentPath(account->defaultSyncRoot(), space->displayName());
            FolderDefinition definition(account->uuid(), space->webdavUrl(), space->id(), space->displayName());
            definition.setLocalPath(
                FolderMan::findGoodPathForNewSyncFolder(parent, space->displayName(), FolderMan::NewFolderType::SpaceFolder, account->uuid()));
            // A folder that could not be added is left out rather than reported, which makes the
            // list shorter than expected.
            if (auto *folder = folderMan.addFolderFromWizard(state, std::move(definition), false)) {
                folders.append(folder);
            }
        }
        return folders;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the environment and any wizard exist, because the suggested sync root is
        // derived from the home directory: scriptedRun() expects it inside _home, away from the
        // user's real one.
        qputenv("HOME", _home.path().toUtf8());
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
        Test::TestServer::Options options;
        options.tls = true;
        _tls = std::make_unique<Test::TestServer>(options);
        QVERIFY2(_tls->isRunning(), qPrintable(_tls->errorString()));
        _untrusted = std::make_unique<Test::TestServer>(options);
        QVERIFY2(_untrusted->isRunning(), qPrintable(_untrusted->errorString()));
        // Default options, so this one speaks plain HTTP; it serves the failed upgrade to https
        // and the insecure login.
        _plain = std::make_unique<Test::TestServer>();
        QVERIFY2(_plain->isRunning(), qPrintable(_plain->errorString()));
        // A static setting of the engine, so it holds for every sync in this process: files need
        // not reach a certain age before they are uploaded.
        SyncEngine::minimumFileAgeForUpload = 0s;
    }

    // A dialog left over from one test function must not be taken for the one the next function
    // waits for.
    void init() { Test::DialogAnswerer::instance()->clear(); }

    void cleanup()
    {
        // The servers outlive the test function: a redirect, an error status or an instance list
        // left in place would break the logins of the next one. Null takes the configured instance
        // answer back.
        QVERIFY(_tls->clearFaults());
        QVERIFY(_tls->configure({{u"webfingerAccount"_qs, QJsonValue::Null}}));
        // Objects handed to deleteLater() are normally deleted by the event loop. Sending these
        // events here removes them before the next function starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The whole way: address, certificate, browser login, instances, user, sync options, Finish; then the
    // account syncs its spaces.
    void scriptedRun()
    {
        // Puts a known file into Alice's storage; its content is what the sync at the end has to
        // bring to disk.
        QVERIFY(_tls->reset({{u"alice"_qs, {{u"hello.txt"_qs, "from the server"}}}}));
        Test::WizardDriver wizard(settings());
        QVERIFY(wizard.waitForPage(SetupWizardState::ServerUrlState));
        QCOMPARE(wizard.controller().window()->parentWidget(), settings());
        QVERIFY(passServerUrl(wizard));

        // The sign-in page names the resolved address and only goes on by the login.
        auto *page = wizard.signInPage();
        QVERIFY(page);
        // The login has to run against the address the first step settled on, so the page must not
        // show a different one.
        QCOMPARE(page->host(), _tls->url());
        QVERIFY(!page->isRefresh());
        QVERIFY(!wizard.controller().window()->findChild<QPushButton *>(u"nextButton"_qs)->isEnabled());
        QVERIFY(logIn(wizard));
        QVERIFY(wizard.errorMessage().isEmpty());

        QVERIFY(wizard.clickButton("nextButton"));
        QTRY_COMPARE_WITH_TIMEOUT(wizard.finished().size(), 1, 20000);
        const auto result = wizard.finished().first();
        QCOMPARE(result.syncMode, SyncMode::SyncEverything);
        const AccountPtr account = result.account;
        QVERIFY(account);
        QCOMPARE(account->url(), _tls->url());
        QCOMPARE(account->davDisplayName(), u"Alice Hansen"_qs);
        // The certificate accepted in passServerUrl() has to reach the finished account, or its
        // later connections would meet the same question again.
        QVERIFY(account->approvedCerts().contains(_tls->certificate()));

        // The login is in the real keychain.
        QVERIFY(account->credentialManager()->contains(u"http/oauthtoken"_qs));
        QVERIFY(!keychainValue(account, u"http/oauthtoken"_qs).isEmpty());
        QVERIFY(account->credentialManager()->contains(u"oauth/id_token"_qs));

        // The suggested default sync root, made and marked.
        const QString root = QDir::cleanPath(_home.path() + u"/Pelmor Docs"_qs);
        // No folder was entered, so this is the wizard's own suggestion, below the temporary home
        // directory.
        QCOMPARE(account->defaultSyncRoot(), root);
        QVERIFY(QFileInfo(root).isDir());
        QCOMPARE(Utility::readSyncRootMarks(root).second, account->uuid());

        // As the application goes on from here: one folder per space, which syncs.
        auto folderMan = FolderMan::createInstance();
        const auto folders = setUpFolders(account, *folderMan);
        QCOMPARE(folders.size(), 3);
        Folder *personal = nullptr;
        for (auto *folder : folders) {
            // The slash matters: a sibling such as "<root> 2/Personal" also starts with the root's
            // text, but not with the root followed by a slash.
            QVERIFY(folder->path().startsWith(root + u'/'));
            if (folder->path().contains(u"Personal"_qs)) {
                personal = folder;
            }
        }
        QVERIFY(personal);
        // Syncing is switched on only once the folder is ready, and the folders are scheduled
        // after that.
        QVERIFY(Test::waitUntilReady(personal));
        folderMan->setSyncEnabled(true);
        folderMan->scheduleAllFolders();
        QTRY_COMPARE_WITH_TIMEOUT(Test::readFile(personal->path() + u"hello.txt"_qs), QByteArray("from the server"), 60000);

        // The folders were made for this account's state, so they go first, and only then is the
        // account removed from the manager.
        folderMan.reset();
        AccountManager::instance()->deleteAccount(AccountManager::instance()->account(account->uuid()));
    }

    // The kind selects the expected log messages, the server fault and the dialog to answer. The
    // row "unreachable" shares the kind "plain" since it expects the same two messages.
    void serverUrlFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typed");
        // {tls}, {untrusted}, {plain}: the servers' addresses; {plain-https}: the plain server's address over https.
        QTest::addColumn<QString>("message");
        // The text in the address field after the step has failed, which need not be the typed
        // one.
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("bad URL") << u"bad"_qs << QString() << u"Invalid server URL"_qs << QString();
        QTest::newRow("unreachable") << u"plain"_qs << u"https://127.0.0.1:9/"_qs << u"Could not detect compatible server at https://127.0.0.1:9/"_qs
                                     << u"https://127.0.0.1:9/"_qs;
        // An http address is tried over https on the same port, where the plain server cannot
        // complete a TLS handshake. Message and field both show the https form.
        QTest::newRow("plain server, upgraded to https")
            << u"plain"_qs << u"{plain}"_qs << u"Could not detect compatible server at {plain-https}"_qs << u"{plain-https}"_qs;
        QTest::newRow("TLS refused") << u"tls"_qs << u"{untrusted}"_qs << u"User rejected invalid SSL certificate"_qs << u"{untrusted}"_qs;
        QTest::newRow("redirect to another host") << u"redirect"_qs << u"{tls}"_qs << u"User rejected redirect from {tls} to {elsewhere}"_qs
                                                  << u"{tls}"_qs;
    }

    void serverUrlFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, shownAfter);
        QUrl plainHttps = _plain->url();
        plainHttps.setScheme(u"https"_qs);
        QUrl elsewhere = _tls->url();
        elsewhere.setHost(u"localhost"_qs);
        // Takes its argument by value, as replace() changes the string in place. The closing brace
        // is part of each placeholder, so {plain} cannot match inside {plain-https}.
        auto expand = [&](QString text) {
            return text.replace(u"{tls}"_qs, _tls->url().toString())
                .replace(u"{untrusted}"_qs, _untrusted->url().toString())
                .replace(u"{plain-https}"_qs, plainHttps.toString())
                .replace(u"{plain}"_qs, _plain->url().toString())
                .replace(u"{elsewhere}"_qs, elsewhere.toString());
        };
        // Answers the request for status.php with a redirect to the same path on the other host
        // name. A result of 0 or more means that the server took the fault.
        if (kind == QLatin1String("redirect")) {
            QVERIFY(_tls->addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u"^/status\\.php$"_qs}, {u"status"_qs, 302},
                        {u"headers"_qs, QJsonObject{{u"Location"_qs, elsewhere.resolved(QUrl(u"status.php"_qs)).toString()}}}})
                >= 0);
        }
        // Registered before the wizard starts. The critical message is matched by its beginning,
        // the warning by its complete text, which is the error the page shows later.
        if (kind == QLatin1String("plain")) {
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"^Failed to resolve URL"_qs));
            QTest::ignoreMessage(QtWarningMsg, qPrintable(expand(message)));
        }

        Test::WizardDriver wizard(settings());
        QVERIFY(wizard.waitForPage(SetupWizardState::ServerUrlState));
        // The failure leads back to the same kind of page, so the old state is needed to notice
        // that a new one has taken its place.
        const auto *first = wizard.state();
        if (kind == QLatin1String("bad")) {
            // Next is off for such input; Return in the field is the other way on.
            QVERIFY(!wizard.controller().window()->findChild<QPushButton *>(u"nextButton"_qs)->isEnabled());
            Q_EMIT wizard.controller().window()->nextButtonClicked();
        } else {
            wizard.typeServerUrl(expand(typed));
            QVERIFY(wizard.clickButton("nextButton"));
        }
        if (kind == QLatin1String("tls")) {
            auto *dialog = Test::DialogAnswerer::instance()->waitForDialog(20s);
            QVERIFY(qobject_cast<TlsErrorDialog *>(dialog));
            QVERIFY(Test::DialogAnswerer::press(dialog, QDialogButtonBox::No));
        } else if (kind == QLatin1String("redirect")) {
            // The dialog that appears is a host with the UpdateUrlDialog inside it, so the refusal
            // is emitted on that child rather than by pressing a button.
            auto *host = Test::DialogAnswerer::instance()->waitForDialog(20s);
            QVERIFY(host);
            Q_EMIT host->findChild<UpdateUrlDialog *>()->rejected();
        }
        QVERIFY(wizard.waitForPage(SetupWizardState::ServerUrlState, first));
        // The wizard sets its error text in bold, so the tags are part of the comparison.
        QCOMPARE(wizard.errorMessage(), u"<b>%1</b>"_qs.arg(expand(message)));
        QCOMPARE(wizard.serverUrlText(), expand(shownAfter));
        QVERIFY(wizard.finished().isEmpty());
    }

    // An empty kind means that the configured instance answer alone causes the failure; a null
    // webfinger value leaves the server's own answer in place.
    void loginFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonValue>("webfinger");
        QTest::addColumn<QString>("message");
        QTest::newRow("no browser") << u"no browser"_qs << QJsonValue() << u"Error while trying to log in to OAuth2-enabled server."_qs;
        QTest::newRow("no instance") << QString() << QJsonValue(instanceLinks({})) << u"Server returned empty list of instances"_qs;
        // Served over https, but localhost is not the host the user logged in to. The next row has
        // the right host and the wrong scheme, so the two conditions are tested apart.
        QTest::newRow("foreign instance") << u"foreign"_qs << QJsonValue(instanceLinks({u"https://localhost:{other}/"_qs}))
                                          << u"Failed to look up instances: The server named the instance https://localhost:{other}/, which is not on 127.0.0.1 or not reached securely"_qs;
        QTest::newRow("plain HTTP instance") << QString() << QJsonValue(instanceLinks({u"http://127.0.0.1:{port}/"_qs}))
                                             << u"Failed to look up instances: The server named the instance http://127.0.0.1:{port}/, which is not on 127.0.0.1 or not reached securely"_qs;
        // An object with a status and a body instead of links makes the lookup itself fail with
        // that status.
        QTest::newRow("lookup fails") << QString() << QJsonValue(QJsonObject{{u"status"_qs, 500}, {u"body"_qs, u"no"_qs}})
                                      << u"Failed to look up instances: Failed to retrieve user info"_qs;
        QTest::newRow("user info 401") << u"401"_qs << QJsonValue() << u"Invalid credentials"_qs;
        QTest::newRow("user info fails") << u"500"_qs << QJsonValue() << u"Failed to retrieve user information from server"_qs;
    }

    void loginFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QJsonValue, webfinger);
        QFETCH(QString, message);
        const QUrl other = _tls->otherOrigin();
        auto expand = [&](QString text) {
            return text.replace(u"{other}"_qs, QString::number(other.port())).replace(u"{port}"_qs, QString::number(_tls->url().port()));
        };
        // An empty list of instances is an object too and gets configured; the default
        // QJsonValue() is null and does not.
        if (webfinger.isObject()) {
            QVERIFY(_tls->configure({{u"webfingerAccount"_qs, QJsonDocument::fromJson(expand(QString::fromUtf8(QJsonDocument(webfinger.toObject()).toJson())).toUtf8()).object()}}));
        }
        // For these two rows the kind is itself the HTTP status the user info request is answered
        // with.
        if (kind == QLatin1String("401") || kind == QLatin1String("500")) {
            QVERIFY(_tls->addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u"^/ocs/v2\\.php/cloud/user$"_qs}, {u"status"_qs, kind.toInt()}}) >= 0);
        }
        // Only the two rows with a refused instance have this phrase in their message, and only
        // they expect the warning.
        if (message.contains(u"not reached securely"_qs)) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^refusing instance"_qs));
        }

        Test::WizardDriver wizard(settings());
        QVERIFY(passServerUrl(wizard));
        const auto *loginState = wizard.state();
        // Watches the login object of the first attempt, so that its end can be checked later. The
        // cast holds because passServerUrl() has just seen the credentials step.
        QPointer<OAuth> firstRun = static_cast<OAuthCredentialsSetupWizardState *>(wizard.state())->oauth();
        QVERIFY(firstRun);
        // Goes without logIn() on purpose: no scripted browser exists here, so opening the link
        // fails.
        if (kind == QLatin1String("no browser")) {
            QVERIFY(wizard.waitUntilSignInReady());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"QDesktopServices::openUrl Failed"_qs));
            QVERIFY(wizard.clickSignInControl("openBrowserButton"));
            QVERIFY(wizard.waitForPage(SetupWizardState::CredentialsState, loginState));
        } else {
            // The login in the browser succeeds in these rows; what fails comes after it, and the
            // wizard returns to a new sign-in page.
            QVERIFY(logIn(wizard, SetupWizardState::CredentialsState));
        }
        QCOMPARE(wizard.errorMessage(), u"<b>%1</b>"_qs.arg(expand(message)));
        // A new login runs on a new page; nothing of the failed one is kept.
        QTRY_VERIFY(firstRun.isNull());
        QVERIFY(static_cast<OAuthCredentialsSetupWizardState *>(wizard.state())->oauth());
        QVERIFY(wizard.signInPage());
        QVERIFY(wizard.finished().isEmpty());
        // The second origin belongs to the same test server, so its request log would show a
        // request sent there.
        if (kind == QLatin1String("foreign")) {
            // The token never went to the foreign instance.
            QVERIFY(_tls->requestsAt(other).isEmpty());
        }
    }

    // The only way to a login over plain HTTP is an address that stayed http: the browser link is refused.
    void insecureLogin()
    {
        // The address step would turn http into https, so the address goes straight into the
        // builder and the state runs by itself, with no controller in its context.
        SetupWizardContext context(settings(), nullptr);
        context.accountBuilder().setServerUrl(_plain->url());
        OAuthCredentialsSetupWizardState state(&context);
        QSignalSpy failed(&state, &AbstractSetupWizardState::evaluationFailed);
        auto *page = state.page()->findChild<QmlOAuthCredentials *>();
        QVERIFY(page);
        // The link can be opened only when the page has prepared the login, hence the wait. The
        // spy has been in place since before that.
        QTRY_VERIFY_WITH_TIMEOUT(page->ready(), 20000);
        QTest::ignoreMessage(QtWarningMsg, "URL validation failed");
        page->openAuthenticationUrlInBrowser();
        QVERIFY(failed.wait(20000));
        QCOMPARE(failed.first().first().toString(), u"Oauth2 authentication requires a secured connection."_qs);
        // The refusal must come before any login data reaches the builder.
        QVERIFY(!context.accountBuilder().loginData());
        // No wizard window has taken the page over, so it is deleted here, while the state still
        // exists.
        delete state.page();
    }

    // Back, navigation and a failed folder check, then Finish with the folders set up later.
    void goingBackAndForth()
    {
        Test::WizardDriver wizard(settings());
        QUrl typed = _tls->url();
        // Without its path the typed address is a shorter text than the server's URL, which makes
        // the comparison after going back meaningful.
        typed.setPath(QString());
        QVERIFY(passServerUrl(wizard, typed.toString()));
        // Back shows the resolved address, not the typed one.
        const auto *loginState = wizard.state();
        QVERIFY(wizard.clickButton("backButton"));
        QVERIFY(wizard.waitForPage(SetupWizardState::ServerUrlState, loginState));
        QCOMPARE(wizard.serverUrlText(), _tls->url().toString());
        // Going back means a second login as well. The certificate is not asked about again, since
        // _trusted is set by now.
        QVERIFY(passServerUrl(wizard));
        QVERIFY(logIn(wizard));

        // A refused folder brings the page back with the group open and the folder shown.
        wizard.setSyncFolder(u"relative/folder"_qs);
        // A refused folder leads to a new state of the same kind; the old pointer tells them
        // apart.
        const auto *optionsState = wizard.state();
        QVERIFY(wizard.clickButton("nextButton"));
        QVERIFY(wizard.waitForPage(SetupWizardState::AccountConfiguredState, optionsState));
        QCOMPARE(wizard.errorMessage(), u"<b>Invalid local download directory: path must be absolute</b>"_qs);
        auto *group = wizard.state()->page()->findChild<QGroupBox *>(u"advancedConfigGroupBox"_qs);
        QVERIFY(group->isChecked());
        // The field shows native separators, so the expected text is converted the same way.
        QCOMPARE(wizard.state()->page()->findChild<QLineEdit *>(u"localDirectoryLineEdit"_qs)->text(), QDir::toNativeSeparators(u"relative/folder"_qs));

        // Clicking the current entry builds the step afresh; the login entry starts a new login.
        optionsState = wizard.state();
        wizard.controller().window()->findChild<Navigation *>()->entry(SetupWizardState::CredentialsState)->click();
        QVERIFY(wizard.waitForPage(SetupWizardState::CredentialsState, optionsState));
        QVERIFY(logIn(wizard));

        // The step was built anew after the second login. With manual setup no sync root is
        // chosen, so the relative folder refused before plays no part in this Finish.
        wizard.chooseManualSetUp();
        QVERIFY(wizard.clickButton("nextButton"));
        QTRY_COMPARE_WITH_TIMEOUT(wizard.finished().size(), 1, 20000);
        QCOMPARE(wizard.finished().first().syncMode, SyncMode::ConfigureUsingFolderWizard);
        QVERIFY(wizard.finished().first().account);
        QVERIFY(!wizard.finished().first().account->hasDefaultSyncRoot());
        // This Finish did store the login, and the account is not registered anywhere in this
        // test, so its keychain entries are removed by hand.
        wizard.finished().first().account->credentialManager()->clear();
    }

    // Run without a reachable keychain: Finish reports the failed write and leaves the user on the sync options.
    void finishWithoutKeychain()
    {
        // The counterpart to cancelWhileStoring(): the same mark in the bus address decides, so a
        // run executes one of the two and skips the other.
        if (!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(u"/nonexistent"_qs)) {
            QSKIP("runs where no keychain can be reached");
        }
        Test::WizardDriver wizard(settings());
        QVERIFY(reachSyncOptions(wizard));
        const auto *optionsState = wizard.state();
        QVERIFY(wizard.clickButton("nextButton"));
        // Failing to store must not close the wizard: a new sync options step replaces the old one
        // and carries the error.
        QVERIFY(wizard.waitForPage(SetupWizardState::AccountConfiguredState, optionsState));
        QVERIFY2(wizard.errorMessage().startsWith(u"<b>The login could not be stored in the credential store: "_qs), qPrintable(wizard.errorMessage()));
        QVERIFY(wizard.state()->page()->findChild<QGroupBox *>(u"advancedConfigGroupBox"_qs)->isChecked());
        QVERIFY(wizard.finished().isEmpty());
        // Nor is the folder made for an account that does not exist.
        QVERIFY(!QFileInfo::exists(_home.path() + u"/Pelmor Docs"_qs));
    }

    void cancel()
    {
        Test::WizardDriver wizard(settings());
        QVERIFY(passServerUrl(wizard));
        // Cancels twice: the second round still gets its question, but confirming it must not emit
        // a second result. Clearing in each round keeps the first question from being taken for
        // the second.
        for (int i = 0; i < 2; ++i) {
            Test::DialogAnswerer::instance()->clear();
            QVERIFY(wizard.clickButton("cancelButton"));
            auto *box = Test::DialogAnswerer::instance()->waitForDialog();
            QVERIFY(box);
            QVERIFY(Test::DialogAnswerer::press(box, QDialogButtonBox::Yes));
        }
        QCOMPARE(wizard.finished().size(), 1);
        // A cancelled wizard does report a result, recognisable by the null account and the mode
        // Invalid.
        QVERIFY(!wizard.finished().first().account);
        QCOMPARE(wizard.finished().first().syncMode, SyncMode::Invalid);
    }

    // Cancelled while Finish stores the login: the account is never created, so nothing of it stays in the
    // keychain.
    void cancelWhileStoring()
    {
        if (qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(u"/nonexistent"_qs)) {
            QSKIP("needs the keychain");
        }
        Test::WizardDriver wizard(settings());
        QVERIFY(reachSyncOptions(wizard));
        // Leaves folder creation out of it, so the login's keychain entries are what the cancel
        // has to undo.
        wizard.chooseManualSetUp();
        // The question is up before Finish, so the answer comes while the writes have not reported.
        Test::DialogAnswerer::instance()->clear();
        QVERIFY(wizard.clickButton("cancelButton"));
        auto *box = Test::DialogAnswerer::instance()->waitForDialog();
        QVERIFY(box);
        // Started before Finish, so that it catches the log lines of the writes that Finish sets
        // off.
        Test::LogRecorder log(u"sync.credentials.manager"_qs);
        QVERIFY(wizard.clickButton("nextButton"));
        QVERIFY(Test::DialogAnswerer::press(box, QDialogButtonBox::Yes));
        // Checked without waiting: the answer has to close the wizard at once, not after the
        // writes have reported.
        QCOMPARE(wizard.finished().size(), 1);
        QVERIFY(!wizard.finished().first().account);

        // The result holds no account to ask for its scoped keys, so they are taken from the log:
        // the capture group is the text between the quotes.
        static const QRegularExpression written(u"^set \"(.*)\"$"_qs);
        QStringList keys;
        for (const auto &line : log.matching(written)) {
            keys.append(written.match(line).captured(1));
        }
        // One write each for the refresh token, the registration and the ID token. The count also
        // keeps the loop below from passing merely because no key was found.
        QCOMPARE(keys.size(), 3);
        for (const auto &key : keys) {
            // The wizard has already finished at this point, so the removal is given up to 20
            // seconds for each key.
            QTRY_VERIFY2_WITH_TIMEOUT(Test::readRawSecret(key).isEmpty(), qPrintable(key), 20000);
        }
    }
};

QTEST_MAIN(TestSetupWizardController)
#include "tst_setupwizardcontroller.moc"
