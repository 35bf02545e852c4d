#include "networkjobs/webdav/privatelink.h"

#include "account/account.h"
#include "networkjobs/webdav/propfindjob.h"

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
        if (!link.isEmpty()) {
            callback(QUrl(link, QUrl::TolerantMode));
        }
    });
    job->start();
}

}
