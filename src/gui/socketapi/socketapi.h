#pragma once

#include "veltaroguilib.h"

#include "common/syncfilestatus/syncfilestatus.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>

namespace HVX {

class Folder;

// The shell-integration server: tells the shell extension which folders are sync roots and how their files
// stand. The local server and its clients are not here yet; it keeps which folders are announced, so the
// folder manager's registrations can be followed.
class HVX_GUI_EXPORT SocketApi : public QObject
{
    Q_OBJECT
public:
    explicit SocketApi(QObject *parent = nullptr);
    ~SocketApi() override;

    static QString socketPath();

    void startShellIntegration();

    bool isRegistered(const Folder *folder) const;

public Q_SLOTS:
    void slotUpdateFolderView(HVX::Folder *f);
    void slotUnregisterPath(HVX::Folder *f);
    void slotRegisterPath(HVX::Folder *f);
    void broadcastStatusPushMessage(const QString &systemPath, HVX::SyncFileStatus fileStatus);

private:
    QSet<const Folder *> _announcedFolders;
};

}
