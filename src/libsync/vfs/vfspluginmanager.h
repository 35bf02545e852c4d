#pragma once

#include "veltarosynclib.h"

#include "common/result/result.h"
#include "vfs/pluginfactory.h"
#include "vfs/vfs.h"

#include <QtCore/QStringList>

#include <map>
#include <memory>
#include <set>
#include <utility>

namespace HVX {

// Finds, checks and loads the virtual-files plug-ins by mode, at most once per mode and process.
class HVX_SYNC_EXPORT VfsPluginManager
{
public:
    static const VfsPluginManager &instance();

    Vfs::Mode bestAvailableVfsMode() const;
    bool isVfsPluginAvailable(Vfs::Mode mode) const;
    // None when the mode's plug-in is missing or refused (logged).
    std::unique_ptr<Vfs> createVfsFromPlugin(Vfs::Mode mode) const;
    Result<void, QString> prepare(const QString &path, const QUuid &accountUuid, Vfs::Mode mode) const;

    // The only folders plug-ins are loaded from: the program's own folder and its "plugins" folder.
    static QStringList pluginFolders();

protected:
    VfsPluginManager() = default;
    std::pair<QString, PluginFactory *> createVfsPluginFactory(Vfs::Mode mode) const;

private:
    PluginFactory *createPluginFactoryInternal(Vfs::Mode mode) const;
    // Sets unavailable when the plug-in loads but says it can't work on this machine.
    static PluginFactory *loadPluginFactory(Vfs::Mode mode, bool &unavailable);

    // Failures are remembered like successes; the factories belong to plug-ins that stay loaded.
    mutable std::map<Vfs::Mode, PluginFactory *> _factories;
    mutable std::set<Vfs::Mode> _unavailable;
};

}
