#include "networkjobs/webdav/privatelink.h"

#include "account/account.h"
#include "common/utility/utility.h"
#include "networkjobs/webdav/propfindjob.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPrivateLink, "sync.networkjob.propfind", QtInfoMsg)
}

namespace HVX {

void fetchPrivateLinkUrl(
    AccountPtr account, const QUrl &baseUrl, const QString &remotePath, QObject *target, const std::function<void(const QUrl &url)> &callback)
{
    if (!account->capabilities().privateLinkPropertyAvailable()) {
        return;
    }
    auto *job = new PropfindJob(account, baseUrl, remotePath, PropfindJob::Depth::Zero, target);
    job->setProperties({privateDavNamespace + ":privatelink"});
    job->setTimeout(std::chrono::seconds(10));
    QObject::connect(job, &PropfindJob::directoryListingIterated, target, [callback](const QString &, const QMap<QString, QString> &properties) {
        const QString link = properties.value(QStringLiteral("privatelink"));
        if (link.isEmpty()) {
            return;
        }
        // The link is opened in the browser, mailed and copied: a server that names a local file or a script
        // here must not get it launched.
        const QUrl url(link, QUrl::TolerantMode);
        if (!Utility::isWebLink(url)) {
            qCWarning(lcPrivateLink) << "Ignoring a private link that is no web link:" << url.scheme();
            return;
        }
        callback(url);
    });
    job->start();
}

}
