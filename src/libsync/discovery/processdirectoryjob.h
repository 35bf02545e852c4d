#pragma once

#include "veltarosynclib.h"

#include "common/journal/syncjournalfilerecord.h"
#include "common/pinstate/pinstate.h"
#include "common/remotepermissions/remotepermissions.h"
#include "discovery/contentreads.h"
#include "discovery/discoverysingledirectoryjob.h"
#include "discovery/localinfo.h"
#include "discovery/remoteinfo.h"
#include "excludes/excludedfiles.h"
#include "filesystem/recordedstate.h"
#include "syncfileitem/syncfileitem.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class TestDiscovery;

namespace HVX {

class DiscoveryPhase;

// Discovers one folder: merges its server listing, local listing and journal records by name, gives every
// entry an instruction, and walks the child folders through child jobs.
class HVX_SYNC_EXPORT ProcessDirectoryJob : public QObject
{
    Q_OBJECT
    friend class DiscoveryPhase;
    friend class ::TestDiscovery;

public:
    enum QueryMode {
        NormalQuery = 0,
        ParentDontExist = 1,
        ParentNotChanged = 2,
        InBlackList = 3,
    };
    Q_ENUM(QueryMode)

    // The four paths of an entry, relative to the sync root; equal unless a rename is involved.
    struct PathTuple
    {
        QString _originalPath;
        QString _targetPath;
        QString _serverPath;
        QString _localPath;

        static QString joinPath(const QString &base, const QString &name)
        {
            return base.isEmpty() ? name : base + QLatin1Char('/') + name;
        }
        // A rename recorded in this tuple is carried down to the child.
        PathTuple childPaths(const QString &name) const
        {
            PathTuple result;
            result._originalPath = joinPath(_originalPath, name);
            const auto child = [&](const QString &other) { return other == _originalPath ? result._originalPath : joinPath(other, name); };
            result._targetPath = child(_targetPath);
            result._serverPath = child(_serverPath);
            result._localPath = child(_localPath);
            return result;
        }
    };

    // The sync root.
    ProcessDirectoryJob(DiscoveryPhase *data, PinStateEnums::PinState basePinState, QObject *parent);
    // A child folder.
    ProcessDirectoryJob(const PathTuple &path, const SyncFileItemPtr &dirItem, QueryMode queryLocal, QueryMode queryServer,
        ProcessDirectoryJob *parent);

    void start();
    // Starts up to nbJobs queued jobs in this subtree and returns how many it started.
    int processSubJobs(int nbJobs);
    // Stops the requests of this job and drops its listings still to come: nothing of them reaches it afterwards.
    void abort();

    SyncFileItemPtr _dirItem;

Q_SIGNALS:
    void finished();
    void etag(const QString &, const QDateTime &time);

private:
    struct Entries
    {
        SyncJournalFileRecord dbEntry;
        RemoteInfo serverEntry;
        LocalInfo localEntry;
    };

    struct MovePermissionResult
    {
        bool sourceOk;
        bool targetOk;
        bool targetNewOk;
    };

    void process();
    // The entries' analysis, once what it reads was read.
    void processEntries();
    // What the analysis of the entries will read of the disk.
    ContentReads plannedReads(const std::map<QString, Entries> &entries);
    // Whether the entry gets the analysis of processFile (it is neither excluded nor deselected).
    bool isAnalysed(const QString &name, const Entries &e, const PathTuple &path) const;
    static bool isHidden(const QString &name, const LocalInfo &localEntry);
    // unsupportedReason: why the local entry cannot be synchronised at all (a link, a pipe, its name), else empty.
    bool handleExcluded(const QString &path, const QString &localName, bool isDirectory, bool isHidden, const QString &unsupportedReason);
    // Why the entry is excluded, without telling anyone; CSYNC_EXCLUDE_NONE when it is not.
    CSYNC_EXCLUDE_TYPE exclusion(const QString &path, const QString &localName, bool isDirectory, bool isHidden, bool &isServerRule) const;
    QString unsupportedReason(const LocalInfo &localEntry, const QString &path) const;
    void processFile(PathTuple, const LocalInfo &, const RemoteInfo &, const SyncJournalFileRecord &);
    void processFileAnalyzeRemoteInfo(const SyncFileItemPtr &item, PathTuple, const LocalInfo &, const RemoteInfo &, const SyncJournalFileRecord &);
    void processFileAnalyzeLocalInfo(const SyncFileItemPtr &item, PathTuple, const LocalInfo &, const RemoteInfo &,
        const SyncJournalFileRecord &, QueryMode recurseQueryServer);
    // A folder that sits at the same new place on both sides while the journal knows it by its old path; true
    // when it was taken as such a move (or the journal could not be read).
    bool processFolderMovedOnBothSides(const SyncFileItemPtr &item, PathTuple path, const LocalInfo &localEntry, const RemoteInfo &serverEntry);
    void processLocalMove(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, QueryMode serverMode);
    // The server moved a folder that was moved here too, to another name in this folder: the local folder of
    // that name carrying the record's inode, whose own move is not decided yet. Its local path, or empty.
    // The server's move is then followed, and the local one gives way (see localMoveMeetsServerMove).
    QString localFolderMovedHereToo(const SyncJournalFileRecord &base, const QString &serverName);
    enum class LocalMoveOutcome { Proceed, GiveWay, Wait };
    // For the local move of the folder of this name: Wait while the server's check of a move that met it
    // runs; then is called with the answer once it is known.
    LocalMoveOutcome localMoveMeetsServerMove(const QString &name, const std::function<void(bool followed)> &then);
    // Gives the answer to what waits for it, unless one was given before; returns the answer that stands.
    bool settleServerMove(const QString &localName, bool followed);
    void checkNewLocalVirtualFile(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry);
    PathTuple applyLocalRename(const SyncFileItemPtr &item, const PathTuple &path, const SyncJournalFileRecord &base, const QString &originalPath);
    // A folder moved here that goes up as new: the temporary files of stopped downloads in it moved along.
    void moveTmpFilesWithFolder(const SyncFileItemPtr &item, const PathTuple &path, const QString &originalPath);
    // The verdict on a local file against its record, before any content is read.
    RecordedState::Verdict localVerdict(const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry) const;
    // Whether the file the journal knows at the original path is still there (then a file with its inode
    // elsewhere is no move of it).
    bool baseStillAt(const QString &place, const PathTuple &path) const;
    // What was read of the local file of that name before the analysis; null when nothing was (logged).
    const ContentReads::FileAnswer *readAnswer(const LocalInfo &localEntry) const;
    // The content of the local file against the checksum of its record, as read before the analysis; Other
    // (logged) when that was not read. Whether it was read in the tick of its change time, if asked.
    RecordedState::Content recordedContent(const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry, bool *readInChangeTick = nullptr) const;
    // The moved-folder check's answer for a folder, from what was walked before the analysis; no move (logged)
    // when no walk answered.
    bool movedFolderHoldsRecordedFile(const QString &localPath, const QString &originalPath) const;
    // The entry is no longer the file listed: this run decides nothing for it, its record stays, and another run
    // lists it afresh.
    void leaveUndecided(const SyncFileItemPtr &item, const PathTuple &path);
    // This folder is no longer the one its parent listed: as leaveUndecided, and nothing below it is looked at;
    // the run tells so (it is put off, as a file that changed during the run is).
    void leaveFolderUndecided(const QString &message);
    // An undecided folder's item, reported as put off.
    static void putOff(const SyncFileItemPtr &item, const QString &message);
    void processFileConflict(const SyncFileItemPtr &item, PathTuple, const LocalInfo &, const RemoteInfo &, const SyncJournalFileRecord &);
    void finalizeEntry(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry,
        QueryMode recurseQueryServer);
    void processFileFinalize(const SyncFileItemPtr &item, PathTuple, bool recurse, QueryMode recurseQueryLocal, QueryMode recurseQueryServer);
    void processBlacklisted(const PathTuple &, const LocalInfo &, const SyncJournalFileRecord &dbEntry);
    bool checkPermissions(const SyncFileItemPtr &item);
    MovePermissionResult evaluateMovePermissions(RemotePermissions srcPerm, const QString &srcPath, bool isDirectory);
    RemotePermissions folderPermissions() const;
    void resolvePinState(PinStateEnums::PinState parentState);
    void queueSubJob(ProcessDirectoryJob *job);

    // Something below this folder changed, so that it is not removed (see noteChange).
    bool subtreeChanged() const { return _subtreeChanged || _newFolders > 0; }
    void noteChange(const SyncFileItemPtr &item);
    void subJobFinished();
    DiscoverySingleDirectoryJob *startAsyncServerQuery();
    void startLocalListing();
    void reportDatabaseError();

    QueryMode _serverQueryMode;
    QueryMode _localQueryMode;
    QList<RemoteInfo> _serverEntries;
    QList<LocalInfo> _localEntries;
    // The inode of the local folder as its parent listed it (0 for the root, or where no listing gave it): its own
    // listing must be of that folder.
    quint64 _localInode = 0;
    // The local folders of the listing, by name, with their inodes.
    QHash<QString, quint64> _listedFolderInodes;
    bool _serverQueryDone = false;
    bool _localQueryDone = false;
    RemotePermissions _folderPermissions;
    QPointer<DiscoverySingleDirectoryJob> _serverListingJob;
    qint32 _pendingQueries = 0;
    std::deque<ProcessDirectoryJob *> _queuedSubJobs;
    QList<ProcessDirectoryJob *> _runningSubJobs;
    DiscoveryPhase *_discovery;
    PathTuple _paths;
    bool _subtreeChanged = false;
    bool _subtreeIgnored = false;
    // Something below this folder is left for the next run: this folder is not removed for it either, and its
    // record stays.
    bool _subtreeUndecided = false;
    // New child folders, each a change below until its job finds that it holds only what stays on its side.
    int _newFolders = 0;
    // This new folder is not made on the other side: it holds nothing but what stays on its own.
    bool _keptOnOneSide = false;
    // This folder is removed on one side, or lies below such a folder. Only the topmost removed folder waits
    // for the rest of the tree (what was moved out of it must be known first); the removed folders below it
    // are its own children, so that a change at any depth below keeps every folder on the way to it.
    bool _withinRemovedFolder = false;
    PinStateEnums::PinState _folderPinState = PinStateEnums::PinState::Unspecified;
    // A local listing was started and its result has not come.
    bool _localListingPending = false;
    // The merged entries, while what their analysis reads is read.
    std::map<QString, Entries> _entries;
    // The reads of the disk were started and their answers have not come.
    bool _readsPending = false;
    QHash<QString, ContentReads::FileAnswer> _readAnswers;
    // Local folders of this folder that neither a record nor the server knows, by inode.
    QHash<quint64, QString> _unknownLocalFolders;
    // Names of local folder moves waiting for the server's check of their source.
    QSet<QString> _localMovesAwaitingCheck;
    // By the local folder's name: server moves that met its local move, followed or not (unset while the
    // server's check runs), and what waits for the answer.
    struct MetServerMove
    {
        std::optional<bool> followed;
        std::vector<std::function<void(bool)>> waiting;
    };
    QHash<QString, MetServerMove> _metServerMoves;
};

}
