/*
 * Registers folders as Windows Cloud Files sync roots, connects them to the callback table and
 * undoes both. A registration looks up the folder asynchronously, builds an id from provider, user
 * SID, account and path digest, registers under syncRootMutex and hands an error or the id to its
 * callback. Connecting yields the key that disconnecting needs. The id ties the steps together:
 * unregistering takes it from the caller or works it out again, and the navigation pane entry is
 * found by it. The SID comes from the process token; without it no id is made.
 */
#include "cfapiwrapper.h"

#include "account/account.h"
#include "callbacks.h"
#include "common/utility/winutility.h"
#include "platform/cfapi/cldapi.h"
#include "platform/cfapi/syncrootmanager.h"
#include "platform/registry.h"
#include "platform/security/token.h"
#include "platform/shell.h"
#include "platform/winerror.h"
#include "vfs/vfssetupparams.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>

Q_LOGGING_CATEGORY(lcCfApiWrapper, "sync.vfs.cfapi.wrapper", QtInfoMsg)

namespace HVX::CfApiWrapper {

namespace {
    namespace CloudFiles = PlatformLayer::CloudFiles;
    using PlatformLayer::Registry;
    using Hive = Registry::Hive;

    // Registration, unregistration, connection and disconnection of every folder of the process, one at a time.
    QMutex syncRootMutex;

    // Callbacks carry the requesting process and the full file path, and a file opened by this
    // process does not start an implicit hydration that the process would have to serve itself.
    constexpr uint32_t connectFlags = CloudFiles::ConnectFlags::RequireProcessInfo | CloudFiles::ConnectFlags::RequireFullFilePath
        | CloudFiles::ConnectFlags::BlockSelfImplicitHydration;

    const QString nameSpaceKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace");

    QString formatError(CloudFiles::HResult hr)
    {
        return Utility::formatWinError(hr);
    }

    // The first three fields of a sync-root id: what a folder's id shares with every id of its account.
    QString syncRootIdPrefix(const QString &providerName, const QString &sid, const QUuid &accountUuid)
    {
        // The closing "!" belongs to the prefix: createSyncRootID appends the digest directly,
        // which gives provider!sid!account!digest.
        return QStringLiteral("%1!%2!%3!").arg(providerName, sid, accountUuid.toString(QUuid::WithoutBraces));
    }

    // The folder argument is the path that the asynchronous lookup returned, not the configured
    // one.
    CloudFiles::SyncRootManager::SyncRootInfo syncRootInfo(const VfsSetupParams &params, const QString &id, const QString &folder)
    {
        CloudFiles::SyncRootManager::SyncRootInfo info;
        info.id = id;
        info.path = folder;
        info.displayNameResource = QStringLiteral("%1: %2").arg(params.applicationDisplayName, params.folderDisplayName());
        info.iconResource = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
        info.hydrationPolicy = 2; // Full
        info.hydrationPolicyModifier = 4; // AutoDehydrationAllowed
        info.populationPolicy = 2; // AlwaysFull
        info.inSyncPolicy = 0x80000000; // PreserveInsyncForSyncEngine
        info.hardlinkPolicy = 0; // None
        info.version = params.applicationVersion.toString();
        info.allowPinning = true;
        info.showSiblingsAsGroup = true;
        // Both values go in with one arg() call. With chained calls a "%2F" inside the encoded URL
        // would be taken for the second place marker.
        info.recycleBinUri =
            QStringLiteral("%1/files/trash/project?fileId=%2").arg(params.account->url().toString(QUrl::FullyEncoded), params.spaceId);
        // Braces here, none in the id: the two forms of the account's UUID differ when compared as
        // text.
        info.context = params.account->uuid().toString(QUuid::WithBraces).toUtf8();
        return info;
    }
}

// The outcome arrives through the callback alone: an empty error comes with the id, a filled error
// with an empty id.
void registerSyncRoot(const VfsSetupParams &params, RegistrationCallback callback)
{
    const QString nativePath = QDir::toNativeSeparators(params.filesystemPath());
    // The lambda holds copies of params and callback because it may run after this function has
    // returned.
    CloudFiles::SyncRootManager::getFolderFromPathAsync(nativePath,
        [params, callback](CloudFiles::SyncRootManager::AsyncStatus status, CloudFiles::HResult error, const CloudFiles::SyncRootManager::StorageFolder &folder) {
            if (status != CloudFiles::SyncRootManager::AsyncStatus::Completed) {
                callback({QStringLiteral("Failed to retrieve folder info: %1").arg(formatError(error)), {}});
                return;
            }
            const QString id = createSyncRootID(params.applicationName, params.account->uuid(), params.filesystemPath());
            if (id.isEmpty()) {
                // An id without the user would be shared by every user of the machine.
                callback({QStringLiteral("Failed to register sync root %1: %2")
                              .arg(params.filesystemPath(), QStringLiteral("the security identifier of the user is unknown")),
                    {}});
                return;
            }
            CloudFiles::HResult hr = 0;
            {
                // The lock ends before the callback runs. QMutex is not recursive by default, so a
                // callback that calls connectSyncRoot would block for ever if the mutex were still
                // held.
                QMutexLocker lock(&syncRootMutex);
                hr = CloudFiles::SyncRootManager::registerSyncRoot(syncRootInfo(params, id, folder.path));
            }
            if (hr != 0) {
                callback({QStringLiteral("Failed to register sync root %1: %2").arg(params.filesystemPath(), formatError(hr)), {}});
                return;
            }
            // Comes after the registration because the entry is searched by the registered id.
            hideSyncRootFromNavigationPane(id);
            callback({QString(), id});
        });
}

Result<void, QString> unregisterSyncRoot(const VfsSetupParams &params, const QString &registeredId)
{
    QMutexLocker lock(&syncRootMutex);
    QString id = registeredId;
    if (id.isEmpty()) {
        // For a folder that still exists, the same user, account and canonical path lead to the id
        // used at registration.
        id = createSyncRootID(params.applicationName, params.account->uuid(), params.filesystemPath());
        // A folder that is gone has no canonical path: its registration is the one of this account with its path.
        if (!id.isEmpty() && QFileInfo(params.filesystemPath()).canonicalFilePath().isEmpty()) {
            const QString prefix = syncRootIdPrefix(params.applicationName, currentUserSid(), params.account->uuid());
            const QString folder = QDir::cleanPath(params.filesystemPath());
            const auto roots = CloudFiles::SyncRootManager::currentSyncRoots();
            for (const auto &root : roots) {
                // Both tests must pass: the prefix keeps out other users and accounts, the path
                // keeps out this account's other folders. Without a match the computed id stays in
                // use.
                if (root.id.startsWith(prefix) && root.path == folder) {
                    id = root.id;
                    break;
                }
            }
        }
    }
    const CloudFiles::HResult hr = CloudFiles::SyncRootManager::unregisterSyncRoot(id);
    if (hr != 0) {
        return QStringLiteral("unregisterSyncRoot failed: %1").arg(formatError(hr));
    }
    return {};
}

Result<ConnectionKey, QString> connectSyncRoot(const QString &path, Vfs *context)
{
    ConnectionKey key = 0;
    CloudFiles::HResult hr = 0;
    {
        QMutexLocker lock(&syncRootMutex);
        // The context comes back with the callbacks, so the Vfs has to outlive the connection.
        hr = CloudFiles::connectSyncRoot(QDir::toNativeSeparators(path), callbackTable(), context, connectFlags, &key);
    }
    if (hr != 0) {
        return formatError(hr);
    }
    return key;
}

// A failure is logged and also returned; VfsCfApi::stop relies on the result to keep the folder
// marked as connected.
Result<void, QString> disconnectSyncRoot(ConnectionKey &&key)
{
    QMutexLocker lock(&syncRootMutex);
    const CloudFiles::HResult hr = CloudFiles::disconnectSyncRoot(key);
    if (hr != 0) {
        const QString error = formatError(hr);
        qCWarning(lcCfApiWrapper) << "Disconnecting sync root failed" << error;
        return error;
    }
    return {};
}

QString createSyncRootID(const QString &providerName, const QUuid &accountUuid, const QString &path)
{
    const QString sid = currentUserSid();
    if (sid.isEmpty()) {
        qCWarning(lcCfApiWrapper) << "Failed to set Registry keys for shell integration, as windowsSid is empty. Progress bar will not work.";
        return {};
    }
    // Different spellings of one folder, such as "C:/Data/../Sync" and "C:/Sync", give one id. A
    // missing folder has no canonical path, so its digest does not tell which folder it was;
    // unregisterSyncRoot then searches the registrations.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // SHA-256 gives 32 bytes, so the last field is 64 hex digits whatever the length of the path,
    // and holds no "!".
    const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return syncRootIdPrefix(providerName, sid, accountUuid) + QString::fromLatin1(digest);
}

// Asks twice: the first call passes no buffer and must fail with InsufficientBuffer to deliver the
// size, the second fills a buffer of that size. Other failures give null.
std::unique_ptr<uint8_t[]> getCurrentTokenInformation()
{
    uint32_t needed = 0;
    const uint32_t sizeError = PlatformLayer::Security::currentTokenUser(nullptr, 0, &needed);
    if (sizeError != PlatformLayer::WinError::InsufficientBuffer) {
        qCCritical(lcCfApiWrapper) << "GetTokenInformation for token size has failed with error" << sizeError;
        return {};
    }
    auto buffer = std::make_unique<uint8_t[]>(needed);
    const uint32_t error = PlatformLayer::Security::currentTokenUser(buffer.get(), needed, &needed);
    if (error != PlatformLayer::WinError::Success) {
        qCCritical(lcCfApiWrapper) << "GetTokenInformation failed with error" << error;
        return {};
    }
    return buffer;
}

QString currentUserSid()
{
    const auto record = getCurrentTokenInformation();
    if (!record) {
        return {};
    }
    // The SID is read through the record, so the buffer has to live until the conversion to text
    // is done.
    const auto *user = reinterpret_cast<const PlatformLayer::Security::TokenUser *>(record.get());
    return PlatformLayer::Security::sidToString(user->sid).value_or(QString());
}

void hideSyncRootFromNavigationPane(const QString &syncRootId)
{
    const QStringList classIds = Registry::childKeys(Hive::CurrentUser, nameSpaceKey);
    for (const QString &classId : classIds) {
        if (Registry::value(Hive::CurrentUser, nameSpaceKey + QLatin1Char('\\') + classId, QString()).toString() != syncRootId) {
            continue;
        }
        // The name of the matching key is a class id, and the pin flag is stored under that class
        // rather than in the NameSpace key that was searched.
        Registry::setValue(Hive::CurrentUser, QStringLiteral("Software\\Classes\\CLSID\\%1").arg(classId),
            QStringLiteral("System.IsPinnedToNameSpaceTree"), 0);
        PlatformLayer::Shell::notifyAssociationsChanged();
        return;
    }
    // Reached when no entry carries the id; the registration itself still counts as successful.
    qCWarning(lcCfApiWrapper) << "No navigation pane entry found for sync root" << syncRootId;
}

}
