#pragma once

#include "veltaroguilib.h"

#include "account/account.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QVersionNumber>

namespace HVX {

class JsonJob;

// Tells the user once per run that the update server offers a newer version of the client in its release
// channel, with a button that opens the download page. It neither downloads nor installs anything.
class HVX_GUI_EXPORT UpdateNotifier : public QObject
{
    Q_OBJECT
public:
    explicit UpdateNotifier(QObject *parent);
    ~UpdateNotifier() override;

    // The first call in a build with update notification starts the one check of the run; later calls return.
    void checkForUpdates(const AccountPtr &account);

    static QString channelName();
    static QVersionNumber installedVersion();

    // Whether update notification is built in: the build switch. Tests of the check switch it on.
    static bool WithUpdateNotification;
    // The update server's document ("/desktop.json" on the host of the build setting); tests point it at their
    // server.
    static QUrl UpdateInformationUrl;

private:
    void onServerConfig(JsonJob *job);
    void onUpdateInformation(JsonJob *job);

    bool _started = false;
};

}
