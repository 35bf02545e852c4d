/*
 * Filters the events of the whole application and turns each theme change event into a signal. One
 * change delivered to several objects therefore emits it several times.
 */
#include "resources/icons/themewatcher.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcThemeWatcher, "sync.resources.themewatcher", QtInfoMsg)

namespace HVX::Resources {

ThemeWatcher::ThemeWatcher(QObject *parent)
    : QObject(parent)
{
    if (auto *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    } else {
        qCWarning(lcThemeWatcher) << "No application object: theme changes will not be reported";
    }
}

bool ThemeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ThemeChange) {
        Q_EMIT themeChanged();
    }
    // The base class returns false, so the event goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

}
