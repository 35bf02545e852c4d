#pragma once

#include "veltarosynclib.h"

#include "account/account.h"
#include "common/utility/pooltasks.h"
#include "discovery/movedfoldercheck.h"
#include "syncfileitem/syncfileitem.h"
#include "syncoptions/syncoptions.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>
#include <set>
#include <utility>

class ExcludedFiles;
class TestDiscovery;

namespace HVX {

class ProcessDirectoryJob;
class SyncJournalDb;

// The renamed parent folder that lies deepest wins; the path itself is never looked up.
HVX_SYNC_EXPORT QString adjustRenamedPath(const QHash<QString, QString> &renamedItems, const QString &original);

// Whether the path or a folder above it is in the sorted list of folder paths (each ending in "/").
HVX_SYNC_EXPORT bool isPathInSortedList(const std::set<QString> &list, const QString &path);

// The run-wide state of one discovery, shared by every directory job of the tree.
class HVX_SYNC_EXPORT DiscoveryPhase : public QObject
{
    Q_OBJECT
    friend class ProcessDirectoryJob;
    friend class ::TestDiscovery;

public:
    DiscoveryPhase(const AccountPtr &account, const SyncOptions &options, const QUrl &baseUrl, QObject *parent = nullptr);
    ~DiscoveryPhase() override;

    void startJob(ProcessDirectoryJob *job);
    // Cuts every directory job off from the replies and listings it waits for, and starts no more: what the
    // phase reads (journal, exclude list, the engine's callbacks) may go right after this.
    void abort();

    // Hands an item to the engine. Those of a folder removed on one side wait until discovery ends: a move
    // found later, in another such folder, may take them back.
    void discovered(const SyncFileItemPtr &item);
    // (a deletion was cancelled, the ETag the deleted item or folder carried). Given a file id, a deletion of an
    // entry that the server lists with another id is not cancelled: that is another entry made at the path.
    std::pair<bool, QString> findAndCancelDeletedJob(const QString &originalPath, const QByteArray &fileId = {});
    // The server lists another entry at the path than the one of the known id (ids unknown to either tell nothing).
    static bool isOtherEntry(const QByteArray &listedFileId, const QByteArray &knownFileId)
    {
        return !listedFileId.isEmpty() && !knownFileId.isEmpty() && listedFileId != knownFileId;
    }
    QString adjustRenamedPath(const QString &original, SyncFileItem::Direction direction) const;
    bool isRenamed(const QString &p) const { return _localRenames.contains(p) || _serverRenames.contains(p); }
    bool isInSelectiveSyncBlackList(const QString &path) const;
    void setSelectiveSyncBlackList(const QSet<QString> &list);
    void setSelectiveSyncWhiteList(const QSet<QString> &list);

public Q_SLOTS:
    void startMoreJobs();

Q_SIGNALS:
    void fatalError(const QString &errorString);
    void itemDiscovered(const HVX::SyncFileItemPtr &item);
    void finished();
    void silentlyExcluded(const QString &folderPath);
    void excluded(const QString &folderPath);

private:
    void rootJobFinished(ProcessDirectoryJob *job);
    // Drops what the finished discovery of a removed folder found at or below the path, a move's source, and the
    // moves into it, with their renames: the move's own discovery finds them again. The ETag of the item at the
    // path, if there is one.
    std::pair<bool, QString> takeBackRemovedFolderItems(const QString &originalPath, const QByteArray &fileId);

    QPointer<ProcessDirectoryJob> _currentRootJob;
    QHash<QString, SyncFileItemPtr> _deletedItems;
    QMap<QString, ProcessDirectoryJob *> _deferredDeletedDirJobs;
    // The deferred folder being discovered, and the items of those discovered, by folder.
    QString _removedFolderRunning;
    QMap<QString, QList<SyncFileItemPtr>> _removedFolderItems;
    QHash<QString, QString> _serverRenames;
    QHash<QString, QString> _localRenames;
    std::set<QString> _pathsToRestore;
    // Sources of local moves whose file was no longer the one listed when it was read: the move is left for the
    // next run, and so is the source's entry.
    QSet<QString> _undecidedSources;
    // Records of entries gone on both sides; deleted once discovery is done, unless a move found on both
    // sides claims them meanwhile.
    QSet<QString> _staleRecordPaths;
    // Records of folders gone on one side and kept on the other only for what stays there; deleted once
    // discovery is done, each without the records below it (those go with their own items).
    QSet<QString> _keptFolderRecords;
    // What this discovery's walks found below folders that may have moved here.
    MovedFolderCheck _movedFolderCheck;
    // The reads of file contents and walks of folders, which block: on the thread pool. They read the journal,
    // so abort() waits for them.
    PoolTasks _poolTasks;
    qint32 _activeJobCount = 0;
    bool _aborted = false;
    std::set<QString> _selectiveSyncBlackList;
    std::set<QString> _selectiveSyncWhiteList;

public:
    AccountPtr _account;
    SyncOptions _syncOptions;
    QUrl _baseUrl;
    QString _localDir;
    QString _remoteFolder;
    SyncJournalDb *_journal = nullptr;
    ExcludedFiles *_excludedFiles = nullptr;
    QRegularExpression _invalidFilenameRegex;
    QStringList _serverBlacklistedFiles;
    bool _ignoreHiddenFiles = false;
    std::function<bool(const QString &)> _shouldDiscoverLocally;
    // Files written in place since the last run: their content is looked at even when all else is as recorded.
    std::set<QString> _writtenPaths;
    bool _anotherSyncNeeded = false;
    // The server listed an ETag in a form (weak, suffixed) that the journal's normalised form never matches.
    bool _etagsListedInAnotherForm = false;
};

}
