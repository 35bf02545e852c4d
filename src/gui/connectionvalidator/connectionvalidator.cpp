/*
 * Runs one account check as a chain of network steps: checkServer() probes the server,
 * slotStatusFound() compares the URL it answered from and looks at the credentials, and
 * checkAuthentication() asks for the user's own record. A step either starts the next one or ends
 * the chain through reportResult(), which emits the status with the collected _errors and
 * schedules the deletion. A watchdog started in the constructor runs beside the chain and can end
 * it while a step is still waiting.
 */
#include "connectionvalidator/connectionvalidator.h"

#include "abstractcorejob/corejob.h"
#include "accessmanager/accessmanager.h"
#include "account/account.h"
#include "common/asserts/asserts.h"
#include "common/utility/utility.h"
#include "creds/abstractcredentials.h"
#include "networkinformation/networkinformation.h"
#include "networkjobs/checkserverjob/checkserverjobfactory.h"
#include "networkjobs/checkserverjob/checkserverjobresult.h"
#include "networkjobs/jsonjob/jsonjob.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcConnectionValidator, "sync.connectionvalidator", QtInfoMsg)
}

namespace HVX {

std::chrono::milliseconds ConnectionValidator::WatchdogTimeout{60000};

ConnectionValidator::ConnectionValidator(AccountPtr account, QObject *parent)
    : QObject(parent)
    , _account(std::move(account))
{
    auto *watchdog = new QTimer(this);
    watchdog->setSingleShot(true);
    // Read once here, so a changed WatchdogTimeout reaches only validators built afterwards.
    watchdog->setInterval(WatchdogTimeout);
    connect(watchdog, &QTimer::timeout, this, [this] {
        qCWarning(lcConnectionValidator) << "ConnectionValidator for" << _account->displayNameWithHost() << "timed out after" << _duration;
        _errors.append(tr("timeout"));
        reportResult(Status::Timeout);
    });
    watchdog->start();
}

void ConnectionValidator::checkServer(ValidationMode mode)
{
    _mode = mode;
    qCDebug(lcConnectionValidator) << "Checking server and authentication";

    auto factory = CheckServerJobFactory::createFromAccount(_account, _clearCookies, this);
    auto *job = factory.startJob(_account->url(), this);
    auto *probeManager = job->reply()->manager();
    connect(probeManager, &QNetworkAccessManager::sslErrors, this,
        [this](QNetworkReply *, const QList<QSslError> &errors) { Q_EMIT sslErrors(errors); });

    connect(job, &CoreJob::finished, this, [job, probeManager, this] {
        if (!job->success()) {
            const auto error = job->reply()->error();
            switch (error) {
            case QNetworkReply::TimeoutError:
            // Qt reports an aborted reply as cancelled, so both codes count as a time-out.
            case QNetworkReply::OperationCanceledError:
                qCWarning(lcConnectionValidator) << "The server probe timed out" << job->reply()->url() << job->errorMessage();
                _errors.append(tr("timeout"));
                reportResult(Status::Timeout);
                return;
            case QNetworkReply::SslHandshakeFailedError:
                reportResult(tlsFailureStatus());
                return;
            case QNetworkReply::TooManyRedirectsError:
                reportResult(Status::StatusNotFound);
                return;
            default:
                // The credentials get to see the failed reply before the result goes out.
                _account->credentials()->checkCredentials(job->reply());
                _errors.append(job->errorMessage());
                reportResult(Status::StatusNotFound);
                return;
            }
        }
        const auto result = job->result().value<CheckServerJobResult>();
        // Cookies that the server set on "status.php" stay with the account.
        if (auto *am = _account->accessManager()) {
            // The account's manager takes ownership of the jar, which therefore outlives the
            // probe's manager.
            am->setCookieJar(probeManager->cookieJar());
        }
        slotStatusFound(result.serverUrl(), result.statusObject());
    });
}

void ConnectionValidator::slotStatusFound(const QUrl &url, const QJsonObject &info)
{
    qCInfo(lcConnectionValidator) << "** Application: Veltaro found: " << url << " with version "
                                  << info.value(QStringLiteral("productversion")).toString();
    // A differing URL that urlEqual() still accepts is adopted silently. Any other one needs the
    // user's consent, so the check ends here, before an authentication request is sent.
    if (_account->url() != url) {
        if (Utility::urlEqual(_account->url(), url)) {
            qCInfo(lcConnectionValidator) << "status.php was redirected to" << url << "updating the account url";
            _account->setUrl(url);
        } else {
            qCInfo(lcConnectionValidator) << "status.php was redirected to" << url << "asking user to accept and abort for now";
            Q_EMIT _account->requestUrlUpdate(url);
            reportResult(Status::StatusNotFound);
            return;
        }
    }
    if (!_account->credentials()->ready()) {
        reportResult(Status::CredentialsNotReady);
        return;
    }
    // In this mode Connected means only that the server was found and the credentials are ready,
    // not that the server accepted them.
    if (_mode == ValidationMode::ValidateServer) {
        reportResult(Status::Connected);
        return;
    }
    checkAuthentication();
}

void ConnectionValidator::checkAuthentication()
{
    auto *job = new JsonJob(_account, _account->url(), QStringLiteral("graph/v1.0/me"), "GET", nullptr);
    job->setAuthenticationJob(true);
    // The smaller limit wins: an httpTimeout of 300 s is cut to 20 s, one of 10 s stays.
    job->setTimeout(std::min(AbstractNetworkJob::httpTimeout, MaxAuthenticationTimeout));
    connect(job, &AbstractNetworkJob::finishedSignal, this, [job, this] {
        // Tested before the status code, so that a time-out is not reported as Undefined.
        if (job->timedOut()) {
            reportResult(Status::Timeout);
            return;
        }
        switch (job->httpStatusCode()) {
        case 200:
            reportResult(Status::Connected);
            return;
        case 401:
            reportResult(Status::CredentialsWrong);
            return;
        case 503:
            reportResult(Status::ServiceUnavailable);
            return;
        default:
            break;
        }
        // Reached for the remaining status codes, such as when the handshake failed and no HTTP
        // answer came.
        if (job->reply() && job->reply()->error() == QNetworkReply::SslHandshakeFailedError) {
            reportResult(tlsFailureStatus());
            return;
        }
        reportResult(Status::Undefined);
    });
    job->start();
}

ConnectionValidator::Status ConnectionValidator::tlsFailureStatus() const
{
    // A captive portal answers in the server's place and so breaks the handshake; the network is
    // then to blame, not the server's certificate.
    return NetworkInformation::instance()->isBehindCaptivePortal() ? Status::CaptivePortal : Status::SslError;
}

void ConnectionValidator::reportResult(Status status)
{
    // The object lives on until the event loop deletes it, so a late reply or the watchdog can
    // still get here; only the first result may be emitted.
    if (!HV_ENSURE(!_finished)) {
        return;
    }
    _finished = true;
    qCDebug(lcConnectionValidator) << status << _duration;
    Q_EMIT connectionResult(status, _errors);
    // Deferred, because this runs inside handlers of this very object.
    deleteLater();
}

}
