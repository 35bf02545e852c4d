// The JSON requests: the accounts, hydrating a placeholder and the client's icon.

#include "socketapi/socketapi.h"

#include "account/account.h"
#include "accountmanager/accountmanager.h"
#include "folder/folder.h"
#include "socketapi/socketapijobv2.h"
#include "theme/theme.h"
#include "vfs/hydrationjob/hydrationjob.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

Q_DECLARE_LOGGING_CATEGORY(lcSocketApi)

namespace HVX {

void SocketApi::command_V2_LIST_ACCOUNTS(const QSharedPointer<SocketApiJobV2> &job) const
{
    QJsonArray accounts;
    for (const auto &accountState : AccountManager::instance()->accounts()) {
        if (!accountState) {
            continue;
        }
        const AccountPtr account = accountState->account();
        accounts.append(QJsonObject{
            {QStringLiteral("name"), account->displayNameWithHost()}, {QStringLiteral("uuid"), account->uuid().toString(QUuid::WithoutBraces)}});
    }
    job->replySuccess({{QStringLiteral("accounts"), accounts}});
}

void SocketApi::command_V2_HYDRATE_FILE(const QSharedPointer<SocketApiJobV2> &job) const
{
    const QByteArray fileId = job->arguments().value(QStringLiteral("fileId")).toString().toUtf8();
    const QString file = job->arguments().value(QStringLiteral("file")).toString();
    // Hydrating writes the item: a path through a link out of the folder is not the folder's.
    const FileData data = FileData::fromItemOnDisk(file);
    if (!data.folder) {
        job->replyFailure(QStringLiteral("cannot hydrate unknown file"));
        return;
    }
    auto *hydration = data.folder->vfs().hydrateFile(fileId, data.localPath);
    if (!hydration) {
        // Neither a running hydration nor a back end without hydration may leave the client waiting.
        qCDebug(lcSocketApi) << "Hydration job for" << fileId << "already running or not possible";
        job->replyFailure(QStringLiteral("cannot hydrate file"));
        return;
    }
    connect(hydration, &HydrationJob::finished, this, [job, hydration] {
        job->replySuccess({{QStringLiteral("status"), QStringLiteral("OK")}});
        hydration->deleteLater();
    });
    connect(hydration, &HydrationJob::error, this, [job, hydration](const QString &message) {
        job->replySuccess({{QStringLiteral("status"), QStringLiteral("ERROR")}, {QStringLiteral("error"), message}});
        hydration->deleteLater();
    });
    hydration->start();
}

void SocketApi::command_V2_GET_CLIENT_ICON(const QSharedPointer<SocketApiJobV2> &job) const
{
    const QJsonValue size = job->arguments().value(QStringLiteral("size"));
    if (size.isUndefined()) {
        qCWarning(lcSocketApi) << "Icon size not given in " << Q_FUNC_INFO;
        job->replyFailure(QStringLiteral("cannot get client icon"));
        return;
    }
    QByteArray png;
    if (Theme::instance()->enableSocketApiIconSupport()) {
        const QIcon icon = Theme::instance()->applicationIcon();
        qCDebug(lcSocketApi) << Q_FUNC_INFO << " got icon from theme: " << icon;
        const int side = size.toInt();
        // The pixmap is made from the request alone: a client does not get to choose its memory.
        if (side > maxIconSize) {
            qCWarning(lcSocketApi) << "Icon size" << side << "above" << maxIconSize << "in " << Q_FUNC_INFO;
            job->replyFailure(QStringLiteral("cannot get client icon"));
            return;
        }
        const QPixmap pixmap = icon.pixmap(QSize(side, side), QIcon::Normal, QIcon::Off);
        QBuffer buffer;
        if (!buffer.open(QIODevice::WriteOnly)) {
            qCWarning(lcSocketApi) << "Error opening buffer for png in " << Q_FUNC_INFO;
            job->replyFailure(QStringLiteral("cannot get client icon"));
            return;
        }
        if (!pixmap.save(&buffer, "PNG")) {
            qCWarning(lcSocketApi) << "Error saving client icon as png in " << Q_FUNC_INFO;
            job->replyFailure(QStringLiteral("cannot get client icon"));
            return;
        }
        png = buffer.data().toBase64();
    }
    job->replySuccess({{QStringLiteral("png"), QString::fromLatin1(png)}});
}

}
