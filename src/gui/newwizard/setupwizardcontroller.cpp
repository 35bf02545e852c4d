/*
 * Runs the wizard as a small state machine. Button clicks and the outcomes of the current state
 * lead to changeStateTo(), which replaces the state object and hands its page to the window, or to
 * finishWizard(), which stores the account. A step is entered with a newly built state even when
 * it is repeated after an error, so what must survive lives in the shared context. One flag guards
 * the finished signal, as both a cancel and a completed store can lead to it.
 */
#include "newwizard/setupwizardcontroller.h"

#include "newwizard/pages/accountconfiguredwizardpage.h"
#include "newwizard/setupwizardcontext.h"
#include "newwizard/setupwizardwidget.h"
#include "newwizard/states/accountconfiguredsetupwizardstate.h"
#include "newwizard/states/oauthcredentialssetupwizardstate.h"
#include "newwizard/states/serverurlsetupwizardstate.h"
#include "newwizard/storenewaccountjob.h"

#include "abstractcorejob/corejob.h"
#include "common/asserts/asserts.h"
#include "networkjobs/fetchuserinfojob/fetchuserinforesult.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>

namespace {
// With QtInfoMsg as the default threshold, the qCDebug lines below stay silent until a logging
// rule enables the category.
Q_LOGGING_CATEGORY(lcSetupWizardController, "gui.setupwizard.controller", QtInfoMsg)
}

namespace HVX::Wizard {

using ChangeReason = SetupWizardControllerPrivate::ChangeReason;

SetupWizardController::SetupWizardController(QWidget *settingsDialog)
    : QObject(settingsDialog)
    , _context(new SetupWizardContext(settingsDialog, this))
{
    auto *window = _context->window();
    window->setNavigationEntries({SetupWizardState::ServerUrlState, SetupWizardState::CredentialsState, SetupWizardState::AccountConfiguredState});
    changeStateTo(SetupWizardState::FirstState, ChangeReason::Default);

    connect(window, &SetupWizardWidget::rejected, this, [this] {
        qCDebug(lcSetupWizardController) << "wizard window closed";
        abortStore();
        if (!_finished) {
            _finished = true;
            Q_EMIT finished(nullptr, SyncMode::Invalid);
        }
    });
    connect(window, &SetupWizardWidget::navigationEntryClicked, this, [this](SetupWizardState clickedState) {
        qCDebug(lcSetupWizardController) << "pagination entry clicked: current state" << _currentState << "clicked state" << clickedState;
        changeStateTo(clickedState, ChangeReason::Default);
    });
    connect(window, &SetupWizardWidget::nextButtonClicked, this, [this] {
        qCDebug(lcSetupWizardController) << "next button clicked, current state" << _currentState;
        _currentState->evaluatePage();
    });
    connect(window, &SetupWizardWidget::backButtonClicked, this, [this] {
        const auto state = _currentState->state();
        qCDebug(lcSetupWizardController) << "back button clicked, current state" << _currentState;
        // Relies on the steps being numbered without gaps: from AccountConfiguredState, 2 - 1
        // gives CredentialsState. The window disables Back on step 0, so -1 is not asked for.
        changeStateTo(static_cast<SetupWizardState>(static_cast<int>(state) - 1), ChangeReason::Default);
    });
}

SetupWizardController::~SetupWizardController()
{
    abortStore();
    // States have no parent; the last one would outlive the wizard.
    if (_currentState) {
        _currentState->deleteLater();
    }
}

SetupWizardWidget *SetupWizardController::window() const
{
    return _context->window();
}

void SetupWizardController::changeStateTo(SetupWizardState nextState, ChangeReason reason)
{
    // A store begun from the last page must not complete once the wizard has moved to another
    // step.
    abortStore();
    if (_currentState) {
        // Deferred, because the old state may be the sender of the signal being handled, and its
        // code still runs after the emit.
        _currentState->deleteLater();
    }

    switch (nextState) {
    case SetupWizardState::ServerUrlState:
        _currentState = new ServerUrlSetupWizardState(_context);
        break;
    case SetupWizardState::CredentialsState:
        _currentState = new OAuthCredentialsSetupWizardState(_context);
        break;
    default:
        _currentState = new AccountConfiguredSetupWizardState(_context);
        break;
    }

    if (_currentState->state() == SetupWizardState::AccountConfiguredState && reason == ChangeReason::EvaluationFailed) {
        // The refused folder shows next to the error.
        auto *page = qobject_cast<AccountConfiguredWizardPage *>(_currentState->page());
        if (HV_ENSURE(page != nullptr)) {
            page->setShowAdvancedSettings(true);
        }
    }

    qCDebug(lcSetupWizardController) << "Current wizard state:" << _currentState->state();
    connect(_currentState, &AbstractSetupWizardState::evaluationSuccessful, this, &SetupWizardController::evaluationSucceeded);
    connect(_currentState, &AbstractSetupWizardState::evaluationFailed, this, &SetupWizardController::evaluationFailed);
    _context->window()->displayPage(_currentState->page(), _currentState->state());
}

void SetupWizardController::evaluationSucceeded()
{
    switch (_currentState->state()) {
    case SetupWizardState::ServerUrlState:
        changeStateTo(SetupWizardState::CredentialsState, ChangeReason::Default);
        return;
    case SetupWizardState::CredentialsState: {
        auto &builder = _context->accountBuilder();
        if (!builder.instanceUrls().isEmpty()) {
            // With several instances the first one is taken: a list of A and B selects A.
            builder.setSelectedInstanceUrl(builder.instanceUrls().first());
        }
        // The credentials state has put the login data into the builder before reporting success,
        // which this call requires.
        auto *job = _context->startFetchUserInfoJob(_currentState);
        connect(job, &CoreJob::finished, this, [job, this] {
            if (job->success()) {
                _context->accountBuilder().setDisplayName(job->result().value<FetchUserInfoResult>().displayName());
                changeStateTo(SetupWizardState::AccountConfiguredState, ChangeReason::Default);
                return;
            }
            // Without an HTTP response the attribute is unset and toInt() gives 0, so a broken
            // connection gets the general message and only 401 blames the credentials.
            const int status = job->reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            _context->window()->showErrorMessage(status == 401 ? tr("Invalid credentials") : tr("Failed to retrieve user information from server"));
            // Entering the credentials step again builds a new state, which starts another browser
            // login at once. The message set before stays visible, since displayPage() leaves the
            // error area alone.
            changeStateTo(_currentState->state(), ChangeReason::Default);
        });
        return;
    }
    default:
        finishWizard();
        return;
    }
}

void SetupWizardController::finishWizard()
{
    // The account counts only once its login is in the credential store.
    abortStore();
    auto *job = _context->accountBuilder().buildAndStore(_currentState);
    _storeJob = job;
    // Read now, as the page may no longer be the current one when the job ends. The cast holds
    // because only the last step's success leads here.
    const SyncMode syncMode = static_cast<AccountConfiguredWizardPage *>(_currentState->page())->syncMode();
    connect(job, &StoreNewAccountJob::finished, this, [job, syncMode, this] {
        if (!job->success()) {
            _context->window()->showErrorMessage(job->errorMessage());
            changeStateTo(SetupWizardState::AccountConfiguredState, ChangeReason::EvaluationFailed);
            return;
        }
        if (!_finished) {
            _finished = true;
            Q_EMIT finished(job->account(), syncMode);
        }
    });
}

void SetupWizardController::abortStore()
{
    if (_storeJob) {
        _storeJob->abort();
        // Cleared so that a second call, say from the destructor after a cancel, does not abort
        // the job again.
        _storeJob.clear();
    }
}

void SetupWizardController::evaluationFailed(const QString &errorMessage)
{
    _currentState->deleteLater();
    _context->window()->showErrorMessage(errorMessage);
    // The old state can still be asked for its step because its deletion waits for the event loop.
    changeStateTo(_currentState->state(), ChangeReason::EvaluationFailed);
}

}
