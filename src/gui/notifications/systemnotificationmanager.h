#pragma once

#include "veltaroguilib.h"

#include "notifications/systemnotification.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace HVX {

class SystemNotificationBackend;

// The one place where the program shows desktop notifications.
class HVX_GUI_EXPORT SystemNotificationManager : public QObject
{
    Q_OBJECT
public:
    // Creates the back end: the toast tool, or on Linux the desktop's notification service where the tool is not
    // beside the program.
    explicit SystemNotificationManager(QObject *parent);
    ~SystemNotificationManager() override;

    // The live notification when the back end took the request; null when it was shown without one.
    SystemNotification *notify(const SystemNotificationRequest &request);
    SystemNotification *notification(quint64 id) const;

    // Replaces the back end that shows the notifications; the manager takes it over. Null: every request becomes a
    // tray message.
    void setBackend(SystemNotificationBackend *backend);
    SystemNotificationBackend *backend() const;


Q_SIGNALS:
    void notificationFinished(HVX::SystemNotification *notification, HVX::SystemNotification::Result result);
    void unknownNotificationClicked();

private:
    friend class SystemNotificationBackend;

    QPointer<SystemNotificationBackend> _backend;
    QMap<quint64, SystemNotification *> _notifications;
};

}
