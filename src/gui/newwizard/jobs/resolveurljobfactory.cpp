/*
 * Fetches the status document below a typed address and turns the address that finally answered
 * into the job's result. Each attempt ends in replyFinished, which reports an error, accepts the
 * address reached, or hands over to askAboutRedirect. Certificate errors take a detour: sslErrors
 * marks the failed reply, asks the user, and on consent sends the same request again, whose end
 * comes back to replyFinished. The handlers share no object state; the job carries the outcome,
 * and isAnswered tells whether it has one.
 */
#include "newwizard/jobs/resolveurljobfactory.h"

#include "abstractcorejob/corejob.h"
#include "application/application.h"
#include "common/utility/utility.h"
#include "dialogs/dialogrunner.h"
#include "tlserrordialog/tlserrordialog.h"
#include "updateurldialog/updateurldialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QDialog>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcResolveUrl, "gui.wizard.resolveurl", QtDebugMsg)

const char abortedBySslErrorHandler[] = "aborted-by-ssl-error-handler";

// These functions are not members of a QObject, so the translation context is spelled out; the
// strings are looked up under this name.
QString tr(const char *text)
{
    return QCoreApplication::translate("ResolveUrlJobFactory", text);
}

QString redirectRefused(const QUrl &url, const QUrl &newUrl)
{
    return tr("User rejected redirect from %1 to %2").arg(url.toDisplayString(), newUrl.toDisplayString());
}

// A failed job is recognised by its message alone, so an error set with an empty text would count
// as still open.
bool isAnswered(const HVX::CoreJob *job)
{
    return job->success() || !job->errorMessage().isEmpty();
}
}

namespace HVX::Wizard::Jobs {

CoreJob *ResolveUrlJobFactory::startJob(const QUrl &url, QObject *parent)
{
    QNetworkRequest request(Utility::concatUrlPath(url, QStringLiteral("status.php")));
    // Qt follows redirects from http to http, http to https and https to https, but ends the reply
    // with an error when one leads from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    auto *reply = nam()->get(request);
    auto *job = new CoreJob(reply, parent);
    QObject::connect(reply, &QNetworkReply::finished, job, [reply, url, job] { replyFinished(reply, url, job); });
    // The access manager and the request are captured by value because the static handler has no
    // factory to ask, and the retry must repeat the same request with its redirect policy.
    QObject::connect(reply, &QNetworkReply::sslErrors, job,
        [reply, url, job, nam = nam(), request](const QList<QSslError> &errors) { sslErrors(reply, errors, url, job, nam, request); });
    return job;
}

void ResolveUrlJobFactory::replyFinished(QNetworkReply *reply, const QUrl &url, CoreJob *job)
{
    // The TLS handler has answered already (errors without a certificate) or owns the outcome (it aborted).
    if (isAnswered(job)) {
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // The certificate dialog is still open or has its own handlers for the answer. An error
        // set here would settle the job before the user has decided.
        if (reply->property(abortedBySslErrorHandler).toBool()) {
            return;
        }
        qCCritical(lcResolveUrl).noquote() << QStringLiteral("Failed to resolve URL %1, error: %2").arg(url.toDisplayString(), reply->errorString());
        setJobError(job, tr("Could not detect compatible server at %1").arg(url.toDisplayString()));
        qCWarning(lcResolveUrl).noquote() << job->errorMessage();
        return;
    }

    // After redirects the reply holds the last URL. Cutting the file name turns
    // "box/cloud/status.php" into "box/cloud/", which differs from a typed "box/cloud" even
    // without a redirect; the checks below deal with such pairs.
    const QUrl newUrl = reply->url().adjusted(QUrl::RemoveFilename);
    if (newUrl == url) {
        setJobResult(job, newUrl);
        return;
    }
    qCInfo(lcResolveUrl) << url << "was redirected to" << newUrl;
    // This covers the upgrade from http to https on one host as well as a mere change of path.
    // Ports are not compared here.
    if (newUrl.scheme() == QLatin1String("https") && newUrl.host(QUrl::FullyDecoded) == url.host(QUrl::FullyDecoded)) {
        qCInfo(lcResolveUrl) << "redirect accepted automatically";
        setJobResult(job, newUrl);
        return;
    }
    // What is left is another host or a target without https. Addresses that the helper holds
    // equal need no question.
    if (Utility::urlEqual(url, newUrl)) {
        setJobResult(job, newUrl);
        return;
    }
    askAboutRedirect(url, newUrl, job);
}

void ResolveUrlJobFactory::askAboutRedirect(const QUrl &url, const QUrl &newUrl, CoreJob *job)
{
    auto *question = new UpdateUrlDialog(QStringLiteral("Confirm new URL"),
        QStringLiteral("While accessing the server, we were redirected from<br><b>%1</b> to another URL:<br><b>%2</b>.<br><br>Do you wish to "
                       "permanently use the new URL?")
            .arg(url.toString(), newUrl.toString()),
        url, newUrl, nullptr);

    // The question is placed inside a modal dialog of its own, so there are two sources of an
    // answer: the question's signals and the closing of the surrounding dialog.
    auto *host = new QDialog(Application::settingsDialogIfAny());
    host->setModal(true);
    host->setWindowTitle(question->windowTitle());
    auto *layout = new QVBoxLayout(host);
    layout->addWidget(question);

    // The job is the context object of these connections, so no handler touches a job that has
    // been destroyed.
    QObject::connect(question, &UpdateUrlDialog::accepted, job, [host, job, newUrl] {
        host->deleteLater();
        setJobResult(job, newUrl);
    });
    QObject::connect(question, &UpdateUrlDialog::rejected, job, [host, job, url, newUrl] {
        host->deleteLater();
        setJobError(job, redirectRefused(url, newUrl));
    });
    // Closed by its frame or with Escape: a refusal too, else the wizard would wait for an answer that never comes.
    QObject::connect(host, &QDialog::rejected, job, [host, job, url, newUrl] {
        host->deleteLater();
        // The first answer stands: a refusal already reported by the question is not reported
        // again.
        if (!isAnswered(job)) {
            setJobError(job, redirectRefused(url, newUrl));
        }
    });
    DialogRunner::open(host);
}

void ResolveUrlJobFactory::sslErrors(QNetworkReply *reply, const QList<QSslError> &errors, const QUrl &url, CoreJob *job, QNetworkAccessManager *nam,
    const QNetworkRequest &request)
{
    QList<QSslError> withCertificate;
    // The user can only be asked to trust a certificate that is there. Errors with a null
    // certificate have nothing to show or to accept.
    std::copy_if(errors.cbegin(), errors.cend(), std::back_inserter(withCertificate), [](const QSslError &error) { return !error.certificate().isNull(); });
    if (withCertificate.isEmpty()) {
        QStringList texts;
        for (const auto &error : errors) {
            texts.append(error.errorString());
        }
        // With no certificate to decide on, the job fails at once. The reply's finished signal
        // still follows, and replyFinished then returns early because the job has its answer.
        setJobError(job, tr("SSL Error: %1").arg(texts.join(QLatin1Char('\n'))));
        return;
    }

    // The host comes from the reply and not from the typed URL, since a redirect may have led to
    // another server before the handshake failed.
    auto *dialog = new TlsErrorDialog(withCertificate, reply->url().host(QUrl::FullyDecoded), Application::settingsDialogIfAny());
    // The errors are not ignored, so the reply ends with the failed handshake by itself; aborting it here as
    // well makes the network layer report the end twice.
    reply->setProperty(abortedBySslErrorHandler, true);

    // The certificates are announced before the new request goes out, so that receivers connected
    // directly have handled them by then. The retry is a new reply without the mark, so if it
    // fails, replyFinished reports the error.
    QObject::connect(dialog, &QDialog::accepted, job, [withCertificate, job, nam, request, url] {
        for (const auto &error : withCertificate) {
            Q_EMIT job->caCertificateAccepted(error.certificate());
        }
        // The retry relies on the access manager trusting the certificates now; it belongs to the manager.
        auto *retry = nam->get(request);
        QObject::connect(retry, &QNetworkReply::finished, job, [retry, url, job] {
            retry->deleteLater();
            replyFinished(retry, url, job);
        });
    });
    QObject::connect(dialog, &QDialog::rejected, job, [job] { setJobError(job, tr("User rejected invalid SSL certificate")); });
    // Finished follows both accepting and rejecting, so the dialog is released on either path.
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    Application::showSettingsIfAny();
    DialogRunner::open(dialog);
}

}
