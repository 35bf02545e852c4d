#include "widgets/fonticonmessagebox.h"

#include <QtWidgets/QStyle>

namespace HVX {

FontIconMessageBox::FontIconMessageBox(const Resources::FontIcon &icon, const QString &title, const QString &text,
    StandardButtons buttons, QWidget *parent, Qt::WindowFlags flags)
    : QMessageBox(QMessageBox::NoIcon, title, text, buttons, parent, flags)
{
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    setIconPixmap(icon.pixmap(QSize(side, side), devicePixelRatio(), QIcon::Normal));
}

}
