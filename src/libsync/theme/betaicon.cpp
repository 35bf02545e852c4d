/*
 * Paints an icon onto a transparent pixmap and writes a label across it.
 */
#include "theme/betaicon.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>

namespace HVX {

QIcon makeBetaIcon(const QIcon &icon)
{
    QPixmap picture(512, 512);
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the icon.
        QPainter painter(&picture);
        icon.paint(&painter, picture.rect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        painter.setPen(Qt::yellow);
        QFont font = painter.font();
        // Half the height: 256 pixels of 512.
        font.setPixelSize(picture.height() / 2);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Beta"));
    }
    return QIcon(picture);
}

}
