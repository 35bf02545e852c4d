/*
 * Drives a real wizard controller through its widgets, found by object name, so a renamed widget
 * breaks the driver and not the build. Actions go to the page of the current state, so a caller
 * first waits with waitForPage() and then types or clicks. The functions that wait run the event
 * loop, in which the wizard moves on. Results of finished runs are collected as they are
 * signalled, and the driver owns the controller for as long as it lives.
 */
#include "wizarddriver.h"

#include "creds/qmloauthcredentials.h"
#include "newwizard/pages/abstractsetupwizardpage.h"
#include "newwizard/pages/accountconfiguredwizardpage.h"
#include "newwizard/setupwizardwidget.h"
#include "newwizard/states/abstractsetupwizardstate.h"
#include "quickwidget/hvquickwidget.h"

#include <QtCore/QDir>
#include <QtQuick/QQuickItem>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStackedWidget>

namespace HVX::Test {

WizardDriver::WizardDriver(QWidget *settingsDialog)
    : _controller(std::make_unique<Wizard::SetupWizardController>(settingsDialog))
{
    // The controller is both sender and context, and it belongs to the driver, so the captured
    // pointer is not used after the driver is gone.
    QObject::connect(_controller.get(), &Wizard::SetupWizardController::finished, _controller.get(),
        [this](const AccountPtr &account, Wizard::SyncMode syncMode) { _finished.append({account, syncMode}); });
    settingsDialog->resize(800, 560);
    settingsDialog->show();
    auto *window = _controller->window();
    window->resize(800, 560);
    window->show();
}

WizardDriver::~WizardDriver() = default;

// The state object alone is not enough: its page must also be the one on top of the stack. The
// previous object is only compared by address, so when a step is shown again, passing the old
// object keeps the wait from ending at once.
bool WizardDriver::waitForPage(Wizard::SetupWizardState state, const Wizard::AbstractSetupWizardState *previous, int timeoutMs)
{
    auto *window = _controller->window();
    auto *content = window->findChild<QStackedWidget *>(QStringLiteral("contentWidget"));
    const bool shown = QTest::qWaitFor(
        [&] {
            auto *current = _controller->currentState();
            return current && current != previous && current->state() == state && content->currentWidget() == current->page();
        },
        timeoutMs);
    if (!shown) {
        auto *current = _controller->currentState();
        qWarning() << "the page of" << state << "did not show; the state is" << (current ? current->state() : state) << errorMessage();
    }
    return shown;
}

QString WizardDriver::errorMessage() const
{
    auto *window = _controller->window();
    // Asks whether the area would be visible if the window were, so the answer does not depend on
    // the window being on screen.
    if (!window->findChild<QWidget *>(QStringLiteral("errorMessageWidget"))->isVisibleTo(window)) {
        return {};
    }
    return window->findChild<QLabel *>(QStringLiteral("errorMessageLabel"))->text();
}

void WizardDriver::typeServerUrl(const QString &text)
{
    auto *field = state()->page()->findChild<QLineEdit *>(QStringLiteral("urlLineEdit"));
    field->clear();
    // Real key events let the field's own checks and signals run as they do for a user; the old
    // text is cleared first.
    QTest::keyClicks(field, text);
}

QString WizardDriver::serverUrlText() const
{
    return state()->page()->findChild<QLineEdit *>(QStringLiteral("urlLineEdit"))->text();
}

bool WizardDriver::clickButton(const char *name)
{
    auto *button = _controller->window()->findChild<QPushButton *>(QLatin1String(name));
    if (!button || !button->isEnabled()) {
        qWarning() << name << "is not there to click";
        return false;
    }
    button->click();
    return true;
}

QmlOAuthCredentials *WizardDriver::signInPage() const
{
    // Null while there is no state or its page has no sign-in object, so waitUntilSignInReady()
    // can poll it from the start.
    return state() ? state()->page()->findChild<QmlOAuthCredentials *>() : nullptr;
}

bool WizardDriver::waitUntilSignInReady()
{
    return QTest::qWaitFor([this] { return signInPage() && signInPage()->ready(); }, 20000);
}

bool WizardDriver::clickSignInControl(const char *name)
{
    auto *view = state()->page()->findChild<QmlUtils::HVQuickWidget *>();
    auto *control = view && view->rootObject() ? view->rootObject()->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
    if (!control || !control->isVisible() || !control->isEnabled()) {
        qWarning() << name << "is not there to click";
        return false;
    }
    // The middle of the control in scene coordinates serves as the position in the view for the
    // click.
    const QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
    return true;
}

void WizardDriver::setSyncFolder(const QString &path)
{
    // The cast is unchecked: call this only while the sync options page is shown.
    auto *page = static_cast<Wizard::AccountConfiguredWizardPage *>(state()->page());
    // The advanced settings are opened first because the folder field belongs to them.
    page->setShowAdvancedSettings(true);
    page->findChild<QLineEdit *>(QStringLiteral("localDirectoryLineEdit"))->setText(QDir::toNativeSeparators(path));
}

void WizardDriver::chooseManualSetUp()
{
    auto *page = static_cast<Wizard::AccountConfiguredWizardPage *>(state()->page());
    page->setShowAdvancedSettings(true);
    page->findChild<QRadioButton *>(QStringLiteral("configureSyncManuallyRadioButton"))->click();
}

}
