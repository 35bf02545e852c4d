#include "discovery/discoverysinglelocaldirectoryjob.h"

#include "common/filesystembase/filesystembase.h"
#include "vfs/vfs.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QScopeGuard>

#include <system_error>

namespace {
Q_LOGGING_CATEGORY(lcDiscovery, "sync.discovery", QtInfoMsg)
}

namespace HVX {

namespace fs = std::filesystem;

DiscoverySingleLocalDirectoryJob::DiscoverySingleLocalDirectoryJob(
    const AccountPtr &account, const QString &localPath, const QSharedPointer<Vfs> &vfs, QObject *parent)
    : QObject(parent)
    , _localPath(localPath)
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
    const auto release = qScopeGuard([this] { releaseVfs(); });
    QList<LocalInfo> results;
    std::error_code ec;
    // Every failure ends in one of the end signals: the directory job waits for one, and an exception must
    // never leave a pool thread.
    try {
        const fs::path path = FileSystem::toFilesystemPath(_localPath);
        fs::directory_iterator it(path, ec);
        if (!ec) {
            for (; it != fs::directory_iterator(); it.increment(ec)) {
                // Special entries (pipes, sockets, devices) are listed too: left out, a synced file replaced
                // by one would look deleted.
                const auto type = LocalInfo::typeFromDirectoryEntry(*it);
                const LocalInfo info = _vfs->statTypeVirtualFile(*it, type);
                if (info.isValid()) {
                    results.append(info);
                }
            }
            if (ec) {
                // A listing cut short must not be taken for a folder whose other entries were deleted.
                qCCritical(lcDiscovery) << "Error while listing directory" << _localPath << QString::fromStdString(ec.message());
                Q_EMIT finishedNonFatalError(tr("Error while listing directory »%1«").arg(_localPath));
                return;
            }
        }
    } catch (const std::exception &e) {
        qCCritical(lcDiscovery) << "Error while listing directory" << _localPath << e.what();
        Q_EMIT finishedNonFatalError(tr("Error while listing directory »%1«").arg(_localPath));
        return;
    }

    if (ec) {
        // A folder renamed, removed or replaced since its parent was listed is ordinary: each case ends the listing
        // with its error below.
        qCWarning(lcDiscovery) << "Error while opening directory" << _localPath << QString::fromStdString(ec.message());
        if (ec == std::errc::permission_denied) {
            Q_EMIT finishedNonFatalError(tr("Directory not accessible on client, permission denied"));
        } else if (ec == std::errc::no_such_file_or_directory) {
            Q_EMIT finishedFatalError(tr("Directory not found: »%1«").arg(_localPath));
        } else if (ec == std::errc::not_a_directory) {
            // The folder became a file since its parent was listed; the next run sees the new state.
            Q_EMIT finishedNonFatalError(tr("Not a directory: »%1«").arg(_localPath));
        } else {
            Q_EMIT finishedFatalError(tr("Error while opening directory »%1«").arg(_localPath));
        }
        return;
    }
    Q_EMIT finished(results);
}

}
