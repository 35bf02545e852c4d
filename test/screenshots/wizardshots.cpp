/*
 * Drives the new-account wizard from the address page to the sync options against a TLS server
 * started here, saving a picture at each stop. The helpers act on one page and wait for the page
 * that follows, and every stage builds on the state the last one left. A step that cannot be made
 * ends the run at once, while a picture that cannot be written only turns the result false.
 */
#include "wizardshots.h"

#include "shotfile.h"

#include "libsync/creds/oauthtestsupport.h"
#include "gui/newwizard/wizarddriver.h"
#include "support/gui/dialoganswerer.h"
#include "support/testserver.h"

#include "newwizard/pages/accountconfiguredwizardpage.h"
#include "newwizard/setupwizardwidget.h"
#include "newwizard/states/abstractsetupwizardstate.h"
#include "settings/settingsdialog/settingsdialog.h"
#include "tlserrordialog/tlserrordialog.h"

#include <QtTest/QTest>

using namespace std::chrono_literals;

namespace HVX::Screenshots {

namespace {
using Wizard::SetupWizardState;

bool saveWizard(Test::WizardDriver &wizard, const QString &dir, const QString &name)
{
    return saveWidget(wizard.controller().window(), dir, name);
}

// Types the address, clicks Next and waits for the step that follows.
bool enterServerUrl(Test::WizardDriver &wizard, const QString &url, SetupWizardState next)
{
    // The kind of state alone would not show that the wizard moved: a refused address leads from
    // ServerUrlState to ServerUrlState. So the state from before the click goes along to tell the
    // old page from the new one.
    const auto *previous = wizard.state();
    wizard.typeServerUrl(url);
    return wizard.clickButton("nextButton") && wizard.waitForPage(next, previous);
}

// Logs in through the sign-in page with the scripted browser and waits for the step that follows.
bool logIn(Test::WizardDriver &wizard, SetupWizardState next)
{
    // Has to exist before the click that opens the browser and stays until the wait for the next
    // page is over.
    Test::ScriptedBrowser browser;
    const auto *previous = wizard.state();
    return wizard.waitUntilSignInReady() && wizard.clickSignInControl("openBrowserButton") && wizard.waitForPage(next, previous, 30000);
}
}

bool newAccountWizard(SettingsDialog *window, const QString &dir)
{
    Test::TestServer::Options options;
    options.tls = true;
    Test::TestServer server(options);
    if (!server.isRunning()) {
        qWarning() << "The TLS test server did not start:" << server.errorString();
        return false;
    }

    Test::WizardDriver wizard(window);
    auto *wizardWindow = wizard.controller().window();
    if (!showWindow(wizardWindow, {800, 600}) || !wizard.waitForPage(SetupWizardState::ServerUrlState)) {
        return false;
    }
    bool ok = saveWizard(wizard, dir, QStringLiteral("new-account-server-url"));

    // Nobody listens on the discard port.
    if (!enterServerUrl(wizard, QStringLiteral("https://127.0.0.1:9/"), SetupWizardState::ServerUrlState)) {
        return false;
    }
    // The call stands left of && so that this picture is taken even when an earlier one failed.
    ok = saveWizard(wizard, dir, QStringLiteral("new-account-server-url-error")) && ok;

    // The server's own certificate is not trusted yet.
    Test::DialogAnswerer::instance()->clear();
    const auto *urlState = wizard.state();
    wizard.typeServerUrl(server.url().toString());
    if (!wizard.clickButton("nextButton")) {
        return false;
    }
    // The cast gives null for a dialog of another type as well as for none.
    auto *tls = qobject_cast<TlsErrorDialog *>(Test::DialogAnswerer::instance()->waitForDialog(20s));
    if (!tls || !QTest::qWaitForWindowExposed(tls)) {
        qWarning() << "No question about the server's certificate";
        return false;
    }
    ok = saveWidget(tls, dir, QStringLiteral("tls-certificate-dialog")) && ok;
    if (!Test::DialogAnswerer::press(tls, QDialogButtonBox::Yes)) {
        return false;
    }
    // The scripted browser has an access manager of its own.
    Test::trustCertificate(server.certificate());
    if (!wizard.waitForPage(SetupWizardState::CredentialsState, urlState) || !wizard.waitUntilSignInReady()) {
        return false;
    }
    ok = saveWizard(wizard, dir, QStringLiteral("new-account-login")) && ok;

    // The first login is refused by the server.
    if (server.addFault({{QStringLiteral("method"), QStringLiteral("GET")}, {QStringLiteral("path"), QStringLiteral("^/ocs/v2\\.php/cloud/user$")},
            {QStringLiteral("status"), 401}})
            < 0
        || !logIn(wizard, SetupWizardState::CredentialsState) || !wizard.waitUntilSignInReady()) {
        qWarning() << "The failed login did not come back to the login page";
        return false;
    }
    ok = saveWizard(wizard, dir, QStringLiteral("new-account-login-error")) && ok;

    // Succeeds only because the 401 above was used up by the first login.
    if (!logIn(wizard, SetupWizardState::AccountConfiguredState)) {
        return false;
    }
    ok = saveWizard(wizard, dir, QStringLiteral("new-account-sync-options")) && ok;
    // The cast is unchecked; it holds because logIn has just waited for AccountConfiguredState.
    static_cast<Wizard::AccountConfiguredWizardPage *>(wizard.state()->page())->setShowAdvancedSettings(true);
    ok = saveWizard(wizard, dir, QStringLiteral("new-account-sync-options-advanced")) && ok;
    return ok;
}

}
