/*
 * Decides whether a folder can become a Cloud Files sync root: one check of the system, then three
 * of the folder, where the first refusal returns its translated message and an empty Result means
 * success.
 */
#include "cfapivfspluginfactory.h"

#include "common/filesystembase/filesystembase.h"
#include "platform/cfapi/cldapi.h"
#include "platform/volumes.h"

#include <QtCore/QDir>

namespace HVX {

bool CfApiVfsPluginFactory::checkAvailability() const
{
    return PlatformLayer::CloudFiles::isAvailable();
}

Result<void, QString> CfApiVfsPluginFactory::prepare(const QString &path, const QUuid &) const
{
    if (QDir(path).isRoot()) {
        return tr("The Virtual filesystem feature does not support a drive as sync root");
    }
    const QString fileSystem = FileSystem::fileSystemForPath(path);
    // A prefix match that ignores case, so "ntfs" passes as well as "NTFS".
    if (!fileSystem.startsWith(QLatin1String("NTFS"), Qt::CaseInsensitive)) {
        return tr("The Virtual filesystem feature requires a NTFS file system, %1 is using %2").arg(path, fileSystem);
    }
    if (PlatformLayer::Volumes::driveType(path) == PlatformLayer::Volumes::DriveType::Remote) {
        return tr("The Virtual filesystem feature is not supported on network drives");
    }
    return {};
}

}
