#include "folder/folder.h"

#include "common/asserts/asserts.h"
#include "common/filesystembase/filesystembase.h"
#include "configfile/configfile.h"
#include "discovery/localinfo.h"
#include "filesystem/filechangedinfo.h"
#include "filesystem/filesystem.h"
#include "filesystem/recordedstate.h"
#include "folderman/folderman.h"
#include "folderwatcher/folderwatcher.h"
#include "localdiscoverytracker/localdiscoverytracker.h"
#include "lockwatcher/lockwatcher.h"
#include "progress/progressdispatcher.h"
#include "scheduling/syncscheduler.h"
#include "syncengine/syncengine.h"
#include "syncrunfilelog/syncrunfilelog.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>
#include <QtCore/QTimer>

using namespace std::chrono_literals;

Q_DECLARE_LOGGING_CATEGORY(lcFolder)

namespace {
// A configured limit in kilobytes per second as the engine takes it: bytes, 0 for none, -75 for automatic.
int networkLimit(int mode, int limit)
{
    if (mode >= 1) {
        return limit * 1000;
    }
    return mode == 0 ? 0 : -75;
}

// The entry at the path as a listing sees it, links not followed, by its metadata alone; invalid when nothing
// is there or it cannot be read.
HVX::LocalInfo entryNow(HVX::Vfs &vfs, const QString &absolutePath)
{
    return vfs.statTypeVirtualFileAtPath(HVX::FileSystem::toFilesystemPath(absolutePath));
}

// Folders, links, other special entries and files (virtual ones too) are told apart by their type alone.
int kindOf(HVX::CSyncEnums::ItemType type)
{
    switch (type) {
    case HVX::CSyncEnums::ItemTypeDirectory:
        return 0;
    case HVX::CSyncEnums::ItemTypeSymLink:
        return 1;
    case HVX::CSyncEnums::ItemTypeUnsupported:
        return 2;
    default:
        return 3;
    }
}

// Whether the lock watcher waits for the release of the file: its checks open it for writing.
bool isWatchedForItsLock(const QString &absolutePath)
{
    using HVX::FileSystem::LockMode;
    const auto *watcher = HVX::FolderMan::instance() ? HVX::FolderMan::instance()->lockWatcher() : nullptr;
    return watcher
        && (watcher->contains(absolutePath, LockMode::Exclusive) || watcher->contains(absolutePath, LockMode::Shared)
            || watcher->contains(absolutePath, LockMode::SharedRead));
}
}

namespace HVX {

bool Folder::canSync() const
{
    return _engine && !isSyncPaused() && _accountState && _accountState->readyForSync() && isReady() && _accountState->account()->hasCapabilities()
        && _folderWatcher;
}

void Folder::startSync()
{
    if (!HV_ENSURE(!isSyncRunning())) {
        qCCritical(lcFolder) << "ERROR sync is still running and new sync requested.";
        return;
    }
    if (!HV_ENSURE(canSync())) {
        qCCritical(lcFolder) << "ERROR folder is currently not sync able.";
        return;
    }

    _timeSinceLastSyncStart.start();
    _syncResult.reset();
    setSyncState(SyncResult::SyncRunning);
    qCInfo(lcFolder) << "*** Start syncing " << displayName() << "client version" << Theme::instance()->aboutVersions(Theme::VersionFormat::OneLiner);
    if (!checkRootBeforeRun()) {
        slotSyncError(tr("The drive of the folder »%1« (%2) is not there. The folder syncs again once the drive is back.").arg(displayName(), shortGuiLocalPath()));
        QMetaObject::invokeMethod(this, "slotSyncFinished", Qt::QueuedConnection, Q_ARG(bool, false));
        return;
    }
    _fileLog->start(path());

    if (!reloadExcludes()) {
        slotSyncError(tr("Could not read system exclude file"));
        QMetaObject::invokeMethod(this, "slotSyncFinished", Qt::QueuedConnection, Q_ARG(bool, false));
        return;
    }

    setDirtyNetworkLimits();
    rewatchReturnedRoot();
    const auto writes = _folderWatcher->popWrites();
    slotWatchedPathsWritten(writes.written, writes.placedByDownload);
    slotWatchedPathsChanged(_folderWatcher->popChangeSet(), ChangeReason::Other);

    const auto interval = ConfigFile().fullLocalDiscoveryInterval();
    const bool hasDoneFullLocalDiscovery = _timeSinceLastFullLocalDiscovery.isValid();
    const bool periodicFullLocalDiscoveryNow = interval.count() >= 0 && _timeSinceLastFullLocalDiscovery.hasExpired(interval.count());
    // A listing of the whole tree does not see a rewrite that kept size and times either.
    _engine->setWrittenPaths(_localDiscoveryTracker->writtenPaths());
    if (_folderWatcher->isReliable() && hasDoneFullLocalDiscovery && !periodicFullLocalDiscoveryNow) {
        qCInfo(lcFolder) << "Allowing local discovery to read from the database";
        _engine->setLocalDiscoveryOptions(SyncEngine::Partial, _localDiscoveryTracker->localDiscoveryPaths());
        _localDiscoveryTracker->startSyncPartialDiscovery();
    } else {
        qCInfo(lcFolder) << "Forbidding local discovery to read from the database";
        _engine->setLocalDiscoveryOptions(SyncEngine::Full);
        _localDiscoveryTracker->startSyncFullDiscovery();
    }

    _engine->setIgnoreHiddenFiles(_definition.ignoreHiddenFiles);
    _engine->startSync();
}

void Folder::setDirtyNetworkLimits()
{
    if (!_engine) {
        return;
    }
    const ConfigFile cfg;
    _engine->setNetworkLimits(networkLimit(cfg.useUploadLimit(), cfg.uploadLimit()), networkLimit(cfg.useDownloadLimit(), cfg.downloadLimit()));
}

SyncOptions Folder::loadSyncOptions() const
{
    SyncOptions options(_vfs);
    options._moveToTrash = ConfigFile().moveToTrash();
    const AccountPtr account = _accountState ? _accountState->account() : AccountPtr();
    options._parallelNetworkJobs = [account] { return account && account->isHttp2Supported() ? 20 : 6; };
    return options;
}

void Folder::reloadSyncOptions()
{
    if (_engine) {
        _engine->setSyncOptions(loadSyncOptions());
    }
}

bool Folder::reloadExcludes()
{
    // The default lists again: a user list made since the engine was set up is read as well.
    return !_engine || _engine->loadDefaultExcludes();
}

bool Folder::isFileExcludedAbsolute(const QString &fullPath) const
{
    if (!HV_ENSURE(_engine)) {
        return true;
    }
    return _engine->isExcluded(fullPath);
}

bool Folder::isFileExcludedRelative(const QString &relativePath) const
{
    return isFileExcludedAbsolute(path() + relativePath);
}

void Folder::registerFolderWatcher()
{
    if (_folderWatcher) {
        return;
    }
    _folderWatcher = std::make_unique<FolderWatcher>(this);
    connect(_folderWatcher.get(), &FolderWatcher::pathsWritten, this, &Folder::slotWatchedPathsWritten);
    connect(_folderWatcher.get(), &FolderWatcher::pathChanged, this, [this](const QSet<QString> &paths) { slotWatchedPathsChanged(paths, ChangeReason::Other); });
    connect(_folderWatcher.get(), &FolderWatcher::changesDetected, this, [this] {
        if (canSync() && !isSyncRunning()) {
            setSyncState(SyncResult::Queued);
        }
    });
    connect(_folderWatcher.get(), &FolderWatcher::lostChanges, this, &Folder::slotNextSyncFullLocalDiscovery);
    connect(_folderWatcher.get(), &FolderWatcher::becameUnreliable, this, &Folder::slotWatcherUnreliable);
    connect(_folderWatcher.get(), &FolderWatcher::becameUnreliable, this, [this] {
        const auto interval = ConfigFile().remotePollInterval(_accountState ? _accountState->account()->capabilities().remotePollInterval() : 0s);
        _unreliableWatcherPoll.start(interval);
        // The root may be back already.
        watchAgainIfRootIsBack();
    });
    connect(&_unreliableWatcherPoll, &QTimer::timeout, this, &Folder::pollUnreliableWatcher);
    _folderWatcher->init(path());
    _folderWatcher->startNotificatonTest(path() + SyncRunFileLog::fileName());
}

bool Folder::rewatchReturnedRoot()
{
    if (!isReady() || !_folderWatcher || !_folderWatcher->hasStopped() || !QFileInfo(path()).isDir()) {
        return false;
    }
    qCInfo(lcFolder) << "The folder" << path() << "is back, watching it again";
    watchRootAfresh();
    // What changed while nothing watched.
    slotNextSyncFullLocalDiscovery();
    return true;
}

void Folder::watchRootAfresh()
{
    if (!_folderWatcher) {
        return;
    }
    _folderWatcher->init(path());
    if (_folderWatcher->isReliable()) {
        _unreliableWatcherPoll.stop();
    }
}

bool Folder::checkRootBeforeRun()
{
    _sinceJournalCheck.start();
    switch (rootState()) {
    case RootState::Missing:
        // The engine reports it; there is nothing to compare yet.
        return true;
    case RootState::DriveMissing:
        qCWarning(lcFolder) << "The folder" << path() << "is on another drive than when it was synced: waiting for its drive";
        if (!_missingDrivePoll.isActive()) {
            _missingDrivePoll.start(ConfigFile().remotePollInterval(_accountState ? _accountState->account()->capabilities().remotePollInterval() : 0s));
        }
        return false;
    case RootState::Replaced:
        qCInfo(lcFolder) << "The folder" << path() << "is not the folder that was synced: syncing it as a new one";
        // A journal outside the root stayed where it was and holds the records of the old folder: what they list
        // was never in this one, and is not to be deleted on the server. One inside is that of the new root.
        if (!FileSystem::isChildPathOf2(QDir::cleanPath(_definition.absoluteJournalPath()), _definition.localPath())
                .testFlag(FileSystem::ChildResult::IsChild)) {
            if (!_journal.clearFileTable()) {
                qCWarning(lcFolder) << "Could not forget the records of the old folder in" << _journal.databaseFilePath();
                return false;
            }
            // Durable at once: after a restart this root would count as the one that was synced.
            _journal.commit(QStringLiteral("Root replaced"));
        }
        _rootId = rootIdOnDisk();
        // The watcher may still watch the old folder, moved away or deleted.
        watchRootAfresh();
        slotNextSyncFullLocalDiscovery();
        break;
    case RootState::Same:
        break;
    }
    _missingDrivePoll.stop();
    // A journal deleted or replaced on disk: the records of the old one are not what is on disk.
    if (_journal.reopenIfReplaced()) {
        slotNextSyncFullLocalDiscovery();
    }
    return true;
}

void Folder::pollMissingDrive()
{
    if (rootState() == RootState::DriveMissing) {
        return;
    }
    _missingDrivePoll.stop();
    qCInfo(lcFolder) << "The drive of" << path() << "is back";
    if (canSync()) {
        FolderMan::instance()->scheduler()->enqueueFolder(this, SyncScheduler::Priority::Low);
    }
}

void Folder::watchAgainIfRootIsBack()
{
    if (rewatchReturnedRoot() && canSync()) {
        FolderMan::instance()->scheduler()->enqueueFolder(this, SyncScheduler::Priority::Low);
    }
}

void Folder::pollUnreliableWatcher()
{
    if (!_folderWatcher || _folderWatcher->isReliable()) {
        _unreliableWatcherPoll.stop();
        return;
    }
    // Without a root there is nothing to upload.
    if (!QFileInfo(path()).isDir()) {
        return;
    }
    rewatchReturnedRoot();
    // What the watcher missed is found by listing the whole tree.
    qCInfo(lcFolder) << "The watcher of" << path() << "is unreliable: listing the whole tree";
    slotNextSyncFullLocalDiscovery();
    if (canSync()) {
        FolderMan::instance()->scheduler()->enqueueFolder(this, SyncScheduler::Priority::Low);
    }
}

void Folder::slotNextSyncFullLocalDiscovery()
{
    _timeSinceLastFullLocalDiscovery.invalidate();
}

void Folder::schedulePathForLocalDiscovery(const QString &relativePath)
{
    _localDiscoveryTracker->addTouchedPath(relativePath);
}

void Folder::slotWatchedPathsWritten(const QSet<QString> &written, const QSet<QString> &placedByDownload)
{
    if (!_localDiscoveryTracker) {
        return;
    }
    for (const QString &absolutePath : placedByDownload) {
        _localDiscoveryTracker->forgetWrite(absolutePath.mid(path().size()));
    }
    for (const QString &absolutePath : written) {
        _localDiscoveryTracker->addWrittenPath(absolutePath.mid(path().size()));
    }
}

bool Folder::isSpuriousNotification(const QString &absolutePath, const QString &relativePath, const SyncJournalFileRecord &record) const
{
    // Only the content can tell a rewrite in place from none, and the run reads it, not this thread. The lock
    // watcher's checks open the file for writing: they start no runs, and the run after the release looks.
    if (_localDiscoveryTracker->writtenPaths().count(relativePath) > 0 && !isWatchedForItsLock(absolutePath)) {
        return false;
    }
    const LocalInfo now = entryNow(*_vfs, absolutePath);
    if (!now.isValid() || kindOf(now.type()) != kindOf(record.type())) {
        return false;
    }
    if (now.isDirectory()) {
        if ((record.inode() != 0 && record.inode() != now.inode()) || record.modtime() != now.modtime()) {
            return false;
        }
    } else {
        // Size, time, inode and type decide. A change of attributes alone moves the change time: it is no
        // change to sync, and the next run, whatever starts it, reads the file once and records the new one.
        // A write in place that kept all four is told by the mark above.
        auto recorded = FileSystem::FileChangedInfo::fromSyncJournalFileRecord(record);
        recorded.changeTime.reset();
        if (RecordedState::compare(recorded, FileSystem::FileChangedInfo::fromLocalInfo(now)) != RecordedState::Verdict::Same) {
            return false;
        }
    }
    if (const auto pinState = _vfs->pinState(relativePath)) {
        if ((*pinState == PinStateEnums::PinState::AlwaysLocal && record.isVirtualFile())
            || (*pinState == PinStateEnums::PinState::OnlineOnly && record.isFile())) {
            return false;
        }
    }
    return true;
}

void Folder::slotWatchedPathsChanged(const QSet<QString> &paths, ChangeReason reason)
{
    if (isWaitingForJournal() && !paths.isEmpty()) {
        // The first run after the journal opened lists the whole tree anyway.
        FolderMan::instance()->scheduler()->enqueueFolder(this, SyncScheduler::Priority::Low);
        return;
    }
    if (!isReady()) {
        return;
    }
    bool needSync = false;
    for (const QString &absolutePath : paths) {
        const QString relativePath = absolutePath.mid(path().size());
        if (reason == ChangeReason::UnLock) {
            _journal.wipeErrorBlacklistEntry(relativePath, SyncJournalErrorBlacklistRecord::Category::LocalSoftError);
            for (qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/')); slash > 0; slash = relativePath.lastIndexOf(QLatin1Char('/'), slash - 1)) {
                const QString parent = relativePath.left(slash);
                const auto entry = _journal.errorBlacklistEntry(parent);
                if (entry.isValid() && entry._errorCategory == SyncJournalErrorBlacklistRecord::Category::LocalSoftError) {
                    _journal.wipeErrorBlacklistEntry(parent);
                }
            }
        }
        _localDiscoveryTracker->addTouchedPath(relativePath);

        const SyncJournalFileRecord record = _journal.getFileRecord(relativePath);
        if (reason == ChangeReason::Other && record.isValid() && isSpuriousNotification(absolutePath, relativePath, record)) {
            qCInfo(lcFolder) << "Ignoring spurious notification for file" << relativePath;
            continue;
        }

        warnOnNewExcludedItem(record, relativePath);
        Q_EMIT watchedFileChangedExternally(absolutePath);
        needSync = true;
    }

    auto *scheduler = FolderMan::instance()->scheduler();
    if (needSync) {
        if (canSync()) {
            scheduler->enqueueFolder(this, SyncScheduler::Priority::Low);
        }
    } else if (syncState() == SyncResult::Queued && scheduler->isFolderQueued(this)) {
        setSyncState(SyncResult::Success);
    }
}

void Folder::slotItemCompleted(const SyncFileItemPtr &item)
{
    if (item->_status == SyncFileItem::Success
        && (item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_NONE || item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA)) {
        return;
    }
    _syncResult.processCompletedItem(item);
    _fileLog->logItem(*item);
    Q_EMIT ProgressDispatcher::instance()->itemCompleted(this, item);
}

void Folder::slotSyncError(const QString &message, ErrorCategoryPrivate::ErrorCategory category)
{
    _syncResult.appendErrorString(message);
    Q_EMIT ProgressDispatcher::instance()->syncError(this, message, category);
}

void Folder::slotFolderConflicts(Folder *folder, const QStringList &conflictPaths)
{
    if (folder != this) {
        return;
    }
    const int count = static_cast<int>(conflictPaths.size());
    if (_syncResult.numOldConflictItems() + _syncResult.numNewConflictItems() < count) {
        _syncResult.setNumOldConflictItems(count - _syncResult.numNewConflictItems());
    }
}

void Folder::slotSyncFinished(bool success)
{
    if (!isReady()) {
        return;
    }
    qCInfo(lcFolder) << "Client version" << Theme::instance()->aboutVersions(Theme::VersionFormat::OneLiner);

    SyncResult::Status status;
    if (!_syncResult.errorStrings().isEmpty()) {
        qCWarning(lcFolder) << "SyncEngine finished with ERROR";
        _fileLog->finish();
        status = SyncResult::Error;
    } else {
        qCInfo(lcFolder) << "SyncEngine finished without problem.";
        _fileLog->finish();
        if (_syncResult.foundFilesNotSynced()) {
            status = SyncResult::Problem;
        } else if (_definition.paused) {
            status = SyncResult::Paused;
        } else {
            status = SyncResult::Success;
        }
    }

    bool wantRun = false;
    if (status == SyncResult::Error || status == SyncResult::Paused) {
        ++_consecutiveFailingSyncs;
        qCInfo(lcFolder) << "the last" << _consecutiveFailingSyncs << "syncs failed";
        wantRun = _consecutiveFailingSyncs <= 3;
    } else {
        _consecutiveFailingSyncs = 0;
    }

    if (success) {
        if (status == SyncResult::Success) {
            _journal.setSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, {});
        }
        if ((status == SyncResult::Success || status == SyncResult::Problem) && _engine->lastLocalDiscoveryStyle() == SyncEngine::Full) {
            _timeSinceLastFullLocalDiscovery.start();
        }
    }

    setSyncState(status);
    showSyncResultPopup();
    // A copy: the scheduler may start the next run of this folder from within the emission.
    const SyncResult result = _syncResult;
    Q_EMIT syncFinished(result);

    _lastSyncDuration = std::chrono::milliseconds(_timeSinceLastSyncStart.elapsed());
    _timeSinceLastSyncDone.start();

    if (_engine->isAnotherSyncNeeded()) {
        ++_consecutiveFollowUpSyncs;
        wantRun = wantRun || _consecutiveFollowUpSyncs <= 3;
        qCInfo(lcFolder) << "another sync was requested by the finished sync, this has"
                         << "happened" << _consecutiveFollowUpSyncs << "times";
    } else {
        _consecutiveFollowUpSyncs = 0;
    }

    if (wantRun && canSync()) {
        QTimer::singleShot(SyncRetryDelay, this, [this] { FolderMan::instance()->scheduler()->enqueueFolder(this, SyncScheduler::Priority::Low); });
    }
}

}
