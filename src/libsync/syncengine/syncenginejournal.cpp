#include "common/filesystembase/filesystembase.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "filesystem/filesystem.h"
#include "propagator/halviopropagator.h"
#include "syncengine/syncengine.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>

#include <filesystem>

namespace HVX {

Q_LOGGING_CATEGORY(lcEngineJournal, "sync.engine", QtInfoMsg)

namespace {
    template <typename Predicate>
    QSet<QString> localNames(const SyncFileItemSet &items, Predicate keep)
    {
        QSet<QString> names;
        for (const auto &item : items) {
            if (keep(*item)) {
                names.insert(item->localName());
            }
        }
        return names;
    }

    auto transfersContent(SyncFileItem::Direction direction)
    {
        return [direction](const SyncFileItem &item) {
            return item._direction == direction && item._type == CSyncEnums::ItemTypeFile && CSyncEnums::writesContent(item.instruction());
        };
    }
}

bool SyncEngine::checkErrorBlacklisting(SyncFileItem &item)
{
    if (!_journal) {
        qCCritical(lcEngineJournal) << "Journal is undefined!";
        return false;
    }
    const SyncJournalErrorBlacklistRecord entry = _journal->errorBlacklistEntry(item.localName());
    item._hasBlacklistEntry = false;
    if (!entry.isValid()) {
        return false;
    }
    item._hasBlacklistEntry = true;

    const qint64 now = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
    if (now >= entry._lastTryTime + entry._ignoreDuration) {
        qCInfo(lcEngineJournal) << "blacklist entry for " << item.localName() << " has expired!";
        return false;
    }

    if (item._direction == SyncFileItem::Up) {
        if (item._modtime == 0 || entry._lastTryModtime == 0) {
            return false;
        }
        if (item._modtime != entry._lastTryModtime) {
            qCInfo(lcEngineJournal) << item.localName() << " is blacklisted, but has changed mtime!";
            return false;
        }
        if (item._renameTarget != entry._renameTarget) {
            qCInfo(lcEngineJournal) << item.localName() << " is blacklisted, but rename target changed from" << entry._renameTarget;
            return false;
        }
    } else if (item._direction == SyncFileItem::Down) {
        if (item._etag.isEmpty() || entry._lastTryEtag.isEmpty()) {
            qCInfo(lcEngineJournal) << item.localName() << "one ETag is empty, no blacklisting";
            return false;
        }
        if (item._etag.toUtf8() != entry._lastTryEtag) {
            qCInfo(lcEngineJournal) << item.localName() << " is blacklisted, but has changed etag!";
            return false;
        }
    }

    const qint32 waitSeconds = static_cast<qint32>(entry._lastTryTime + entry._ignoreDuration - now);
    qCInfo(lcEngineJournal) << "Item is on blacklist: " << entry._file << "retries:" << entry._retryCount << "for another" << waitSeconds << "s";

    item.setInstruction(CSyncEnums::CSYNC_INSTRUCTION_IGNORE);
    if (entry._errorCategory == SyncJournalErrorBlacklistRecord::Category::LocalSoftError) {
        item._status = SyncFileItem::SoftError;
        item._errorString = entry._errorString;
        return true;
    }
    item._status = SyncFileItem::BlacklistedError;
    item._errorString = tr("%1 (skipped due to earlier error, trying again in %2)")
                            .arg(entry._errorString, Utility::durationToDescriptiveString1(qint64(waitSeconds) * 1000));
    if (entry._errorCategory == SyncJournalErrorBlacklistRecord::Category::InsufficientRemoteStorage) {
        slotInsufficientRemoteStorage();
    }
    return true;
}

void SyncEngine::clearHiddenMarksOfStoppedDownloads()
{
    // A download marks its temporary file hidden and moves it over the target. A client stopped between
    // that move and clearing the mark left the user's file hidden, and so ignored by every later run: the
    // file is in place while the record still names a temporary file that is gone.
    const auto infos = _journal->getDownloadInfos();
    if (!infos) {
        return;
    }
    for (auto it = infos->cbegin(); it != infos->cend(); ++it) {
        const QString target = _localPath + it.key();
        if (FileSystem::fileExists(_localPath + it->_tmpfile) || !FileSystem::fileExists(target) || !FileSystem::isFileHidden(target)) {
            continue;
        }
        qCInfo(lcEngineJournal) << "Clearing the hidden mark that a stopped download left on" << target;
        FileSystem::setFileHidden(target, false);
    }
}

void SyncEngine::deleteStaleDownloadInfos(const SyncFileItemSet &items)
{
    auto keep = localNames(items, transfersContent(SyncFileItem::Down));
    // Below a folder that this run moves, the record is still at the old place: the move takes it along.
    for (const auto &item : items) {
        if (transfersContent(SyncFileItem::Down)(*item) && !item->_journalPath.isEmpty()) {
            keep.insert(item->_journalPath);
        }
    }
    const auto stale = _journal->getAndDeleteStaleDownloadInfos(keep);
    for (const auto &info : stale) {
        // Removed with the client's other left-overs, where its folder's moves took the name: the record's own
        // path may be one the folder left.
        qCInfo(lcEngineJournal) << "Stale download record, its temporary file goes with the left-overs:" << info._tmpfile;
        _journal->recordDownloadTmpFile(info._tmpfile);
    }
    removeLeftoverDownloadTmpFiles(false);
}

void SyncEngine::removeLeftoverDownloadTmpFiles(bool forgetMissing)
{
    // Only files the client made: each name was recorded before its file was created. A file of the same shape
    // that the journal does not name is the user's.
    const auto made = _journal->downloadTmpFiles();
    const auto infos = _journal->getDownloadInfos();
    if (!made || !infos) {
        return;
    }
    QSet<QString> resumable;
    for (const auto &info : *infos) {
        resumable.insert(info._tmpfile);
    }
    const QString root = FileSystem::canonicalPath(_localPath);
    for (const QString &path : std::as_const(*made)) {
        if (resumable.contains(path)) {
            continue;
        }
        const QString tmpPath = _propagator->fullLocalPath(path);
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(FileSystem::toFilesystemPath(tmpPath), ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            continue;
        }
        if (status.type() == std::filesystem::file_type::not_found && (!forgetMissing || downloadTmpFileFolderAway(path))) {
            continue;
        }
        if (std::filesystem::is_regular_file(status)) {
            // Through a folder that became a link, the name would be somewhere else.
            const QString folder = FileSystem::canonicalPath(QFileInfo(tmpPath).absolutePath());
            if (root.isEmpty() || !(folder == root || folder.startsWith(root + QLatin1Char('/')))) {
                continue;
            }
            qCInfo(lcEngineJournal) << "Deleting temporary file of a stopped download: " << tmpPath;
            if (!FileSystem::remove(tmpPath)) {
                continue;
            }
        }
        _journal->forgetDownloadTmpFile(path);
    }
}

bool SyncEngine::downloadTmpFileFolderAway(const QString &tmpFile)
{
    // The journal still has the folder where the disk has none: it moved (or went) after this run's discovery,
    // or its move did not reach the server. A later run finds out, and a move takes the name along.
    const QString folder = tmpFile.section(QLatin1Char('/'), 0, -2);
    if (folder.isEmpty()) {
        return false;
    }
    const auto record = _journal->getFileRecord(folder);
    std::error_code ec;
    return record.isValid() && record.isDirectory()
        && !std::filesystem::is_directory(FileSystem::toFilesystemPath(_propagator->fullLocalPath(folder)), ec);
}

void SyncEngine::deleteStaleUploadInfos(const SyncFileItemSet &items)
{
    _journal->deleteStaleUploadInfos(localNames(items, transfersContent(SyncFileItem::Up)));
}

void SyncEngine::deleteStaleErrorBlacklistEntries(const SyncFileItemSet &items)
{
    _journal->deleteStaleErrorBlacklistEntries(localNames(items, [](const SyncFileItem &item) { return item._hasBlacklistEntry; }));
}

void SyncEngine::conflictRecordMaintenance()
{
    const QByteArrayList conflictRecordPaths = _journal->conflictRecordPaths();
    for (const QByteArray &path : conflictRecordPaths) {
        if (!QFileInfo::exists(_propagator->fullLocalPath(QString::fromUtf8(path)))) {
            _journal->deleteConflictRecord(path);
        }
    }

    for (const QString &path : std::as_const(_conflictFilesSeen)) {
        HV_ASSERT(Utility::isConflictFile(path));
        const QByteArray bytePath = path.toUtf8();
        if (conflictRecordPaths.contains(bytePath)) {
            continue;
        }
        ConflictRecord record;
        record.path = bytePath;
        record.basePath = Utility::conflictFileBaseNameFromPattern(path).toUtf8();
        const auto baseRecord = _journal->getFileRecord(QString::fromUtf8(record.basePath));
        if (baseRecord.isValid()) {
            record.baseFileId = baseRecord.fileId();
        }
        record.baseModtime = -1;
        _journal->setConflictRecord(record);
    }
}

}
