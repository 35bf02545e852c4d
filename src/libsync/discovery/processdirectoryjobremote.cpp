/*
 * Decides for one entry listed by the server whether it is unchanged, updated, new or the target
 * of a move, and fills the sync item to match. An entry with a journal record is judged against
 * that record; one without is looked up by file id, since a moved entry still has its record under
 * the old path. The old path may have to be checked on the server first, so an entry can be
 * finished later, from the network reply. A folder that was moved here as well is tracked in
 * _metServerMoves, where the first decision stands and tells the waiting local move whether to
 * give way.
 */
#include "discovery/processdirectoryjob.h"

#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "discovery/discoveryphase.h"
#include "filesystem/filesystem.h"
#include "networkjobs/webdav/requestetagjob.h"
#include "platform/files.h"
#include "vfs/vfs.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcDisco, "sync.discovery", QtInfoMsg)
}

namespace HVX {

using namespace CSyncEnums;
namespace fs = std::filesystem;

// Copies the server's values into the item, then picks an instruction from the journal record, the
// local entry and, for unknown entries, a search by file id. Every path either reports the entry,
// hands it to another method of the job, or leaves it to the reply of the job started below; no
// entry may take two of these.
void ProcessDirectoryJob::processFileAnalyzeRemoteInfo(
    const SyncFileItemPtr &item, PathTuple path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    item->_checksumHeader = serverEntry.checksumHeader();
    item->_fileId = serverEntry.fileId();
    item->_remotePerm = serverEntry.remotePerm();
    item->_type = serverEntry.isDirectory() ? ItemTypeDirectory : ItemTypeFile;
    item->_etag = serverEntry.etag();
    item->_listedEtag = serverEntry.listedEtag();
    // The normalized etag is compared in quoted form: for an etag of abc the listed one must give
    // exactly "abc" as a strong condition. One mismatch sets the flag for the whole discovery, and
    // nothing here resets it.
    if (!item->_listedEtag.isEmpty() && Utility::strongEtagCondition(item->_listedEtag) != '"' + item->_etag.toUtf8() + '"') {
        _discovery->_etagsListedInAnotherForm = true;
    }

    if (!serverEntry.error().isEmpty()) {
        item->setInstruction(CSYNC_INSTRUCTION_ERROR);
        // The entry is reported as an error and not analyzed further; the flag records that
        // something below this folder was left out.
        _subtreeIgnored = true;
        item->_errorString = serverEntry.error();
        qCWarning(lcDisco) << item->localName() << serverEntry.error();
        _discovery->discovered(item);
        return;
    }

    const auto takeServerTimes = [&] {
        item->_direction = SyncFileItem::Down;
        item->_modtime = serverEntry.modtime();
        item->_size = serverEntry.size();
    };

    if (dbEntry.isValid()) {
        if (dbEntry.isDirectory() != serverEntry.isDirectory()) {
            item->setInstruction(CSYNC_INSTRUCTION_TYPE_CHANGE);
            takeServerTimes();
            // The record was a folder and the server now has a file. With virtual files on, the
            // new file comes as a placeholder unless the folder is pinned to stay local.
            if (dbEntry.isDirectory() && _discovery->_syncOptions._vfs->mode() != Vfs::Mode::Off
                && _folderPinState != PinStateEnums::PinState::AlwaysLocal) {
                item->_type = ItemTypeVirtualFile;
            }
        } else if ((dbEntry.type() == ItemTypeVirtualFileDownload || localEntry.type() == ItemTypeVirtualFileDownload)
            && (localEntry.isValid() || _localQueryMode == ParentNotChanged)) {
            // A download of a virtual file was asked for, so it is synced even when the etag has
            // not changed. This needs the file to be here: either it was listed, or the local side
            // was not read because it had not changed.
            item->_direction = SyncFileItem::Down;
            item->setInstruction(CSYNC_INSTRUCTION_SYNC);
            item->_type = ItemTypeVirtualFileDownload;
            item->_size = serverEntry.size();
        } else if (dbEntry.etag() == serverEntry.etag()) {
            if (serverEntry.remotePerm() == dbEntry.remotePerm() && serverEntry.fileId() == dbEntry.fileId()) {
                // Etag, permissions and file id all match the record, so the server side has
                // nothing new. ParentNotChanged is passed as the server query mode to say so, and
                // no instruction is set here.
                processFileAnalyzeLocalInfo(item, path, localEntry, serverEntry, dbEntry, ParentNotChanged);
                return;
            }
            // Same content but other permissions or another file id: only the record needs an
            // update, no data is transferred.
            item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
            item->_direction = SyncFileItem::Down;
        } else {
            takeServerTimes();
            if (serverEntry.isDirectory()) {
                // A folder's etag also changes with its contents. The entries below get their own
                // instructions, so the folder itself needs only its metadata updated.
                item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
            } else {
                // With no local file to replace, the server's change counts as a new file. If the
                // local side was not read, the file is taken to be still there.
                item->setInstruction(localEntry.isValid() || _localQueryMode == ParentNotChanged ? CSYNC_INSTRUCTION_SYNC : CSYNC_INSTRUCTION_NEW);
            }
        }
        processFileAnalyzeLocalInfo(item, path, localEntry, serverEntry, dbEntry, _serverQueryMode);
        return;
    }

    // A new entry on the server.
    item->setInstruction(CSYNC_INSTRUCTION_NEW);
    takeServerTimes();

    // Captures by value because it may run from the network reply, long after this call has
    // returned. The item is a shared pointer, so changes made to it in the meantime are seen.
    const auto postProcessServerNew = [this, localEntry, item, path, serverEntry, dbEntry]() {
        if (!localEntry.isValid() && item->_type == ItemTypeFile && _discovery->_syncOptions._vfs->mode() != Vfs::Mode::Off
            && _folderPinState != PinStateEnums::PinState::AlwaysLocal) {
            item->_type = ItemTypeVirtualFile;
        }
        processFileAnalyzeLocalInfo(item, path, localEntry, serverEntry, dbEntry, _serverQueryMode);
    };

    // Something of this name exists here already, so the search for a server move below is
    // skipped. Only the case of a folder moved on both sides is tried first.
    if (localEntry.isValid()) {
        if (!processFolderMovedOnBothSides(item, path, localEntry, serverEntry)) {
            postProcessServerNew();
        }
        return;
    }

    // Is it the destination of a move on the server whose source is still here, unchanged?
    bool done = false;
    // Set once a request is under way. The reply handler then owns the entry, and going on below
    // as well would process it twice.
    bool waiting = false;
    // Several records can carry the same file id. Returning with done set ends the search;
    // returning without it lets the next record be tried as the source.
    const bool ok = _discovery->_journal->getFileRecordsByFileId(serverEntry.fileId(), [&](const SyncJournalFileRecord &base) {
        if (done || !base.isValid()) {
            return;
        }
        if (base.type() == ItemTypeVirtualFileDownload) {
            // The file was moved while its download was still requested. The instruction stays
            // NEW, and as the type is no longer ItemTypeFile, postProcessServerNew does not turn
            // it back into a placeholder.
            item->_type = ItemTypeVirtualFileDownload;
            done = true;
            return;
        }
        if (base.type() == ItemTypeVirtualFileDehydration) {
            done = true;
            return;
        }
        if (base.isDirectory() != item->isDirectory()) {
            qCInfo(lcDisco) << "file types different, not a rename";
            done = true;
            return;
        }
        // A moved file must have kept its etag, as otherwise its content may differ from the local
        // copy. Folders are exempt, since their etag may change along with their contents.
        if (!serverEntry.isDirectory() && base.etag() != serverEntry.etag()) {
            qCInfo(lcDisco) << "file etag different, not a rename";
            done = true;
            return;
        }

        const QString originalPath = base.path();
        if (_discovery->isRenamed(originalPath)) {
            qCInfo(lcDisco) << "folder already has a rename entry, skipping";
            return;
        }

        const QString adjustedOriginalPath = _discovery->adjustRenamedPath(originalPath, SyncFileItem::Up);
        const QString localPath = _discovery->_localDir + adjustedOriginalPath;
        // Where the folder is here when it was moved here too, to another name.
        QString movedHereToo;
        if (base.isDirectory()) {
            std::error_code ec;
            if (!fs::is_directory(FileSystem::toFilesystemPath(localPath), ec)) {
                movedHereToo = localFolderMovedHereToo(base, serverEntry.name());
                if (movedHereToo.isEmpty()) {
                    qCInfo(lcDisco) << "Local directory does not exist anymore." << adjustedOriginalPath;
                    return;
                }
                qCInfo(lcDisco) << "Moved here too, to" << movedHereToo << ": the server's move is followed" << originalPath;
            }
        } else {
            std::error_code ec;
            const auto status = fs::symlink_status(FileSystem::toFilesystemPath(localPath), ec);
            // symlink_status looks at a link itself, so one with a missing target still counts as
            // existing.
            if (ec || !fs::exists(status)) {
                // A source that cannot be read counts as missing: no rename is made from it.
                qCInfo(lcDisco) << "Local file does not exist anymore." << adjustedOriginalPath;
                return;
            }
            const auto mtime = PlatformLayer::Files::modificationTime(FileSystem::toFilesystemPath(localPath));
            const auto size = fs::is_regular_file(status) ? static_cast<qint64>(fs::file_size(FileSystem::toFilesystemPath(localPath), ec)) : -1;
            // The local file must still match the record, or a rename would carry local edits
            // along as if they were synced. With a recorded size of 20 and the same time, a file
            // of 25 bytes is no source, and the entry stays new unless another record fits.
            // Anything but a regular file gets size -1.
            if (ec || !mtime || fs::is_directory(status) || *mtime != base.modtime() || size != base.size()) {
                qCInfo(lcDisco) << "The file has changed locally, not a rename." << originalPath;
                return;
            }
        }

        if (base.isVirtualFile()) {
            item->_type = ItemTypeVirtualFile;
        }

        // Turns the item into a rename. The local path is worked out when this runs, so renames
        // found while waiting for the server are taken into account. The path is passed by
        // reference because the caller goes on with the changed original and local paths.
        const auto renameBase = [this, item, base, originalPath, movedHereToo](PathTuple &p) {
            const QString adjusted = movedHereToo.isEmpty() ? _discovery->adjustRenamedPath(originalPath, SyncFileItem::Up) : movedHereToo;
            if (!movedHereToo.isEmpty()) {
                // Gone from the old place on both sides, yet the records stay for the move.
                _discovery->_staleRecordPaths.remove(originalPath);
            }
            _discovery->_serverRenames.insert(originalPath, p._targetPath);
            item->_modtime = base.modtime();
            item->_inode = base.inode();
            item->_changeTime = base.changeTime();
            item->setInstruction(CSYNC_INSTRUCTION_RENAME);
            item->_direction = SyncFileItem::Down;
            item->_renameTarget = p._targetPath;
            item->setLocalName(adjusted);
            item->_journalPath = originalPath;
            p._originalPath = originalPath;
            p._localPath = adjusted;
            qCInfo(lcDisco) << "Rename detected (down) " << item->localName() << " -> " << item->_renameTarget;
        };

        // Moves met here are stored by bare name: "docs/New" gives "New". For an ordinary move the
        // string is empty, and settleServerMove then finds nothing to settle.
        const QString movedHereName = movedHereToo.section(QLatin1Char('/'), -1);
        if (!movedHereToo.isEmpty() && _discovery->_deletedItems.contains(originalPath)) {
            // A removal of the old place was found, so it is still listed on one side: no move to follow.
            settleServerMove(movedHereName, false);
            qCInfo(lcDisco) << "Local directory does not exist anymore." << adjustedOriginalPath;
            return;
        }
        // If the old path was already found to be deleted, its removal is cancelled and the move
        // is certain without asking the server. The item is then a rename and reaches the last
        // call of this method.
        const auto [wasDeleted, oldEtag] = _discovery->findAndCancelDeletedJob(originalPath);
        Q_UNUSED(oldEtag);
        if (wasDeleted) {
            renameBase(path);
            // The folder met here follows the move: its own move, waiting or still to come, gives way.
            settleServerMove(movedHereName, true);
            done = true;
            return;
        }

        // The server must confirm that the source is gone.
        _pendingQueries++;
        auto *job = new RequestEtagJob(_discovery->_account, _discovery->_baseUrl, _discovery->_remoteFolder + originalPath, this);
        connect(job, &AbstractNetworkJob::finishedSignal, this,
            [this, job, originalPath, postProcessServerNew, renameBase, path, item, movedHereName]() mutable {
                _pendingQueries--;
                // Queued with a zero timer so that it runs after this handler has dealt with the
                // entry.
                QTimer::singleShot(0, _discovery, &DiscoveryPhase::startMoreJobs);
                const int status = job->httpStatusCode();
                // The local folder met on the way may have been left out meanwhile (excluded): then it is
                // not followed either.
                const bool followed = !movedHereName.isEmpty() && settleServerMove(movedHereName, status == 404 && !_discovery->isRenamed(originalPath));
                // 207 means the old path still exists on the server, so this entry is a separate
                // new one. The same holds if another entry claimed the source during the wait, or
                // if the met local folder is not followed.
                if (status == 207 || _discovery->isRenamed(originalPath) || (!movedHereName.isEmpty() && !followed)) {
                    postProcessServerNew();
                    return;
                }
                if (status == 404) {
                    // A removal of the old path may have been found during the wait. It has to be
                    // cancelled, or the source would be deleted instead of moved.
                    _discovery->findAndCancelDeletedJob(originalPath);
                    renameBase(path);
                    // Moved in from elsewhere: a folder removed on the other side stays for it.
                    _subtreeChanged = true;
                    processFileFinalize(item, path, item->isDirectory(), NormalQuery, _serverQueryMode);
                    return;
                }
                // Reached only by moves without a met local folder: with one, every status but 404
                // has already been treated as new above.
                Q_EMIT _discovery->fatalError(tr("Error while doing a rename, unhandled status code: %1").arg(status));
            });
        job->start();
        done = true;
        waiting = true;
    });
    // The journal could not be read, so it is unknown whether this is a move. Nothing is decided
    // for the entry.
    if (!ok) {
        reportDatabaseError();
        return;
    }
    if (waiting) {
        return;
    }
    // Still NEW means that no record qualified as the source of a move.
    if (item->instruction() == CSYNC_INSTRUCTION_NEW) {
        postProcessServerNew();
        return;
    }
    processFileAnalyzeLocalInfo(item, path, localEntry, serverEntry, dbEntry, _serverQueryMode);
}

// Finds the local folder that carries the inode of the recorded one and returns its path, or an
// empty string. A hit is entered as undecided in _metServerMoves, so the caller must settle it on
// every path that follows.
QString ProcessDirectoryJob::localFolderMovedHereToo(const SyncJournalFileRecord &base, const QString &serverName)
{
    const auto found = _unknownLocalFolders.constFind(base.inode());
    // A folder already met by one server move is not offered to a second.
    if (found == _unknownLocalFolders.cend() || _metServerMoves.contains(*found)) {
        return {};
    }
    const QString name = *found;
    // Entries are taken in the order of their names: one before this is decided unless it waits for the
    // server's check of its source.
    if (name < serverName && !_localMovesAwaitingCheck.contains(name)) {
        return {};
    }
    const QString localPath = _paths.childPaths(name)._localPath;
    // An inode number alone proves little, as it can be reused; the folder must also pass this
    // check against the recorded path.
    if (!movedFolderHoldsRecordedFile(localPath, base.path())) {
        return {};
    }
    _metServerMoves.insert(name, {});
    return localPath;
}

// Called for a local move to learn whether a server move has claimed the same folder. The callback
// is kept, and later run by settleServerMove, only when the result is Wait; otherwise the caller
// acts on the result itself.
ProcessDirectoryJob::LocalMoveOutcome ProcessDirectoryJob::localMoveMeetsServerMove(const QString &name, const std::function<void(bool)> &then)
{
    const auto met = _metServerMoves.find(name);
    if (met == _metServerMoves.end()) {
        return LocalMoveOutcome::Proceed;
    }
    if (!met->followed) {
        met->waiting.push_back(then);
        return LocalMoveOutcome::Wait;
    }
    return *met->followed ? LocalMoveOutcome::GiveWay : LocalMoveOutcome::Proceed;
}

// Fixes the outcome of a met folder and returns the one in force, which can differ from the
// argument: if false was settled before, a later true still returns false. A name that was never
// met gives false.
bool ProcessDirectoryJob::settleServerMove(const QString &localName, bool followed)
{
    const auto met = _metServerMoves.find(localName);
    if (met == _metServerMoves.end()) {
        return false;
    }
    if (met->followed) {
        return *met->followed;
    }
    met->followed = followed;
    // The outcome is stored and the list emptied before any callback runs, so a callback that asks
    // again gets an answer instead of being queued. The iterator is not used afterwards, as
    // callbacks may change the map.
    const auto waiting = std::exchange(met->waiting, {});
    for (const auto &then : waiting) {
        then(followed);
    }
    return followed;
}

// Returns true when the entry is dealt with, which includes a reported database error, and the
// caller must then stop. False means that it is to be handled as new on the server.
bool ProcessDirectoryJob::processFolderMovedOnBothSides(
    const SyncFileItemPtr &item, PathTuple path, const LocalInfo &localEntry, const RemoteInfo &serverEntry)
{
    // A run stopped between a folder's move and the commit of its records leaves this behind. Taken for new
    // on both sides, the folder's entries would lose their history: what the server deleted would come back
    // and every entry changed on one side would become a conflict.
    if (!serverEntry.isDirectory() || !localEntry.isDirectory() || localEntry.inode() == 0 || serverEntry.fileId().isEmpty()) {
        return false;
    }
    SyncJournalFileRecord base;
    const bool ok = _discovery->_journal->getFileRecordsByFileId(serverEntry.fileId(), [&](const SyncJournalFileRecord &record) {
        // The record must match both sides, the file id for the server and the inode for the local
        // folder, and must lie under another path than this one.
        if (!base.isValid() && record.isDirectory() && record.inode() == localEntry.inode() && record.path() != path._originalPath) {
            base = record;
        }
    });
    if (!ok) {
        reportDatabaseError();
        return true;
    }
    if (!base.isValid() || _discovery->isRenamed(base.path())) {
        return false;
    }
    const QString originalPath = base.path();
    std::error_code ec;
    // If the old place still exists, or cannot be checked, the folder is not taken as moved.
    if (fs::exists(FileSystem::toFilesystemPath(_discovery->_localDir + _discovery->adjustRenamedPath(originalPath, SyncFileItem::Up)), ec) || ec) {
        return false;
    }
    // A freed inode number goes to new folders too: the folder is the journal's only when all the journal
    // holds below the old path is here as well, else that history would delete the server's entries.
    const QString localFolder = _discovery->_localDir + path._localPath;
    // Holds the first recorded path that is not here with the same kind. Once it is set, the
    // remaining records are passed over without touching the disk.
    QString missing;
    const bool listed = _discovery->_journal->getFilesBelowPath(originalPath, [&](const SyncJournalFileRecord &record) {
        if (!missing.isEmpty()) {
            return;
        }
        std::error_code statusError;
        // Swaps the old prefix for the new one: with "A" moved to "B", the record "A/x/f" leaves
        // "/x/f" and is looked up as "B/x/f".
        const auto status = fs::symlink_status(FileSystem::toFilesystemPath(localFolder + record.path().mid(originalPath.size())), statusError);
        if (statusError || !fs::exists(status) || fs::is_directory(status) != record.isDirectory()) {
            missing = record.path();
        }
    });
    if (!listed) {
        reportDatabaseError();
        return true;
    }
    if (!missing.isEmpty()) {
        qCInfo(lcDisco) << "Not moved on both sides, the folder lacks" << missing;
        return false;
    }

    qCInfo(lcDisco) << "Moved on both sides already, only the records follow:" << originalPath << "->" << path._targetPath;
    // The old path is gone on both sides and would otherwise count as removed. Its removal is
    // cancelled and its records are kept, as the rename needs them.
    _discovery->findAndCancelDeletedJob(originalPath);
    _discovery->_staleRecordPaths.remove(originalPath);
    // Entered for both directions, because the folder has moved on the server and here.
    _discovery->_serverRenames.insert(originalPath, path._targetPath);
    _discovery->_localRenames.insert(originalPath, path._targetPath);
    item->setInstruction(CSYNC_INSTRUCTION_RENAME);
    item->_direction = SyncFileItem::Down;
    item->_renameTarget = path._targetPath;
    item->_journalPath = originalPath;
    item->_inode = base.inode();
    item->_changeTime = base.changeTime();
    path._originalPath = originalPath;
    finalizeEntry(item, path, localEntry, serverEntry, NormalQuery);
    return true;
}

}
