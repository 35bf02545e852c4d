#pragma once

#include "veltaroguilib.h"

#include "account/account.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace HVX {

class JsonApiJob;

// One notification that the server keeps for the user. Two are the same notification when their ids are.
class HVX_GUI_EXPORT Notification
{
    Q_GADGET
    QML_VALUE_TYPE(notification)
    Q_PROPERTY(QString title MEMBER _title CONSTANT)
    Q_PROPERTY(QString message MEMBER _message CONSTANT)
    Q_PROPERTY(QString id MEMBER _id CONSTANT)

public:
    Notification() = default;
    Notification(const QString &title, const QString &message, const QString &id);

    const QString &title() const { return _title; }
    const QString &message() const { return _message; }
    const QString &id() const { return _id; }

    bool operator==(const Notification &other) const { return _id == other._id; }

    // The user's notifications, as a job that the caller starts.
    static JsonApiJob *getNotifications(const AccountPtr &account, QObject *parent);
    // The notifications of a finished fetch; none when the server did not answer with an OCS success.
    static QSet<Notification> parseNotifications(const JsonApiJob *job);
    // Removes the notifications on the server, as a job that the caller starts.
    static JsonApiJob *dismissNotifications(const AccountPtr &account, const QSet<Notification> &notifications, QObject *parent);

private:
    QString _title;
    QString _message;
    QString _id;
};

inline size_t qHash(const Notification &notification, size_t seed = 0)
{
    return qHash(notification.id(), seed);
}

}
