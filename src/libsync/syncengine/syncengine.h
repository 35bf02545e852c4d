#pragma once

#include "veltarosynclib.h"

#include "account/account.h"
#include "common/filesystembase/filesystembase.h"
#include "common/result/optional.h"
#include "common/utility/chronoelapsedtimer.h"
#include "progress/errorcategory.h"
#include "syncfileitem/syncfileitem.h"
#include "syncoptions/syncoptions.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <memory>
#include <set>

class ExcludedFiles;

namespace HVX {

class DiscoveryPhase;
class HalvioPropagator;
class ProgressInfo;
class SyncFileStatusTracker;
class SyncJournalDb;
namespace PlatformLayer::SyncRoots {
    class Registration;
}

// One sync run of one local folder against one remote folder at a time: discovery, reconcile, propagation.
class HVX_SYNC_EXPORT SyncEngine : public QObject
{
    Q_OBJECT
public:
    enum LocalDiscoveryStyle : int32_t {
        Full = 0,
        // Only the listed paths, their parents and their contents are listed locally; the rest comes from the journal.
        Partial = 1,
    };
    Q_ENUM(LocalDiscoveryStyle)

    SyncEngine(const AccountPtr &account, const QUrl &baseUrl, const QString &localPath, const QString &remotePath,
        SyncJournalDb *journal);
    ~SyncEngine() override;

    // Process-wide: a file modified less than this long ago is still being written and is not uploaded yet.
    static std::chrono::seconds minimumFileAgeForUpload;

    Q_INVOKABLE void startSync();

    void setSyncOptions(const SyncOptions &options);
    const SyncOptions &syncOptions() const;

    void setNetworkLimits(int upload, int download);

    void setLocalDiscoveryOptions(LocalDiscoveryStyle style, std::set<QString> paths = {});
    bool shouldDiscoverLocally(const QString &path) const;
    // The paths of the next run's local-discovery plan, after normalisation.
    const std::set<QString> &localDiscoveryPaths() const { return _localDiscoveryPaths; }
    LocalDiscoveryStyle lastLocalDiscoveryStyle() const { return _lastLocalDiscoveryStyle; }
    // Files that were written in place since their last run (a watcher saw it): the next run looks at their
    // content even when size, times, inode and change time are as recorded, which a file system without a
    // change time of its own leaves them. Paths below the root.
    void setWrittenPaths(std::set<QString> paths) { _writtenPaths = std::move(paths); }

    bool ignoreHiddenFiles() const { return _ignoreHiddenFiles; }
    void setIgnoreHiddenFiles(bool ignore) { _ignoreHiddenFiles = ignore; }
    bool isSyncRunning() const { return _syncRunning; }
    bool isAnotherSyncNeeded() const { return _anotherSyncNeeded; }
    SyncJournalDb *journal() const { return _journal; }
    const QString &localPath() const { return _localPath; }
    AccountPtr account() const { return _account; }
    SyncFileStatusTracker &syncFileStatusTracker() { return *_syncFileStatusTracker; }
    // The propagation of the running run; null before its reconcile step and after it ends.
    const HalvioPropagator *propagator() const { return _propagator.get(); }

    void addExcludeList(const QString &filePath);
    void addManualExclude(const QString &pattern);
    void clearManualExcludes();
    bool reloadExcludes();
    bool loadDefaultExcludes();
    bool isExcluded(const QString &filePath) const;
    // Whether an entry of that type would be excluded if it were at the path; isExcluded judges a path that
    // does not exist by its nearest existing parent, this one by the path's own names.
    bool wouldBeExcluded(const QString &filePath, CSyncEnums::ItemType type) const;

Q_SIGNALS:
    void rootEtag(const QString &etag, const QDateTime &time);
    void aboutToPropagate(const SyncFileItemSet &items);
    void itemCompleted(const SyncFileItemPtr &item);
    void transmissionProgress(const ProgressInfo &progress);
    void syncError(const QString &message, ErrorCategoryPrivate::ErrorCategory category = ErrorCategoryPrivate::ErrorCategory::Normal);
    void excluded(const QString &path);
    void finished(bool success);
    void started();
    void seenLockedFile(const QString &fileName, FileSystem::LockMode mode);

public Q_SLOTS:
    void abort(const QString &reason);

private Q_SLOTS:
    void slotFolderDiscovered(bool local, const QString &folder);
    void slotRootEtagReceived(const QString &etag, const QDateTime &time);
    void slotItemDiscovered(const SyncFileItemPtr &item);
    void slotNewItem(const SyncFileItemPtr &item);
    void slotItemCompleted(const SyncFileItemPtr &item);
    void slotDiscoveryFinished();
    void slotPropagationFinished(bool success);
    void slotProgress(const SyncFileItem &item, qint64 current);
    void updateFileTotal(const SyncFileItem &item, qint64 newSize);
    void slotSummaryError(const QString &message);
    void slotInsufficientLocalStorage();
    void slotInsufficientRemoteStorage();
    void slotRetiredPropagatorFinished();

private:
    void failStart(const QString &message);
    void finalize(bool success);
    void retirePropagator();
    void reconcile();

    // Journal upkeep of a run.
    bool checkErrorBlacklisting(SyncFileItem &item);
    void clearHiddenMarksOfStoppedDownloads();
    void deleteStaleDownloadInfos(const SyncFileItemSet &items);
    // A record whose file is missing is forgotten only at the end of a run: a folder that moved takes its
    // records along only when its move is carried out.
    void removeLeftoverDownloadTmpFiles(bool forgetMissing);
    bool downloadTmpFileFolderAway(const QString &tmpFile);
    void deleteStaleUploadInfos(const SyncFileItemSet &items);
    void deleteStaleErrorBlacklistEntries(const SyncFileItemSet &items);
    void conflictRecordMaintenance();

    SyncFileItemSet _syncItems;
    AccountPtr _account;
    QUrl _baseUrl;
    bool _hasItemsToPropagate = false;
    bool _syncRunning = false;
    QString _localPath;
    QString _remotePath;
    QString _remoteRootEtag;
    SyncJournalDb *_journal;
    std::unique_ptr<DiscoveryPhase> _discoveryPhase;
    std::unique_ptr<HalvioPropagator> _propagator;
    QSet<QString> _conflictFilesSeen;
    std::unique_ptr<ProgressInfo> _progressInfo;
    std::unique_ptr<ExcludedFiles> _excludedFiles;
    std::unique_ptr<SyncFileStatusTracker> _syncFileStatusTracker;
    Utility::ChronoElapsedTimer _runTimer;
    bool _ignoreHiddenFiles = false;
    int _uploadLimit = 0;
    int _downloadLimit = 0;
    Optional<SyncOptions> _syncOptions;
    bool _anotherSyncNeeded = false;
    QElapsedTimer _lastProgressUpdate;
    QSet<QString> _reportedErrors;
    LocalDiscoveryStyle _lastLocalDiscoveryStyle = Full;
    LocalDiscoveryStyle _localDiscoveryStyle = Full;
    std::set<QString> _localDiscoveryPaths;
    std::set<QString> _writtenPaths;
    // The sync root, opened once for the run: everything the run reaches below it goes through this handle.
    // Shared with the run's propagator, whose aborted jobs may outlive the run.
    std::shared_ptr<PlatformLayer::SyncRoots::Registration> _rootRegistration;
    // The propagator of this run has emitted finished.
    bool _propagatorFinished = false;
    // An aborted run's propagator until its jobs have stopped, and a start asked for meanwhile.
    std::unique_ptr<HalvioPropagator> _retiringPropagator;
    bool _startPending = false;
};

}
