#pragma once

#include "veltaroguilib.h"

#include "notifications/systemnotificationbackend.h"

#include <QtCore/QHash>
#include <QtCore/QString>

class QLocalServer;
class QLocalSocket;

namespace HVX {

class SnoreToastReply;

// Shows desktop notifications as Windows toasts: starts the toast tool once per notification and learns how
// each ended from the tool's reply on a local server.
class HVX_GUI_EXPORT SnoreToast : public SystemNotificationBackend
{
    Q_OBJECT
public:
    explicit SnoreToast(SystemNotificationManager *parent);
    ~SnoreToast() override;

    void notify(const SystemNotificationRequest &request) override;
    bool canNotify(const SystemNotificationRequest &request) override;

    // The tool beside the program; empty when there is none. The search path is not looked at: a program found
    // there would be started with every notification's text.
    static QString locateSnoreToast();

    const QString &toolPath() const { return _toolPath; }
    QString serverName() const;

private:
    void onNewConnection();
    void handleReply(QLocalSocket *socket);
    void applyReply(const SnoreToastReply &reply);

    QString _toolPath;
    QLocalServer *_server;
    // The process of the tool started for each notification: only that process may answer for it.
    QHash<quint64, qint64> _toolProcesses;
};

}
