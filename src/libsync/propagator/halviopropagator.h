#pragma once

#include "veltarosynclib.h"

#include "common/filesystembase/filesystembase.h"
#include "common/result/result.h"
#include "common/utility/pooltasks.h"
#include "syncfileitem/syncfileitem.h"
#include "syncoptions/syncoptions.h"
#include "vfs/vfs.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <memory>

class ExcludedFiles;

namespace HVX {

class Account;
using AccountPtr = QSharedPointer<Account>;
class BandwidthManager;
class DiskSyncQueue;
class PropagateItemJob;
class PropagateRootDirectory;
class PropagatorCompositeJob;
class SyncJournalDb;
namespace PlatformLayer::SyncRoots {
    class Registration;
}

// Carries out the instructions of one sync run: builds the job tree from the ordered item set and runs it
// within the parallelism limits; offers the jobs the run's shared state and services.
class HVX_SYNC_EXPORT HalvioPropagator : public QObject
{
    Q_OBJECT
public:
    enum DiskSpaceResult {
        DiskSpaceOk = 0,
        DiskSpaceFailure = 1,
        DiskSpaceCritical = 2,
    };
    Q_ENUM(DiskSpaceResult)

    static constexpr qint64 smallFileSize = 100 * 1024;
    // A folder record with this ETag makes the next discovery list the folder on the server again.
    static QString invalidEtag() { return QStringLiteral("_invalid_"); }

    HalvioPropagator(AccountPtr account, const SyncOptions &options, const QUrl &webDavUrl, const QString &localDir,
        const QString &remoteFolder, SyncJournalDb *journal);
    ~HalvioPropagator() override;

    void start(SyncFileItemSet &&items);

    // A new job for the item, with the propagator as parent; null when the item needs none.
    PropagateItemJob *createJob(const SyncFileItemPtr &item);

    // Asks for one scheduling step on the event loop; requests within one pass are coalesced.
    void scheduleNextJob();

    int hardMaximumActiveJob() const;
    int maximumActiveTransferJob() const;

    void abort();

    AccountPtr account() const { return _account; }
    SyncOptions &syncOptions() { return _syncOptions; }
    const SyncOptions &syncOptions() const { return _syncOptions; }
    const QString &localPath() const { return _localDir; }
    const QString &remotePath() const { return _remoteFolder; }
    QUrl webDavUrl() const { return _webDavUrl; }
    QString fullLocalPath(const QString &relativePath) const { return _localDir + relativePath; }
    QString fullRemotePath(const QString &relativePath) const { return _remoteFolder + relativePath; }

    // The path with its longest parent renamed in this run replaced by the parent's new path.
    QString adjustRenamedPath(const QString &original) const;
    // Where the item's record is now: the folders moved in this run took the records below them along.
    QString currentJournalPath(const SyncFileItem &item) const;
    // The same, for an item that may carry no journal path (one made outside discovery): then its local name.
    QString currentRecordPath(const SyncFileItem &item) const
    {
        return item._journalPath.isEmpty() ? item.localName() : currentJournalPath(item);
    }
    // Moves the records below the folder item with it, in the journal's open transaction, so that they reach
    // their new place in the same commit as the folder's move, whatever becomes of the entries' own jobs.
    bool moveRecordsWithFolder(const SyncFileItem &folder);
    // True when a folder moved in this run has already put the item's record, unchanged, at its new place: the
    // entry needs no step of its own. A folder's new place is noted for the entries below it.
    bool finishedWithFolderMove(const SyncFileItem &item);

    void reportProgress(const SyncFileItem &item, qint64 bytes);
    void reportFileTotal(const SyncFileItem &item, qint64 newSize);

    DiskSpaceResult diskSpaceCheck() const;
    // Moves the item's local file aside as a conflict copy; true when it was moved.
    bool createConflict(const SyncFileItemPtr &item, PropagatorCompositeJob *composite, QString *error = nullptr);
    // The clashing path (local root included) when a differently-cased entry holds the name; the error false otherwise.
    Result<QString, bool> localFileNameClash(const QString &relFile);
    bool hasCaseClashAccessibilityProblem(const QString &relFile);
    // The longest name, in bytes, that the volume holding the entry's folder takes; each folder is asked once a run.
    qsizetype nameLimitFor(const QString &relFile);
    // Writes the item's journal record, converting its file to a placeholder first.
    Result<Vfs::ConvertToPlaceholderResult, QString> updateMetadata(const SyncFileItem &item);
    Result<Vfs::ConvertToPlaceholderResult, QString> updatePlaceholder(
        const SyncFileItem &item, const QString &fileName, const QString &replacesFile);

    PropagateRootDirectory *rootJob() const { return _rootJob.get(); }

    // Makes finished downloads durable in batches, off the main thread.
    DiskSyncQueue &diskSyncQueue() { return *_diskSyncQueue; }
    // The jobs' reads of local content and other blocking looks at the disk, off the main thread. Cancelled
    // and waited for when the propagation aborts or ends, so that nothing they read goes before them.
    PoolTasks &poolTasks() { return _poolTasks; }
    // Commits the journal a moment later, once for everything that jobs wrote meanwhile, and at the end of
    // the run. A crash before the commit loses only records of files that are already in place on both sides,
    // which the next run takes up again.
    // Returns the number of the write, for commitJournalUpTo.
    quint64 commitJournalSoon(const QString &context);
    // Commits now unless the write of that number is committed already.
    void commitJournalUpTo(quint64 write);
    static constexpr std::chrono::milliseconds journalCommitDelay{200};

    SyncJournalDb *_journal;
    bool _finishedEmitted = false;
    QPointer<BandwidthManager> _bandwidthManager;
    bool _abortRequested = false;
    QList<PropagateItemJob *> _activeJobList;
    bool _anotherSyncNeeded = false;
    QHash<QString, QString> _renamedDirectories;
    // Server paths that this run moved entries away from: the folders above them have a new ETag of our making.
    QSet<QString> _remoteMoveSources;
    // Discovery saw the server list ETags in a form (weak, suffixed) that the journal's normalised form never
    // matches as a condition.
    bool _etagsListedInAnotherForm = false;
    // Journal path of a moved folder to its new path, once the records below it have moved.
    QHash<QString, QString> _movedRecordFolders;
    // The new paths of the records that those folders took along, as they were.
    QSet<QString> _recordsMovedWithFolder;
    QHash<QString, qint64> _folderQuota;
    // The run's exclude list, for what a local removal may take away that discovery passed over silently.
    QPointer<ExcludedFiles> _excludedFiles;
    // The run's sync root, opened once: held for as long as this propagator lives, since the jobs of an aborted
    // run may outlive the run and still reach entries below the root.
    std::shared_ptr<PlatformLayer::SyncRoots::Registration> _rootRegistration;

Q_SIGNALS:
    void newItem(const HVX::SyncFileItemPtr &item);
    void itemCompleted(const HVX::SyncFileItemPtr &item);
    void progress(const HVX::SyncFileItem &item, qint64 bytes);
    void updateFileTotal(const HVX::SyncFileItem &item, qint64 newSize);
    void finished(bool success);
    void seenLockedFile(const QString &fileName, HVX::FileSystem::LockMode mode);
    void insufficientLocalStorage();
    void insufficientRemoteStorage();

private Q_SLOTS:
    void abortTimeout();
    void emitFinished(HVX::SyncFileItem::Status status);
    void scheduleNextJobImpl();
    void commitJournal();

private:
    AccountPtr _account;
    std::unique_ptr<PropagateRootDirectory> _rootJob;
    SyncOptions _syncOptions;
    bool _jobScheduled = false;
    QString _localDir;
    QString _remoteFolder;
    QUrl _webDavUrl;
    QString _pendingCommit;
    quint64 _journalWrites = 0;
    quint64 _journalWritesCommitted = 0;
    std::unique_ptr<DiskSyncQueue> _diskSyncQueue;
    QHash<QString, qsizetype> _nameLimits;
    PoolTasks _poolTasks;
};

}
