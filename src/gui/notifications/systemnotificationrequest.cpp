/*
 * Numbers requests from one process-wide counter, starting at 0, as they are constructed; copies
 * keep their number.
 */
#include "notifications/systemnotificationrequest.h"

namespace {
quint64 nextId = 0;
}

namespace HVX {

SystemNotificationRequest::SystemNotificationRequest(const QString &title, const QString &text, const QIcon &icon)
    : _title(title)
    , _text(text)
    , _icon(icon)
    , _id(nextId++)
{
}

}
