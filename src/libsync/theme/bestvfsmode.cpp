/*
 * Leaves the choice to the plugin manager and turns its enum value into text.
 */
#include "theme/bestvfsmode.h"

#include "vfs/vfspluginmanager.h"

namespace HVX {

QString bestAvailableVfsModeName()
{
    return Utility::enumToString(VfsPluginManager::instance().bestAvailableVfsMode());
}

}
