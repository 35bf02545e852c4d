/*
 * Brings the journal in line with a local file once a job has dealt with it. updateMetadata has
 * the vfs convert the file through updatePlaceholder, then writes a record from a copy of the item
 * with the file's identity read afresh. Inode and change time are read on both sides of the
 * conversion: before, to tell whether this is still the file the item saw, and after, for the
 * values to record. The commit is left to the caller.
 */
#include "propagator/halviopropagator.h"

#include "common/journal/syncjournaldb.h"
#include "common/journal/syncjournalfilerecord.h"
#include "filesystem/filesystem.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPropagator, "sync.propagator", QtInfoMsg)
}

namespace HVX {

Result<Vfs::ConvertToPlaceholderResult, QString> HalvioPropagator::updatePlaceholder(
    const SyncFileItem &item, const QString &fileName, const QString &replacesFile)
{
    return _syncOptions._vfs->convertToPlaceholder(item, fileName, replacesFile);
}

Result<Vfs::ConvertToPlaceholderResult, QString> HalvioPropagator::updateMetadata(const SyncFileItem &item)
{
    const QString fsPath = fullLocalPath(item.destination());
    // A file that is gone counts as success, yet no record is written and the journal keeps what
    // it had. A link to nothing is treated the same way.
    if (!QFileInfo::exists(fsPath)) {
        qCWarning(lcPropagator) << "Skipping updateMetadata on:" << fsPath << "the file does no longer exist.";
        return Vfs::ConvertToPlaceholderResult::Ok;
    }
    const auto path = FileSystem::toFilesystemPath(fsPath);
    const auto inodeBefore = FileSystem::getInode(path);
    const auto changeTimeBefore = FileSystem::getChangeTime(path);
    const auto result = updatePlaceholder(item, fsPath, QString());
    if (!result) {
        return result.error();
    }

    // The fresh values go into a copy, so the caller's item keeps the inode and change time it was
    // seen with.
    SyncFileItem copy(item);
    if (const auto inode = FileSystem::getInode(path)) {
        copy._inode = *inode;
    } else {
        qCWarning(lcPropagator) << "Failed to get inode for" << fsPath;
    }
    // The placeholder's update is the client's own touch and no change. A file that is no longer the one the
    // item saw keeps the item's change time, so that the next discovery looks at its content.
    if (inodeBefore == item._inode && changeTimeBefore == item._changeTime) {
        copy._changeTime = FileSystem::getChangeTime(path).value_or(item._changeTime);
    }
    qCDebug(lcPropagator) << fsPath << "Retrieved inode " << copy._inode << "(previous item inode: " << item._inode << ")";

    auto record = SyncJournalFileRecord::fromSyncFileItem(copy);
    // A locked file still gets its record, marked dirty. The caller is told Ok all the same, so
    // the signal is the only notice of the lock.
    if (*result == Vfs::ConvertToPlaceholderResult::Locked) {
        record.setDirtyPlaceholder(true);
        Q_EMIT seenLockedFile(fullLocalPath(item.localName()), FileSystem::LockMode::Exclusive);
    }
    const auto written = _journal->setFileRecord(record);
    if (!written) {
        return written.error();
    }
    return Vfs::ConvertToPlaceholderResult::Ok;
}

}
