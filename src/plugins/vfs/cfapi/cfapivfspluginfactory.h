#pragma once

#include "vfs/pluginfactory.h"
#include "vfs_cfapi.h"

namespace HVX {

class CfApiVfsPluginFactory : public QObject, public DefaultPluginFactory<VfsCfApi>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HVX_PLUGINFACTORY_IID FILE "vfspluginmetadata.json")
    Q_INTERFACES(HVX::PluginFactory)
public:
    // Whether the system offers Cloud Files at all.
    bool checkAvailability() const override;
    // Refuses a drive root, a volume that is not NTFS and a network drive.
    Result<void, QString> prepare(const QString &path, const QUuid &accountUuid) const override;
};

}
