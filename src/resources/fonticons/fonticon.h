#pragma once

#include "resources/veltaroresourceslib.h"

#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtQml/qqmlregistration.h>

namespace HVX::Resources {

// An icon drawn from one glyph of one of the library's icon fonts.
class HVX_RESOURCES_EXPORT FontIcon : public QIcon
{
    Q_GADGET
    QML_VALUE_TYPE(fontIcon)

public:
    enum class FontFamily : quint8 {
        FontAwesome = 0,
        RemixIcon = 1,
    };
    Q_ENUM(FontFamily)

    enum class Size : quint8 {
        // the glyph fills the height
        Normal = 0,
        // the glyph takes half the height
        Half = 1,
    };
    Q_ENUM(Size)

    // Font Awesome code points used all over the user interface.
    enum class DefaultGlyphes : char16_t {
        Question = 0xF059,
        Warning = 0xF071,
        Info = 0xF06A,
    };
    Q_ENUM(DefaultGlyphes)

    FontIcon();
    // An invalid colour takes the tint of the colour scheme current at construction.
    FontIcon(QChar glyph, Size size, const QColor &color);
    FontIcon(DefaultGlyphes glyph, Size size, const QColor &color);
    FontIcon(FontFamily family, QChar glyph, Size size, const QColor &color);
};

}
