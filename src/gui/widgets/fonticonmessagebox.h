#pragma once

#include "veltaroguilib.h"

#include "resources/fonticons/fonticon.h"

#include <QtWidgets/QMessageBox>

namespace HVX {

// A message box whose icon is a glyph of the icon fonts, matching the rest of the interface.
class HVX_GUI_EXPORT FontIconMessageBox : public QMessageBox
{
    Q_OBJECT
public:
    // The icon is drawn once, at the style's message-box icon size and the device pixel ratio of the moment.
    FontIconMessageBox(const Resources::FontIcon &icon, const QString &title, const QString &text, StandardButtons buttons,
        QWidget *parent, Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
};

}
