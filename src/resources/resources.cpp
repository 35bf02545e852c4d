/*
 * Finds theme icons in the resource tree, draws them as pixmaps, writes them out as files and
 * reads QML image ids. Lookups go through loadIcon, which fills the map of the shared IconCache;
 * iconToFileSystemUrl uses the temporary folder of the same object.
 */
#include "resources/resources.h"

#include "resources/icons/iconcache.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrlQuery>
#include <QtGui/QPalette>

Q_LOGGING_CATEGORY(lcResources, "sync.resoruces", QtInfoMsg)

namespace {

const auto vanillaThemePath = QStringLiteral(":/client/Veltaro/theme");
const auto brandThemePath = QStringLiteral(":/client/PelmorDocs/theme");

}

namespace HVX::Resources {

bool isVanillaTheme()
{
    return true;
}

bool isUsingDarkTheme()
{
    // One half is stored as 32768 of 65535 in QColor's 16-bit HSL channel; that value still counts as dark.
    const QColor base = QPalette().color(QPalette::Base);
    // A plain comparison with 0.5 would call that value light, since 32768 / 65535 is about
    // 0.500008.
    return qRound(base.lightnessF() * 65535.0) <= 32768;
}

QColor tint()
{
    static const QColor darkTint(0x6A, 0xB7, 0x73);
    static const QColor lightTint(0x1C, 0x64, 0x34);
    return isUsingDarkTheme() ? darkTint : lightTint;
}

QIcon loadIcon(const QString &flavor, const QString &name, IconType iconType)
{
    const bool useVanilla = iconType == IconType::VanillaIcon || isVanillaTheme();
    const QString key = QStringLiteral("%1/%2/%3").arg(useVanilla ? vanillaThemePath : brandThemePath, flavor, name);
    // A new key gets a null icon at once, and the reference lets the code below fill that entry in
    // place. A name that is not found stays null in the map, so the next call searches again.
    QIcon &cached = IconCache::instance().icons[key];
    if (!cached.isNull()) {
        return cached;
    }

    // A single file without a size in its name wins, .svg before .png; the sized files are looked
    // at when neither exists.
    for (const auto &suffix : {QStringLiteral(".svg"), QStringLiteral(".png")}) {
        const QString path = key + suffix;
        if (QFileInfo::exists(path)) {
            cached = QIcon(path);
            return cached;
        }
    }

    QString previousFile;
    // The sizes must rise, so that previousFile is the largest real file so far. With only a 64
    // file, 16 to 48 are skipped and 128, 256, 512 and 1024 are each scaled from 64, not from one
    // another.
    for (const int size : {16, 22, 32, 48, 64, 128, 256, 512, 1024}) {
        const QString candidate = QStringLiteral("%1-%2.png").arg(key, QString::number(size));
        if (QFileInfo::exists(candidate)) {
            cached.addFile(candidate, QSize(size, size));
            previousFile = candidate;
        } else if (size >= 128 && !previousFile.isEmpty()) {
            qCWarning(lcResources) << "Upscaling:" << previousFile << "to" << size;
            const QPixmap scaled =
                QPixmap(previousFile).scaled(QSize(size, size), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            cached.addPixmap(scaled);
        }
    }

    if (cached.isNull()) {
        if (!useVanilla && iconType == IconType::BrandedIconWithFallbackToVanillaIcon) {
            return loadIcon(flavor, name, IconType::VanillaIcon);
        }
        qCWarning(lcResources) << "Failed to locate the icon" << key;
    }
    return cached;
}

QIcon themeUniversalIcon(const QString &name, IconType iconType)
{
    return loadIcon(QStringLiteral("universal"), name, iconType);
}

QPixmap pixmap(const QSize &requestedSize, const QIcon &icon, QIcon::Mode mode, QSize *outSize)
{
    // An icon without sizes (a font icon) and an invalid request leave an invalid size; the minimum below applies.
    const QSize size = requestedSize.isValid() ? requestedSize : icon.availableSizes(QIcon::Normal, QIcon::Off).value(0);
    // The caller gets the size before the minimum: a request of 8 x 8 reports 8 x 8, while the
    // icon is asked for 16 x 16.
    if (outSize) {
        *outSize = size;
    }
    return icon.pixmap(size.expandedTo(QSize(16, 16)), mode, QIcon::Off);
}

QUrl iconToFileSystemUrl(const QIcon &icon, QAnyStringView format)
{
    auto &cache = IconCache::instance();
    if (!cache.temporaryDir.isValid()) {
        qCWarning(lcResources) << "No temporary folder for icon files:" << cache.temporaryDir.errorString();
        return {};
    }
    // The cache key names the file, so a second call for the same icon and format finds it and
    // skips the drawing.
    const QString path =
        QStringLiteral("%1/%2.%3").arg(cache.temporaryDir.path(), QString::number(icon.cacheKey()), format.toString());
    const QFileInfo info(path);
    if (!info.exists()) {
        const QSize size = icon.actualSize(QSize(512, 512), QIcon::Normal, QIcon::Off);
        if (!icon.pixmap(size).save(path)) {
            qCWarning(lcResources) << "Failed to save icon to " << info.absoluteFilePath() << QFileInfo(path).size();
        }
    }
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

Icon parseIcon(const QString &id)
{
    const QUrlQuery query(id);
    Icon icon;
    icon.theme = query.queryItemValue(QStringLiteral("theme"));
    icon.icon = QUrl::fromPercentEncoding(query.queryItemValue(QStringLiteral("icon")).toUtf8());
    // A missing or unreadable size becomes 0 here, not the default of the struct.
    icon.size = static_cast<FontIcon::Size>(query.queryItemValue(QStringLiteral("size")).toInt());
    icon.enabled = query.queryItemValue(QStringLiteral("enabled")) == QLatin1String("true");
    icon.color = QColor::fromString(query.queryItemValue(QStringLiteral("color")));
    return icon;
}

}
