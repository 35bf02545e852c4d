/*
 * Builds icons from font glyphs by giving QIcon a FontIconEngine, and registers the meta types
 * when the library is loaded.
 */
#include "resources/fonticons/fonticon.h"

#include "resources/fonticons/fonticonengine.h"

#include <QtCore/QMetaType>

namespace HVX::Resources {

FontIcon::FontIcon() = default;

FontIcon::FontIcon(QChar glyph, Size size, const QColor &color)
    : FontIcon(FontFamily::FontAwesome, glyph, size, color)
{
}

FontIcon::FontIcon(DefaultGlyphes glyph, Size size, const QColor &color)
    : FontIcon(FontFamily::FontAwesome, QChar(static_cast<char16_t>(glyph)), size, color)
{
}

// The other glyph constructors end here. QIcon takes ownership of the engine and deletes it.
FontIcon::FontIcon(FontFamily family, QChar glyph, Size size, const QColor &color)
    : QIcon(new FontIconEngine(family, glyph, size, color))
{
}

}

namespace {

// Variants holding a font icon are read as plain icons by views and QML; QIcon's enums travel in variants.
void registerFontIconMetaTypes()
{
    using HVX::Resources::FontIcon;
    // FontIcon adds no data to QIcon, so the conversion loses nothing.
    QMetaType::registerConverter<FontIcon, QIcon>([](const FontIcon &icon) -> QIcon { return icon; });
    qRegisterMetaType<QList<FontIcon>>();
    qRegisterMetaType<QIcon::Mode>();
    qRegisterMetaType<QIcon::State>();
}

}

Q_CONSTRUCTOR_FUNCTION(registerFontIconMetaTypes)
