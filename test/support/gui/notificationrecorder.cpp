/*
 * Takes the place of the application's notification back end, so that a test can wait for
 * notified() and then read what was requested. The application object must exist before install()
 * is called.
 */
#include "support/gui/notificationrecorder.h"

#include "application/application.h"
#include "notifications/systemnotificationmanager.h"

namespace HVX::Test {

NotificationRecorder *NotificationRecorder::install()
{
    auto *manager = Application::instance()->systemNotificationManager();
    auto *recorder = new NotificationRecorder(manager);
    manager->setBackend(recorder);
    return recorder;
}

QStringList NotificationRecorder::texts(const QString &title) const
{
    QStringList out;
    for (const auto &request : requests) {
        if (request.title() == title) {
            out.append(request.text());
        }
    }
    return out;
}

void NotificationRecorder::notify(const SystemNotificationRequest &request)
{
    // Stored before the signal, so a slot connected to it finds the request at the end of the
    // list.
    requests.append(request);
    Q_EMIT notified();
}

bool NotificationRecorder::canNotify(const SystemNotificationRequest &)
{
    return true;
}

}
