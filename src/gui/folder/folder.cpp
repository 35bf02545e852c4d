#include "folder/folder.h"

#include "common/asserts/asserts.h"
#include "common/filesystembase/filesystembase.h"
#include "configfile/configfile.h"
#include "filestatustracker/syncfilestatustracker.h"
#include "filesystem/filesystem.h"
#include "folderman/folderman.h"
#include "folderwatcher/folderwatcher.h"
#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"
#include "guiutility/guiutility.h"
#include "localdiscoverytracker/localdiscoverytracker.h"
#include "networkjobs/webdav/privatelink.h"
#include "progress/progressdispatcher.h"
#include "scheduling/syncscheduler.h"
#include "socketapi/socketapi.h"
#include "syncengine/syncengine.h"
#include "syncrunfilelog/syncrunfilelog.h"
#include "theme/theme.h"
#include "version/version.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcFolder, "gui.folder", QtInfoMsg)

namespace HVX {

std::chrono::milliseconds Folder::SyncRetryDelay = 10s;

Folder::Folder(const FolderDefinition &definition, const AccountStatePtr &accountState, std::unique_ptr<Vfs> &&vfs, QObject *parent)
    : QObject(parent)
    , _accountState(accountState)
    , _definition(definition)
    , _journal(_definition.absoluteJournalPath())
    , _fileLog(std::make_unique<SyncRunFileLog>())
    , _vfs(vfs.release())
{
    _timeSinceLastSyncStart.start();
    _timeSinceLastSyncDone.start();
    _syncResult.setStatus(_definition.paused ? SyncResult::Paused : SyncResult::Queued);

    if (!checkLocalPath()) {
        return;
    }
    _rootId = rootIdOnDisk();
    _sinceJournalCheck.start();
    connect(&_missingDrivePoll, &QTimer::timeout, this, &Folder::pollMissingDrive);

    const AccountPtr account = _accountState->account();
    _engine = std::make_unique<SyncEngine>(account, webDavUrl(), path(), QString(), &_journal);
    _engine->setIgnoreHiddenFiles(_definition.ignoreHiddenFiles);
    if (!_engine->loadDefaultExcludes()) {
        qCWarning(lcFolder) << "Could not read system exclude file";
    }

    connect(_accountState.data(), &AccountState::isConnectedChanged, this, &Folder::canSyncChanged);
    connect(_engine.get(), &SyncEngine::finished, this, &Folder::slotSyncFinished, Qt::QueuedConnection);
    connect(_engine.get(), &SyncEngine::transmissionProgress, this,
        [this](const ProgressInfo &progress) { Q_EMIT ProgressDispatcher::instance()->progressInfo(this, progress); });
    connect(_engine.get(), &SyncEngine::itemCompleted, this, &Folder::slotItemCompleted);
    connect(_engine.get(), &SyncEngine::seenLockedFile, FolderMan::instance(), &FolderMan::slotSyncOnceFileUnlocks);
    connect(_engine.get(), &SyncEngine::syncError, this, &Folder::slotSyncError);
    connect(ProgressDispatcher::instance(), &ProgressDispatcher::folderConflicts, this, &Folder::slotFolderConflicts);
    connect(_engine.get(), &SyncEngine::excluded, this, [this](const QString &path) { Q_EMIT ProgressDispatcher::instance()->excluded(this, path); });

    _localDiscoveryTracker = std::make_unique<LocalDiscoveryTracker>();
    connect(_engine.get(), &SyncEngine::finished, _localDiscoveryTracker.get(), &LocalDiscoveryTracker::slotSyncFinished);
    connect(_engine.get(), &SyncEngine::itemCompleted, _localDiscoveryTracker.get(), &LocalDiscoveryTracker::slotItemCompleted);

    connect(account->spacesManager(), &GraphApi::SpacesManager::spaceChanged, this, &Folder::onSpaceChanged);

    if (!openJournal()) {
        // Its changes and those on the server ask for runs, and each request tries the journal again.
        registerFolderWatcher();
        return;
    }
    startOnceJournalIsOpen();
}

bool Folder::openJournal()
{
    if (_journal.open()) {
        return true;
    }
    const QString error = tr("Failed to open the database for »%1«: %2").arg(_definition.localPath(), _journal.lastError());
    qCWarning(lcFolder).noquote() << error;
    _syncResult.clearErrors();
    _syncResult.appendErrorString(error);
    _waitingForJournal = true;
    if (hasSetupError()) {
        // Another reason in the same state.
        Q_EMIT syncStateChange();
    } else {
        setSyncState(SyncResult::SetupError);
    }
    return false;
}

void Folder::startOnceJournalIsOpen()
{
    _journal.wipeErrorBlacklistCategory(SyncJournalErrorBlacklistRecord::Category::LocalSoftError);
    // A folder that was released or wiped before this runs has no back end left to start.
    QTimer::singleShot(0, this, [this] {
        if (_vfs) {
            startVfs();
        }
    });
}

bool Folder::openJournalAgain()
{
    if (!_waitingForJournal) {
        return false;
    }
    qCInfo(lcFolder) << "Trying again to open the journal of" << path();
    if (!openJournal()) {
        return false;
    }
    qCInfo(lcFolder) << "The journal of" << path() << "is open";
    _waitingForJournal = false;
    _syncResult.clearErrors();
    setSyncState(_definition.paused ? SyncResult::Paused : SyncResult::Queued);
    // The back end starts now and queues the folder's first run.
    startOnceJournalIsOpen();
    return true;
}

Folder::~Folder()
{
    if (_vfs) {
        _vfs->stop();
    }
    _engine.reset();
}

QString Folder::cleanPath() const
{
    QString cleaned = QDir::cleanPath(_canonicalLocalPath);
    if (cleaned.size() == 3 && cleaned.endsWith(QLatin1String(":/"))) {
        cleaned.chop(1);
    }
    return cleaned;
}

QString Folder::shortGuiLocalPath() const
{
    QString p = _definition.localPath();
    const QString home = QDir::homePath() + QLatin1Char('/');
    if (p.startsWith(home)) {
        p = p.mid(home.size());
    }
    if (p.size() > 1 && p.endsWith(QLatin1Char('/'))) {
        p.chop(1);
    }
    return QDir::toNativeSeparators(p);
}

QString Folder::displayName() const
{
    if (const auto *s = space()) {
        return s->displayName();
    }
    return _definition.displayName();
}

GraphApi::Space *Folder::space() const
{
    if (!_accountState || _definition.spaceId().isEmpty()) {
        return nullptr;
    }
    return _accountState->account()->spacesManager()->space(_definition.spaceId());
}

QUrl Folder::webDavUrl() const
{
    const auto *s = space();
    if (_definition.spaceId().isEmpty() || !s) {
        return _definition.webDavUrl();
    }
    return QUrl(s->drive().getRoot().getWebDavUrl(), QUrl::TolerantMode);
}

Vfs::Mode Folder::vfsMode() const
{
    return _vfs ? _vfs->mode() : _definition.virtualFilesMode;
}

SyncEngine &Folder::syncEngine() const
{
    HV_ENFORCE(_engine);
    return *_engine;
}

SyncJournalDb *Folder::journalDb()
{
    // A run checks for itself when it starts; during one the engine keeps the journal it started with.
    if (_engine && !isSyncRunning() && _sinceJournalCheck.isValid() && _sinceJournalCheck.hasExpired(1000)) {
        _sinceJournalCheck.start();
        const RootState state = rootState();
        if ((state == RootState::Same || state == RootState::Replaced) && _journal.reopenIfReplaced()) {
            slotNextSyncFullLocalDiscovery();
        }
    }
    return &_journal;
}

std::optional<PlatformLayer::Files::FileId> Folder::rootIdOnDisk() const
{
    return PlatformLayer::Files::fileId(FileSystem::toFilesystemPath(cleanPath()));
}

Folder::RootState Folder::rootState() const
{
    const auto root = rootIdOnDisk();
    if (!root) {
        return RootState::Missing;
    }
    if (root == _rootId) {
        return RootState::Same;
    }
    if (_rootId && root->volume != _rootId->volume) {
        // A drive that is back under another number still holds the journal at its path.
        const auto journal = PlatformLayer::Files::fileId(FileSystem::toFilesystemPath(_journal.databaseFilePath()));
        if (!journal || journal->volume != root->volume) {
            return RootState::DriveMissing;
        }
    }
    return RootState::Replaced;
}

Vfs &Folder::vfs() const
{
    HV_ENFORCE(_vfs);
    return *_vfs;
}

QDateTime Folder::lastSyncTime() const
{
    return QDateTime::currentDateTime().addMSecs(-msecSinceLastSync());
}

Result<void, QString> Folder::checkPathLength(const QString &path)
{
    if (path.size() > 260 && !FileSystem::longPathsEnabledOnWindows()) {
        return tr("The path »%1« is too long. Please enable long paths in the Windows settings or choose a different folder.").arg(path);
    }
    return {};
}

Result<void, QString> Folder::checkNotSystemOrOwnFolder(const QString &path)
{
    const QString canonical = FileSystem::canonicalPath(path);
    if (QDir(canonical).isRoot()) {
        return tr("»%1« is the root of the file system. Please choose a folder inside it.").arg(path);
    }
    const QString folder = canonical + QLatin1Char('/');
    const QStringList ownFolders = {ConfigFile::configPath(), QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)};
    for (const QString &own : ownFolders) {
        if (own.isEmpty()) {
            continue;
        }
        const QString ownCanonical = FileSystem::canonicalPath(own) + QLatin1Char('/');
        if (FileSystem::isChildPathOf2(ownCanonical, folder).testFlag(FileSystem::ChildResult::IsChild)) {
            return tr("»%1« holds the settings of %2. Please choose a different folder.").arg(path, Theme::instance()->appNameGUI());
        }
    }
    return {};
}

bool Folder::checkLocalPath()
{
    _canonicalLocalPath = _definition.localPath();
    // Without its trailing "/", so that a file at the path is seen as a file.
    QString filePath = _canonicalLocalPath;
    if (filePath.size() > 1) {
        filePath.chop(1);
    }
    const QFileInfo fi(filePath);
    QString error;
    if (!FileSystem::fileExists(filePath, fi)) {
        error = tr("Local folder »%1« does not exist.").arg(_definition.localPath());
    } else {
        const QString canonical = fi.canonicalFilePath();
        if (canonical.isEmpty()) {
            qCWarning(lcFolder) << "Broken symlink:" << _definition.localPath();
        } else {
            _canonicalLocalPath = canonical.endsWith(QLatin1Char('/')) ? canonical : canonical + QLatin1Char('/');
        }
        if (const auto ownOrSystem = checkNotSystemOrOwnFolder(_definition.localPath()); !ownOrSystem) {
            error = ownOrSystem.error();
        } else if (fi.isDir() && fi.isReadable() && fi.isWritable()) {
            if (const auto length = checkPathLength(_canonicalLocalPath); !length) {
                error = length.error();
            }
            const Vfs::Mode mode = _vfs ? _vfs->mode() : _definition.virtualFilesMode;
            if (const auto prepared = VfsPluginManager::instance().prepare(path(), _accountState->account()->uuid(), mode); !prepared) {
                error = prepared.error();
            }
            if (error.isEmpty()) {
                qCDebug(lcFolder) << "Checked local path ok";
            }
        } else if (!fi.isDir()) {
            error = tr("»%1« should be a folder but is not.").arg(_definition.localPath());
        } else if (!fi.isReadable()) {
            error = tr("»%1« is not readable.").arg(_definition.localPath());
        } else {
            error = tr("»%1« is not writable.").arg(_definition.localPath());
        }
    }
    if (error.isEmpty()) {
        return true;
    }
    qCWarning(lcFolder).noquote() << error;
    _syncResult.appendErrorString(error);
    setSyncState(SyncResult::SetupError);
    return false;
}

void Folder::startVfs()
{
    HV_ENFORCE(_vfs);
    HV_ENFORCE(_vfs->mode() == _definition.virtualFilesMode);

    VfsSetupParams params(_accountState->account(), webDavUrl(), _definition.spaceId(), displayName(), _engine.get());
    params.journal = &_journal;
    params.applicationDisplayName = Theme::instance()->appNameGUI();
    params.applicationName = Theme::instance()->appName();
    params.applicationVersion = Version::version();
    params.shellPipeName = SocketApi::socketPath();

    connect(&_engine->syncFileStatusTracker(), &SyncFileStatusTracker::fileStatusChanged, _vfs.data(), &Vfs::fileStatusChanged);
    connect(_vfs.data(), &Vfs::started, this, &Folder::onVfsStarted);
    connect(_vfs.data(), &Vfs::error, this, &Folder::onVfsError);

    slotNextSyncFullLocalDiscovery();
    _vfs->start(params);
}

void Folder::onVfsStarted()
{
    const QString journalFile = _journal.databaseFilePath();
    _vfs->fileStatusChanged(journalFile + QStringLiteral("-wal"), SyncFileStatus(SyncFileStatus::StatusExcluded));
    _vfs->fileStatusChanged(journalFile + QStringLiteral("-shm"), SyncFileStatus(SyncFileStatus::StatusExcluded));

    _engine->setSyncOptions(loadSyncOptions());
    if (_vfs->mode() != Vfs::Mode::Off) {
        _journal.setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {});
    }
    registerFolderWatcher();

    disconnect(_vfs.data(), &Vfs::needSync, this, nullptr);
    connect(_vfs.data(), &Vfs::needSync, this, [this] {
        if (canSync()) {
            FolderMan::instance()->scheduler()->enqueueFolder(this, SyncScheduler::Priority::High);
        }
    });

    setIsReady(true);
    Q_EMIT FolderMan::instance()->folderListChanged();
    if (canSync()) {
        FolderMan::instance()->scheduler()->enqueueFolder(this, SyncScheduler::Priority::Low);
    }
}

void Folder::onVfsError(const QString &message)
{
    _syncResult.appendErrorString(message);
    setSyncState(SyncResult::SetupError);
    setIsReady(false);
}

void Folder::onSpaceChanged(GraphApi::Space *space)
{
    if (!space || space->id() != _definition.spaceId()) {
        return;
    }
    // Nothing is written onto the mount point of a drive that is not there.
    if (rootState() == RootState::DriveMissing) {
        return;
    }
    prepareFolder(path(), displayName(), space->drive().getDescription(), true);
    Q_EMIT spaceChanged();
}

void Folder::setSyncPaused(bool paused)
{
    if (hasSetupError() || paused == _definition.paused) {
        return;
    }
    _definition.paused = paused;
    Q_EMIT syncPausedChanged(this, paused);
    setSyncState(paused ? SyncResult::Paused : SyncResult::Success);
    Q_EMIT canSyncChanged();
}

void Folder::setSyncState(SyncResult::Status state)
{
    const SyncResult::Status old = _syncResult.status();
    if (old == state) {
        return;
    }
    qCDebug(lcFolder) << "State of" << path() << "changed to" << state << "old state" << old;
    const bool wasRunning = isSyncRunning();
    _syncResult.setStatus(state);
    Q_EMIT syncStateChange();
    if (wasRunning != isSyncRunning()) {
        Q_EMIT isSyncRunningChanged();
    }
}

void Folder::setIsReady(bool ready)
{
    if (_vfsIsReady != ready) {
        _vfsIsReady = ready;
        Q_EMIT isReadyChanged();
        // Readiness is one of the conditions of canSync: the shell integration registers the folder on it.
        Q_EMIT canSyncChanged();
    }
}

void Folder::setVirtualFilesEnabled(bool enabled)
{
    Vfs::Mode target = Vfs::Mode::Off;
    if (enabled) {
        target = _definition.virtualFilesMode;
        if (target == Vfs::Mode::Off) {
            target = VfsPluginManager::instance().bestAvailableVfsMode();
        }
    }
    if (target == _definition.virtualFilesMode) {
        return;
    }

    const bool wasPaused = isSyncPaused();
    if (!wasPaused) {
        setSyncPaused(true);
    }
    auto *scheduler = FolderMan::instance()->scheduler();
    if (scheduler->currentSync() == this) {
        connect(
            this, &Folder::syncFinished, this, [this, target, enabled, wasPaused] { switchVirtualFiles(target, enabled, wasPaused); },
            Qt::SingleShotConnection);
        scheduler->terminateCurrentSync(tr("Switching VFS mode on folder »%1«").arg(displayName()));
        scheduler->enqueueFolder(this, SyncScheduler::Priority::Low);
    } else {
        switchVirtualFiles(target, enabled, wasPaused);
    }
}

void Folder::switchVirtualFiles(Vfs::Mode target, bool enabled, bool wasPaused)
{
    // The new back end first: without one the folder keeps the back end it has.
    auto newVfs = VfsPluginManager::instance().createVfsFromPlugin(target);
    if (!newVfs) {
        qCWarning(lcFolder) << "Could not load plugin for mode" << target << "keeping" << _definition.virtualFilesMode << "for" << path();
        if (!wasPaused) {
            setSyncPaused(false);
        }
        return;
    }

    bool ok = false;
    const QSet<QString> oldBlackList = _journal.getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok);
    _journal.setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {});
    _vfs->wipeDehydratedVirtualFiles();
    setIsReady(false);
    _vfs->stop();
    _vfs->unregisterFolder();
    disconnect(_vfs.data(), nullptr, this, nullptr);
    disconnect(&_engine->syncFileStatusTracker(), nullptr, _vfs.data(), nullptr);

    _vfs.reset(newVfs.release());
    _definition.virtualFilesMode = target;
    if (enabled) {
        connect(_vfs.data(), &Vfs::started, this, [this, oldBlackList] {
            for (const QString &entry : oldBlackList) {
                _journal.schedulePathForRemoteDiscovery(entry);
                _vfs->setPinState(entry, PinStateEnums::PinState::OnlineOnly);
            }
        });
    }
    if (!wasPaused) {
        setSyncPaused(false);
    }
    startVfs();
}

void Folder::openInWebBrowser()
{
    if (!_accountState) {
        return;
    }
    fetchPrivateLinkUrl(_accountState->account(), webDavUrl(), QString(), this, [](const QUrl &url) { Utility::openBrowser(url, nullptr); });
}

void Folder::slotDiscardDownloadProgress()
{
    const auto infos = _journal.getAndDeleteStaleDownloadInfos({});
    const QString root = QDir::cleanPath(_definition.localPath());
    for (const auto &info : infos) {
        const QString tmpPath = QDir::cleanPath(QDir(_definition.localPath()).filePath(info._tmpfile));
        // The name comes from the journal on disk: nothing outside the folder is deleted for it.
        if (!FileSystem::isChildPathOf2(tmpPath, root).testFlag(FileSystem::ChildResult::IsChild) || tmpPath == root) {
            qCWarning(lcFolder) << "Not deleting temporary file outside the folder:" << tmpPath;
            continue;
        }
        qCInfo(lcFolder) << "Deleting temporary file: " << tmpPath;
        FileSystem::remove(tmpPath);
    }
}

int Folder::slotWipeErrorBlacklist()
{
    return _journal.wipeErrorBlacklist();
}

void Folder::stopVfs()
{
    _vfs->stop();
    _vfs->unregisterFolder();
}

void Folder::wipeForRemoval()
{
    if (hasSetupError()) {
        return;
    }
    setIsReady(false);
    _folderWatcher.reset();
    slotDiscardDownloadProgress();
    if (auto *socketApi = FolderMan::instance()->socketApi()) {
        socketApi->slotUnregisterPath(this);
    }
    _journal.close();

    const QString journalFile = _journal.databaseFilePath();
    // A journal kept outside the folder is not the folder's to delete.
    if (!FileSystem::isChildPathOf2(FileSystem::canonicalPath(journalFile), cleanPath()).testFlag(FileSystem::ChildResult::IsChild)) {
        qCWarning(lcFolder) << "Leaving the journal outside the folder in place:" << journalFile;
    } else {
        if (!QFileInfo::exists(journalFile)) {
            qCWarning(lcFolder) << "statedb is empty, can not remove.";
        } else if (QFile::remove(journalFile)) {
            qCInfo(lcFolder) << "wipe: Removed csync StateDB " << journalFile;
        } else {
            qCCritical(lcFolder) << "Failed to remove existing csync StateDB " << journalFile;
        }
        for (const auto suffix : {".ctmp", "-shm", "-wal", "-journal"}) {
            QFile::remove(journalFile + QLatin1String(suffix));
        }
    }
    QFile::remove(path() + SyncRunFileLog::fileName());
    QFile::remove(path() + QStringLiteral("Desktop.ini"));

    if (_vfs) {
        stopVfs();
        _vfs.reset();
    }
}

void Folder::releaseForRelocation()
{
    const SyncResult::Status status = syncState();
    setIsReady(false);
    _folderWatcher.reset();
    if (auto *socketApi = FolderMan::instance()->socketApi()) {
        socketApi->slotUnregisterPath(this);
    }
    _journal.close();
    if (_vfs && status != SyncResult::SetupError) {
        stopVfs();
    }
    _vfs.reset();
}

}
