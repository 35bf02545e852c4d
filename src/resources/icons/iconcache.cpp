/*
 * Holds one shared icon cache and empties its map on every theme change, so that the next lookup
 * loads the icons again.
 */
#include "resources/icons/iconcache.h"

#include "resources/icons/themewatcher.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcIconCache, "sync.resources.iconcache", QtInfoMsg)

namespace HVX::Resources {

IconCache::IconCache()
{
    auto *app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcIconCache) << "Icons used before the application object exists: theme changes will not reload them";
        return;
    }
    auto *watcher = new ThemeWatcher(app);
    // With app as context, the connection ends when the application object does.
    QObject::connect(watcher, &ThemeWatcher::themeChanged, app, [this] { icons.clear(); });
}

IconCache &IconCache::instance()
{
    static IconCache cache;
    return cache;
}

}
