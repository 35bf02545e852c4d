#include "discovery/processdirectoryjob.h"

#include "common/checksums/checksumheader.h"
#include "common/journal/syncjournaldb.h"
#include "discovery/discoveryphase.h"
#include "excludes/excludedfiles.h"

#include <QtCore/QLoggingCategory>

#include <optional>

namespace {
Q_LOGGING_CATEGORY(lcDisco, "sync.discovery", QtInfoMsg)

// Two checksum headers tell of one content only when they are of one type that tells contents apart.
bool sameContent(const QByteArray &a, const QByteArray &b)
{
    if (a.isEmpty() || !HVX::ChecksumHeader::isTrusted(a)) {
        return false;
    }
    const auto parsed = HVX::ChecksumHeader::parseChecksumHeader(a);
    return parsed.isValid() && parsed == HVX::ChecksumHeader::parseChecksumHeader(b);
}
}

namespace HVX {

using namespace CSyncEnums;

CSYNC_EXCLUDE_TYPE ProcessDirectoryJob::exclusion(const QString &path, const QString &localName, bool isDirectory, bool isHidden, bool &isServerRule) const
{
    auto excluded = _discovery->_excludedFiles->traversalPatternMatch(path, isDirectory ? ItemTypeDirectory : ItemTypeFile);

    isServerRule = false;
    if (excluded == CSYNC_EXCLUDE_NONE && !_discovery->_invalidFilenameRegex.pattern().isEmpty()
        && path.contains(_discovery->_invalidFilenameRegex)) {
        excluded = CSYNC_EXCLUDE_INVALID_NAME;
        isServerRule = true;
    }
    if (excluded == CSYNC_EXCLUDE_AND_REMOVE) {
        return excluded;
    }
    if (excluded == CSYNC_EXCLUDE_NONE && _discovery->_ignoreHiddenFiles && isHidden) {
        excluded = CSYNC_EXCLUDE_HIDDEN;
    }
    if (excluded == CSYNC_EXCLUDE_NONE && !localName.isEmpty() && _discovery->_serverBlacklistedFiles.contains(localName)) {
        excluded = CSYNC_EXCLUDE_SERVER_BLACKLIST;
        isServerRule = true;
    }
    return excluded;
}

bool ProcessDirectoryJob::handleExcluded(const QString &path, const QString &localName, bool isDirectory, bool isHidden, const QString &unsupportedReason)
{
    bool isServerRule = false;
    const auto excluded = exclusion(path, localName, isDirectory, isHidden, isServerRule);
    if (excluded == CSYNC_EXCLUDE_AND_REMOVE) {
        Q_EMIT _discovery->silentlyExcluded(path);
        return true;
    }
    if (excluded == CSYNC_EXCLUDE_NONE && unsupportedReason.isEmpty()) {
        return false;
    }

    auto item = SyncFileItemPtr::create(path);
    item->_journalPath = path;
    item->setInstruction(CSYNC_INSTRUCTION_IGNORE);
    if (!unsupportedReason.isEmpty()) {
        item->_errorString = unsupportedReason;
    } else {
        switch (excluded) {
        case CSYNC_EXCLUDE_BY_LIST:
            item->_errorString = tr("The file is listed on the ignore list.");
            item->_status = SyncFileItem::Excluded;
            break;
        case CSYNC_EXCLUDE_INVALID_NAME: {
            const QString &file = item->localName();
            if (file.endsWith(QLatin1Char('.'))) {
                item->_errorString = tr("File names ending with a period are not supported on this file system.");
                break;
            }
            QChar invalid;
            for (const char c : {'\\', ':', '?', '*', '"', '<', '>', '|'}) {
                if (file.contains(QLatin1Char(c))) {
                    invalid = QLatin1Char(c);
                    break;
                }
            }
            if (!invalid.isNull()) {
                item->_errorString = tr("File names containing the character '%1' are not supported on this file system.").arg(invalid);
            } else if (isServerRule) {
                item->_errorString = tr("File name contains at least one invalid character");
            } else {
                item->_errorString = tr("The file name is a reserved name on this file system.");
                if (!localName.isEmpty()) {
                    item->_status = SyncFileItem::Excluded;
                }
            }
            break;
        }
        case CSYNC_EXCLUDE_TRAILING_SPACE:
            item->_errorString = tr("Filename contains trailing spaces.");
            break;
        case CSYNC_EXCLUDE_NAME_TOO_LONG:
            item->_errorString = tr("Filename is too long.");
            break;
        case CSYNC_EXCLUDE_HIDDEN:
            item->_errorString = tr("File/Folder is ignored because it's hidden.");
            item->_status = SyncFileItem::Excluded;
            break;
        case CSYNC_EXCLUDE_CONFLICT_FILE:
            if (localName.isEmpty()) {
                // Only on the server: nothing here was renamed, and the copy stays where it is.
                item->_errorString = tr("Conflict copy uploaded to the server by another client, not downloaded.");
            } else {
                item->_errorString = tr("Conflict: Server version downloaded, local copy renamed and not uploaded.");
            }
            item->_status = SyncFileItem::Conflict;
            break;
        case CSYNC_EXCLUDE_SERVER_BLACKLIST:
            item->_errorString = tr("The filename is blacklisted on the server.");
            break;
        case CSYNC_EXCLUDE_NONE:
        case CSYNC_EXCLUDE_AND_REMOVE:
            break;
        }
    }
    _subtreeIgnored = true;
    _discovery->discovered(item);
    return true;
}

QString ProcessDirectoryJob::unsupportedReason(const LocalInfo &localEntry, const QString &path) const
{
    if (localEntry.isValid() && !localEntry.nameDecodes()) {
        return tr("»%1« cannot be synchronised: its name is not valid UTF-8.").arg(path);
    }
    if (localEntry.isSymLink()) {
        return tr("Symbolic links are not supported in syncing.");
    }
    if (localEntry.isValid() && localEntry.type() == ItemTypeUnsupported) {
        return tr("Special files (named pipes, sockets, devices) are not supported in syncing.");
    }
    return {};
}

void ProcessDirectoryJob::processBlacklisted(const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry)
{
    if (!localEntry.isValid()) {
        return;
    }

    auto item = SyncFileItem::fromSyncJournalFileRecord(dbEntry);
    item->setLocalName(path._targetPath);
    item->_journalPath = path._originalPath;
    item->_inode = localEntry.inode();
    item->_changeTime = localEntry.changeTime();
    item->_isSelectiveSync = true;
    if (dbEntry.isValid()
        && ((dbEntry.modtime() == localEntry.modtime() && dbEntry.size() == localEntry.size())
            || (localEntry.isDirectory() && dbEntry.isDirectory()))) {
        // The client placed it there itself: the local copy of a deselected entry goes.
        item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
        item->_direction = SyncFileItem::Down;
    } else {
        item->setInstruction(CSYNC_INSTRUCTION_IGNORE);
        item->_status = SyncFileItem::FileIgnored;
        item->_errorString = tr("Selective sync: Ignored because its path is deselected");
        _subtreeIgnored = true;
    }

    qCInfo(lcDisco) << "Discovered (blacklisted) " << item->localName() << item->instruction() << item->_direction << item->isDirectory();

    if (item->isDirectory() && item->instruction() == CSYNC_INSTRUCTION_REMOVE) {
        queueSubJob(new ProcessDirectoryJob(path, item, NormalQuery, InBlackList, this));
    } else {
        _discovery->discovered(item);
    }
}

void ProcessDirectoryJob::processFileConflict(
    const SyncFileItemPtr &item, PathTuple path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    item->_previousSize = localEntry.size();
    item->_previousModtime = localEntry.modtime();

    if (serverEntry.isDirectory() && localEntry.isDirectory()) {
        item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
        return;
    }
    if (dbEntry.isVirtualFile() || localEntry.isVirtualFile()) {
        item->_type = ItemTypeVirtualFileDownload;
    }

    // The local content's checksum in the server's type, once it was read.
    QByteArray localChecksum;

    // A file only touched here (its content is what was last synchronised) is no conflict: the server's
    // version comes down. Its content was read only because both sides look changed. None when the entry is no
    // longer the file listed.
    const auto touchedOnly = [&]() -> std::optional<bool> {
        if (item->instruction() != CSYNC_INSTRUCTION_SYNC || item->_type != ItemTypeFile || !dbEntry.isValid() || dbEntry.isDirectory()
            || localEntry.isDirectory() || localEntry.size() != dbEntry.size()) {
            return false;
        }
        const auto recorded = ChecksumHeader::parseChecksumHeader(dbEntry.checksumHeader());
        const auto read = ChecksumHeader::parseChecksumHeader(localChecksum);
        bool unchanged = false;
        if (!localChecksum.isEmpty() && read.type() == recorded.type()) {
            unchanged = read == recorded;
        } else if (ChecksumHeader::isTrusted(dbEntry.checksumHeader())) {
            // Its time changed: only a sum that tells contents apart can show the content unchanged.
            const auto content = recordedContent(localEntry, dbEntry);
            if (content == RecordedState::Content::NotAsListed) {
                return {};
            }
            unchanged = content == RecordedState::Content::AsRecorded;
        }
        if (unchanged) {
            qCInfo(lcDisco) << "Only the modification time changed here, the server's version comes down:" << path._localPath;
        }
        return unchanged;
    };
    // Not touched only: a conflict, unless the entry is left for the next run.
    const auto conflictUnlessTouchedOnly = [&] {
        const auto touched = touchedOnly();
        if (!touched) {
            leaveUndecided(item, path);
        } else if (!*touched) {
            item->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
            item->_direction = SyncFileItem::None;
        }
    };

    if (serverEntry.checksumHeader().isEmpty()) {
        const bool sizeDiffers = serverEntry.size() != localEntry.size();
        const bool mtimeDiffers = serverEntry.modtime() != localEntry.modtime();
        if (!sizeDiffers && !mtimeDiffers) {
            qCDebug(lcDisco) << serverEntry.name() << ": no conflict detected";
            item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
            item->_direction = SyncFileItem::Down;
        } else {
            qCDebug(lcDisco) << serverEntry.name() << ": detected conflict: size difference: " << sizeDiffers
                             << "mtime difference: " << mtimeDiffers;
            conflictUnlessTouchedOnly();
        }
        return;
    }

    // Only a recorded upload of this client with the server's content avoids the conflict.
    const auto up = _discovery->_journal->getUploadInfo(path._originalPath);
    if (up._valid && up._contentChecksum == serverEntry.checksumHeader()) {
        if (localEntry.modtime() == up._modtime && localEntry.size() == up._size) {
            item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
            item->_etag = serverEntry.etag();
            item->_fileId = serverEntry.fileId();
            item->_remotePerm = serverEntry.remotePerm();
            item->_checksumHeader = serverEntry.checksumHeader();
        } else {
            item->setInstruction(CSYNC_INSTRUCTION_SYNC);
        }
        item->_direction = SyncFileItem::Up;
        return;
    }

    const QByteArray &serverChecksum = serverEntry.checksumHeader();
    const bool contentChange = (item->instruction() == CSYNC_INSTRUCTION_SYNC || item->instruction() == CSYNC_INSTRUCTION_NEW)
        && item->_type == ItemTypeFile && !localEntry.isDirectory() && !serverEntry.isDirectory();
    // Both sides hold the same bytes (both only touched, or the same content written on each): only the record
    // changes. It takes the local times, which the next run then finds unchanged.
    if (contentChange && localEntry.size() == serverEntry.size() && ChecksumHeader::isTrusted(serverChecksum)) {
        const auto *read = readAnswer(localEntry);
        if (read && read->notAsListed) {
            leaveUndecided(item, path);
            return;
        }
        localChecksum = read ? read->checksumLike(serverChecksum) : QByteArray();
        if (sameContent(localChecksum, serverChecksum)) {
            qCInfo(lcDisco) << "Equal contents on both sides, only the record is updated:" << path._localPath;
            item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
            item->_direction = SyncFileItem::Down;
            item->_size = localEntry.size();
            item->_modtime = localEntry.modtime();
            return;
        }
    }
    // The server still holds what was last synchronised (another device only touched it or wrote the same
    // bytes again): the local edit is an ordinary upload. The upload's If-Match refuses a later server change.
    if (contentChange && item->instruction() == CSYNC_INSTRUCTION_SYNC && dbEntry.isValid() && sameContent(serverChecksum, dbEntry.checksumHeader())) {
        qCInfo(lcDisco) << "The server's content is as last synchronised, the local edit goes up:" << path._localPath;
        item->_direction = SyncFileItem::Up;
        item->_checksumHeader.clear();
        item->_size = localEntry.size();
        item->_modtime = localEntry.modtime();
        return;
    }
    conflictUnlessTouchedOnly();
}

void ProcessDirectoryJob::finalizeEntry(
    const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, QueryMode recurseQueryServer)
{
    bool recurse = item->isDirectory() || localEntry.isDirectory() || serverEntry.isDirectory();
    if (item->instruction() == CSYNC_INSTRUCTION_CONFLICT && !item->isDirectory()) {
        recurse = false;
    }
    if (_localQueryMode != NormalQuery) {
        recurse = recurse && _serverQueryMode == NormalQuery;
    }
    QueryMode recurseQueryLocal;
    if (_localQueryMode == ParentNotChanged) {
        recurseQueryLocal = ParentNotChanged;
    } else if (localEntry.isDirectory() || item->instruction() == CSYNC_INSTRUCTION_RENAME) {
        recurseQueryLocal = NormalQuery;
    } else {
        recurseQueryLocal = ParentDontExist;
    }
    processFileFinalize(item, path, recurse, recurseQueryLocal, recurseQueryServer);
}

void ProcessDirectoryJob::processFileFinalize(
    const SyncFileItemPtr &item, PathTuple path, bool recurse, QueryMode recurseQueryLocal, QueryMode recurseQueryServer)
{
    if (path._originalPath != path._targetPath
        && (item->instruction() == CSYNC_INSTRUCTION_NONE || item->instruction() == CSYNC_INSTRUCTION_UPDATE_METADATA)) {
        HV_ASSERT(_dirItem && _dirItem->instruction() == CSYNC_INSTRUCTION_RENAME);
        item->_recordMovesWithFolder = item->instruction() == CSYNC_INSTRUCTION_NONE;
        item->setInstruction(CSYNC_INSTRUCTION_RENAME);
        item->_renameTarget = path._targetPath;
        if (_dirItem) {
            item->_direction = _dirItem->_direction;
        }
    }

    qCInfo(lcDisco) << "Discovered" << item->localName() << item->instruction() << item->_direction << item->_type;

    if (item->isDirectory() && item->instruction() == CSYNC_INSTRUCTION_SYNC) {
        item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
    }
    const bool removed = item->instruction() == CSYNC_INSTRUCTION_REMOVE;
    // A folder that a local file replaced is gone here as a removed one is: its removed folders are taken up
    // with it, so that a server change at any depth below it reaches its decision.
    const bool replacedHere = item->instruction() == CSYNC_INSTRUCTION_TYPE_CHANGE && item->_direction == SyncFileItem::Up && !item->isDirectory();
    if (checkPermissions(item) && (recurse || (item->_isRestoration && item->isDirectory()))) {
        auto *job = new ProcessDirectoryJob(path, item, recurseQueryLocal, recurseQueryServer, this);
        if ((removed || replacedHere) && !_withinRemovedFolder) {
            job->_withinRemovedFolder = true;
            job->setParent(_discovery);
            _discovery->_deferredDeletedDirJobs.insert(path._originalPath, job);
        } else {
            queueSubJob(job);
        }
        return;
    }
    if (removed || (item->_type == ItemTypeVirtualFile && item->instruction() == CSYNC_INSTRUCTION_NEW)) {
        _discovery->_deletedItems[path._originalPath] = item;
    }
    _discovery->discovered(item);
}

bool ProcessDirectoryJob::checkPermissions(const SyncFileItemPtr &item)
{
    if (item->_direction != SyncFileItem::Up) {
        return true;
    }
    switch (item->instruction()) {
    case CSYNC_INSTRUCTION_TYPE_CHANGE:
    case CSYNC_INSTRUCTION_NEW: {
        const auto perms = folderPermissions();
        if (perms.isNull()) {
            return true;
        }
        if (item->isDirectory() && !perms.hasPermission(RemotePermissions::PermissionAddSubfolder)) {
            qCWarning(lcDisco) << "checkForPermission: ERROR" << item->localName() << perms.toString();
            item->setInstruction(CSYNC_INSTRUCTION_ERROR);
            item->_errorString = tr("Not allowed because you don't have permission to add subfolders to that folder");
            return false;
        }
        if (!item->isDirectory() && !perms.hasPermission(RemotePermissions::PermissionAddFile)) {
            qCWarning(lcDisco) << "checkForPermission: ERROR" << item->localName() << perms.toString();
            item->setInstruction(CSYNC_INSTRUCTION_ERROR);
            item->_errorString = tr("Not allowed because you don't have permission to add files in that folder");
            return false;
        }
        return true;
    }
    case CSYNC_INSTRUCTION_SYNC:
        if (!item->_remotePerm.isNull() && !item->_remotePerm.hasPermission(RemotePermissions::PermissionWrite)) {
            item->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
            item->_errorString = tr("Not allowed to upload this file because it is read-only on the server, restoring");
            item->_direction = SyncFileItem::Down;
            item->_isRestoration = true;
            qCWarning(lcDisco) << "checkForPermission: RESTORING" << item->localName() << item->_errorString;
            std::swap(item->_size, item->_previousSize);
            std::swap(item->_modtime, item->_previousModtime);
            return false;
        }
        return true;
    case CSYNC_INSTRUCTION_REMOVE: {
        // Restored when the path or any folder above it is to be restored, whatever else the set holds.
        const QString key = item->localName() + QLatin1Char('/');
        bool restore = false;
        for (qsizetype slash = key.indexOf(QLatin1Char('/')); slash >= 0 && !restore; slash = key.indexOf(QLatin1Char('/'), slash + 1)) {
            restore = _discovery->_pathsToRestore.count(key.left(slash + 1)) > 0;
        }
        if (restore) {
            item->setInstruction(CSYNC_INSTRUCTION_NEW);
            item->_direction = SyncFileItem::Down;
            item->_isRestoration = true;
            item->_errorString = tr("Moved to invalid target, restoring");
            qCWarning(lcDisco) << "checkForPermission: RESTORING" << item->localName() << item->_errorString;
            return true;
        }
        if (!item->_remotePerm.isNull() && !item->_remotePerm.hasPermission(RemotePermissions::PermissionDelete)) {
            item->setInstruction(CSYNC_INSTRUCTION_NEW);
            item->_direction = SyncFileItem::Down;
            item->_isRestoration = true;
            item->_errorString = tr("Not allowed to remove, restoring");
            qCWarning(lcDisco) << "checkForPermission: RESTORING" << item->localName() << item->_errorString;
            return true;
        }
        return true;
    }
    default:
        return true;
    }
}

}
