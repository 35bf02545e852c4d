#include "discovery/processdirectoryjob.h"

#include "abstractnetworkjob/abstractnetworkjob.h"
#include "common/checksums/checksumheader.h"
#include "common/journal/syncjournaldb.h"
#include "discovery/discoveryphase.h"
#include "discovery/discoverysinglelocaldirectoryjob.h"
#include "theme/theme.h"
#include "vfs/vfs.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <map>

namespace {
Q_LOGGING_CATEGORY(lcDisco, "sync.discovery", QtInfoMsg)
}

namespace HVX {

using namespace CSyncEnums;

ProcessDirectoryJob::ProcessDirectoryJob(DiscoveryPhase *data, PinStateEnums::PinState basePinState, QObject *parent)
    : QObject(parent)
    , _serverQueryMode(NormalQuery)
    , _localQueryMode(NormalQuery)
    , _discovery(data)
{
    resolvePinState(basePinState);
}

ProcessDirectoryJob::ProcessDirectoryJob(
    const PathTuple &path, const SyncFileItemPtr &dirItem, QueryMode queryLocal, QueryMode queryServer, ProcessDirectoryJob *parent)
    : QObject(parent)
    , _dirItem(dirItem)
    , _serverQueryMode(queryServer)
    , _localQueryMode(queryLocal)
    , _discovery(parent->_discovery)
    , _paths(path)
    , _withinRemovedFolder(parent->_withinRemovedFolder)
{
    _localInode = parent->_listedFolderInodes.value(path._localPath.mid(path._localPath.lastIndexOf(QLatin1Char('/')) + 1));
    resolvePinState(parent->_folderPinState);
}

void ProcessDirectoryJob::start()
{
    qCInfo(lcDisco) << "STARTING" << _paths._serverPath << _serverQueryMode << _paths._localPath << _localQueryMode;

    if (_serverQueryMode == NormalQuery) {
        _serverListingJob = startAsyncServerQuery();
    } else {
        _serverQueryDone = true;
    }

    if (_localQueryMode == NormalQuery && _discovery->_shouldDiscoverLocally && !_discovery->_shouldDiscoverLocally(_paths._localPath)
        && (_paths._localPath == _paths._originalPath || !_discovery->_shouldDiscoverLocally(_paths._originalPath))) {
        _localQueryMode = ParentNotChanged;
    }

    if (_localQueryMode == NormalQuery) {
        startLocalListing();
    } else {
        _localQueryDone = true;
    }

    if (_localQueryDone && _serverQueryDone) {
        process();
    }
}

DiscoverySingleDirectoryJob *ProcessDirectoryJob::startAsyncServerQuery()
{
    auto *serverJob = new DiscoverySingleDirectoryJob(_discovery->_account, _discovery->_baseUrl, _discovery->_remoteFolder + _paths._serverPath, this);
    if (!_dirItem) {
        serverJob->_isRootPath = true;
    }
    connect(serverJob, &DiscoverySingleDirectoryJob::etag, this, &ProcessDirectoryJob::etag);
    _discovery->_activeJobCount++;
    _pendingQueries++;
    connect(serverJob, &DiscoverySingleDirectoryJob::finished, this, [this, serverJob](const auto &results) {
        _serverListingJob.clear();
        _discovery->_activeJobCount--;
        _pendingQueries--;
        if (results) {
            _serverEntries = *results;
            _serverQueryDone = true;
            if (_localQueryDone) {
                process();
            }
            return;
        }
        const int code = results.error().code;
        const QString message = results.error().message;
        qCWarning(lcDisco) << "Server error in directory" << _paths._serverPath << code;
        if (serverJob->_isRootPath && code == 404) {
            Q_EMIT _discovery->fatalError(tr("This Space is currently unavailable"));
            return;
        }
        if (_dirItem && code >= 403) {
            // The folder is skipped with the server's reason; its parent goes on.
            _dirItem->setInstruction(CSYNC_INSTRUCTION_IGNORE);
            _dirItem->_errorString = message;
            abort();
            Q_EMIT finished();
            return;
        }
        Q_EMIT _discovery->fatalError(tr("Server replied with an error while reading directory »%1«: %2")
                                          .arg(_paths._serverPath.isEmpty() ? QStringLiteral("/") : _paths._serverPath, message));
    });
    connect(serverJob, &DiscoverySingleDirectoryJob::firstDirectoryPermissions, this,
        [this](const RemotePermissions &perms) { _folderPermissions = perms; });
    serverJob->start();
    return serverJob;
}

void ProcessDirectoryJob::startLocalListing()
{
    auto *localJob = new DiscoverySingleLocalDirectoryJob(_discovery->_account, _discovery->_localDir + _paths._localPath, _localInode,
        _discovery->_syncOptions._vfs);
    _discovery->_activeJobCount++;
    _pendingQueries++;
    _localListingPending = true;

    connect(localJob, &DiscoverySingleLocalDirectoryJob::itemDiscovered, _discovery, &DiscoveryPhase::itemDiscovered);
    connect(localJob, &DiscoverySingleLocalDirectoryJob::childIgnored, this, [this](bool b) { _subtreeIgnored = b; });
    // Whether this is the listing's end: one that comes after the job was aborted is dropped.
    const auto ends = [this] {
        if (!std::exchange(_localListingPending, false)) {
            return false;
        }
        _discovery->_activeJobCount--;
        _pendingQueries--;
        return true;
    };
    connect(localJob, &DiscoverySingleLocalDirectoryJob::finishedFatalError, this, [this, ends](const QString &msg) {
        if (!ends()) {
            return;
        }
        // The listing of the server would only add a second error for the same run.
        abort();
        Q_EMIT _discovery->fatalError(msg);
    });
    connect(localJob, &DiscoverySingleLocalDirectoryJob::finishedNonFatalError, this, [this, ends](const QString &msg) {
        if (!ends()) {
            return;
        }
        // The folder is done with either way: what its server listing brings would come after its end.
        abort();
        if (_dirItem) {
            _dirItem->setInstruction(CSYNC_INSTRUCTION_IGNORE);
            _dirItem->_errorString = msg;
            Q_EMIT finished();
        } else {
            Q_EMIT _discovery->fatalError(msg);
        }
    });
    connect(localJob, &DiscoverySingleLocalDirectoryJob::finishedNotAsListed, this, [this, ends](const QString &msg) {
        if (!ends()) {
            return;
        }
        abort();
        if (!_dirItem) {
            Q_EMIT _discovery->fatalError(msg);
            return;
        }
        leaveFolderUndecided(msg);
        Q_EMIT finished();
    });
    connect(localJob, &DiscoverySingleLocalDirectoryJob::finished, this, [this, ends](const QList<LocalInfo> &results) {
        if (!ends()) {
            return;
        }
        _localEntries = results;
        _localQueryDone = true;
        if (_serverQueryDone) {
            process();
        }
    });

    QThreadPool::globalInstance()->start(localJob);
}

void ProcessDirectoryJob::abort()
{
    // Disconnected first: an aborted request reports at once, and that report is no result of this run. What the
    // job still waits for no longer counts against the phase's limit of parallel listings.
    if (_serverListingJob) {
        _serverListingJob->disconnect(this);
        _serverListingJob->abort();
        _serverListingJob.clear();
        _discovery->_activeJobCount--;
    }
    // A local listing cannot be stopped, nor reads that run; their results are dropped when they come.
    if (std::exchange(_localListingPending, false)) {
        _discovery->_activeJobCount--;
    }
    if (std::exchange(_readsPending, false)) {
        _discovery->_activeJobCount--;
    }
    const auto requests = findChildren<AbstractNetworkJob *>(Qt::FindDirectChildrenOnly);
    for (auto *request : requests) {
        request->disconnect(this);
        request->abort();
    }
}

void ProcessDirectoryJob::process()
{
    HV_ASSERT(_localQueryDone && _serverQueryDone);

    // Names compare by their code units: a and A are two entries.
    _entries.clear();
    for (const auto &e : std::as_const(_serverEntries)) {
        _entries[e.name()].serverEntry = e;
    }
    _serverEntries.clear();

    const bool dbOk = _discovery->_journal->listFilesInPath(_paths._originalPath, [&](const SyncJournalFileRecord &rec) {
        _entries[rec.name()].dbEntry = rec;
    });
    if (!dbOk) {
        reportDatabaseError();
        return;
    }

    // A name that did not survive decoding stands for no other entry: it is matched with none, reported, and
    // the entry is left alone on both sides.
    QList<LocalInfo> undecodable;
    for (const auto &e : std::as_const(_localEntries)) {
        if (e.nameDecodes()) {
            _entries[e.name()].localEntry = e;
            if (e.isDirectory()) {
                _listedFolderInodes.insert(e.name(), e.inode());
            }
        } else {
            undecodable.append(e);
        }
    }
    _localEntries.clear();
    for (const auto &e : std::as_const(undecodable)) {
        const QString path = _paths.childPaths(e.name())._targetPath;
        handleExcluded(path, e.name(), e.isDirectory(), e.isHidden(), unsupportedReason(e, path));
    }

    for (const auto &[name, e] : _entries) {
        if (e.localEntry.isValid() && e.localEntry.isDirectory() && e.localEntry.inode() != 0 && !e.dbEntry.isValid() && !e.serverEntry.isValid()) {
            _unknownLocalFolders.insert(e.localEntry.inode(), name);
        }
    }

    ContentReads reads = plannedReads(_entries);
    if (reads.isEmpty()) {
        processEntries();
        return;
    }
    // Read on the thread pool, waited for as a listing is.
    _discovery->_activeJobCount++;
    _pendingQueries++;
    _readsPending = true;
    SyncJournalDb *journal = _discovery->_journal;
    const QString localDir = _discovery->_localDir;
    const std::atomic<bool> *cancelled = _discovery->_poolTasks.cancelledFlag();
    _discovery->_poolTasks.run(
        this, [reads = std::move(reads), journal, localDir, cancelled] { return reads.read(*journal, localDir, cancelled); },
        [this](const ContentReads::Answers &answers) {
            if (!std::exchange(_readsPending, false)) {
                return;
            }
            _discovery->_activeJobCount--;
            _pendingQueries--;
            for (const auto &walk : answers.walks) {
                _discovery->_movedFolderCheck.merge(walk);
            }
            _readAnswers = answers.files;
            processEntries();
        });
}

void ProcessDirectoryJob::processEntries()
{
    const auto entries = std::exchange(_entries, {});
    for (const auto &[name, e] : entries) {
        const PathTuple path = _paths.childPaths(name);

        if (handleExcluded(path._targetPath, e.localEntry.name(), e.localEntry.isDirectory() || e.serverEntry.isDirectory(),
                isHidden(name, e.localEntry), unsupportedReason(e.localEntry, path._targetPath))) {
            if (!e.localEntry.isValid() && e.dbEntry.isValid()) {
                qCWarning(lcDisco) << "Removing db entry for non existing ignored file:" << path._originalPath;
                _discovery->_journal->deleteFileRecord(path._originalPath, true);
            }
            // A folder left out is not moved to follow the server.
            settleServerMove(name, false);
            continue;
        }

        if (_serverQueryMode == InBlackList || _discovery->isInSelectiveSyncBlackList(path._originalPath)) {
            processBlacklisted(path, e.localEntry, e.dbEntry);
            settleServerMove(name, false);
            continue;
        }
        processFile(path, e.localEntry, e.serverEntry, e.dbEntry);
    }
    QTimer::singleShot(0, _discovery, &DiscoveryPhase::startMoreJobs);
}

bool ProcessDirectoryJob::isHidden(const QString &name, const LocalInfo &localEntry)
{
    if (Theme::instance()->enableVeskBranding() && name == QLatin1String(".sys.admin#recall#")) {
        return localEntry.isHidden();
    }
    return localEntry.isHidden() || name.startsWith(QLatin1Char('.'));
}

bool ProcessDirectoryJob::isAnalysed(const QString &name, const Entries &e, const PathTuple &path) const
{
    if (!unsupportedReason(e.localEntry, path._targetPath).isEmpty()) {
        return false;
    }
    bool isServerRule = false;
    if (exclusion(path._targetPath, e.localEntry.name(), e.localEntry.isDirectory() || e.serverEntry.isDirectory(), isHidden(name, e.localEntry), isServerRule)
        != CSYNC_EXCLUDE_NONE) {
        return false;
    }
    return _serverQueryMode != InBlackList && !_discovery->isInSelectiveSyncBlackList(path._originalPath);
}

ContentReads ProcessDirectoryJob::plannedReads(const std::map<QString, Entries> &entries)
{
    // The analysis below decides with these reads; what it may need is read, a little more rather than less.
    ContentReads reads;
    SyncJournalDb &journal = *_discovery->_journal;
    for (const auto &[name, e] : entries) {
        const LocalInfo &local = e.localEntry;
        const RemoteInfo &server = e.serverEntry;
        const SyncJournalFileRecord &db = e.dbEntry;
        // Links and special files are left out below; a file to dehydrate is read as any other.
        const bool localFile = local.isValid() && !local.isDirectory() && !local.isVirtualFile();
        const bool localFolder = local.isValid() && local.isDirectory();
        const bool serverFolderOnly = server.isValid() && server.isDirectory() && !local.isValid() && !db.isValid() && !server.fileId().isEmpty();
        if (!localFile && !localFolder && !serverFolderOnly) {
            continue;
        }
        const PathTuple path = _paths.childPaths(name);
        // What needs no read is passed over before the exclusion rules, which cost more than the rest.
        const bool known = localFile && db.isValid() && !db.isDirectory();
        const auto verdict = known ? localVerdict(path, local, db) : RecordedState::Verdict::Changed;
        if ((known && verdict == RecordedState::Verdict::Same) || (localFolder && (db.isValid() || server.isValid()))) {
            continue;
        }
        if (!isAnalysed(name, e, path)) {
            continue;
        }
        const QString absolutePath = _discovery->_localDir + path._localPath;

        if (localFile) {
            // Both sides changed: the conflict check compares the local content with the server's, unless a
            // recorded upload of this client says what the server holds.
            const bool serverChanged = server.isValid() && !server.isDirectory() && !db.isVirtualFile() && (!db.isValid() || db.etag() != server.etag());
            const auto upload = serverChanged && !server.checksumHeader().isEmpty() ? journal.getUploadInfo(path._originalPath) : SyncJournalDb::UploadInfo();
            const bool conflictCheck = serverChanged && !(upload._valid && upload._contentChecksum == server.checksumHeader());
            const bool withServerChecksum = conflictCheck && local.size() == server.size() && ChecksumHeader::isTrusted(server.checksumHeader());
            if (withServerChecksum) {
                reads.checksumLike(name, absolutePath, local.inode(), server.checksumHeader());
            }
            if (known) {
                // The server's checksum in the record's type tells whether the content is the recorded one.
                const bool toldByServerChecksum = withServerChecksum
                    && ChecksumHeader::parseChecksumHeader(server.checksumHeader()).type() == ChecksumHeader::parseChecksumHeader(db.checksumHeader()).type();
                const bool isMail = path._originalPath.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive);
                // With another modification time only a sum that tells contents apart shows an unchanged one.
                const bool comparedWhenTouched = local.size() == db.size() && ChecksumHeader::isTrusted(db.checksumHeader()) && !toldByServerChecksum;
                if (verdict == RecordedState::Verdict::ContentDecides || (comparedWhenTouched && (isMail || conflictCheck))) {
                    reads.compareWithRecord(name, absolutePath, local.inode(), local.changeTime(), db.checksumHeader());
                }
            } else if (!db.isValid() && !server.isValid()) {
                // A move candidate: the checksum of its base tells its content.
                const auto base = journal.getFileRecordByInode(local.inode());
                if (base.isValid() && base.type() == ItemTypeFile && !base.checksumHeader().isEmpty() && base.modtime() == local.modtime()
                    && base.size() == local.size() && !baseStillAt(base.path(), path)) {
                    reads.checksumLike(name, absolutePath, local.inode(), base.checksumHeader());
                }
            }
        } else if (localFolder) {
            // A folder moved here: the moved-folder check walks it.
            const auto base = journal.getFileRecordByInode(local.inode());
            if (base.isValid() && base.isDirectory() && !baseStillAt(base.path(), path)
                && !_discovery->_movedFolderCheck.knownAnswer(journal, path._localPath, base.path())) {
                reads.walk(path._localPath, base.path(), local.inode());
            }
        } else {
            // Moved on the server, and here to a folder of another name (see localFolderMovedHereToo).
            journal.getFileRecordsByFileId(server.fileId(), [&](const SyncJournalFileRecord &base) {
                if (!base.isValid() || !base.isDirectory()) {
                    return;
                }
                const auto found = _unknownLocalFolders.constFind(base.inode());
                if (found == _unknownLocalFolders.cend()) {
                    return;
                }
                const QString localPath = _paths.childPaths(*found)._localPath;
                if (!_discovery->_movedFolderCheck.knownAnswer(journal, localPath, base.path())) {
                    reads.walk(localPath, base.path(), base.inode());
                }
            });
        }
    }
    return reads;
}

void ProcessDirectoryJob::processFile(PathTuple path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    const auto validity = [](bool valid, QueryMode mode) -> const char * {
        return valid ? "true" : (mode == ParentNotChanged ? "db" : "false");
    };
    qCInfo(lcDisco).nospace() << "Processing (db|local|remote) " << path._originalPath << " | valid: " << dbEntry.isValid() << "/"
                              << validity(localEntry.isValid(), _localQueryMode) << "/" << validity(serverEntry.isValid(), _serverQueryMode)
                              << " | mtime: " << dbEntry.modtime() << "/" << localEntry.modtime() << "/" << serverEntry.modtime()
                              << " | size: " << dbEntry.size() << "/" << localEntry.size() << "/" << serverEntry.size()
                              << " | etag: " << dbEntry.etag() << "//" << serverEntry.etag() << " | checksum: " << dbEntry.checksumHeader()
                              << "//" << serverEntry.checksumHeader() << " | perm: " << dbEntry.remotePerm().toString() << "//"
                              << serverEntry.remotePerm().toString() << " | fileid: " << dbEntry.fileId() << "//" << serverEntry.fileId()
                              << " | inode: " << dbEntry.inode() << "/" << localEntry.inode() << "/"
                              << " | type: " << dbEntry.type() << "/" << localEntry.type() << "/"
                              << (serverEntry.isDirectory() ? ItemTypeDirectory : ItemTypeFile);

    if (_discovery->isRenamed(path._originalPath)) {
        qCDebug(lcDisco) << "Ignoring renamed";
        return;
    }
    if (_discovery->_undecidedSources.contains(path._originalPath)) {
        // Its move is left for the next run, and so is the entry.
        qCInfo(lcDisco) << "Left for the next run with its move:" << path._originalPath;
        _subtreeUndecided = true;
        return;
    }

    auto item = SyncFileItem::fromSyncJournalFileRecord(dbEntry);
    item->setLocalName(path._targetPath);
    item->_journalPath = path._originalPath;
    item->_previousSize = dbEntry.size();
    item->_previousModtime = dbEntry.modtime();
    if (item->_type == ItemTypeVirtualFileDownload) {
        item->_type = ItemTypeVirtualFile;
    } else if (item->_type == ItemTypeVirtualFileDehydration) {
        item->_type = ItemTypeFile;
    }

    if (serverEntry.isValid()) {
        processFileAnalyzeRemoteInfo(item, path, localEntry, serverEntry, dbEntry);
        return;
    }

    if (_serverQueryMode == ParentNotChanged && dbEntry.isValid()
        && (dbEntry.type() == ItemTypeVirtualFileDownload || localEntry.type() == ItemTypeVirtualFileDownload)
        && (localEntry.isValid() || _localQueryMode == ParentNotChanged)) {
        item->_direction = SyncFileItem::Down;
        item->setInstruction(CSYNC_INSTRUCTION_SYNC);
        item->_type = ItemTypeVirtualFileDownload;
    }

    processFileAnalyzeLocalInfo(item, path, localEntry, serverEntry, dbEntry, _serverQueryMode);
}

void ProcessDirectoryJob::queueSubJob(ProcessDirectoryJob *job)
{
    connect(job, &ProcessDirectoryJob::finished, this, &ProcessDirectoryJob::subJobFinished);
    _queuedSubJobs.push_back(job);
}

int ProcessDirectoryJob::processSubJobs(int nbJobs)
{
    if (_queuedSubJobs.empty() && _runningSubJobs.isEmpty() && _pendingQueries == 0) {
        _pendingQueries = -1;
        if (_dirItem) {
            const bool changedBelow = subtreeChanged();
            if (changedBelow && _dirItem->instruction() == CSYNC_INSTRUCTION_REMOVE) {
                // Something below changed: the folder is made again on the side where it was deleted.
                _dirItem->setInstruction(CSYNC_INSTRUCTION_NEW);
                _dirItem->_direction = _dirItem->_direction == SyncFileItem::Up ? SyncFileItem::Down : SyncFileItem::Up;
            }
            if (changedBelow && _dirItem->instruction() == CSYNC_INSTRUCTION_TYPE_CHANGE && _dirItem->_type != ItemTypeDirectory) {
                _dirItem->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
                if (_dirItem->_direction == SyncFileItem::Up) {
                    _dirItem->_type = ItemTypeDirectory;
                    _dirItem->_direction = SyncFileItem::Down;
                }
            }
            if (_subtreeUndecided && _dirItem->instruction() == CSYNC_INSTRUCTION_REMOVE) {
                _dirItem->setInstruction(CSYNC_INSTRUCTION_NONE);
            }
            if (_subtreeIgnored && _dirItem->instruction() == CSYNC_INSTRUCTION_REMOVE) {
                _dirItem->setInstruction(CSYNC_INSTRUCTION_NONE);
                if (!_dirItem->_isSelectiveSync) {
                    // Kept on one side only for what stays there: a record would say that the folder is on
                    // both, and what is put into it later would go to a folder that is not there.
                    _discovery->_keptFolderRecords.insert(_paths._originalPath);
                }
            } else if (_subtreeIgnored && !changedBelow && _dirItem->instruction() == CSYNC_INSTRUCTION_NEW && _dirItem->isDirectory()
                && !_dirItem->_isRestoration) {
                // It holds nothing but what stays on its side: it is made on the other once something to sync comes.
                _dirItem->setInstruction(CSYNC_INSTRUCTION_NONE);
                _keptOnOneSide = true;
            }
        }
        Q_EMIT finished();
    }

    int started = 0;
    // A copy: a child that finishes in here leaves the list at once.
    const auto running = _runningSubJobs;
    for (auto *rj : running) {
        started += rj->processSubJobs(nbJobs - started);
        if (started >= nbJobs) {
            return started;
        }
    }

    while (started < nbJobs && !_queuedSubJobs.empty()) {
        auto *f = _queuedSubJobs.front();
        _queuedSubJobs.pop_front();
        _runningSubJobs.append(f);
        f->start();
        started++;
    }
    return started;
}

void ProcessDirectoryJob::subJobFinished()
{
    auto *job = qobject_cast<ProcessDirectoryJob *>(sender());
    HV_ASSERT(job);

    _subtreeIgnored |= job->_subtreeIgnored;
    _subtreeUndecided |= job->_subtreeUndecided;
    _subtreeChanged |= job->subtreeChanged();
    if (job->_keptOnOneSide && _newFolders > 0) {
        --_newFolders;
    }

    if (job->_dirItem) {
        _discovery->discovered(job->_dirItem);
    }

    const auto count = _runningSubJobs.removeAll(job);
    HV_ASSERT(count == 1);
    job->deleteLater();
    QTimer::singleShot(0, _discovery, &DiscoveryPhase::startMoreJobs);
}

void ProcessDirectoryJob::noteChange(const SyncFileItemPtr &item)
{
    // A new folder counts once its own job knows that it stays new.
    if (item->isDirectory() && item->instruction() == CSYNC_INSTRUCTION_NEW) {
        ++_newFolders;
    } else {
        _subtreeChanged = true;
    }
}

void ProcessDirectoryJob::reportDatabaseError()
{
    // The job ends with the run, it never finishes. The error is told from the event loop: this may run within a
    // call of the journal, which holds the journal, and the run's end waits for reads on the pool that may wait
    // for the journal.
    ++_pendingQueries;
    const QString message = tr("Error while reading the database");
    QMetaObject::invokeMethod(_discovery, [discovery = _discovery, message] { Q_EMIT discovery->fatalError(message); }, Qt::QueuedConnection);
}

void ProcessDirectoryJob::resolvePinState(PinStateEnums::PinState parentState)
{
    _folderPinState = parentState;
    if (_localQueryMode != ParentDontExist) {
        if (const auto state = _discovery->_syncOptions._vfs->pinState(_paths._localPath)) {
            _folderPinState = *state;
        }
    }
}

}
