/*
 * Turns the server's list of web applications into a lookup by MIME type and opens files through
 * it. open() first checks the type of the local file, then posts the file's id to the address from
 * the account's capabilities. The answer is handled later, in the finished handler, which passes a
 * web link to the browser or reports the failure through the account's signal.
 */
#include "appprovider/appprovider.h"

#include "account/account.h"
#include "networkjobs/jsonjob/jsonjob.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMimeDatabase>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcAppProvider, "sync.appprovider", QtInfoMsg)

// The server's answer names what the browser opens; only web pages may be handed to the system.
bool isWebUrl(const QUrl &url)
{
    // QUrl lower-cases the scheme while parsing, so HTTPS matches as well. A file: link fails on
    // the scheme, and a link without a host is refused too.
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) && !url.host().isEmpty();
}
}

namespace HVX {

AppProvider::Provider::Provider(const QJsonObject &provider)
    : mimeType(provider.value(QLatin1String("mime_type")).toString())
    , extension(provider.value(QLatin1String("extension")).toString())
    , name(provider.value(QLatin1String("name")).toString())
    , description(provider.value(QLatin1String("description")).toString())
    , icon(QUrl(provider.value(QLatin1String("icon")).toString()))
    , defaultApplication(provider.value(QLatin1String("default_application")).toString())
    , allowCreation(provider.value(QLatin1String("allow_creation")).toBool())
{
}

AppProvider::AppProvider(const QJsonObject &list)
{
    const auto entries = list.value(QLatin1String("mime-types")).toArray();
    for (const auto &entry : entries) {
        Provider provider(entry.toObject());
        // If the list names a type twice, the later entry replaces the earlier one.
        _providers.insert(provider.mimeType, std::move(provider));
    }
}

const AppProvider::Provider &AppProvider::app(const QMimeType &mimeType) const
{
    // Static, so that the returned reference stays valid after the call.
    static const Provider none;
    const auto it = _providers.constFind(mimeType.name());
    return it == _providers.cend() ? none : it.value();
}

const AppProvider::Provider &AppProvider::app(const QString &localPath) const
{
    return app(QMimeDatabase().mimeTypeForFile(localPath));
}

bool AppProvider::open(const AccountPtr &account, const QString &localPath, const QByteArray &fileId) const
{
    if (!app(localPath).isValid()) {
        return false;
    }
    const SimpleNetworkJob::UrlQuery form{{QStringLiteral("file_id"), QString::fromUtf8(fileId)}};
    auto *job = new JsonJob(account, account->capabilities().appProviders().openWebUrl, QString(), QByteArrayLiteral("POST"), form);
    // The captured AccountPtr keeps the account alive for as long as this connection exists.
    QObject::connect(job, &AbstractNetworkJob::finishedSignal, account.data(), [account, job, localPath] {
        if (job->httpStatusCode() == 200) {
            const QUrl url(job->data().value(QLatin1String("uri")).toString());
            bool opened = false;
            if (isWebUrl(url)) {
                opened = QDesktopServices::openUrl(url);
            } else {
                qCWarning(lcAppProvider) << "not opening a link that is no web address:" << url.scheme();
            }
            qCDebug(lcAppProvider) << "start browser" << url << opened;
        } else {
            // A single arg() call, so a %2 in the path is not mistaken for the error's
            // placeholder.
            Q_EMIT account->appProviderErrorOccured(QCoreApplication::translate("AppProvider", "Failed to open »%1« in web. Error: %2.")
                                                        .arg(localPath, job->reply()->errorString()));
        }
    });
    job->start();
    // Says only that the request was started; its outcome is not known yet.
    return true;
}

}
