#pragma once

#include "veltaroguilib.h"

#include "accountstate/accountstate.h"
#include "servernotifications/notification.h"

#include <QtCore/QObject>
#include <QtCore/QSet>

#include <chrono>

class QTimer;

namespace HVX {

// The server notifications of one account, as its account page shows them: fetched every minute and whenever
// the account connects, each new one shown as a desktop notification with a "Mark as read" button that
// dismisses it on the server.
class HVX_GUI_EXPORT AccountNotifications : public QObject
{
    Q_OBJECT
public:
    AccountNotifications(const AccountStatePtr &accountState, QObject *parent);
    ~AccountNotifications() override;

    // The result of the last fetch.
    const QSet<Notification> &notifications() const { return _notifications; }

    // Read by the constructor; tests shorten it.
    static std::chrono::milliseconds PollInterval;

public Q_SLOTS:
    void updateNotifications();
    // Dismisses every notification of the set on the server.
    void markNotificationsRead();

Q_SIGNALS:
    void notificationsChanged();

private:
    void dismiss(const QSet<Notification> &notifications);

    AccountStatePtr _accountState;
    QSet<Notification> _notifications;
    QTimer *_timer;
};

}
