/*
 * Works out what the local state of one directory entry means for the sync and writes the result
 * into its item as instruction, direction and type. The item arrives carrying what the server side
 * found, and this is weighed against the local listing and the journal record. An entry without a
 * record goes on to a move check that looks up the journal by inode and may wait for a server
 * reply, counted in _pendingQueries meanwhile. File contents are not read here: verdicts come from
 * answers gathered beforehand. Moves, cancelled removals and undecided paths are shared through
 * _discovery, so the order in which entries are handled matters.
 */
#include "discovery/processdirectoryjob.h"

#include "common/checksums/checksumheader.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "discovery/discoveryphase.h"
#include "filesystem/recordedstate.h"
#include "networkjobs/webdav/requestetagjob.h"
#include "vfs/vfs.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

namespace {
Q_LOGGING_CATEGORY(lcDisco, "sync.discovery", QtInfoMsg)
}

namespace HVX {

using namespace CSyncEnums;

// Reads the instruction already on the item as the server's verdict, so the server side has to be
// analysed first. The cases run in a fixed order: nothing local, same kind as recorded, recorded
// but changed, and no record. Later cases rely on the earlier ones having returned.
void ProcessDirectoryJob::processFileAnalyzeLocalInfo(const SyncFileItemPtr &item, PathTuple path, const LocalInfo &localEntry,
    const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry, QueryMode recurseQueryServer)
{
    // In ParentNotChanged mode the server was not asked, so the journal speaks for it: a valid
    // record means the entry is there even though serverEntry is invalid.
    const bool noServerEntry = (_serverQueryMode != ParentNotChanged && !serverEntry.isValid())
        || (_serverQueryMode == ParentNotChanged && !dbEntry.isValid());
    if (noServerEntry) {
        // The finalize lambda captures this parameter by reference, so the changed mode is what
        // finalizeEntry receives.
        recurseQueryServer = ParentDontExist;
    }

    const auto instruction = item->instruction();
    // Taken from the instruction as it arrived. The setInstruction calls further down do not alter
    // it, so it goes on meaning "the server changed this".
    bool serverModified = instruction == CSYNC_INSTRUCTION_NEW || instruction == CSYNC_INSTRUCTION_SYNC
        || instruction == CSYNC_INSTRUCTION_RENAME || instruction == CSYNC_INSTRUCTION_TYPE_CHANGE;
    // If the local folder was not listed, localEntry is empty and the record tells whether the
    // file is virtual.
    const bool isVirtual = localEntry.isVirtualFile() || (_localQueryMode == ParentNotChanged && dbEntry.isVirtualFile());
    // A requested download or a type change must keep its type and instruction, so neither is
    // reduced to a metadata update below.
    const bool typeFixed = item->_type == ItemTypeVirtualFileDownload || instruction == CSYNC_INSTRUCTION_TYPE_CHANGE;
    if (serverModified && isVirtual && !typeFixed) {
        // A server change to a virtual file only refreshes the placeholder.
        item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
        item->_type = ItemTypeVirtualFile;
        serverModified = false;
    }
    if (dbEntry.isVirtualFile() && !typeFixed) {
        item->_type = ItemTypeVirtualFile;
    }
    if (serverModified) {
        noteChange(item);
    }

    // Captures by reference, so it passes on the state at the time of the call. Instruction,
    // direction and type have to be set before it runs.
    const auto finalize = [&] { finalizeEntry(item, path, localEntry, serverEntry, recurseQueryServer); };
    const auto dehydrate = [&] {
        item->_direction = SyncFileItem::Down;
        item->setInstruction(CSYNC_INSTRUCTION_SYNC);
        item->_type = ItemTypeVirtualFileDehydration;
    };
    // The checksum is dropped because it belongs to the earlier content. Size and modtime then
    // describe what is on the disk, which is what goes up.
    const auto takeLocalMetadata = [&] {
        item->_checksumHeader.clear();
        item->_size = localEntry.size();
        item->_modtime = localEntry.modtime();
    };

    // An invalid local entry has two meanings: the folder was not listed, or the entry is gone
    // from the disk. Only the second may become a removal on the server.
    if (!localEntry.isValid()) {
        // Not listed, so the record stands for the local state. An entry missing on the server is
        // removed here; otherwise only a pending dehydration needs work.
        if (_localQueryMode == ParentNotChanged && dbEntry.isValid()) {
            if (noServerEntry) {
                item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
                item->_direction = SyncFileItem::Down;
            } else if (dbEntry.type() == ItemTypeVirtualFileDehydration) {
                dehydrate();
            }
            finalize();
            return;
        }
        // Neither side has the entry and only the record is left. The path is noted and there is
        // nothing to finalize.
        if (noServerEntry) {
            qCInfo(lcDisco) << "Stale DB entry";
            _discovery->_staleRecordPaths.insert(path._originalPath);
            return;
        }
        // Deleted locally and unchanged on the server: the deletion goes up. A server change wins
        // over it, since the instruction from the server side is kept. The deletion is also held
        // back where the record says the server has ignored files.
        if (!serverModified && !dbEntry.serverHasIgnoredFiles()) {
            item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
            item->_direction = SyncFileItem::Up;
        }
        finalize();
        return;
    }

    item->_inode = localEntry.inode();
    item->_changeTime = localEntry.changeTime();
    // Taken in the second of its change time, the state may miss a write still to come in that second, however
    // late it is recorded.
    item->_readInChangeTick = RecordedState::recordedInChangeTick(localEntry.changeTime());

    if (dbEntry.isValid() && dbEntry.isDirectory() == localEntry.isDirectory()) {
        // A placeholder is not compared with the record. It either goes because the server entry
        // is gone or keeps what the server side decided.
        if (localEntry.isVirtualFile()) {
            if (noServerEntry) {
                item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
                item->_direction = SyncFileItem::Down;
            }
            finalize();
            return;
        }
        // A folder that is still a folder counts as unchanged whatever its times are; the
        // comparison below is for files.
        bool unchangedLocally = localEntry.isDirectory();
        // The inode or change time to be recorded again.
        bool recordAgain = false;
        if (!localEntry.isDirectory()) {
            switch (localVerdict(path, localEntry, dbEntry)) {
            case RecordedState::Verdict::Same:
                unchangedLocally = true;
                // A record without a change time takes this one.
                recordAgain = dbEntry.changeTime() != localEntry.changeTime();
                break;
            case RecordedState::Verdict::ContentDecides: {
                bool readInChangeTick = false;
                const auto content = recordedContent(localEntry, dbEntry, &readInChangeTick);
                // The file changed between listing and reading, so neither "same" nor "changed"
                // can be claimed. This has to come before the test below, which would take it for
                // a local change.
                if (content == RecordedState::Content::NotAsListed) {
                    leaveUndecided(item, path);
                    finalize();
                    return;
                }
                unchangedLocally = content == RecordedState::Content::AsRecorded;
                if (unchangedLocally) {
                    item->_readInChangeTick = readInChangeTick;
                    // Still in the tick of its change, a check once stays as it is.
                    const qint64 toRecord = item->_readInChangeTick ? RecordedState::ChangeTimeCheckOnce : localEntry.changeTime();
                    // With a recorded change time of 100, a file now at 160 and equal content, 160
                    // is recorded and the next run need not read it again. If it was read within
                    // its change tick and the record already holds ChangeTimeCheckOnce with the
                    // same inode, nothing is written.
                    recordAgain = toRecord != dbEntry.changeTime() || localEntry.inode() != dbEntry.inode();
                } else {
                    qCInfo(lcDisco) << "Size and time as recorded, the content is not:" << path._localPath;
                }
                break;
            }
            // unchangedLocally stays false, and control falls through to the code for locally
            // changed entries.
            case RecordedState::Verdict::Changed:
                break;
            }
        }
        // With no local edit to lose, a removal on the server can be carried out here. A locally
        // changed file does not get here and is uploaded as new instead.
        if (unchangedLocally) {
            if (noServerEntry) {
                item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
                item->_direction = SyncFileItem::Down;
            } else if (dbEntry.type() == ItemTypeVirtualFileDehydration || localEntry.type() == ItemTypeVirtualFileDehydration) {
                dehydrate();
            } else if (!serverModified && (recordAgain || _discovery->_syncOptions._vfs->needsMetadataUpdate(*item))) {
                item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
                item->_direction = SyncFileItem::Down;
            }
            finalize();
            return;
        }
    }

    if (dbEntry.isValid()) {
        // Changed locally: a type change, or a file with another modtime or size.
        if (serverModified) {
            // Both sides changed since the record was made, so neither may simply overwrite the
            // other.
            processFileConflict(item, path, localEntry, serverEntry, dbEntry);
            finalize();
            return;
        }
        if (dbEntry.isDirectory() != localEntry.isDirectory()) {
            item->setInstruction(CSYNC_INSTRUCTION_TYPE_CHANGE);
            item->_direction = SyncFileItem::Up;
            takeLocalMetadata();
            item->_type = localEntry.isDirectory() ? ItemTypeDirectory : ItemTypeFile;
            _subtreeChanged = true;
            finalize();
            return;
        }
        // A local edit outlives a removal on the server: without a server entry there is nothing
        // to update, so the file goes up as new.
        item->setInstruction(noServerEntry ? CSYNC_INSTRUCTION_NEW : CSYNC_INSTRUCTION_SYNC);
        item->_direction = SyncFileItem::Up;
        takeLocalMetadata();
        _subtreeChanged = true;
        // A mail file whose content did not change needs no upload. Its time changed: only a sum that tells
        // contents apart can show that.
        if (path._originalPath.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive) && localEntry.size() == dbEntry.size()
            && ChecksumHeader::isTrusted(dbEntry.checksumHeader())) {
            // Runs after the upload was set up, so each outcome either replaces that instruction
            // or, for Other, leaves it standing.
            switch (recordedContent(localEntry, dbEntry)) {
            case RecordedState::Content::AsRecorded:
                qCInfo(lcDisco) << "NOTE: Checksums are identical, file did not actually change: " << path._localPath;
                item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
                // takeLocalMetadata has cleared the checksum. Since the content is proven equal,
                // the recorded one still holds and is put back.
                item->_checksumHeader = dbEntry.checksumHeader();
                break;
            case RecordedState::Content::NotAsListed:
                leaveUndecided(item, path);
                break;
            case RecordedState::Content::Other:
                break;
            }
        }
        finalize();
        return;
    }

    // No journal record.
    if (localEntry.isVirtualFile() && !noServerEntry) {
        // With a server entry but no record, the server side must have reported a change, which
        // the code at the top turned into a metadata update for a virtual file.
        HV_ASSERT(item->instruction() == CSYNC_INSTRUCTION_UPDATE_METADATA);
        HV_ASSERT(item->_type == ItemTypeVirtualFile);
        finalize();
        return;
    }
    // New on both sides under the same name, with no record to tell which came first.
    if (serverModified) {
        processFileConflict(item, path, localEntry, serverEntry, dbEntry);
        finalize();
        return;
    }

    // Set up as a plain upload first. The move check may turn it into a rename, and where it
    // refuses, the item is already right as a new entry.
    item->setInstruction(CSYNC_INSTRUCTION_NEW);
    item->_direction = SyncFileItem::Up;
    takeLocalMetadata();
    item->_type = localEntry.isDirectory() ? ItemTypeDirectory : localEntry.isVirtualFile() ? ItemTypeVirtualFile : ItemTypeFile;
    noteChange(item);
    processLocalMove(item, path, localEntry, recurseQueryServer);
}

// Looks for a journal record with the entry's inode and decides whether the entry is that record
// moved. Expects an item prepared as a new upload. It may return with nothing finalized: the rest
// then happens in a callback, which can call this method again from the start.
void ProcessDirectoryJob::processLocalMove(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, QueryMode serverMode)
{
    const auto finalize = [&] {
        // Same as finalizeEntry, with no server entry.
        finalizeEntry(item, path, localEntry, RemoteInfo(), serverMode);
    };

    // A server move of the same folder, to another name here, is waited for and followed.
    const auto giveWay = [this, path] {
        qCInfo(lcDisco) << "The server moved the folder elsewhere, its move is followed:" << path._localPath;
        // The entry is not finalized, as the followed server move takes it over. The zero timer
        // lets the current call finish before more jobs start.
        QTimer::singleShot(0, _discovery, &DiscoveryPhase::startMoreJobs);
    };
    if (item->isDirectory()) {
        // Runs after a Wait outcome, so it first takes back the pending query counted below. If
        // the server move was not followed, the whole check is repeated, because the state may
        // have changed meanwhile.
        const auto outcome = localMoveMeetsServerMove(localEntry.name(), [=, this](bool followed) {
            _pendingQueries--;
            if (followed) {
                giveWay();
            } else {
                processLocalMove(item, path, localEntry, serverMode);
                QTimer::singleShot(0, _discovery, &DiscoveryPhase::startMoreJobs);
            }
        });
        if (outcome == LocalMoveOutcome::Wait) {
            // Counts the wait as an open query until the callback above lowers the count again.
            _pendingQueries++;
            return;
        }
        if (outcome == LocalMoveOutcome::GiveWay) {
            giveWay();
            return;
        }
    }

    const SyncJournalFileRecord base = _discovery->_journal->getFileRecordByInode(localEntry.inode());
    if (base.hasError()) {
        reportDatabaseError();
        return;
    }
    const QString originalPath = base.path();

    enum class Move { Yes, No, Undecided };
    // Cheap comparisons come first, those needing file or folder answers later. No means a new
    // entry; Undecided means the disk changed under the listing and nothing may be concluded. It
    // also writes the checksum and the change tick flag into the item.
    const auto isMove = [&] {
        if (!base.isValid()) {
            qCInfo(lcDisco) << "Not a move, no item in db with inode" << localEntry.inode();
            return Move::No;
        }
        // A file system may hand out the inode of a deleted entry again, so an equal inode alone
        // proves nothing.
        if (base.isDirectory() != item->isDirectory()) {
            qCInfo(lcDisco) << "Not a move, types don't match" << base.type() << item->_type << localEntry.type();
            return Move::No;
        }
        // Folders and records of virtual files are exempt from this comparison.
        if (!localEntry.isDirectory() && !base.isVirtualFile() && (base.modtime() != localEntry.modtime() || base.size() != localEntry.size())) {
            qCInfo(lcDisco).nospace() << "Not a move, mtime or size differs, "
                                      << "modtime:" << base.modtime() << " " << localEntry.modtime() << ", "
                                      << "size:" << base.size() << " " << localEntry.size();
            return Move::No;
        }
        // Below a folder moved here the base is looked for at its new place too: found there, this entry
        // is another name of it (a hard link), not the base moved.
        const QString basePlace = _discovery->adjustRenamedPath(originalPath, SyncFileItem::Up);
        // Say the record is "A/f" and folder A was renamed to B here, so basePlace is "B/f". If
        // "B/f" exists while "B/g" is examined, "B/g" is a second name of the same file and not a
        // move.
        if (baseStillAt(originalPath, path) || (basePlace != originalPath && baseStillAt(basePlace, path))) {
            qCInfo(lcDisco) << "Not a move, base file still exists at" << originalPath << basePlace;
            return Move::No;
        }
        if (!base.checksumHeader().isEmpty() && item->_type == ItemTypeFile && base.type() == ItemTypeFile) {
            // Read where the file is now: below a renamed folder its old place is gone. Equal size and
            // modtime alone do not prove the content, so a checksum that cannot be made refuses the move.
            const auto *read = readAnswer(localEntry);
            if (read && read->notAsListed) {
                return Move::Undecided;
            }
            // The sum is made in the manner of the recorded header, so that the two can be
            // compared as they stand. A missing answer gives an empty sum and refuses the move.
            const QByteArray made = read ? read->checksumLike(base.checksumHeader()) : QByteArray();
            if (made.isEmpty()) {
                qCInfo(lcDisco) << "Not a move, no checksum of" << path._localPath;
                return Move::No;
            }
            // Kept even if the move is refused below: it was made from the file as it is now, so
            // it also fits the upload.
            item->_checksumHeader = made;
            qCInfo(lcDisco) << "checking checksum of potential rename " << path._localPath << item->_checksumHeader << base.checksumHeader();
            if (item->_checksumHeader != base.checksumHeader()) {
                qCInfo(lcDisco) << "Not a move, checksums differ";
                return Move::No;
            }
        }
        if (base.checksumHeader().isEmpty() && item->_type == ItemTypeFile) {
            // Nothing tells the content: a rewrite that kept size and time would be taken for the recorded one.
            // The record the move leaves has the next run look at the file, which then goes up.
            item->_readInChangeTick = true;
        }
        // One recorded source can be moved only once. A second claimant, such as another hard
        // link, is treated as new.
        if (_discovery->isRenamed(originalPath)) {
            qCInfo(lcDisco) << "Not a move, base path already renamed";
            return Move::No;
        }
        if (item->isDirectory() && _discovery->_movedFolderCheck.notAsListed(path._localPath)) {
            qCInfo(lcDisco) << "Not decided, the folder walked is no longer the one listed:" << path._localPath;
            return Move::Undecided;
        }
        // Having the inode is weak evidence for a folder, so at least one recorded file has to be
        // found in it as well.
        if (item->isDirectory() && !movedFolderHoldsRecordedFile(path._localPath, originalPath)) {
            qCInfo(lcDisco) << "Not a move, the folder holds none of the files recorded below" << originalPath;
            return Move::No;
        }
        return Move::Yes;
    };

    switch (isMove()) {
    case Move::Yes:
        break;
    case Move::No:
        checkNewLocalVirtualFile(item, path, localEntry);
        finalize();
        return;
    case Move::Undecided:
        // Nor is its source removed on the server for it: that waits for the next run as well.
        if (!_discovery->findAndCancelDeletedJob(originalPath).first) {
            _discovery->_undecidedSources.insert(originalPath);
        }
        _discovery->_journal->schedulePathForRemoteDiscovery(originalPath);
        // For a folder, putOff has to follow this call, because this one sets the instruction to
        // NONE and putOff replaces it with IGNORE.
        leaveUndecided(item, path);
        if (item->isDirectory()) {
            // Nothing below it is looked at either.
            putOff(item, tr("»%1« is no longer the folder that was listed").arg(_discovery->_localDir + path._localPath));
            // Handed over directly instead of through finalize, which would lead on into the
            // folder.
            _discovery->discovered(item);
            return;
        }
        finalize();
        return;
    }

    const auto perms = evaluateMovePermissions(base.remotePerm(), originalPath, item->isDirectory());
    if (!perms.sourceOk || !perms.targetOk) {
        qCInfo(lcDisco) << "Move without permission to rename base file, "
                        << "source:" << perms.sourceOk << ", target:" << perms.targetOk << ", targetNew:" << perms.targetNewOk;
        // Falls back to a new entry at the target. The source is then an ordinary local deletion
        // unless the block below prevents it.
        checkNewLocalVirtualFile(item, path, localEntry);
        moveTmpFilesWithFolder(item, path, originalPath);
        finalize();
        if (!perms.targetNewOk) {
            // The upload is refused too: the source must come back.
            if (!_discovery->findAndCancelDeletedJob(originalPath).first) {
                qCInfo(lcDisco) << "Preventing future remove on source" << originalPath;
                _discovery->_pathsToRestore.insert(originalPath + QLatin1Char('/'));
            } else {
                // The removal had already been found and is now cancelled. Dropping the record,
                // with what lies below it, and scheduling the path makes the next run see the
                // source as new on the server and fetch it.
                qCInfo(lcDisco) << "Undid remove instruction on source" << originalPath;
                _discovery->_journal->deleteFileRecord(originalPath, true);
                _discovery->_journal->schedulePathForRemoteDiscovery(originalPath.toUtf8());
                _discovery->_anotherSyncNeeded = true;
            }
        }
        return;
    }

    // The source is the entry of the record's id: a removal found of another entry at its path is not its own.
    const auto [wasDeleted, oldEtag] = _discovery->findAndCancelDeletedJob(originalPath, base.fileId());
    // The removal found for this id is the other half of the move, so the server need not be asked
    // about the source.
    if (wasDeleted) {
        // If the removed source still had the recorded ETag, nothing below it changed on the
        // server and the journal can answer for the children. Otherwise they have to be queried.
        const QueryMode childServerMode = oldEtag == base.etag() ? ParentNotChanged : NormalQuery;
        const PathTuple renamed = applyLocalRename(item, path, base, originalPath);
        finalizeEntry(item, renamed, localEntry, RemoteInfo(), childServerMode);
        return;
    }

    // Is the source still where the journal says, on the server?
    _pendingQueries++;
    // The server is asked at the path it uses now, with its own folder moves taken into account,
    // not at the path in the journal.
    auto *job = new RequestEtagJob(_discovery->_account, _discovery->_baseUrl,
        _discovery->_remoteFolder + _discovery->adjustRenamedPath(originalPath, SyncFileItem::Down), this);
    if (item->isDirectory()) {
        // Marks the folder's move as open while the request runs. The reply takes the mark away
        // before it checks for a server move again.
        _localMovesAwaitingCheck.insert(localEntry.name());
    }
    // Captures copies, since the reference parameters are gone when the reply arrives.
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, path, item, localEntry, base, originalPath, serverMode, giveWay] {
        const int status = job->httpStatusCode();
        const QString etag = job->etag();
        // Another entry made at the old path since (another id) is not the source, whatever its ETag.
        const bool otherEntry = DiscoveryPhase::isOtherEntry(job->fileId(), base.fileId());
        if (otherEntry) {
            qCInfo(lcDisco) << "The server holds another entry at" << originalPath << "now:" << job->fileId();
        }
        const auto decide = [=, this] {
            // A file with a new ETag has other content on the server, and renaming it would hide
            // that change. A folder may differ, as its children are then queried. isRenamed is
            // asked again because another entry may have claimed the source during the request.
            const bool refused =
                status == 404 || otherEntry || (etag != base.etag() && !item->isDirectory()) || _discovery->isRenamed(originalPath);
            if (refused) {
                qCInfo(lcDisco) << "Can't rename because the etag has changed or the directory is gone" << originalPath;
                checkNewLocalVirtualFile(item, path, localEntry);
                moveTmpFilesWithFolder(item, path, originalPath);
                processFileFinalize(item, path, item->isDirectory(), NormalQuery, serverMode);
            } else {
                // The removal of the source may have been found while the request was running; it
                // must not be carried out beside the rename.
                _discovery->findAndCancelDeletedJob(originalPath);
                const PathTuple renamed = applyLocalRename(item, path, base, originalPath);
                // Equal ETags let the journal answer for the server below this entry; a folder
                // whose ETag changed has its children queried.
                processFileFinalize(item, renamed, item->isDirectory(), NormalQuery, etag == base.etag() ? ParentNotChanged : NormalQuery);
            }
            _pendingQueries--;
            QTimer::singleShot(0, _discovery, &DiscoveryPhase::startMoreJobs);
        };
        _localMovesAwaitingCheck.remove(localEntry.name());
        // Asked a second time, because the server's own move of the folder may have turned up
        // since the request was sent.
        const auto outcome = localMoveMeetsServerMove(localEntry.name(), [=, this](bool followed) {
            if (followed) {
                _pendingQueries--;
                giveWay();
            } else {
                decide();
            }
        });
        // Wait has no branch: the query stays counted, and the callback lowers the count through
        // decide or on its own. Each path must lower it exactly once.
        if (outcome == LocalMoveOutcome::Proceed) {
            decide();
        } else if (outcome == LocalMoveOutcome::GiveWay) {
            _pendingQueries--;
            giveWay();
        }
    });
    job->start();
}

void ProcessDirectoryJob::moveTmpFilesWithFolder(const SyncFileItemPtr &item, const PathTuple &path, const QString &originalPath)
{
    // Its inode is the journal's and nothing is left at the old place: the folder on the disk is the one the
    // journal knew, and what the client made in it is still the client's to remove.
    if (item->isDirectory() && !_discovery->_journal->moveDownloadTmpFilesBelow(originalPath, path._localPath)) {
        reportDatabaseError();
    }
}

// Turns the item into a rename on the server and records it in _localRenames. The returned paths
// name the source for the journal and for the server, while the local and target paths stay those
// of the new place. Callers must have settled all refusals first, as nothing here is undone.
ProcessDirectoryJob::PathTuple ProcessDirectoryJob::applyLocalRename(
    const SyncFileItemPtr &item, const PathTuple &path, const SyncJournalFileRecord &base, const QString &originalPath)
{
    // Source path as the server has it now. If the server moved the parent folder, this differs
    // from originalPath, which remains the key into the journal.
    const QString adjustedOriginalPath = _discovery->adjustRenamedPath(originalPath, SyncFileItem::Down);
    _discovery->_localRenames.insert(originalPath, path._targetPath);
    item->_renameTarget = path._targetPath;
    item->setLocalName(adjustedOriginalPath);
    item->_journalPath = originalPath;
    // These fields are taken from the record, not from the disk, so that the rename carries the
    // known state of the source.
    item->_modtime = base.modtime();
    item->_inode = base.inode();
    item->setInstruction(CSYNC_INSTRUCTION_RENAME);
    item->_direction = SyncFileItem::Up;
    item->_fileId = base.fileId();
    item->_remotePerm = base.remotePerm();
    item->_etag = base.etag();
    // A record type that asks for a download or a dehydration is reduced to the plain kind, since
    // the rename only moves the entry.
    item->_type = base.type() == ItemTypeVirtualFileDownload ? ItemTypeVirtualFile
        : base.type() == ItemTypeVirtualFileDehydration      ? ItemTypeFile
                                                              : base.type();
    qCInfo(lcDisco) << "Rename detected (up) " << item->localName() << " -> " << item->_renameTarget;

    PathTuple renamed = path;
    renamed._originalPath = originalPath;
    renamed._serverPath = adjustedOriginalPath;
    return renamed;
}

// Tells a rename within this folder from a move out of another one, as they need different
// permissions. Null permissions count as unknown and allow the step.
ProcessDirectoryJob::MovePermissionResult ProcessDirectoryJob::evaluateMovePermissions(RemotePermissions srcPerm, const QString &srcPath, bool isDirectory)
{
    const RemotePermissions destPerms = folderPermissions();
    const QString &parentOriginal = _paths._originalPath;
    // With parent "A", the source "A/x" has its last slash at 1, the length of "A", so it is a
    // rename. "A/b/x" has it at 3 and "AB/x" at 2, so both are moves although they start with "A".
    const bool isRename = srcPath.startsWith(parentOriginal) && srcPath.lastIndexOf(QLatin1Char('/')) == parentOriginal.size();
    const bool targetNewOk = destPerms.isNull()
        || destPerms.hasPermission(isDirectory ? RemotePermissions::PermissionAddSubfolder : RemotePermissions::PermissionAddFile);
    // A rename adds nothing to the folder, so it does not need the permission to add. targetNewOk
    // is returned separately to tell whether a fallback upload would be accepted.
    const bool targetOk = isRename || targetNewOk;
    const bool sourceOk =
        srcPerm.isNull() || srcPerm.hasPermission(isRename ? RemotePermissions::PermissionRename : RemotePermissions::PermissionMove);
    return {sourceOk, targetOk, targetNewOk};
}

// Prefers the permissions held by this job and falls back to those of the folder's item. Without
// either the result is null, which evaluateMovePermissions treats as allowed.
RemotePermissions ProcessDirectoryJob::folderPermissions() const
{
    if (!_folderPermissions.isNull()) {
        return _folderPermissions;
    }
    return _dirItem ? _dirItem->_remotePerm : _folderPermissions;
}

// A placeholder without a record has no content to upload, so the NEW instruction is replaced. Has
// to run before the item is finalized; ordinary files pass untouched.
void ProcessDirectoryJob::checkNewLocalVirtualFile(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry)
{
    if (!localEntry.isVirtualFile()) {
        return;
    }
    if (_discovery->_syncOptions._vfs->isDehydratedPlaceholder(_discovery->_localDir + path._localPath)) {
        qCWarning(lcDisco) << "Wiping virtual file without db entry for" << path._localPath;
        item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
        item->_direction = SyncFileItem::Down;
    } else {
        qCWarning(lcDisco) << "Virtual file without db entry for" << path._localPath << "but looks odd, keeping";
        item->setInstruction(CSYNC_INSTRUCTION_IGNORE);
    }
}

// Only Same can be overruled here. For a path known to have been written, equal metadata is not
// enough and the content has to be compared.
RecordedState::Verdict ProcessDirectoryJob::localVerdict(const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry) const
{
    const auto verdict = RecordedState::compare(
        FileSystem::FileChangedInfo::fromSyncJournalFileRecord(dbEntry), FileSystem::FileChangedInfo::fromLocalInfo(localEntry));
    if (verdict == RecordedState::Verdict::Same && _discovery->_writtenPaths.count(path._localPath) > 0) {
        // Written in place where nothing else shows it: the content tells.
        return RecordedState::Verdict::ContentDecides;
    }
    return verdict;
}

bool ProcessDirectoryJob::baseStillAt(const QString &place, const PathTuple &path) const
{
    if (!QFile::exists(_discovery->_localDir + place)) {
        return false;
    }
    // On such a file system the old spelling may still be found: after "Doc.txt" became "doc.txt",
    // a lookup of "Doc.txt" can succeed. Only an identical spelling then counts as still there.
    if (Utility::fsCasePreserving() && place.compare(path._localPath, Qt::CaseInsensitive) == 0) {
        // A change of case alone is a move.
        return place == path._localPath;
    }
    return true;
}

// The pointer leads into _readAnswers and must not be kept beyond a change of that container. Null
// means no read was prepared, and callers then avoid claiming equal content.
const ContentReads::FileAnswer *ProcessDirectoryJob::readAnswer(const LocalInfo &localEntry) const
{
    const auto found = _readAnswers.constFind(localEntry.name());
    if (found == _readAnswers.cend()) {
        // Never read here instead: this is the thread of the windows.
        qCWarning(lcDisco) << "Nothing was read of" << localEntry.name() << "in" << _paths._localPath << "before its analysis";
        return nullptr;
    }
    return &*found;
}

// In doubt it answers Other, so that an unproven file is handled as changed and an edit is not
// missed. The optional flag is written only when there is a usable answer, so callers have to
// initialise it.
RecordedState::Content ProcessDirectoryJob::recordedContent(const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry, bool *readInChangeTick) const
{
    // Without a checksum the content is another one, unread.
    if (!ChecksumHeader::parseChecksumHeader(dbEntry.checksumHeader()).isValid()) {
        return RecordedState::Content::Other;
    }
    const auto *read = readAnswer(localEntry);
    if (!read) {
        return RecordedState::Content::Other;
    }
    if (read->notAsListed) {
        return RecordedState::Content::NotAsListed;
    }
    if (readInChangeTick) {
        *readInChangeTick = read->readInChangeTick;
    }
    return read->recorded;
}

bool ProcessDirectoryJob::movedFolderHoldsRecordedFile(const QString &localPath, const QString &originalPath) const
{
    const auto answer = _discovery->_movedFolderCheck.knownAnswer(*_discovery->_journal, localPath, originalPath);
    if (!answer) {
        qCWarning(lcDisco) << "No walk answered for" << localPath << "as" << originalPath << ": taken for no move";
    }
    // No answer counts as no move: the folder is then uploaded as new instead of renaming a source
    // that may be unrelated.
    return answer.value_or(false);
}

// Withdraws the decision for this run and makes sure the entry comes up again: its path is
// scheduled for remote discovery and another sync is requested.
void ProcessDirectoryJob::leaveUndecided(const SyncFileItemPtr &item, const PathTuple &path)
{
    qCInfo(lcDisco) << path._localPath << "is no longer the file that was listed: nothing is decided for it in this run";
    item->setInstruction(CSYNC_INSTRUCTION_NONE);
    item->_direction = SyncFileItem::None;
    // The folders above are not removed for it.
    _subtreeUndecided = true;
    // What the server changed of it would otherwise be taken as seen with its folders' ETags.
    _discovery->_journal->schedulePathForRemoteDiscovery(path._originalPath);
    // For an entry inside a renamed folder the two paths differ, for example "A/f" and "B/f", and
    // both are scheduled.
    if (path._targetPath != path._originalPath) {
        _discovery->_journal->schedulePathForRemoteDiscovery(path._targetPath);
    }
    _discovery->_anotherSyncNeeded = true;
}

void ProcessDirectoryJob::leaveFolderUndecided(const QString &message)
{
    // The order matters: putOff must have the last word on the instruction, or the folder would
    // end with NONE and its message would go unreported.
    leaveUndecided(_dirItem, _paths);
    putOff(_dirItem, message);
    if (!_dirItem->_renameTarget.isEmpty()) {
        // Nor is the source of its move removed on the server for it.
        _discovery->_undecidedSources.insert(_paths._originalPath);
    }
}

void ProcessDirectoryJob::putOff(const SyncFileItemPtr &item, const QString &message)
{
    // Reported, so that the run does not pass it over as done and the next one lists it again.
    item->setInstruction(CSYNC_INSTRUCTION_IGNORE);
    item->_status = SyncFileItem::Message;
    item->_errorString = tr("%1. It is looked at again in the next run.").arg(message);
}

}
