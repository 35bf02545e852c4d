#include "propagator/local/propagatelocalrename.h"

#include "common/journal/syncjournaldb.h"
#include "filesystem/filesystem.h"
#include "propagator/halviopropagator.h"
#include "propagator/remote/propagateremotemove.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcLocalRename, "sync.propagator.localrename", QtInfoMsg)
}

namespace HVX {

void PropagateLocalRename::start()
{
    auto *p = propagator();
    if (p->_abortRequested) {
        return;
    }
    if (p->finishedWithFolderMove(*_item)) {
        done(SyncFileItem::Success);
        return;
    }
    const QString existingFile = p->fullLocalPath(p->adjustRenamedPath(_item->localName()));
    const QString targetFile = p->fullLocalPath(_item->_renameTarget);

    // Below a folder moved earlier in this run the entry is already in place; only its record moves. That
    // holds too when the folder's move has taken the entry to its target: renaming it onto itself would fail.
    if (_item->localName() != _item->_renameTarget && existingFile != targetFile) {
        p->reportProgress(*_item, 0);
        qCDebug(lcLocalRename) << "MOVE " << existingFile << " => " << targetFile;

        if (QString::compare(_item->localName(), _item->_renameTarget, Qt::CaseInsensitive) != 0
            && p->localFileNameClash(_item->_renameTarget)) {
            done(SyncFileItem::NormalError, tr("The file »%1« can not be renamed to »%2« because of a local file name clash")
                                                .arg(QDir::toNativeSeparators(_item->localName()), QDir::toNativeSeparators(_item->_renameTarget)));
            return;
        }
        if (FileSystem::isFileLocked(existingFile, FileSystem::LockMode::Exclusive)) {
            Q_EMIT p->seenLockedFile(existingFile, FileSystem::LockMode::Exclusive);
            done(SyncFileItem::SoftError, tr("Could not rename »%1« to »%2«, the file is currently in use").arg(existingFile, targetFile));
            return;
        }
        // The rename is the client's own touch: a file as recorded before it is recorded with its change time after.
        const auto existingPath = FileSystem::toFilesystemPath(existingFile);
        const bool asRecorded = !_item->isDirectory() && FileSystem::getInode(existingPath) == _item->_inode
            && FileSystem::getChangeTime(existingPath) == _item->_changeTime;
        QString renameError;
        FileSystem::Outcome outcome;
        if (!FileSystem::rename(existingFile, targetFile, &renameError, PlatformLayer::Folders::Access::Move, &outcome)) {
            if (outcome.notAsListed) {
                // A folder on the way is not the one discovery saw: nothing moves, the records stay.
                doneChangedHere(renameError);
                return;
            }
            done(SyncFileItem::NormalError, renameError);
            return;
        }
        if (asRecorded) {
            _item->_changeTime = FileSystem::getChangeTime(FileSystem::toFilesystemPath(targetFile)).value_or(_item->_changeTime);
        }
    }

    const QString journalPath = p->currentJournalPath(*_item);
    const auto oldRecord = p->_journal->getFileRecord(journalPath);
    // As it is until the entry's new state is written: one moved or removed meanwhile keeps its last synced state.
    if (!p->_journal->moveFileRecord(journalPath, _item->_renameTarget)) {
        done(SyncFileItem::FatalError, tr("Failed to rename file"));
        return;
    }

    if (_item->isDirectory()) {
        // The entries below, which start later, find their current place through adjustRenamedPath.
        p->_renamedDirectories.insert(_item->localName(), _item->_renameTarget);
        if (!p->moveRecordsWithFolder(*_item)
            || !PropagateRemoteMove::adjustSelectiveSync(p->_journal, _item->localName(), _item->_renameTarget)) {
            done(SyncFileItem::FatalError, tr("Failed to rename file"));
            return;
        }
        // The folder job writes the folder's new record once its contents have finished.
    } else {
        SyncFileItem newItem(*_item);
        if (oldRecord.isValid()) {
            newItem._checksumHeader = oldRecord.checksumHeader();
        }
        const auto result = p->updateMetadata(newItem);
        if (!result) {
            done(SyncFileItem::FatalError, tr("Error updating metadata: %1").arg(result.error()));
            return;
        }
    }
    p->_journal->commit(QStringLiteral("localRename"));
    done(SyncFileItem::Success);
}

}
