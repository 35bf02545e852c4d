#include "notifications/systemnotificationmanager.h"

#include "notifications/systemnotificationbackend.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcNotifications, "gui.notifications", QtInfoMsg)
}

namespace HVX {

SystemNotificationManager::SystemNotificationManager(QObject *parent)
    : QObject(parent)
{
}

SystemNotificationManager::~SystemNotificationManager() = default;

SystemNotification *SystemNotificationManager::notify(const SystemNotificationRequest &request)
{
    if (_backend && _backend->canNotify(request)) {
        auto *notification = new SystemNotification(request, this);
        _notifications.insert(request.id(), notification);
        _backend->notify(notification->request());
        return notification;
    }
    qCInfo(lcNotifications) << "Notification:" << request.title() << request.text();
    return nullptr;
}

SystemNotification *SystemNotificationManager::notification(quint64 id) const
{
    return _notifications.value(id);
}

void SystemNotificationManager::setBackend(SystemNotificationBackend *backend)
{
    if (_backend && _backend != backend) {
        delete _backend.data();
    }
    _backend = backend;
    if (backend) {
        backend->setParent(this);
    }
}

}
