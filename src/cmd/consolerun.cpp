#include "cmd/consolerun.h"

#include "abstractcorejob/corejob.h"
#include "account/account.h"
#include "cmd/consolesync.h"
#include "cmd/processend.h"
#include "cmd/spacelist.h"
#include "cmd/syncctx.h"
#include "cmd/tokencredentials.h"
#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"
#include "networkjobs/checkserverjob/checkserverjobfactory.h"
#include "networkjobs/jsonjob/jsonapijob.h"
#include "syncengine/syncengine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QUuid>

#include <memory>
#include <QtNetwork/QNetworkReply>

namespace HVX::ConsoleRun {

namespace {
    // The account's identity names its cache folder: one per server and user, the same on every run, so
    // that runs do not leave a new folder behind each.
    QUuid accountUuid(const CmdOptions &options)
    {
        static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
        const QString server = options.serverUrl.adjusted(QUrl::RemoveUserInfo).toString();
        return QUuid::createUuidV5(urlNamespace, server.toUtf8() + '\n' + options.user);
    }

    void chooseSpace(const SyncCTX &ctx)
    {
        auto *manager = ctx.account->spacesManager();
        const QString &argument = ctx.options.spaceId;
        auto *space = SpaceList::findSpace(argument, manager->spaces(), manager->space(argument));
        if (!space) {
            qCritical() << "No spaces found matching:" << argument;
            SpaceList::printSpaces(manager->spaces());
            QCoreApplication::exit(1);
            return;
        }
        // A file written just before the run is uploaded by this run.
        SyncEngine::minimumFileAgeForUpload = std::chrono::seconds(0);
        ConsoleSync::sync(ctx, space->webdavUrl());
    }

    void listSpaces(const SyncCTX &ctx)
    {
        SpaceList::printSpaces(ctx.account->spacesManager()->spaces());
        QCoreApplication::quit();
    }

    void capabilitiesReceived(const SyncCTX &ctx, JsonApiJob *job)
    {
        if (!job->reply() || job->reply()->error() != QNetworkReply::NoError || job->httpStatusCode() != 200) {
            qCritical() << "Error connecting to server";
            ProcessEnd::now(1);
        }
        const QJsonObject capabilities = job->data().value(QLatin1String("ocs")).toObject().value(QLatin1String("data")).toObject().value(QLatin1String("capabilities")).toObject();
        qDebug() << "Server capabilities" << capabilities;
        ctx.account->setCapabilities(Capabilities(ctx.account->url(), capabilities.toVariantMap()));

        switch (ctx.account->serverSupportLevel()) {
        case Account::ServerSupportLevel::Unknown:
            qWarning() << "Failed to detect server version";
            break;
        case Account::ServerSupportLevel::Unsupported:
            qCritical() << "Error unsupported server";
            ProcessEnd::now(1);
        case Account::ServerSupportLevel::Supported:
            break;
        }

        // The manager may report ready again after a later listing; the run starts once. Until then a failed
        // listing ends the program: the manager itself would only try again in 30 seconds, for ever.
        auto *manager = ctx.account->spacesManager();
        // The console shows no pictures of spaces.
        manager->setImagesEnabled(false);
        const auto listingFailed = std::make_shared<QMetaObject::Connection>(
            QObject::connect(manager, &GraphApi::SpacesManager::listingFailed, qApp, [](const QString &message) {
                qCritical().noquote() << message;
                ProcessEnd::now(1);
            }));
        QObject::connect(manager, &GraphApi::SpacesManager::ready, qApp, [ctx, listingFailed] {
            QObject::disconnect(*listingFailed);
            if (ctx.options.listSpacesOnly) {
                listSpaces(ctx);
            } else {
                chooseSpace(ctx);
            }
        }, Qt::SingleShotConnection);
        Q_EMIT ctx.account->credentialsFetched();
    }

    // The errors of the network and the proxy before any answer of the server.
    bool noAnswerCame(QNetworkReply::NetworkError error)
    {
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::UnknownProxyError:
            return true;
        default:
            return false;
        }
    }

    void serverChecked(const SyncCTX &ctx, CoreJob *job)
    {
        if (job->success()) {
            auto *capabilitiesJob = new JsonApiJob(ctx.account, QStringLiteral("ocs/v1.php/cloud/capabilities"), {}, QNetworkRequest(), nullptr);
            QObject::connect(capabilitiesJob, &AbstractNetworkJob::finishedSignal, qApp, [ctx, capabilitiesJob] { capabilitiesReceived(ctx, capabilitiesJob); });
            capabilitiesJob->start();
            return;
        }
        const QString url = ctx.account->url().toString();
        const QNetworkReply *reply = job->reply();
        if (reply && reply->error() == QNetworkReply::OperationCanceledError) {
            ProcessEnd::fatal("Looking up ", url, " timed out.");
        }
        // A reply without a network error (an illegal redirect, a status object without "installed") says
        // nothing of its own: the probe's message tells what went wrong.
        const QNetworkReply::NetworkError error = reply ? reply->error() : QNetworkReply::NoError;
        const QString reason = error != QNetworkReply::NoError ? reply->errorString() : job->errorMessage();
        if (error == QNetworkReply::HostNotFoundError) {
            ProcessEnd::fatalText(QStringLiteral("Failed to resolve \"%1\": %2").arg(url, reason));
        }
        if (noAnswerCame(error)) {
            ProcessEnd::fatalText(QStringLiteral("Could not connect to \"%1\": %2").arg(url, reason));
        }
        ProcessEnd::fatalText(QStringLiteral("The server at \"%1\" did not answer as expected: %2").arg(url, reason));
    }
}

void setupCredentials(SyncCTX &ctx)
{
    const CmdOptions &options = ctx.options;
    if (!options.unsyncedFoldersFile.isNull()) {
        QFile file(options.unsyncedFoldersFile);
        if (!file.open(QIODevice::ReadOnly)) {
            qCritical() << "Cannot read unsyncedfolders file '" << options.unsyncedFoldersFile << "': " << file.errorString();
            ProcessEnd::now(1);
        }
    }

    ctx.account->setCredentials(new TokenCredentials(options.user, options.token));

    const bool trust = options.trust;
    QObject::connect(ctx.account->accessManager(), &QNetworkAccessManager::sslErrors, qApp, [trust](QNetworkReply *reply, const QList<QSslError> &errors) {
        if (trust) {
            reply->ignoreSslErrors(errors);
            return;
        }
        qCritical() << "SSL error encountered";
        for (const auto &error : errors) {
            qCritical() << error.errorString();
        }
        qCritical() << "If you trust the certificate and want to ignore the errors, use the --trust option.";
        ProcessEnd::now(1);
    });
}

void start(SyncCTX &ctx)
{
    ctx.account = Account::create(accountUuid(ctx.options));
    if (!ctx.account) {
        qCritical() << "Could not initialize account!";
        ProcessEnd::now(1);
    }
    setupCredentials(ctx);

    // Credentials come only from the options, never from the URL.
    ctx.options.serverUrl = ctx.options.serverUrl.adjusted(QUrl::RemoveUserInfo);
    ctx.account->setUrl(ctx.options.serverUrl);

    QObject::connect(ctx.account->credentials(), &AbstractCredentials::authenticationFailed, qApp,
        [] { ProcessEnd::fatal("Authentication failed please verify your credentials"); });

    CheckServerJobFactory factory(ctx.account->accessManager());
    auto *job = factory.startJob(ctx.account->url(), qApp);
    const SyncCTX copy = ctx;
    QObject::connect(job, &CoreJob::finished, qApp, [copy, job] { serverChecked(copy, job); });
}

}
