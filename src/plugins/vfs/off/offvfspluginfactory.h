/*
 * Declares the Qt plugin that creates VfsOff objects through DefaultPluginFactory and adds a
 * prepare step that needs neither path nor account.
 */
#pragma once

#include "vfs/pluginfactory.h"
#include "vfs_off.h"

namespace HVX {

class OffVfsPluginFactory : public QObject, public DefaultPluginFactory<VfsOff>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HVX_PLUGINFACTORY_IID FILE "vfspluginmetadata.json")
    Q_INTERFACES(HVX::PluginFactory)
public:
    // Every folder can do without virtual files.
    Result<void, QString> prepare(const QString &path, const QUuid &accountUuid) const override;
};

}
