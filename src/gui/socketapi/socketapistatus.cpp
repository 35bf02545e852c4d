// Sync roots, status pushes, view refreshes and the status and version requests.

#include "socketapi/socketapi.h"

#include "account/account.h"
#include "filestatustracker/syncfilestatustracker.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "socketapi/socketlistener.h"
#include "syncengine/syncengine.h"
#include "version/version.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSocketApi)

namespace {
QString chopTrailingSlash(QString path)
{
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

QString shellPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString buildShellMessage(const QString &verb, const QString &path, const QString &status = {})
{
    QString message = verb;
    if (!status.isEmpty()) {
        message += QLatin1Char(':') + status;
    }
    if (!path.isEmpty()) {
        message += QLatin1Char(':') + shellPath(path);
    }
    return message;
}

// The text before the last "/"; a path without one is its own directory.
size_t directoryHash(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return qHash(slash < 0 ? QStringView(path) : QStringView(path).left(slash), 0);
}
}

namespace HVX {

QString SocketApi::buildRegisterPathMessage(const QString &path)
{
    return QStringLiteral("REGISTER_PATH:") + shellPath(chopTrailingSlash(path));
}

bool SocketApi::isRegistered(const Folder *folder) const
{
    return _announcedFolders.contains(folder);
}

void SocketApi::slotRegisterPath(Folder *f)
{
    if (!f || _announcedFolders.contains(f)) {
        return;
    }
    broadcastMessage(buildRegisterPathMessage(f->path()));
    _announcedFolders.insert(f);
}

void SocketApi::slotUnregisterPath(Folder *f)
{
    if (!f || !_announcedFolders.contains(f)) {
        return;
    }
    broadcastMessage(buildShellMessage(QStringLiteral("UNREGISTER_PATH"), chopTrailingSlash(f->path())), true);
    _announcedFolders.remove(f);
}

void SocketApi::registerAccount(const AccountPtr &a)
{
    if (!a || _announcedAccounts.contains(a)) {
        return;
    }
    if (a->hasDefaultSyncRoot()) {
        broadcastMessage(buildRegisterPathMessage(a->defaultSyncRoot()));
    }
    _announcedAccounts.insert(a);
}

void SocketApi::unregisterAccount(const AccountPtr &a)
{
    if (!a || !_announcedAccounts.contains(a)) {
        return;
    }
    if (a->hasDefaultSyncRoot()) {
        broadcastMessage(buildShellMessage(QStringLiteral("UNREGISTER_PATH"), chopTrailingSlash(a->defaultSyncRoot())));
    }
    _announcedAccounts.remove(a);
}

void SocketApi::announceFoldersTo(const SocketListener &listener) const
{
    if (auto *folderMan = FolderMan::instance()) {
        for (auto *folder : folderMan->folders()) {
            if (folder->canSync()) {
                listener.sendMessage(buildRegisterPathMessage(folder->path()));
            }
        }
    }
}

void SocketApi::broadcastStatusPushMessage(const QString &systemPath, SyncFileStatus fileStatus)
{
    const QString message = buildShellMessage(QStringLiteral("STATUS"), systemPath, fileStatus.toSocketAPIString());
    const size_t hash = directoryHash(systemPath);
    for (const auto &listener : std::as_const(_listeners)) {
        listener->sendIfWatching(message, hash);
    }
}

void SocketApi::slotUpdateFolderView(Folder *f)
{
    if (_listeners.isEmpty() || !f) {
        return;
    }
    const auto status = f->syncResult().status();
    switch (status) {
    case SyncResult::Success:
    case SyncResult::Paused:
    case SyncResult::Problem:
    case SyncResult::Error: {
        const QString root = chopTrailingSlash(f->path());
        if (!f->hasSetupError()) {
            broadcastStatusPushMessage(root, f->syncEngine().syncFileStatusTracker().fileStatus(QString()));
        }
        broadcastMessage(buildShellMessage(QStringLiteral("UPDATE_VIEW"), root));
        break;
    }
    default:
        qCDebug(lcSocketApi) << "Not sending UPDATE_VIEW for" << f->path() << "because status() is" << status;
    }
}

void SocketApi::command_RETRIEVE_FOLDER_STATUS(const QString &argument, SocketListener *listener)
{
    command_RETRIEVE_FILE_STATUS(argument, listener);
}

void SocketApi::command_RETRIEVE_FILE_STATUS(const QString &argument, SocketListener *listener)
{
    const FileData data = FileData::fromLocalPath(argument);
    SyncFileStatus status(SyncFileStatus::StatusNone);
    if (data.folder) {
        listener->watchDirectory(directoryHash(data.localPath));
        status = data.shellStatus();
    }
    listener->sendMessage(QStringLiteral("STATUS:%1:%2").arg(status.toSocketAPIString(), QDir::toNativeSeparators(argument)));
}

void SocketApi::command_VERSION(const QString &, SocketListener *listener)
{
    listener->sendMessage(QStringLiteral("VERSION:%1:%2:%3")
                              .arg(Version::versionWithBuildNumber().toString(), QStringLiteral("1.1"), QString::number(QCoreApplication::applicationPid())));
}

}
