/*
 * Writes widget pictures to PNG files and brings windows up to be pictured. A widget is grabbed
 * after a short wait and the pixmap is handed to save. Failures give a warning and false, so the
 * caller decides whether to go on.
 */
#include "shotfile.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace HVX::Screenshots {

bool save(const QPixmap &pixmap, const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    // The directory must exist already: QPixmap::save does not create it and returns false.
    if (pixmap.isNull() || !pixmap.save(path, "PNG")) {
        qWarning() << "Cannot write" << path;
        return false;
    }
    qInfo().noquote() << path;
    return true;
}

bool saveWidget(QWidget *widget, const QString &dir, const QString &name)
{
    // Layouts, QML scenes and pictures loaded on the way settle a moment after the change that showed them.
    QTest::qWait(300);
    return save(widget->grab(), dir, name);
}

bool showWindow(QWidget *window, const QSize &size)
{
    window->resize(size);
    window->show();
    window->raise();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowExposed(window)) {
        qWarning() << "The window" << window->objectName() << "did not show";
        return false;
    }
    return true;
}

}
