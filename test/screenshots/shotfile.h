#pragma once

#include <QtCore/QString>
#include <QtGui/QPixmap>

class QWidget;

namespace HVX::Screenshots {

// Writes the picture as DIR/NAME.png and names the file on standard output; false, after a warning, when it
// cannot.
bool save(const QPixmap &pixmap, const QString &dir, const QString &name);
// The same for what the widget shows now, once the events that draw it have been handled.
bool saveWidget(QWidget *widget, const QString &dir, const QString &name);

// Shows the window at the size, active as a user's, and waits until it is drawn.
bool showWindow(QWidget *window, const QSize &size);

}
