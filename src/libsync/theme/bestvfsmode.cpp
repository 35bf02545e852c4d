#include "theme/bestvfsmode.h"

namespace HVX {

QString bestAvailableVfsModeName()
{
    // No virtual-files plug-in manager is linked into the library yet, so no plug-in can be loaded and the
    // best mode is "off". Replace with VfsPluginManager::instance().bestAvailableVfsMode() once it exists.
    return QStringLiteral("off");
}

}
