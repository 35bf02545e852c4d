// The shell's context menu: its entries for the selected paths, its fixed texts and the share entry's title.

#include "socketapi/socketapi.h"

#include "account/account.h"
#include "capabilities/capabilities.h"
#include "commonstrings/commonstrings.h"
#include "common/utility/utility.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "guiutility/guiutility.h"
#include "ordivo/ordivoorganizer.h"
#include "socketapi/socketlistener.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace {
using Availability = HVX::PinStateEnums::VfsItemAvailability;

bool isConnected(const HVX::Folder *folder)
{
    const auto accountState = folder->accountState();
    return accountState && accountState->isConnected();
}

// Equal values stay; fully local and hydrated make hydrated, dehydrated and online-only make dehydrated;
// anything else is mixed.
Availability merge(Availability a, Availability b)
{
    if (a == b) {
        return a;
    }
    const auto isPair = [a, b](Availability x, Availability y) { return (a == x && b == y) || (a == y && b == x); };
    if (isPair(Availability::AlwaysLocal, Availability::AllHydrated)) {
        return Availability::AllHydrated;
    }
    if (isPair(Availability::AllDehydrated, Availability::OnlineOnly)) {
        return Availability::AllDehydrated;
    }
    return Availability::Mixed;
}

QString flags(bool enabled)
{
    return enabled ? QStringLiteral(":") : QStringLiteral("d:");
}
}

namespace HVX {

void SocketApi::command_GET_MENU_ITEMS(const QString &argument, SocketListener *listener)
{
    listener->sendMessage(QStringLiteral("GET_MENU_ITEMS:BEGIN"));
    const QStringList files = splitFileList(argument);
    if (files.size() == 1) {
        const QString &path = files.first();
        if (OrdivoOrganizer::forPath(QDir::fromNativeSeparators(path))) {
            listener->sendMessage(QStringLiteral("MENU_ITEM:OPEN_IN_ORDIVO::") + QStringLiteral("Apri in Ordivo"));
        }
        const FileData data = FileData::fromLocalPath(path);
        if (data.folder && isConnected(data.folder)) {
            const Capabilities capabilities = data.folder->accountState()->account()->capabilities();
            if (data.relativePath.isEmpty()) {
                if (capabilities.privateLinkPropertyAvailable()) {
                    listener->sendMessage(QStringLiteral("MENU_ITEM:OPEN_PRIVATE_LINK::") + CommonStrings::showInWebBrowser());
                }
            } else {
                const SyncJournalFileRecord record = data.fileRecord();
                const bool onServer = record.isValid();
                const QString s = onServer ? QStringLiteral("::") : QStringLiteral(":d:");
                const AccountPtr account = data.folder->accountState()->account();

                const QString app = account->appProvider().app(data.localPath).defaultApplication;
                if (!app.isEmpty()) {
                    listener->sendMessage(QStringLiteral("MENU_ITEM:OPEN_APP_LINK") + s + tr("Open in %1").arg(app));
                }
                sendSharingContextMenuOptions(data, listener);
                if (capabilities.privateLinkPropertyAvailable()) {
                    listener->sendMessage(QStringLiteral("MENU_ITEM:OPEN_PRIVATE_LINK") + s + CommonStrings::showInWebBrowser());
                }
                if (capabilities.versioningEnabled() && onServer && !record.isDirectory()
                    && (capabilities.privateLinkDetailsParamAvailable() || capabilities.filesSharing().sharingRoles)) {
                    listener->sendMessage(QStringLiteral("MENU_ITEM:OPEN_PRIVATE_LINK_VERSIONS") + s + tr("Show file versions in web browser"));
                }

                const bool isConflict = Utility::isConflictFile(data.relativePath);
                if (isConflict || !onServer) {
                    const SyncJournalFileRecord parentRecord = data.parentDirectory().fileRecord();
                    const RemotePermissions parentPermissions = parentRecord.remotePerm();
                    const QFileInfo info(data.localPath);
                    const bool canAddToDir = !parentPermissions.isNull()
                        && ((info.isFile() && parentPermissions.hasPermission(RemotePermissions::PermissionAddFile))
                            || (info.isDir() && parentPermissions.hasPermission(RemotePermissions::PermissionAddSubfolder)));
                    const RemotePermissions permissions = record.remotePerm();
                    const bool canChangeFile = !onServer
                        || (permissions.hasPermission(RemotePermissions::PermissionDelete) && permissions.hasPermission(RemotePermissions::PermissionMove)
                            && permissions.hasPermission(RemotePermissions::PermissionRename));
                    if (isConflict && canChangeFile) {
                        if (canAddToDir) {
                            listener->sendMessage(QStringLiteral("MENU_ITEM:MOVE_ITEM::") + (onServer ? tr("Rename...") : tr("Rename and upload...")));
                        } else {
                            listener->sendMessage(
                                QStringLiteral("MENU_ITEM:MOVE_ITEM::") + (onServer ? tr("Move and rename...") : tr("Move, rename and upload...")));
                            listener->sendMessage(QStringLiteral("MENU_ITEM:DELETE_ITEM::") + tr("Delete local changes"));
                        }
                    }
                }
            }
        }
    }
    sendAvailabilityMenuItems(files, listener);
    listener->sendMessage(QStringLiteral("GET_MENU_ITEMS:END"));
}

void SocketApi::sendSharingContextMenuOptions(const FileData &fileData, SocketListener *listener)
{
    const Capabilities capabilities = fileData.folder->accountState()->account()->capabilities();
    if (!capabilities.shareAPI()) {
        return;
    }
    const SyncJournalFileRecord record = fileData.fileRecord();
    const QString s = record.isValid() ? QStringLiteral("::") : QStringLiteral(":d:");
    const RemotePermissions permissions = record.remotePerm();
    if (record.isValid() && !permissions.isNull() && !permissions.hasPermission(RemotePermissions::PermissionReshare)) {
        listener->sendMessage(QStringLiteral("MENU_ITEM:DISABLED:d:")
            + (record.isDirectory() ? tr("Resharing this folder is not allowed") : tr("Resharing this file is not allowed")));
    } else {
        listener->sendMessage(QStringLiteral("MENU_ITEM:SHARE") + s + tr("Share..."));
    }
    if (capabilities.privateLinkPropertyAvailable()) {
        listener->sendMessage(QStringLiteral("MENU_ITEM:COPY_PRIVATE_LINK") + s + tr("Copy private link to clipboard"));
    }
}

void SocketApi::sendAvailabilityMenuItems(const QStringList &files, SocketListener *listener)
{
    auto *folderMan = FolderMan::instance();
    if (!folderMan) {
        return;
    }
    // Paths outside every folder before the first one inside pass; a second folder ends it all.
    Folder *common = nullptr;
    for (const QString &file : files) {
        auto *folder = folderMan->folderForPath(file);
        if (folder == common) {
            continue;
        }
        if (common) {
            return;
        }
        common = folder;
    }
    if (!common || !common->isReady() || !common->virtualFilesEnabled() || !common->vfs().pinStateActionsShown()) {
        return;
    }

    std::optional<Availability> combined;
    for (const QString &file : files) {
        // A path outside the folder has no availability of its own: asking would report the folder's root.
        const FileData data = FileData::fromLocalPath(file);
        if (data.folder != common) {
            continue;
        }
        const auto availability = common->vfs().availability(data.relativePath);
        Availability value = Availability::Mixed;
        if (availability) {
            value = *availability;
        } else if (availability.error() == Vfs::AvailabilityError::NoPinState) {
            continue;
        }
        combined = combined ? merge(*combined, value) : value;
    }
    if (!combined) {
        return;
    }
    const bool makeLocal = *combined != Availability::AlwaysLocal;
    const bool freeUp = *combined != Availability::AllDehydrated && *combined != Availability::OnlineOnly;
    listener->sendMessage(QStringLiteral("MENU_SEPARATOR:d::"));
    listener->sendMessage(QStringLiteral("MENU_ITEM:CURRENT_PIN:d:") + Utility::enumToDisplayName(*combined));
    listener->sendMessage(QStringLiteral("MENU_ITEM:MAKE_AVAILABLE_LOCALLY:") + flags(makeLocal) + Utility::makeAvailableLocallyActionText());
    listener->sendMessage(QStringLiteral("MENU_ITEM:MAKE_ONLINE_ONLY:") + flags(freeUp) + Utility::freeUpSpaceActionText());
}

void SocketApi::command_GET_STRINGS(const QString &argument, SocketListener *listener)
{
    static const QList<std::pair<QString, QString>> strings{
        {QStringLiteral("SHARE_MENU_TITLE"), tr("Share...")},
        {QStringLiteral("CONTEXT_MENU_TITLE"), Theme::instance()->appNameGUI()},
        {QStringLiteral("COPY_PRIVATE_LINK_MENU_TITLE"), tr("Copy private link to clipboard")},
        {QStringLiteral("EMAIL_PRIVATE_LINK_MENU_TITLE"), tr("Send private link by email...")},
    };
    listener->sendMessage(QStringLiteral("GET_STRINGS:BEGIN"));
    for (const auto &[key, value] : strings) {
        if (argument.isEmpty() || argument == key) {
            listener->sendMessage(QStringLiteral("STRING:%1:%2").arg(key, value));
        }
    }
    listener->sendMessage(QStringLiteral("GET_STRINGS:END"));
}

void SocketApi::command_SHARE_MENU_TITLE(const QString &, SocketListener *listener)
{
    listener->sendMessage(QStringLiteral("SHARE_MENU_TITLE:") + tr("Share with %1", "parameter is Veltaro").arg(Theme::instance()->appNameGUI()));
}

}
