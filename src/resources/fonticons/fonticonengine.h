#pragma once

#include "resources/fonticons/fonticon.h"

#include <QtGui/QIconEngine>

namespace HVX::Resources {

// Paints one glyph centred in the target rectangle; pixmaps are kept in Qt's pixmap cache.
class HVX_RESOURCES_EXPORT FontIconEngine : public QIconEngine
{
public:
    FontIconEngine(FontIcon::FontFamily family, QChar glyph, FontIcon::Size size, const QColor &color);
    ~FontIconEngine() override;

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;

    // Registers ":/client/<fileName>" with the font database; the font's family name, empty on failure.
    static QString loadFont(const QString &fileName);
    // The family name of a font, looked up once per process.
    static QString familyName(FontIcon::FontFamily family);

    // The key under which a pixmap of this engine is cached.
    QString cacheKey(const QSize &size, QIcon::Mode mode, QIcon::State state) const;

private:
    FontIcon::FontFamily _family;
    QChar _glyph;
    FontIcon::Size _size;
    QColor _color;
};

}
