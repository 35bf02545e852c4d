#include "propagator/halviopropagator.h"

#include "account/account.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "filesystem/filesystem.h"
#include "platform/volumes.h"
#include "propagator/propagatorcompositejob.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPropagator, "sync.propagator", QtInfoMsg)
}

namespace HVX {

bool HalvioPropagator::createConflict(const SyncFileItemPtr &item, PropagatorCompositeJob *composite, QString *error)
{
    const QString fn = fullLocalPath(item->localName());
    const qint64 conflictModTime = FileSystem::getModTime(FileSystem::toFilesystemPath(fn));

    const bool uploadConflictFiles = _account->capabilities().uploadConflictFiles();
    const QString userName = uploadConflictFiles ? _account->davDisplayName() : QString();
    const QString conflictFileName = Utility::makeConflictFileName(
        item->localName(), Utility::qDateTimeFromTime_t(conflictModTime), userName, PlatformLayer::Volumes::maxNameBytes(fn));
    const QString conflictFilePath = fullLocalPath(conflictFileName);

    if (FileSystem::isFileLocked(fn, FileSystem::LockMode::Exclusive)) {
        Q_EMIT seenLockedFile(fn, FileSystem::LockMode::Exclusive);
        if (error) {
            *error = tr("The file »%1« is currently in use").arg(fn);
        }
        return false;
    }

    QString renameError;
    if (!FileSystem::rename(fn, conflictFilePath, &renameError)) {
        if (error) {
            *error = renameError;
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

    if (uploadConflictFiles) {
        if (composite && !QFileInfo(conflictFilePath).isDir()) {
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
