#pragma once

#include "resources/fonticons/fonticon.h"
#include "resources/veltaroresourceslib.h"

#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QStringView>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

namespace HVX::Resources {
Q_NAMESPACE_EXPORT(HVX_RESOURCES_EXPORT)

// Which theme root an icon lookup searches.
enum class IconType {
    BrandedIcon = 0,
    BrandedIconWithFallbackToVanillaIcon = 1,
    VanillaIcon = 2,
};
Q_ENUM_NS(IconType)

// What a QML image id asks for.
struct HVX_RESOURCES_EXPORT Icon
{
    QString theme;
    QString icon;
    FontIcon::Size size = FontIcon::Size::Normal;
    bool enabled = false;
    QColor color;
};

// This edition always draws from the unbranded theme root.
HVX_RESOURCES_EXPORT bool isVanillaTheme();

// True when the application palette's base colour is dark (HSL lightness at most one half).
HVX_RESOURCES_EXPORT bool isUsingDarkTheme();

// The colour of glyph icons that suits the current colour scheme.
HVX_RESOURCES_EXPORT QColor tint();

// A theme icon by flavour ("universal", "dark-systray", ...) and name, cached for the process; null when missing.
HVX_RESOURCES_EXPORT QIcon loadIcon(const QString &flavor, const QString &name, IconType iconType);

HVX_RESOURCES_EXPORT QIcon themeUniversalIcon(const QString &name, IconType iconType);

// The icon's pixmap at the requested size (or its first available size when the request is invalid), at least 16 x 16.
HVX_RESOURCES_EXPORT QPixmap pixmap(const QSize &requestedSize, const QIcon &icon, QIcon::Mode mode, QSize *outSize = nullptr);

// Writes the icon once per process into the library's temporary folder and returns the file's URL.
HVX_RESOURCES_EXPORT QUrl iconToFileSystemUrl(const QIcon &icon, QAnyStringView format);

// Reads a QML image id, a URL query with the items theme, icon, size, enabled and color.
HVX_RESOURCES_EXPORT Icon parseIcon(const QString &id);

}
