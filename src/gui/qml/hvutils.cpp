#include "qml/hvutils.h"

#include "filemanager/showinfilemanager.h"

#include <QtCore/QUrlQuery>
#include <QtGui/QAccessible>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlProperty>

namespace HVX::QmlUtils {

int HVUtils::compareQVersion(int major, int minor, int patch) const
{
    if (QT_VERSION_MAJOR != major) {
        return QT_VERSION_MAJOR - major;
    }
    if (QT_VERSION_MINOR != minor) {
        return QT_VERSION_MINOR - minor;
    }
    return QT_VERSION_PATCH - patch;
}

QUrl HVUtils::resourcePath(const QString &theme, const QString &icon, bool enabled, int size, const QColor &color) const
{
    return resourcePath2(QStringLiteral("veltaro"), theme, icon, enabled, size, color);
}

QUrl HVUtils::resourcePath2(const QString &provider, const QString &theme, const QString &icon, bool enabled, int size, const QColor &color) const
{
    // The icon goes in percent-encoded: the image id the provider gets keeps the encoding of "&", "=", "#", "+"
    // and "%", and the provider decodes the icon once more, so that any glyph or name arrives unchanged.
    // Empty values keep their "=" (a null string would drop it).
    const auto value = [](const QString &text) { return text.isNull() ? QStringLiteral("") : text; };
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("theme"), value(theme));
    query.addQueryItem(QStringLiteral("icon"), QString::fromLatin1(icon.toUtf8().toPercentEncoding()));
    query.addQueryItem(QStringLiteral("enabled"), enabled ? QStringLiteral("true") : QStringLiteral("false"));
    query.addQueryItem(QStringLiteral("size"), QString::number(size));
    query.addQueryItem(QStringLiteral("color"), value(color.isValid() ? color.name(QColor::HexRgb) : QString()));
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    url.setHost(provider);
    url.setQuery(query);
    return url;
}

QUrl HVUtils::avatarPath(const QString &accountID, bool enabled, int size) const
{
    return resourcePath2(QStringLiteral("avatar"), {}, accountID, enabled, size, QColor());
}

void HVUtils::showInFileManager(const QString &path) const
{
    HVX::showInFileManager(path);
}

void HVUtils::announce(QObject *item, const QString &text) const
{
    if (!item) {
        return;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(item, text);
    QAccessible::updateAccessibility(&event);
#else
    // An alert makes screen readers read the item, so the text has to be on it first.
    QQmlProperty(item, QStringLiteral("Accessible.description"), qmlContext(item)).write(text);
    QAccessibleEvent event(item, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
#endif
}

QString HVUtils::qVersion() const
{
    return QString::fromLatin1(::qVersion());
}

}
