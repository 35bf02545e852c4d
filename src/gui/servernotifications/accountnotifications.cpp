#include "servernotifications/accountnotifications.h"

#include "application/application.h"
#include "networkjobs/jsonjob/jsonapijob.h"
#include "notifications/systemnotificationmanager.h"
#include "resources/fonticons/fonticon.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

using namespace std::chrono_literals;

namespace HVX {

std::chrono::milliseconds AccountNotifications::PollInterval = 60s;

AccountNotifications::AccountNotifications(const AccountStatePtr &accountState, QObject *parent)
    : QObject(parent)
    , _accountState(accountState)
    , _timer(new QTimer(this))
{
    _timer->setInterval(PollInterval);
    connect(_timer, &QTimer::timeout, this, &AccountNotifications::updateNotifications);
    _timer->start();
    if (_accountState) {
        connect(_accountState.data(), &AccountState::stateChanged, this, [this](AccountState::State state) {
            if (state == AccountState::Connected) {
                updateNotifications();
            }
        });
    }
}

AccountNotifications::~AccountNotifications() = default;

void AccountNotifications::updateNotifications()
{
    if (!_accountState || !_accountState->isConnected()) {
        return;
    }
    auto *job = Notification::getNotifications(_accountState->account(), this);
    connect(job, &JsonApiJob::finishedSignal, this, [job, this] {
        const QSet<Notification> old = _notifications;
        _notifications = Notification::parseNotifications(job);
        auto *application = Application::instance();
        for (const auto &notification : std::as_const(_notifications)) {
            if (old.contains(notification) || !application) {
                continue;
            }
            SystemNotificationRequest request(
                notification.title(), notification.message(), Resources::FontIcon(QChar(0xF0F3), Resources::FontIcon::Size::Normal, QColor()));
            request.setButtons({QCoreApplication::translate("HVX::AccountSettings", "Mark as read")});
            if (auto *shown = application->systemNotificationManager()->notify(request)) {
                connect(shown, &SystemNotification::buttonClicked, this, [notification, this] { dismiss({notification}); });
            }
        }
        Q_EMIT notificationsChanged();
    });
    job->start();
}

void AccountNotifications::markNotificationsRead()
{
    if (!_notifications.isEmpty()) {
        dismiss(_notifications);
    }
}

void AccountNotifications::dismiss(const QSet<Notification> &notifications)
{
    if (!_accountState) {
        return;
    }
    auto *job = Notification::dismissNotifications(_accountState->account(), notifications, this);
    connect(job, &JsonApiJob::finishedSignal, this, &AccountNotifications::updateNotifications);
    job->start();
}

}
