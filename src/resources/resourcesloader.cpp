/*
 * Registers three Qt resource trees in the constructor and unregisters the same three in the
 * destructor. Assignment touches neither, so it leaves the registrations as they were. The two
 * lists of names must stay equal.
 */
#include "resources/resourcesloader.h"

#include <QtCore/QtGlobal>

// The resource compiler's functions live in the global namespace.
static void registerContentTrees()
{
    Q_INIT_RESOURCE(veltaro_translations);
    Q_INIT_RESOURCE(veltaro_fonts);
    Q_INIT_RESOURCE(veltaro_theme);
}

static void unregisterContentTrees()
{
    Q_CLEANUP_RESOURCE(veltaro_translations);
    Q_CLEANUP_RESOURCE(veltaro_fonts);
    Q_CLEANUP_RESOURCE(veltaro_theme);
}

namespace HVX {

ResourcesLoader::ResourcesLoader()
{
    registerContentTrees();
}

ResourcesLoader::~ResourcesLoader()
{
    unregisterContentTrees();
}

ResourcesLoader &ResourcesLoader::operator=(const ResourcesLoader &)
{
    return *this;
}

}
