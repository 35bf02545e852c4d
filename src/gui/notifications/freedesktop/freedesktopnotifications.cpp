/*
 * Sends each notification to the desktop's service over D-Bus and turns the service's signals back
 * into results. A request passes through two asynchronous calls: notify asks for the capabilities,
 * then show sends the message in the form the service understands. The reply to the second call
 * brings the service's own id, which is stored in _shown with ours. Both signal handlers go
 * through take, which removes that entry, so the first signal decides how a notification ends and
 * a later one for the same id is ignored.
 */
#include "notifications/freedesktop/freedesktopnotifications.h"

#include "common/utility/utility.h"
#include "notifications/systemnotificationmanager.h"
#include "resources/resources.h"
#include "theme/theme.h"

#include <QtCore/QLoggingCategory>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusReply>

namespace {
Q_LOGGING_CATEGORY(lcFreedesktop, "gui.notifications.freedesktop", QtInfoMsg)

// Reasons of NotificationClosed.
constexpr uint closedExpired = 1;
constexpr uint closedDismissed = 2;
}

namespace HVX {

const QString FreedesktopNotifications::service = QStringLiteral("org.freedesktop.Notifications");
const QString FreedesktopNotifications::path = QStringLiteral("/org/freedesktop/Notifications");
const QString FreedesktopNotifications::interface = QStringLiteral("org.freedesktop.Notifications");
const QString FreedesktopNotifications::defaultAction = QStringLiteral("default");
const QString FreedesktopNotifications::bodyMarkup = QStringLiteral("body-markup");

FreedesktopNotifications::FreedesktopNotifications(SystemNotificationManager *parent)
    : SystemNotificationBackend(parent)
    , _bus(QDBusConnection::sessionBus())
{
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

// The first button gets "button-0". Both show and onActionInvoked build their keys here, so a
// change of the format keeps them in step.
QString FreedesktopNotifications::buttonAction(qsizetype index)
{
    return QStringLiteral("button-%1").arg(index);
}

// Looks for a running service first and asks for the activatable names only when there is none.
// These are blocking calls on the bus; without a connection, or with an error reply, the answer is
// no.
bool FreedesktopNotifications::canNotify(const SystemNotificationRequest &)
{
    auto *busInterface = _bus.isConnected() ? _bus.interface() : nullptr;
    if (!busInterface) {
        return false;
    }
    if (busInterface->isServiceRegistered(service)) {
        return true;
    }
    const QDBusReply<QStringList> activatable = busInterface->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(service);
}

// Subscribes to the signals once. After a failure _listening stays false, so the next notification
// tries again.
bool FreedesktopNotifications::listen()
{
    if (!_listening) {
        // With the service's name given, the bus delivers only the signals of the program that owns it.
        _listening = _bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)))
            && _bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
        if (!_listening) {
            qCWarning(lcFreedesktop) << "Cannot follow the notification service:" << _bus.lastError().message();
        }
    }
    return _listening;
}

void FreedesktopNotifications::notify(const SystemNotificationRequest &request)
{
    listen();
    // Asked for every notification: the service that answers may have changed since the last one.
    const quint64 id = request.id();
    auto *watcher = new QDBusPendingCallWatcher(
        _bus.asyncCall(QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> capabilities = *watcher;
        // Looked up again by id, because the notification may have ended while the call was under
        // way; the request then comes from the live object and not from the caller's reference.
        if (auto *live = notification(id)) {
            // An error reply counts as a service without markup.
            show(live->request(), capabilities.isValid() && capabilities.value().contains(bodyMarkup));
        }
    });
}

void FreedesktopNotifications::show(const SystemNotificationRequest &request, bool markup)
{
    // The list is flat, a key followed by its label. A request titled "Done" with the button
    // "Open" gives "default", "Done", "button-0", "Open".
    QStringList actions{defaultAction, request.title()};
    for (qsizetype i = 0; i < request.buttons().size(); ++i) {
        actions << buttonAction(i) << request.buttons().at(i);
    }
    auto message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The zero replaces no earlier notification, and the -1 at the end leaves the display time to
    // the service.
    message << Theme::instance()->appNameGUI() << uint{0} << Resources::iconToFileSystemUrl(request.icon(), "png").toString() << request.title()
            // A service with markup reads the body as its XML subset, and may load the images named in it.
            << (markup ? Utility::escape(request.text()) : request.text()) << actions << QVariantMap{} << int{-1};

    const quint64 id = request.id();
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        auto *live = notification(id);
        if (reply.isError()) {
            qCWarning(lcFreedesktop) << "The notification service did not show notification" << id << reply.error().message();
            // The service gave no id, so no signal could be matched to this notification later; it
            // has to be finished here.
            if (live) {
                finishNotification(live, SystemNotification::Result::Error);
            }
            return;
        }
        if (live) {
            _shown.insert(reply.value(), id);
        }
    });
}

// Turns the service's id into our live notification and forgets the pair. With 7 stored for our
// 42, the first call for 7 returns notification 42 and the second returns null. Null also stands
// for another program's notification and for one of ours that has already ended.
SystemNotification *FreedesktopNotifications::take(uint serverId)
{
    const auto it = _shown.constFind(serverId);
    if (it == _shown.cend()) {
        return nullptr;
    }
    auto *live = notification(it.value());
    _shown.erase(it);
    return live;
}

void FreedesktopNotifications::onActionInvoked(uint serverId, const QString &actionKey)
{
    auto *live = take(serverId);
    if (!live) {
        return;
    }
    const auto &buttons = live->request().buttons();
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        if (actionKey == buttonAction(i)) {
            // Emitted before the end, while the notification is still registered with the manager.
            Q_EMIT live->buttonClicked(buttons.at(i));
            finishNotification(live, SystemNotification::Result::ButtonClicked);
            return;
        }
    }
    // A key that matches no button, the default action among them, counts as a click on the
    // notification itself.
    finishNotification(live, SystemNotification::Result::Clicked);
}

void FreedesktopNotifications::onNotificationClosed(uint serverId, uint reason)
{
    auto *live = take(serverId);
    if (!live) {
        return;
    }
    switch (reason) {
    case closedExpired:
        finishNotification(live, SystemNotification::Result::TimedOut);
        break;
    case closedDismissed:
        finishNotification(live, SystemNotification::Result::Dismissed);
        break;
    // Every other reason, such as a close requested by a program, is reported as hidden.
    default:
        finishNotification(live, SystemNotification::Result::Hidden);
        break;
    }
}

}
