/*
 * Prepares the access manager and the first request for a server probe, whose redirects and answer
 * are then handled by the job. The factory is returned by value and is short-lived, while the
 * access manager stays with the given parent.
 */
#include "networkjobs/checkserverjob/checkserverjobfactory.h"

#include "accessmanager/accessmanager.h"
#include "accessmanager/cookiejar.h"
#include "account/account.h"
#include "common/utility/utility.h"
#include "creds/abstractcredentials.h"
#include "networkjobs/checkserverjob/checkservercorejob.h"
#include "theme/theme.h"

namespace HVX {

CheckServerJobFactory::CheckServerJobFactory(QNetworkAccessManager *nam)
    : AbstractCoreJobFactory(nam)
{
}

CheckServerJobFactory CheckServerJobFactory::createFromAccount(const AccountPtr &account, bool clearCookies, QObject *parent)
{
    auto *nam = account->credentials()->createAM();
    nam->setCustomTrustedCaCertificates(account->approvedCerts());
    nam->setParent(parent);
    // Cookies are left out only if both the caller and the theme ask for it; otherwise the new
    // manager starts with the cookies of the account's current one, if there is one.
    if (!(clearCookies && Theme::instance()->connectionValidatorClearCookies())) {
        if (account->accessManager()) {
            if (auto *jar = account->accessManager()->veltaroCookieJar()) {
                if (auto *newJar = nam->veltaroCookieJar()) {
                    newJar->setAllCookies(jar->allCookies());
                }
            }
        }
    }
    return CheckServerJobFactory(nam);
}

CoreJob *CheckServerJobFactory::startJob(const QUrl &url, QObject *parent)
{
    QNetworkRequest request(Utility::concatUrlPath(url, QStringLiteral("status.php"), QUrlQuery()));
    // Redirects are followed hop by hop by the job itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader(QByteArrayLiteral("HV-Connection-Validator"), QByteArrayLiteral("desktop"));
    // The URL is passed as given, without "status.php", because the job compares it with the base
    // address that finally answered.
    return new CheckServerCoreJob(nam(), request, url, _maxRedirectsAllowed, parent);
}

}
