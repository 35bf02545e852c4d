#include "socketapi/socketapi.h"

#include "folder/folder.h"
#include "theme/theme.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSocketApi, "gui.socketapi", QtInfoMsg)
}

namespace HVX {

SocketApi::SocketApi(QObject *parent)
    : QObject(parent)
{
}

SocketApi::~SocketApi() = default;

QString SocketApi::socketPath()
{
    return QStringLiteral(R"(\\.\pipe\%1-%2)").arg(Theme::instance()->appName(), qEnvironmentVariable("USERNAME"));
}

void SocketApi::startShellIntegration()
{
}

bool SocketApi::isRegistered(const Folder *folder) const
{
    return _announcedFolders.contains(folder);
}

void SocketApi::slotUpdateFolderView(Folder *)
{
}

void SocketApi::slotUnregisterPath(Folder *f)
{
    if (_announcedFolders.remove(f)) {
        qCDebug(lcSocketApi) << "Unregistered" << f->path();
    }
}

void SocketApi::slotRegisterPath(Folder *f)
{
    if (!_announcedFolders.contains(f)) {
        qCDebug(lcSocketApi) << "Registered" << f->path();
        _announcedFolders.insert(f);
    }
}

void SocketApi::broadcastStatusPushMessage(const QString &, SyncFileStatus)
{
}

}
