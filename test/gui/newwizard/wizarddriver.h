#pragma once

#include "newwizard/setupwizardcontroller.h"
#include "newwizard/setupwizardenums.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>

class QWidget;

namespace HVX {
class QmlOAuthCredentials;
}

namespace HVX::Wizard {
class AbstractSetupWizardState;
}

namespace HVX::Test {

// Runs the new-account wizard in its window as a user would: types, clicks the window's buttons and the sign-in
// page's controls, and waits for the pages.
class WizardDriver
{
public:
    struct Finish
    {
        AccountPtr account;
        Wizard::SyncMode syncMode = Wizard::SyncMode::Invalid;
    };

    explicit WizardDriver(QWidget *settingsDialog);
    ~WizardDriver();

    Wizard::SetupWizardController &controller() { return *_controller; }
    Wizard::AbstractSetupWizardState *state() const { return _controller->currentState(); }
    const QList<Finish> &finished() const { return _finished; }

    // Waits until a state object other than the one given shows its page for the state.
    [[nodiscard]] bool waitForPage(Wizard::SetupWizardState state, const Wizard::AbstractSetupWizardState *previous = nullptr, int timeoutMs = 20000);
    // The error shown below the page; empty while the error area is hidden.
    QString errorMessage() const;

    void typeServerUrl(const QString &text);
    QString serverUrlText() const;
    [[nodiscard]] bool clickButton(const char *name);
    // The sign-in page's object, once its run is ready.
    QmlOAuthCredentials *signInPage() const;
    [[nodiscard]] bool waitUntilSignInReady();
    // Clicks a control of the sign-in view.
    [[nodiscard]] bool clickSignInControl(const char *name);

    // The sync options page's folder field.
    void setSyncFolder(const QString &path);
    void chooseManualSetUp();

private:
    std::unique_ptr<Wizard::SetupWizardController> _controller;
    QList<Finish> _finished;
};

}
