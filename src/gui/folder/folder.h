#pragma once

#include "veltaroguilib.h"

#include "accountstate/accountstate.h"
#include "common/journal/syncjournaldb.h"
#include "common/result/result.h"
#include "folderdefinition/folderdefinition.h"
#include "graphapi/space.h"
#include "platform/files.h"
#include "progress/errorcategory.h"
#include "syncfileitem/syncfileitem.h"
#include "syncoptions/syncoptions.h"
#include "syncresult/syncresult.h"
#include "vfs/vfs.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

namespace HVX {

class FolderWatcher;
class LocalDiscoveryTracker;
class SyncEngine;
class SyncJournalFileRecord;
class SyncRunFileLog;

// One local folder kept in step with one space of one account. It owns the folder's journal, sync engine,
// virtual-files back end, watcher and run log, and asks the scheduler for runs; only the folder manager
// creates folders.
class HVX_GUI_EXPORT Folder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(HVX::GraphApi::Space *space READ space NOTIFY spaceChanged)
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(QUrl webDavUrl READ webDavUrl CONSTANT)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(bool isWaitingForJournal READ isWaitingForJournal NOTIFY syncStateChange)
    Q_PROPERTY(bool isSyncPaused READ isSyncPaused NOTIFY syncPausedChanged)
    Q_PROPERTY(bool isSyncRunning READ isSyncRunning NOTIFY isSyncRunningChanged)
    Q_PROPERTY(bool isDeployed READ isDeployed CONSTANT)
    Q_PROPERTY(HVX::Vfs::Mode vfsMode READ vfsMode CONSTANT)
    QML_ELEMENT
    QML_UNCREATABLE("Folders can only be created by the FolderManager")
public:
    enum class ChangeReason : uint8_t {
        Other = 0,
        UnLock = 1,
    };
    Q_ENUM(ChangeReason)

    // What a run's notification reports.
    enum class LogStatus : uint8_t {
        Removed = 0,
        NameChanged = 1,
        Moved = 2,
        Added = 3,
        Failed = 4,
        Conflicted = 5,
        Updated = 6,
    };
    Q_ENUM(LogStatus)

    // How long after a run that wants a retry or a follow-up the folder asks to be queued again.
    static std::chrono::milliseconds SyncRetryDelay;

    ~Folder() override;

    AccountStatePtr accountState() const { return _accountState; }
    const FolderDefinition &definition() const { return _definition; }

    // The local root as found on disk, with a trailing "/".
    QString path() const { return _canonicalLocalPath; }
    // The root without its trailing "/"; a drive root keeps only its drive.
    QString cleanPath() const;
    // The local path for display: below the home folder relative to it, with native separators.
    QString shortGuiLocalPath() const;
    QString displayName() const;
    // Null while the account's spaces manager does not hold the folder's space.
    GraphApi::Space *space() const;
    QString spaceId() const { return _definition.spaceId(); }
    QUrl webDavUrl() const;

    SyncResult syncResult() const { return _syncResult; }
    SyncResult::Status syncState() const { return _syncResult.status(); }
    bool isSyncRunning() const { return _syncResult.status() == SyncResult::SyncRunning; }
    bool hasSetupError() const { return _syncResult.status() == SyncResult::SetupError; }
    // The journal could not be opened: the folder has its engine and watcher, but no run starts until a request
    // for one has opened the journal (see openJournalAgain).
    bool isWaitingForJournal() const { return _waitingForJournal; }
    bool hasEngine() const { return _engine != nullptr; }
    bool isReady() const { return _vfsIsReady; }
    bool isSyncPaused() const { return _definition.paused; }
    bool isDeployed() const { return _definition.isDeployed(); }
    bool ignoreHiddenFiles() const { return _definition.ignoreHiddenFiles; }
    void setIgnoreHiddenFiles(bool ignore) { _definition.ignoreHiddenFiles = ignore; }
    uint32_t priority() const { return _definition.priority(); }
    void setPriority(uint32_t priority) { _definition.setPriority(priority); }
    Vfs::Mode vfsMode() const;
    bool virtualFilesEnabled() const { return _definition.virtualFilesMode != Vfs::Mode::Off; }
    bool supportsSelectiveSync() const { return !virtualFilesEnabled() && isReady(); }

    // Between runs, after a pause, the journal is first made the one at its path again (see reopenIfReplaced).
    SyncJournalDb *journalDb();
    // Only folders without a set-up error, and those waiting for their journal, have an engine.
    SyncEngine &syncEngine() const;
    Vfs &vfs() const;

    QDateTime lastSyncTime() const;
    qint64 msecSinceLastSync() const { return _timeSinceLastSyncDone.elapsed(); }
    std::chrono::milliseconds msecLastSyncDuration() const { return _lastSyncDuration; }

    // All the folder's conditions for a run: engine, not paused, account ready, back end started,
    // capabilities known and a watcher.
    bool canSync() const;
    // For a folder waiting for its journal: opens it, and once it is open, starts the back end, which queues
    // the folder's run. False while the journal still cannot be opened; the error then names the reason.
    bool openJournalAgain();

    void setSyncPaused(bool paused);
    void setSyncState(SyncResult::Status state);
    void setVirtualFilesEnabled(bool enabled);

    bool isFileExcludedAbsolute(const QString &fullPath) const;
    bool isFileExcludedRelative(const QString &relativePath) const;

    // When the watcher stopped because the root went away and the root is there again: watches it afresh and
    // queues a run that lists the whole tree.
    void watchAgainIfRootIsBack();

    void reloadSyncOptions();
    // Hands the configured bandwidth limits to the engine.
    void setDirtyNetworkLimits();

    // Deletes the folder's own bookkeeping (journal, run log, Explorer settings) so that the folder can go; the
    // user's files stay.
    virtual void wipeForRemoval();
    // Lets go of the folder's back end and journal before the folder manager creates it anew elsewhere.
    void releaseForRelocation();

    // Writes the Explorer settings of a folder ("Desktop.ini"): an existing file only when forced.
    static void prepareFolder(const QString &path, const QString &folderName, const QString &description, bool force);
    static Result<void, QString> checkPathLength(const QString &path);
    // Refuses the root of the file system and a folder that holds the program's own settings or data: a sync
    // would take the whole system, or files that change with every run.
    static Result<void, QString> checkNotSystemOrOwnFolder(const QString &path);

Q_SIGNALS:
    void syncStateChange();
    void syncFinished(const HVX::SyncResult &result);
    void syncPausedChanged(HVX::Folder *folder, bool paused);
    void canSyncChanged();
    void spaceChanged();
    void isReadyChanged();
    void isSyncRunningChanged();
    void watchedFileChangedExternally(const QString &path);

public Q_SLOTS:
    void openInWebBrowser();
    void startSync();
    void slotDiscardDownloadProgress();
    int slotWipeErrorBlacklist();
    void slotWatchedPathsChanged(const QSet<QString> &paths, HVX::Folder::ChangeReason reason);
    // Absolute paths the watcher saw written in place, and those a download of the client put in place since;
    // the next run looks at the content of those written.
    void slotWatchedPathsWritten(const QSet<QString> &written, const QSet<QString> &placedByDownload);
    void slotNextSyncFullLocalDiscovery();
    void schedulePathForLocalDiscovery(const QString &relativePath);
    bool reloadExcludes();

private Q_SLOTS:
    void slotSyncFinished(bool success);
    void slotSyncError(const QString &message, HVX::ErrorCategoryPrivate::ErrorCategory category = ErrorCategoryPrivate::ErrorCategory::Normal);
    void slotItemCompleted(const HVX::SyncFileItemPtr &item);
    void slotFolderConflicts(HVX::Folder *folder, const QStringList &conflictPaths);
    void warnOnNewExcludedItem(const HVX::SyncJournalFileRecord &record, QStringView path);
    void slotWatcherUnreliable(const QString &message);

private:
    friend class FolderMan;

    // The root on disk against the one the folder synced last.
    enum class RootState : uint8_t {
        Same,
        // Another folder at the path on the same drive, or a drive that holds a journal of its own at the path.
        Replaced,
        Missing,
        // On another drive without a journal: an empty mount point where the drive was.
        DriveMissing,
    };

    Folder(const FolderDefinition &definition, const AccountStatePtr &accountState, std::unique_ptr<Vfs> &&vfs, QObject *parent);

    bool checkLocalPath();
    // On failure the folder shows the reason as its set-up error and waits for its journal.
    bool openJournal();
    void startOnceJournalIsOpen();
    std::optional<PlatformLayer::Files::FileId> rootIdOnDisk() const;
    RootState rootState() const;
    // Before a run: a new root is watched and synced as a new folder would be, a journal replaced or deleted on
    // disk is opened afresh; false, when the root's drive is not there, for a run that must not start.
    bool checkRootBeforeRun();
    // While the drive is not there, at the poll interval: a run once it is back.
    void pollMissingDrive();
    void startVfs();
    void onVfsStarted();
    void onVfsError(const QString &message);
    void onSpaceChanged(GraphApi::Space *space);
    void setIsReady(bool ready);
    // Switches the back end to the mode now; the caller has made sure no run of this folder is going.
    void switchVirtualFiles(Vfs::Mode targetMode, bool enabled, bool wasPaused);
    void stopVfs();

    SyncOptions loadSyncOptions() const;
    // A notification of a path whose entry is as the record says by its metadata alone; nothing is read.
    bool isSpuriousNotification(const QString &absolutePath, const QString &relativePath, const SyncJournalFileRecord &record) const;
    void registerFolderWatcher();
    // Watches the root afresh when the watcher stopped and the root is back; the next run lists the whole tree.
    bool rewatchReturnedRoot();
    void watchRootAfresh();
    // While the watcher is unreliable, at the poll interval: a run that lists the whole tree.
    void pollUnreliableWatcher();
    void showSyncResultPopup();
    void createGuiLog(const QString &fileName, LogStatus status, int count, const QString &renameTarget = {});

    AccountStatePtr _accountState;
    FolderDefinition _definition;
    QString _canonicalLocalPath;
    SyncResult _syncResult;
    std::unique_ptr<SyncEngine> _engine;
    QElapsedTimer _timeSinceLastSyncDone;
    QElapsedTimer _timeSinceLastSyncStart;
    QElapsedTimer _timeSinceLastFullLocalDiscovery;
    std::chrono::milliseconds _lastSyncDuration = {};
    int _consecutiveFailingSyncs = 0;
    int _consecutiveFollowUpSyncs = 0;
    SyncJournalDb _journal;
    std::unique_ptr<SyncRunFileLog> _fileLog;
    bool _vfsIsReady = false;
    std::unique_ptr<FolderWatcher> _folderWatcher;
    QTimer _unreliableWatcherPoll;
    bool _watcherUnreliableShown = false;
    std::unique_ptr<LocalDiscoveryTracker> _localDiscoveryTracker;
    QSharedPointer<Vfs> _vfs;
    // The root as it was when the folder last checked it; none when it was missing then.
    std::optional<PlatformLayer::Files::FileId> _rootId;
    QElapsedTimer _sinceJournalCheck;
    QTimer _missingDrivePoll;
    bool _waitingForJournal = false;
};

}
