#pragma once

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

// What a test needs to know about drawn pixels.
namespace PixelTest {

inline QImage argb(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Number of pixels that are not fully transparent.
inline int paintedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

// The rectangle that holds every painted pixel.
inline QRect paintedRect(const QImage &image)
{
    QRect rect;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                rect |= QRect(x, y, 1, 1);
            }
        }
    }
    return rect;
}

// The colour of the first fully opaque pixel (antialiased edges mix in transparency); invalid when none is.
inline QColor opaqueColor(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255) {
                return QColor(qRed(pixel), qGreen(pixel), qBlue(pixel));
            }
        }
    }
    return {};
}

}
