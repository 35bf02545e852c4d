#pragma once

#include "veltaroguilib.h"

#include "notifications/systemnotification.h"

#include <QtCore/QObject>

namespace HVX {

class SystemNotificationManager;

// Shows the notifications of the manager that owns it and reports how they ended.
class HVX_GUI_EXPORT SystemNotificationBackend : public QObject
{
    Q_OBJECT
public:
    // The manager is the parent.
    explicit SystemNotificationBackend(SystemNotificationManager *manager);
    ~SystemNotificationBackend() override;

    virtual void notify(const SystemNotificationRequest &request) = 0;
    virtual bool canNotify(const SystemNotificationRequest &request) = 0;

    SystemNotificationManager *notificationManager() const { return _manager; }

protected:
    SystemNotification *notification(quint64 id) const;
    // Emits the end, forgets the notification and deletes it later.
    void finishNotification(SystemNotification *notification, SystemNotification::Result result);

private:
    SystemNotificationManager *_manager;
};

}
