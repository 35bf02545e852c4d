#pragma once

#include "veltaroguilib.h"

#include "notifications/systemnotificationbackend.h"

#include <QtCore/QHash>
#include <QtDBus/QDBusConnection>

namespace HVX {

// Shows desktop notifications through the desktop's notification service on the session bus
// (org.freedesktop.Notifications) and learns from its signals how each ended.
class HVX_GUI_EXPORT FreedesktopNotifications : public SystemNotificationBackend
{
    Q_OBJECT
public:
    explicit FreedesktopNotifications(SystemNotificationManager *parent);
    ~FreedesktopNotifications() override;

    void notify(const SystemNotificationRequest &request) override;
    // Whether the service runs now or can be started by the bus.
    bool canNotify(const SystemNotificationRequest &request) override;

    static const QString service;
    static const QString path;
    static const QString interface;
    // The action key of a click on the notification itself.
    static const QString defaultAction;
    // The action key of the button at that index.
    static QString buttonAction(qsizetype index);
    // The capability of a service that reads markup in the body.
    static const QString bodyMarkup;

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    bool listen();
    void show(const SystemNotificationRequest &request, bool markup);
    SystemNotification *take(uint serverId);

    QDBusConnection _bus;
    bool _listening = false;
    // The service's id of each notification shown, to ours. The service reports on the notifications of every
    // program: only these are ours.
    QHash<uint, quint64> _shown;
};

}
