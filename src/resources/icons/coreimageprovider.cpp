/*
 * Turns a QML image id into a pixmap: parseIcon splits the id, its theme picks a theme icon or a
 * font glyph, and pixmap() draws that at the requested size, normal or disabled.
 */
#include "resources/icons/coreimageprovider.h"

#include "resources/resources.h"

namespace HVX::Resources {

CoreImageProvider::CoreImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{
}

QPixmap CoreImageProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    const Icon request = parseIcon(id);
    // An empty icon name ends here, because at(0) below needs at least one character; size is then
    // left unwritten.
    if (request.icon.isEmpty()) {
        return {};
    }
    QIcon icon;
    if (request.theme == QLatin1String("universal")) {
        icon = themeUniversalIcon(request.icon, IconType::BrandedIcon);
    } else if (request.theme == QLatin1String("fontawesome")) {
        icon = FontIcon(FontIcon::FontFamily::FontAwesome, request.icon.at(0), request.size, request.color);
    } else if (request.theme == QLatin1String("remixicons")) {
        icon = FontIcon(FontIcon::FontFamily::RemixIcon, request.icon.at(0), request.size, request.color);
    }
    return pixmap(requestedSize, icon, request.enabled ? QIcon::Normal : QIcon::Disabled, size);
}

}
