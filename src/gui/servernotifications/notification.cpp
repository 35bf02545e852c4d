#include "servernotifications/notification.h"

#include "networkjobs/jsonjob/jsonapijob.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <cmath>

namespace {
const QString notificationsPath = QStringLiteral("ocs/v2.php/apps/notifications/api/v1/notifications");

// Servers send the id as a JSON number or as text; a number is kept as its decimal text, so that every
// notification keeps an id of its own. Anything else gives no id.
QString idText(const QJsonValue &value)
{
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Integers up to 2^53 are exact in a JSON number.
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) <= 9007199254740992.0) {
            return QString::number(static_cast<qint64>(number));
        }
    }
    return {};
}
}

namespace HVX {

Notification::Notification(const QString &title, const QString &message, const QString &id)
    : _title(title)
    , _message(message)
    , _id(id)
{
}

JsonApiJob *Notification::getNotifications(const AccountPtr &account, QObject *parent)
{
    return new JsonApiJob(account, notificationsPath, JsonApiJob::UrlQuery{}, QNetworkRequest{}, parent);
}

QSet<Notification> Notification::parseNotifications(const JsonApiJob *job)
{
    if (!job->ocsSuccess()) {
        return {};
    }
    const QJsonArray data = job->data().value(QStringLiteral("ocs")).toObject().value(QStringLiteral("data")).toArray();
    QSet<Notification> notifications;
    notifications.reserve(data.size());
    for (const auto &element : data) {
        const QJsonObject object = element.toObject();
        // The first of two entries with one id stays.
        Notification notification(object.value(QStringLiteral("subject")).toString(), object.value(QStringLiteral("message")).toString(),
            idText(object.value(QStringLiteral("notification_id"))));
        if (!notifications.contains(notification)) {
            notifications.insert(notification);
        }
    }
    return notifications;
}

JsonApiJob *Notification::dismissNotifications(const AccountPtr &account, const QSet<Notification> &notifications, QObject *parent)
{
    QJsonArray ids;
    for (const auto &notification : notifications) {
        ids.append(notification.id());
    }
    return new JsonApiJob(account, account->url(), notificationsPath, QByteArrayLiteral("DELETE"), QJsonObject{{QStringLiteral("ids"), ids}}, {}, parent);
}

}
