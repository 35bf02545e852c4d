#pragma once

#include "veltaroguilib.h"

#include "notifications/systemnotificationrequest.h"

#include <QtCore/QObject>

namespace HVX {

// A desktop notification that a back end shows, from its request until the back end finishes it.
class HVX_GUI_EXPORT SystemNotification : public QObject
{
    Q_OBJECT
public:
    enum class Result : quint8 {
        Clicked = 0,
        Hidden = 1,
        Dismissed = 2,
        TimedOut = 3,
        ButtonClicked = 4,
        Error = 5,
    };
    Q_ENUM(Result)

    SystemNotification(const SystemNotificationRequest &request, QObject *parent);
    ~SystemNotification() override;

    const SystemNotificationRequest &request() const { return _request; }

Q_SIGNALS:
    void finished(HVX::SystemNotification::Result result);
    void buttonClicked(const QString &button);

private:
    SystemNotificationRequest _request;
};

}
