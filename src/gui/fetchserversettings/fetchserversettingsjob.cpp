/*
 * Fetches the capabilities first and stores them in the account; on success runAsyncUpdates()
 * starts separate requests for the display name, the app providers and the avatar. finishedSignal
 * comes after those requests were started but does not wait for their answers. Their handlers use
 * the account alone, not this object.
 */
#include "fetchserversettings/fetchserversettingsjob.h"

#include "account/account.h"
#include "appprovider/appprovider.h"
#include "networkjobs/jsonjob/jsonapijob.h"
#include "networkjobs/jsonjob/jsonjob.h"
#include "networkjobs/simplenetworkjob/simplenetworkjob.h"
#include "oaiuser.h"

#include <QtCore/QBuffer>
#include <QtCore/QLoggingCategory>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcFetchServerSettings, "sync.fetchserversettings", QtInfoMsg)

std::chrono::milliseconds boundedTimeout()
{
    // For example, an httpTimeout of 300 s becomes 20 s, while 5 s is kept.
    return std::min(HVX::AbstractNetworkJob::httpTimeout, HVX::FetchServerSettingsJob::MaxTimeout);
}

QJsonObject objectMember(const QJsonObject &object, const QString &key)
{
    // A missing key or a value of another type gives an empty object, so calls can be nested
    // without checks.
    return object.value(key).toObject();
}
}

namespace HVX {

FetchServerSettingsJob::FetchServerSettingsJob(const AccountPtr &account, QObject *parent)
    : QObject(parent)
    , _account(account)
{
}

void FetchServerSettingsJob::start()
{
    auto *job = new JsonApiJob(_account, QStringLiteral("ocs/v2.php/cloud/capabilities"), {}, {}, this);
    job->setTimeout(boundedTimeout());
    connect(job, &AbstractNetworkJob::finishedSignal, this, [job, this] {
        const auto capabilities =
            objectMember(objectMember(objectMember(job->data(), QStringLiteral("ocs")), QStringLiteral("data")), QStringLiteral("capabilities"));
        qCInfo(lcFetchServerSettings) << "Server capabilities" << capabilities;
        // On failure the account keeps its earlier capabilities, and no follow-up request is made.
        if (job->ocsSuccess()) {
            if (job->reply()) {
                _account->setHttp2Supported(job->reply()->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool());
            }
            // Must precede runAsyncUpdates(), which reads the app providers from the new
            // capabilities.
            _account->setCapabilities(Capabilities(_account->url(), capabilities.toVariantMap()));
            runAsyncUpdates();
        }
        Q_EMIT finishedSignal();
    });
    job->start();
}

void FetchServerSettingsJob::runAsyncUpdates()
{
    // A local copy for the lambdas, so that they hold the account and not this job, which may be
    // gone when the replies come.
    const AccountPtr account = _account;

    auto *userJob = new JsonJob(account, account->url(), QStringLiteral("graph/v1.0/me"), "GET", nullptr);
    userJob->setTimeout(boundedTimeout());
    connect(userJob, &AbstractNetworkJob::finishedSignal, account.data(), [userJob, account] {
        // Another status leaves the display name as it was.
        if (userJob->httpStatusCode() == 200) {
            OpenAPI::OAIUser user;
            user.fromJsonObject(userJob->data());
            account->setDavDisplayName(user.getDisplayName());
        }
    });
    userJob->start();

    const auto appProviders = account->capabilities().appProviders();
    if (appProviders.enabled) {
        auto *appsJob = new JsonJob(account, appProviders.appsUrl, QString(), "GET", nullptr);
        appsJob->setTimeout(boundedTimeout());
        connect(appsJob, &AbstractNetworkJob::finishedSignal, account.data(),
            [appsJob, account] { account->setAppProvider(AppProvider(appsJob->data())); });
        appsJob->start();
    }

    auto *avatarJob = new SimpleNetworkJob(account, account->url(), QStringLiteral("graph/v1.0/me/photo/$value"), "GET", nullptr);
    // Each of these holds the account until it ends: a request that never ends (the access cache cleared while
    // it is under way, when the account is removed) would keep the account for good.
    avatarJob->setTimeout(boundedTimeout());
    connect(avatarJob, &AbstractNetworkJob::finishedSignal, account.data(), [avatarJob, account] {
        // Tested first, so the reply is read only after a successful answer.
        if (avatarJob->httpStatusCode() != 200) {
            return;
        }
        QBuffer buffer;
        buffer.setData(avatarJob->reply()->readAll());
        buffer.open(QIODevice::ReadOnly);
        // The reader decodes from the open buffer and detects the format itself; undecodable data
        // gives a null image, and the old avatar stays.
        QImageReader reader(&buffer);
        const QImage image = reader.read();
        if (image.isNull()) {
            qCWarning(lcFetchServerSettings) << "Failed to read avatar image:" << reader.errorString();
            return;
        }
        account->setAvatar(QIcon(QPixmap::fromImage(image)));
    });
    avatarJob->start();
}

}
