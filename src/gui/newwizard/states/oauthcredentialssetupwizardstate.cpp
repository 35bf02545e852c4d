/*
 * Starts the browser login on construction and turns its result into one evaluation.
 * loginFinished() first looks up the user's instances with the access token, and the job's handler
 * then decides: a login error is reported first, then a failed or an empty lookup. Only when both
 * login and lookup succeed does the login data reach the builder, after the instance URLs, and the
 * controller is told to go on.
 */
#include "newwizard/states/oauthcredentialssetupwizardstate.h"

#include "newwizard/jobs/webfingerinstancelookupjobfactory.h"
#include "newwizard/pages/oauthcredentialssetupwizardpage.h"
#include "newwizard/setupwizardcontext.h"
#include "newwizard/setupwizardwidget.h"

#include "abstractcorejob/corejob.h"
#include "accessmanager/accessmanager.h"

namespace HVX::Wizard {

OAuthCredentialsSetupWizardState::OAuthCredentialsSetupWizardState(SetupWizardContext *context)
    : AbstractSetupWizardState(context)
{
    const QUrl serverUrl = _context->accountBuilder().serverUrl();
    // As a child of this state, the login object is deleted with it when the user leaves the step.
    _oauth = new OAuth(serverUrl, _context->accessManager(), {}, this);
    _page = new OAuthCredentialsSetupWizardPage(_oauth, serverUrl);
    // Connected before the start, so that a result that comes at once is not missed.
    connect(_oauth, &OAuth::result, this, &OAuthCredentialsSetupWizardState::loginFinished);
    _context->window()->disableNextButton();
    _oauth->startAuthentication();
}

void OAuthCredentialsSetupWizardState::evaluatePage()
{
}

void OAuthCredentialsSetupWizardState::loginFinished(OAuth::Result result, const QString &accessToken, const QString &refreshToken)
{
    // One evaluation per login.
    disconnect(_oauth, &OAuth::result, this, nullptr);
    // The user comes back from the browser.
    if (auto *window = _context->window()) {
        window->slotStartTransition();
        window->raise();
    }

    auto *job = Jobs::WebFingerInstanceLookupJobFactory(_context->accessManager(), accessToken).startJob(_context->accountBuilder().serverUrl(), this);
    connect(job, &CoreJob::finished, this, [job, result, accessToken, refreshToken, this] {
        const auto instances = job->success() ? job->result().value<QList<QUrl>>() : QList<QUrl>();
        if (!instances.isEmpty()) {
            _context->accountBuilder().setInstanceUrls(instances);
        }
        OAuth *oauth = _oauth;
        // Deferred, so the registration data and the ID token can still be read below through the
        // local pointer.
        oauth->deleteLater();

        switch (result) {
        case OAuth::Error:
            Q_EMIT evaluationFailed(tr("Error while trying to log in to OAuth2-enabled server."));
            return;
        case OAuth::ErrorInsecureUrl:
            Q_EMIT evaluationFailed(tr("Oauth2 authentication requires a secured connection."));
            return;
        case OAuth::LoggedIn:
            break;
        }
        if (!job->success()) {
            Q_EMIT evaluationFailed(QStringLiteral("Failed to look up instances: %1").arg(job->errorMessage()));
            return;
        }
        if (instances.isEmpty()) {
            Q_EMIT evaluationFailed(QStringLiteral("Server returned empty list of instances"));
            return;
        }
        auto loginData = std::make_unique<OAuthLoginData>();
        loginData->accessToken = accessToken;
        loginData->refreshToken = refreshToken;
        loginData->dynamicRegistrationData = oauth->dynamicRegistrationData();
        loginData->idToken = oauth->idToken();
        // The controller fetches the user's name with this data as soon as it hears of the
        // success, so it must be in place before the signal.
        _context->accountBuilder().setLoginData(std::move(loginData));
        Q_EMIT evaluationSuccessful();
    });
}

}
