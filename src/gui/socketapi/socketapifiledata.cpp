// Which sync folder and journal record a path the shell sent belongs to.

#include "socketapi/socketapi.h"

#include "common/journal/syncjournaldb.h"
#include "filestatustracker/syncfilestatustracker.h"
#include "filesystem/filesystem.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "syncengine/syncengine.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace HVX {

SocketApi::FileData SocketApi::FileData::fromLocalPath(const QString &localPath)
{
    FileData data;
    data.localPath = QDir::cleanPath(QDir::fromNativeSeparators(localPath));
    if (data.localPath.endsWith(QLatin1Char('/'))) {
        data.localPath.chop(1);
    }
    if (auto *folderMan = FolderMan::instance()) {
        data.folder = folderMan->folderForPath(data.localPath, &data.relativePath);
    }
    return data;
}

SocketApi::FileData SocketApi::FileData::fromItemOnDisk(const QString &localPath)
{
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(localPath));
    const QFileInfo item(cleaned);
    if (!QDir::isAbsolutePath(cleaned) || item.fileName().isEmpty()) {
        return fromLocalPath(cleaned);
    }
    return fromLocalPath(FileSystem::canonicalPath(item.path()) + QLatin1Char('/') + item.fileName());
}

SyncJournalFileRecord SocketApi::FileData::fileRecord() const
{
    if (!folder) {
        return {};
    }
    return folder->journalDb()->getFileRecord(relativePath);
}

SyncFileStatus SocketApi::FileData::shellStatus() const
{
    if (folder && folder->canSync()) {
        return folder->syncEngine().syncFileStatusTracker().fileStatus(relativePath);
    }
    return SyncFileStatus::StatusNone;
}

SocketApi::FileData SocketApi::FileData::parentDirectory() const
{
    const qsizetype slash = localPath.lastIndexOf(QLatin1Char('/'));
    return fromLocalPath(slash < 0 ? QString() : localPath.left(slash));
}

}
