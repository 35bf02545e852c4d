#include "propagator/halviopropagator.h"

#include "account/account.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "filesystem/filesystem.h"
#include "propagator/propagatorcompositejob.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

#include <filesystem>

namespace {
Q_LOGGING_CATEGORY(lcPropagator, "sync.propagator", QtInfoMsg)
}

namespace HVX {

namespace {
    // Where a folder holds this many copies of one second, something else is wrong.
    constexpr int maxConflictCopyNumber = 1000;

    // Any entry counts, a link to nothing too.
    bool localNameTaken(const QString &path)
    {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(FileSystem::toFilesystemPath(path), ec));
    }
}

bool HalvioPropagator::createConflict(const SyncFileItemPtr &item, PropagatorCompositeJob *composite, QString *error)
{
    const QString fn = fullLocalPath(item->localName());
    const qint64 conflictModTime = FileSystem::getModTime(FileSystem::toFilesystemPath(fn));

    const bool uploadConflictFiles = _account->capabilities().uploadConflictFiles();
    const QString userName = uploadConflictFiles ? _account->davDisplayName() : QString();

    if (FileSystem::isFileLocked(fn, FileSystem::LockMode::Exclusive)) {
        Q_EMIT seenLockedFile(fn, FileSystem::LockMode::Exclusive);
        if (error) {
            *error = tr("The file »%1« is currently in use").arg(fn);
        }
        return false;
    }

    // The name is chosen as the copy is made: whatever holds it keeps it (a user's file, an earlier copy of the
    // same second, a copy of this run cut to the same name) and this copy takes the next number. The look first
    // also sees a link to nothing, which the rename could write through; the rename itself replaces no file, so
    // one that appears meanwhile shows in its failure.
    const QDateTime conflictTime = Utility::qDateTimeFromTime_t(conflictModTime);
    const qsizetype nameLimit = nameLimitFor(item->localName());
    QString conflictFileName;
    QString conflictFilePath;
    QString renameError;
    bool renamed = false;
    for (int number = 1; !renamed && number <= maxConflictCopyNumber; ++number) {
        conflictFileName = Utility::makeConflictFileName(item->localName(), conflictTime, userName, nameLimit, number);
        conflictFilePath = fullLocalPath(conflictFileName);
        // A record of the name belongs to an entry this run may still remove or bring back.
        if (localNameTaken(conflictFilePath) || _journal->getFileRecord(conflictFileName).isValid()) {
            renameError = tr("The name »%1« is taken").arg(conflictFileName);
            continue;
        }
        FileSystem::Outcome outcome;
        renamed = FileSystem::rename(fn, conflictFilePath, &renameError, PlatformLayer::Folders::Access::ConflictCopy, &outcome);
        if (!renamed && (outcome.notAsListed || !localNameTaken(conflictFilePath))) {
            if (error) {
                *error = renameError;
            }
            return false;
        }
    }
    if (!renamed) {
        if (error) {
            *error = tr("No free name for a conflict copy of »%1«: %2").arg(item->localName(), renameError);
        }
        return false;
    }
    qCInfo(lcPropagator) << "Created conflict file" << fn << "->" << conflictFileName;

    ConflictRecord conflictRecord;
    conflictRecord.path = conflictFileName.toUtf8();
    conflictRecord.basePath = item->localName().toUtf8();
    conflictRecord.baseModtime = item->_previousModtime;
    const auto baseRecord = _journal->getFileRecord(currentJournalPath(*item));
    if (baseRecord.isValid()) {
        conflictRecord.baseEtag = baseRecord.etag().toUtf8();
        conflictRecord.baseFileId = baseRecord.fileId();
    }
    _journal->setConflictRecord(conflictRecord);

    const bool folderMovedAside = QFileInfo(conflictFilePath).isDir();
    if (folderMovedAside) {
        // Nothing is at the folder's paths any more; the copy is new. Records left below would take what the user
        // puts there later (the copy renamed back) for entries that are gone from the server.
        _journal->deleteFileRecord(currentJournalPath(*item), true);
    }

    if (uploadConflictFiles) {
        if (composite && !folderMovedAside) {
            auto conflictItem = SyncFileItemPtr::create(conflictFileName);
            conflictItem->_type = CSyncEnums::ItemTypeFile;
            conflictItem->_direction = SyncFileItem::Up;
            conflictItem->setInstruction(CSyncEnums::CSYNC_INSTRUCTION_NEW);
            conflictItem->_modtime = conflictModTime;
            conflictItem->_size = item->_previousSize;
            Q_EMIT newItem(conflictItem);
            composite->appendTask(conflictItem);
        } else {
            _anotherSyncNeeded = true;
        }
    }
    return true;
}

}
