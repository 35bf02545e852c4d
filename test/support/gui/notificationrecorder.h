#pragma once

#include "notifications/systemnotificationbackend.h"

#include <QtCore/QList>

namespace HVX::Test {

// Shows the desktop notifications of the application's manager to the test: every request is kept, in order.
class NotificationRecorder : public SystemNotificationBackend
{
    Q_OBJECT
public:
    // Installs itself as the back end of the application's notification manager, which owns it.
    static NotificationRecorder *install();

    QList<SystemNotificationRequest> requests;

    // The texts of the requests with that title.
    QStringList texts(const QString &title) const;

    void notify(const SystemNotificationRequest &request) override;
    bool canNotify(const SystemNotificationRequest &request) override;

Q_SIGNALS:
    void notified();

private:
    using SystemNotificationBackend::SystemNotificationBackend;
};

}
