#include "discovery/discoverysinglelocaldirectoryjob.h"

#include "common/filesystembase/filesystembase.h"
#include "common/utility/winutility.h"
#include "platform/syncroots.h"
#include "platform/winerror.h"
#include "vfs/vfs.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QScopeGuard>

namespace {
Q_LOGGING_CATEGORY(lcDiscovery, "sync.discovery", QtInfoMsg)
}

namespace HVX {

namespace fs = std::filesystem;

DiscoverySingleLocalDirectoryJob::DiscoverySingleLocalDirectoryJob(
    const AccountPtr &account, const QString &localPath, quint64 inode, const QSharedPointer<Vfs> &vfs, QObject *parent)
    : QObject(parent)
    , _localPath(localPath)
    , _inode(inode)
    , _account(account)
    , _vfs(vfs)
{
    qRegisterMetaType<QList<LocalInfo>>("QVector<LocalInfo>");
}

void DiscoverySingleLocalDirectoryJob::releaseVfs()
{
    // The last reference may be ours: the back end is a QObject of the main thread and is deleted there.
    if (auto *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, [vfs = std::exchange(_vfs, {})] { Q_UNUSED(vfs) }, Qt::QueuedConnection);
    }
}

void DiscoverySingleLocalDirectoryJob::run()
{
    using namespace PlatformLayer;
    const auto release = qScopeGuard([this] { releaseVfs(); });
    const fs::path path = FileSystem::toFilesystemPath(_localPath);
    // Outside a registered root (a discovery without an engine's run) the folder is reached by its path.
    const auto reached = SyncRoots::folderToList(path, _inode, Folders::Access::List);
    switch (reached.error) {
    case WinError::Success:
        break;
    case WinError::FileInvalid:
    case WinError::FileNotFound:
    case WinError::PathNotFound:
        // Renamed, removed or replaced since its parent was listed: its entries are not this folder's.
        qCWarning(lcDiscovery) << "Not the folder that was listed:" << _localPath << Utility::formatWinError(static_cast<int32_t>(reached.error));
        Q_EMIT finishedNotAsListed(tr("»%1« is no longer the folder that was listed").arg(_localPath));
        return;
    case WinError::AccessDenied:
        qCWarning(lcDiscovery) << "Error while opening directory" << _localPath << Utility::formatWinError(static_cast<int32_t>(reached.error));
        Q_EMIT finishedNonFatalError(tr("Directory not accessible on client, permission denied"));
        return;
    default:
        qCWarning(lcDiscovery) << "Error while opening directory" << _localPath << Utility::formatWinError(static_cast<int32_t>(reached.error));
        Q_EMIT finishedFatalError(tr("Error while opening directory »%1«").arg(_localPath));
        return;
    }

    const int folder = reached.folder.fd();
    const auto listing = Folders::list(folder);
    if (listing.error != WinError::Success) {
        // A listing cut short must not be taken for a folder whose other entries were deleted.
        qCCritical(lcDiscovery) << "Error while listing directory" << _localPath << Utility::formatWinError(static_cast<int32_t>(listing.error));
        Q_EMIT finishedNonFatalError(tr("Error while listing directory »%1«").arg(_localPath));
        return;
    }
    QList<LocalInfo> results;
    // An exception must never leave a pool thread, and the directory job waits for an end signal.
    try {
        results.reserve(qsizetype(listing.entries.size()));
        for (const auto &[name, kind] : listing.entries) {
            const EntryInFolder entry{folder, name, path / name};
            // Special entries (pipes, sockets, devices) are listed too: left out, a synced file replaced by one
            // would look deleted.
            const LocalInfo info = _vfs->statTypeVirtualFile(entry, LocalInfo::listedType(entry, kind));
            if (info.isValid()) {
                results.append(info);
            }
        }
    } catch (const std::exception &e) {
        qCCritical(lcDiscovery) << "Error while listing directory" << _localPath << e.what();
        Q_EMIT finishedNonFatalError(tr("Error while listing directory »%1«").arg(_localPath));
        return;
    }
    Q_EMIT finished(results);
}

}
