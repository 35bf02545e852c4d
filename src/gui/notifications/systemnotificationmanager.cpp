/*
 * Chooses a back end, keeps the table of live notifications and falls back to a tray message when
 * the back end cannot take a request. A notification enters the table here and leaves it in the
 * back end's finishNotification, which also deletes it. Callers therefore hold the returned
 * pointer only until the notification has finished.
 */
#include "notifications/systemnotificationmanager.h"

#include "application/application.h"
#include "notifications/freedesktop/freedesktopnotifications.h"
#include "notifications/snoretoast/snoretoast.h"
#include "notifications/systemnotificationbackend.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QSystemTrayIcon>

namespace {
Q_LOGGING_CATEGORY(lcNotifications, "gui.notifications", QtInfoMsg)

constexpr int trayMessageMs = 10000;
}

namespace HVX {

SystemNotificationManager::SystemNotificationManager(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_WIN
    _backend = new SnoreToast(this);
#else
    // The toast tool where it was placed beside the program, otherwise the desktop's notification service.
    if (!SnoreToast::locateSnoreToast().isEmpty()) {
        _backend = new SnoreToast(this);
    } else {
        _backend = new FreedesktopNotifications(this);
    }
#endif
}

SystemNotificationManager::~SystemNotificationManager() = default;

SystemNotification *SystemNotificationManager::notify(const SystemNotificationRequest &request)
{
    if (_backend && _backend->canNotify(request)) {
        auto *notification = new SystemNotification(request, this);
        // Entered before the back end is called, because back ends find the notification by its id
        // when an answer arrives.
        _notifications.insert(request.id(), notification);
        _backend->notify(notification->request());
        return notification;
    }
    auto *application = Application::instance();
    auto *tray = application ? application->systemTrayIcon() : nullptr;
    if (!tray) {
        qCInfo(lcNotifications) << "Notification without a tray icon to show it:" << request.title() << request.text();
        return nullptr;
    }
    // A click on a tray message cannot be traced to its request.
    connect(tray, &QSystemTrayIcon::messageClicked, this, &SystemNotificationManager::unknownNotificationClicked, Qt::UniqueConnection);
    qCInfo(lcNotifications) << "Notification shown as a tray message:" << request.title() << request.text();
    tray->showMessage(request.title(), request.text(), request.icon(), trayMessageMs);
    return nullptr;
}

SystemNotification *SystemNotificationManager::notification(quint64 id) const
{
    // Null for an id that was never used or whose notification has ended.
    return _notifications.value(id);
}

SystemNotificationBackend *SystemNotificationManager::backend() const
{
    return _backend;
}

void SystemNotificationManager::setBackend(SystemNotificationBackend *backend)
{
    // Setting the current back end again must not delete it. Otherwise the old one is destroyed at
    // once, and with it the connections that use it as context.
    if (_backend && _backend != backend) {
        delete _backend.data();
    }
    _backend = backend;
    if (backend) {
        backend->setParent(this);
    }
}

}
