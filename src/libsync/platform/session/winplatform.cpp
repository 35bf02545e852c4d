/*
 * Applies process settings at three moments: scaling in the constructor, OpenSSL and styles once
 * the application object exists, and the session watcher when services start. The watcher's end is
 * tied to the destruction of the application object.
 */
#include "platform/session/winplatform.h"

#include "common/utility/utility.h"
#include "platform/session/sessionwatcher.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtQuickControls2/QQuickStyle>
#include <QtWidgets/QApplication>

namespace HVX {

WinPlatform::WinPlatform(Type type)
    : Platform(type)
{
    // Qt accepts this policy only before the GUI application object is created, hence the
    // constructor.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

void WinPlatform::setApplication(QCoreApplication *application)
{
    Platform::setApplication(application);
    qputenv("OPENSSL_CONF", (application->applicationDirPath() + QStringLiteral("/openssl.cnf")).toLocal8Bit());
    if (qobject_cast<QGuiApplication *>(application)) {
        // Widget styles exist only where widgets can: a plain GUI application gets the QML style alone.
        if (qobject_cast<QApplication *>(application)) {
            QApplication::setStyle(QStringLiteral("fusion"));
        }
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
    }
}

void WinPlatform::startServices()
{
    if (SessionWatcher::isStarted()) {
        return;
    }
    QImage icon;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Pixmaps need a GUI application; a console program passes the null image, meaning no
        // icon.
        icon = Theme::instance()->applicationIcon().pixmap(64, 64).toImage();
    }
    SessionWatcher::start(icon);
    // Qt runs this routine while destroying the application object, which releases a session end
    // the watcher is holding.
    qAddPostRoutine([] {
        qCDebug(lcUtility) << "app closed";
        SessionWatcher::applicationClosed();
    });
}

}
