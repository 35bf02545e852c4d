/*
 * Draws a font glyph as an icon at whatever size is asked for. A pixmap request looks in
 * QPixmapCache first and on a miss paints into a transparent pixmap; paint fetches the font
 * family, which loads the font file on first use, then fits the glyph to the rectangle. Font names
 * are shared by the whole process, while each engine keeps its own glyph, size and resolved
 * colour.
 */
#include "resources/fonticons/fonticonengine.h"

#include "resources/resources.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPixmapCache>

#include <algorithm>

Q_LOGGING_CATEGORY(lcFontIcon, "sync.resources.fonticon", QtInfoMsg)

namespace HVX::Resources {

FontIconEngine::FontIconEngine(FontIcon::FontFamily family, QChar glyph, FontIcon::Size size, const QColor &color)
    : _family(family)
    , _glyph(glyph)
    , _size(size)
    // The tint is taken now, so the icon keeps the scheme it was made in.
    , _color(color.isValid() ? color : tint())
{
}

FontIconEngine::~FontIconEngine() = default;

QString FontIconEngine::loadFont(const QString &fileName)
{
    const QString path = QStringLiteral(":/client/%1").arg(fileName);
    if (!QFileInfo::exists(path)) {
        // Only a broken build lacks the fonts; glyphs then fall back to the painter's font.
        qCCritical(lcFontIcon) << "Font file does not exist:" << fileName;
        return {};
    }
    const int id = QFontDatabase::addApplicationFont(path);
    if (id == -1) {
        qCWarning(lcFontIcon) << "Failed to load font:" << fileName;
        return {};
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    qCDebug(lcFontIcon) << "Loaded font:" << fileName << families;
    // A file can hold several families; the last one listed is used.
    return families.isEmpty() ? QString() : families.last();
}

QString FontIconEngine::familyName(FontIcon::FontFamily family)
{
    switch (family) {
    case FontIcon::FontFamily::FontAwesome: {
        // The static is initialised once, so a failed load is remembered as an empty name and not
        // tried again.
        static const QString name = loadFont(QStringLiteral("font-awesome/Font Awesome 7 Free-Solid-900.otf"));
        return name;
    }
    case FontIcon::FontFamily::RemixIcon: {
        static const QString name = loadFont(QStringLiteral("remixicon/remixicon.ttf"));
        return name;
    }
    }
    return {};
}

void FontIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State)
{
    // Pen, font and render hint belong to the caller's painter and are put back by restore.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QPen pen = painter->pen();
    pen.setColor(_color);
    painter->setPen(pen);

    QFont font = painter->font();
    const QString family = familyName(_family);
    if (!family.isEmpty()) {
        font.setFamily(family);
    }
    // A pixel size below 1 is refused by QFont; tiny rectangles draw at 1 pixel.
    switch (_size) {
    // In a rectangle 32 pixels high, Normal gives a 32 pixel font and Half one of 16.
    case FontIcon::Size::Normal:
        font.setPixelSize(std::max(1, rect.height()));
        break;
    case FontIcon::Size::Half:
        font.setPixelSize(std::max(1, static_cast<int>(rect.height() * 0.5)));
        break;
    }

    const QString text(_glyph);
    const QFontMetricsF metrics(font);
    const QRectF bounding = metrics.boundingRect(rect, Qt::AlignCenter, text);
    // Only glyphs that are too wide are shrunk. One 40 wide in a 20 by 20 rectangle has a width
    // term of 20 * 0.95 / 40 = 0.475; if that is the smaller term, a 20 pixel font becomes 9.
    if (bounding.width() > rect.width()) {
        const qreal factor = std::min(rect.width() * 0.95 / bounding.width(), metrics.height() * 0.95 / bounding.height());
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * factor)));
    }

    painter->setFont(font);
    painter->drawText(rect, Qt::AlignCenter, text);
    painter->restore();
}

QString FontIconEngine::cacheKey(const QSize &size, QIcon::Mode mode, QIcon::State state) const
{
    // The seed is fixed, so engines with equal values, such as clones, share cached pixmaps. Mode
    // and state are part of the key although paint ignores them.
    const size_t hash = qHashMulti(0, static_cast<int>(_family), _glyph.unicode(), static_cast<int>(_size), _color.rgb(),
        size.width(), size.height(), static_cast<int>(mode), static_cast<int>(state));
    return QStringLiteral("FontIcon:%1").arg(hash, 0, 16);
}

QPixmap FontIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    const QString key = cacheKey(size, mode, state);
    QPixmap result;
    // An empty size yields a null pixmap, on which no painter could be started.
    if (size.isEmpty()) {
        return result;
    }
    if (QPixmapCache::find(key, &result)) {
        return result;
    }
    result = QPixmap(size);
    // A new pixmap has undefined content, so it is cleared before the glyph is drawn.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    // Ended explicitly so that the pixmap is no longer being painted on when it is cached and
    // returned.
    painter.end();
    QPixmapCache::insert(key, result);
    return result;
}

QIconEngine *FontIconEngine::clone() const
{
    // Passes on the resolved colour, so a copy made after a change of colour scheme still looks
    // like its source.
    return new FontIconEngine(_family, _glyph, _size, _color);
}

}
