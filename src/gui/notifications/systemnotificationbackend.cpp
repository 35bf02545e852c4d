/*
 * Links a back end to its manager's table of live notifications, for lookup and for the common way
 * to end one.
 */
#include "notifications/systemnotificationbackend.h"

#include "notifications/systemnotificationmanager.h"

namespace HVX {

SystemNotificationBackend::SystemNotificationBackend(SystemNotificationManager *manager)
    : QObject(manager)
    , _manager(manager)
{
}

SystemNotificationBackend::~SystemNotificationBackend() = default;

SystemNotification *SystemNotificationBackend::notification(quint64 id) const
{
    return _manager->notification(id);
}

// The entry is removed after both signals, so slots can still look the notification up; they must
// not delete it directly.
void SystemNotificationBackend::finishNotification(SystemNotification *notification, SystemNotification::Result result)
{
    Q_EMIT notification->finished(result);
    Q_EMIT _manager->notificationFinished(notification, result);
    _manager->_notifications.remove(notification->request().id());
    notification->deleteLater();
}

}
