/*
 * Checks the address the user typed and resolves it to the one the wizard goes on with. Each
 * evaluation starts from an empty account builder, and a valid address also gets a new access
 * manager, so nothing of an earlier attempt with another server carries over. The resolved URL and
 * the accepted certificates are what the login step then works with.
 */
#include "newwizard/states/serverurlsetupwizardstate.h"

#include "newwizard/jobs/resolveurljobfactory.h"
#include "newwizard/pages/serverurlsetupwizardpage.h"
#include "newwizard/setupwizardcontext.h"
#include "newwizard/setupwizardwidget.h"

#include "abstractcorejob/corejob.h"
#include "accessmanager/accessmanager.h"

namespace HVX::Wizard {

ServerUrlSetupWizardState::ServerUrlSetupWizardState(SetupWizardContext *context)
    : AbstractSetupWizardState(context)
{
    _page = new ServerUrlSetupWizardPage(_context->accountBuilder().serverUrl());
    // Return in the address field asks for Next without the window's own handling.
    connect(_page, &AbstractSetupWizardPage::requestNext, _context->window(), &SetupWizardWidget::nextButtonClicked);
}

void ServerUrlSetupWizardState::evaluatePage()
{
    _context->resetAccountBuilder();
    auto &builder = _context->accountBuilder();
    const QUrl url = static_cast<ServerUrlSetupWizardPage *>(_page)->userProvidedUrl();
    // Stored before the check, so that the page rebuilt after a failure is given this address
    // again.
    builder.setServerUrl(url);
    if (!url.isValid()) {
        Q_EMIT evaluationFailed(tr("Invalid server URL"));
        return;
    }

    auto *accessManager = _context->resetAccessManager();
    auto *job = Jobs::ResolveUrlJobFactory(accessManager).startJob(builder.serverUrl(), this);
    connect(job, &CoreJob::finished, job, [job, this] {
        if (job->success()) {
            // The job may end at another address than the typed one; the later steps read this one
            // from the builder.
            _context->accountBuilder().setServerUrl(job->result().toUrl());
            Q_EMIT evaluationSuccessful();
        } else {
            Q_EMIT evaluationFailed(job->errorMessage());
        }
    });
    // Direct: the certificate must be trusted before the job repeats its request.
    connect(
        job, &CoreJob::caCertificateAccepted, this,
        [this](const QSslCertificate &certificate) {
            _context->accessManager()->addCustomTrustedCaCertificates({certificate});
            // The manager's trust ends with the manager; the builder keeps the certificate with
            // the account data.
            _context->accountBuilder().addTrustedCertificate(certificate);
        },
        Qt::DirectConnection);
}

}
