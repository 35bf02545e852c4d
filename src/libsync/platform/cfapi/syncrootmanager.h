#pragma once

#include "veltarosynclib.h"

#include "platform/cfapi/cftypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

// The Windows Runtime storage-provider sync-root manager (StorageProviderSyncRootManager, StorageFolder) as
// the Cloud Files plug-in uses it. Registrations outlive the process like those of Windows: each is a key
// below "Software\Microsoft\Windows\CurrentVersion\Explorer\SyncRootManager" of the machine hive of the
// file-backed registry. Registering also adds the root's Explorer navigation-pane entry, as Windows does: a
// class id below the current user's "...\Explorer\Desktop\NameSpace" whose default value is the sync-root id,
// with "System.IsPinnedToNameSpaceTree" 1 below "Software\Classes\CLSID\<class id>".
namespace HVX::PlatformLayer::CloudFiles::SyncRootManager {

// StorageProviderSyncRootInfo; the policies as Windows numbers them.
struct SyncRootInfo
{
    QString id;
    QString path;
    QString displayNameResource;
    QString iconResource;
    uint32_t hydrationPolicy = 0;
    uint32_t hydrationPolicyModifier = 0;
    uint32_t populationPolicy = 0;
    uint32_t inSyncPolicy = 0;
    uint32_t hardlinkPolicy = 0;
    QString version;
    bool allowPinning = false;
    bool showSiblingsAsGroup = false;
    QString recycleBinUri;
    QByteArray context;
};

// The states of a Windows Runtime asynchronous operation.
enum class AsyncStatus : uint32_t {
    Started = 0,
    Completed = 1,
    Canceled = 2,
    Error = 3,
};

// A folder as StorageFolder::GetFolderFromPathAsync yields it.
struct StorageFolder
{
    QString path;
};

using FolderLookupHandler = std::function<void(AsyncStatus status, HResult errorCode, const StorageFolder &folder)>;

// GetFolderFromPathAsync: the handler runs on a worker thread once the lookup completes; a path that is not an
// existing folder ends with Error.
HVX_SYNC_EXPORT void getFolderFromPathAsync(const QString &path, FolderLookupHandler handler);

// Register and Unregister; where Windows raises an error these return its HRESULT (0 on success).
HVX_SYNC_EXPORT HResult registerSyncRoot(const SyncRootInfo &info);
HVX_SYNC_EXPORT HResult unregisterSyncRoot(const QString &id);

// GetCurrentSyncRoots.
HVX_SYNC_EXPORT QList<SyncRootInfo> currentSyncRoots();
// The registered root that holds the path (or is it), if any.
HVX_SYNC_EXPORT std::optional<SyncRootInfo> syncRootOf(const QString &path);

}
