/*
 * Gives each notification its own copy of the request it was made from.
 */
#include "notifications/systemnotification.h"

namespace HVX {

SystemNotification::SystemNotification(const SystemNotificationRequest &request, QObject *parent)
    : QObject(parent)
    , _request(request)
{
}

SystemNotification::~SystemNotification() = default;

}
