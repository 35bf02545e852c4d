#include "vfs/vfssetupparams.h"

#include "common/asserts/asserts.h"
#include "syncengine/syncengine.h"

namespace HVX {

VfsSetupParams::VfsSetupParams(const AccountPtr &account, const QUrl &webDavUrl, const QString &spaceId,
    const QString &folderDisplayName, SyncEngine *syncEngine)
    : account(account)
    , webDavUrl(webDavUrl)
    , _syncEngine(syncEngine)
    , spaceId(spaceId)
    , _folderDisplayName(folderDisplayName)
{
    if (HV_ENSURE(syncEngine)) {
        _root = FileSystem::Path(syncEngine->localPath());
    }
}

}
