#include "updatenotifier/updatenotifier.h"

#include "application/application.h"
#include "creds/httpcredentials.h"
#include "common/utility/utility.h"
#include "guiutility/guiutility.h"
#include "networkjobs/jsonjob/jsonjob.h"
#include "notifications/systemnotificationmanager.h"
#include "resources/fonticons/fonticon.h"
#include "updateserver.h"
#include "version/version.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtGui/QDesktopServices>

namespace {
Q_LOGGING_CATEGORY(lcUpdateNotifier, "gui.updatenotifier", QtInfoMsg)
}

namespace HVX {

bool UpdateNotifier::WithUpdateNotification = Version::withUpdateNotification();
QUrl UpdateNotifier::UpdateInformationUrl = QUrl(QStringLiteral(HVX_UPDATE_SERVER "/desktop.json"));

UpdateNotifier::UpdateNotifier(QObject *parent)
    : QObject(parent)
{
}

UpdateNotifier::~UpdateNotifier() = default;

QString UpdateNotifier::channelName()
{
    return Version::isBeta() ? QStringLiteral("beta") : QStringLiteral("stable");
}

QVersionNumber UpdateNotifier::installedVersion()
{
    return Version::isBeta() ? Version::versionWithBuildNumber() : Version::version();
}

void UpdateNotifier::checkForUpdates(const AccountPtr &account)
{
    if (!WithUpdateNotification || _started) {
        return;
    }
    _started = true;
    auto *job = new JsonJob(account, account->url(), QStringLiteral("config.json"), QByteArrayLiteral("GET"), this);
    connect(job, &JsonJob::finishedSignal, this, [job, this] { onServerConfig(job); });
    job->start();
}

void UpdateNotifier::onServerConfig(JsonJob *job)
{
    if (job->httpStatusCode() != 200) {
        qCWarning(lcUpdateNotifier) << "Update check config.json with HTTP code" << job->httpStatusCode();
        return;
    }
    // Only a digest of the server's address leaves the client.
    const QByteArray server = job->data().value(QStringLiteral("server")).toString().toUtf8();
    const QString serverHash = QString::fromLatin1(QCryptographicHash::hash(server, QCryptographicHash::Sha256).toHex());

    // The update server gets no credentials of the account.
    QNetworkRequest request;
    request.setAttribute(HttpCredentials::DontAddCredentialsAttribute, true);
    const JsonJob::UrlQuery query{
        {QStringLiteral("version"), Version::versionWithBuildNumber().toString()},
        {QStringLiteral("edition"), channelName()},
        {QStringLiteral("server"), serverHash},
    };
    auto *next = new JsonJob(job->account(), UpdateInformationUrl, QString(), QByteArrayLiteral("GET"), query, request, this);
    connect(next, &JsonJob::finishedSignal, this, [next, this] { onUpdateInformation(next); });
    next->start();
}

void UpdateNotifier::onUpdateInformation(JsonJob *job)
{
    if (job->httpStatusCode() != 200) {
        qCWarning(lcUpdateNotifier) << "Update check failed with HTTP code" << job->httpStatusCode();
        return;
    }
    const QJsonObject channel = job->data().value(QStringLiteral("channels")).toObject().value(channelName()).toObject();
    if (channel.isEmpty()) {
        return;
    }
    const QString offered = channel.value(QStringLiteral("current_version")).toString();
    const QUrl downloadUrl(channel.value(QStringLiteral("url")).toString());
    if (QVersionNumber::compare(installedVersion(), QVersionNumber::fromString(offered)) >= 0) {
        return;
    }

    SystemNotificationRequest request(tr("Update available"),
        //: The first placeholder is the new version, the second one the current version
        tr("A new version %1 is available. You are using version %2.").arg(offered, installedVersion().toString()),
        Resources::FontIcon(QChar(0xF0AB), Resources::FontIcon::Size::Normal, QColor()));
    const QString button = tr("Open Download Page");
    request.setButtons({button});
    auto *application = Application::instance();
    if (!application) {
        return;
    }
    if (auto *notification = application->systemNotificationManager()->notify(request)) {
        connect(notification, &SystemNotification::buttonClicked, this, [button, downloadUrl](const QString &clicked) {
            if (clicked != button) {
                return;
            }
            // The update server names the page; a link of another kind is not handed to the desktop.
            if (!Utility::isWebLink(downloadUrl)) {
                qCWarning(lcUpdateNotifier) << "Not opening the download link" << downloadUrl << ": not a web page";
                return;
            }
            QDesktopServices::openUrl(downloadUrl);
        });
    }
}

}
