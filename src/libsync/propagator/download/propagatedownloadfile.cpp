#include "propagator/download/propagatedownloadfile.h"

#include "account/account.h"
#include "common/checksums/checksumheader.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "filesystem/filesystem.h"
#include "filesystem/recordedstate.h"
#include "networkjobs/getfilejob/getfilejob.h"
#include "platform/files.h"
#include "propagator/diskspace.h"
#include "propagator/download/disksyncqueue.h"
#include "propagator/download/downloadtmpfilename.h"
#include "propagator/download/veskrecallfeature.h"
#include "propagator/halviopropagator.h"
#include "propagator/local/recordedfolderremoval.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcDownload, "sync.propagator.download", QtInfoMsg)
}

namespace HVX {

PropagateDownloadFile::PropagateDownloadFile(HalvioPropagator *propagator, const SyncFileItemPtr &item)
    : PropagateItemJob(propagator, item)
{
}

PropagateDownloadFile::~PropagateDownloadFile()
{
    // The transfer writes into _tmpFile; it must not outlive it. The file and its row stay for a resume.
    delete _job.data();
}

bool PropagateDownloadFile::isLikelyFinishedQuickly() const
{
    return _item->_size < HalvioPropagator::smallFileSize;
}

void PropagateDownloadFile::start()
{
    auto *p = propagator();
    if (p->_abortRequested) {
        return;
    }
    _stopwatch.start();
    const QString fn = p->fullLocalPath(_item->localName());

    if (_item->_type == CSyncEnums::ItemTypeVirtualFileDehydration) {
        if (failIfChangedSinceDiscovery(fn)) {
            return;
        }
        if (FileSystem::isFileLocked(fn, FileSystem::LockMode::Exclusive)) {
            Q_EMIT p->seenLockedFile(fn, FileSystem::LockMode::Exclusive);
            done(SyncFileItem::SoftError, tr("Failed to free up space, the file »%1« is currently in use").arg(fn));
            return;
        }
        qCDebug(lcDownload) << "dehydrating file" << _item->localName();
        updateMetadata(false);
        return;
    }

    if (p->syncOptions()._vfs->mode() == Vfs::Mode::Off && _item->_type == CSyncEnums::ItemTypeVirtualFile) {
        qCWarning(lcDownload) << "ignored virtual file type of" << _item->localName();
        _item->_type = CSyncEnums::ItemTypeFile;
    }

    if (_deleteExisting) {
        deleteExistingFolder([this] { startInPlace(); });
        return;
    }
    startInPlace();
}

void PropagateDownloadFile::startInPlace()
{
    auto *p = propagator();
    const QString fn = p->fullLocalPath(_item->localName());
    if (_item->_type == CSyncEnums::ItemTypeVirtualFile) {
        qCDebug(lcDownload) << "creating virtual file" << _item;
        const auto clash = p->localFileNameClash(_item->localName());
        if (clash) {
            failWithLocalNameClash(*clash);
            return;
        }
        const bool isConflict = _item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_CONFLICT && QFileInfo(fn).isDir();
        if (isConflict) {
            QString error;
            if (!p->createConflict(_item, _associatedComposite, &error)) {
                if (doneIfFolderNotAsListed(fn, error)) {
                    return;
                }
                done(SyncFileItem::SoftError, error);
                return;
            }
        }
        const auto created = p->syncOptions()._vfs->createPlaceholder(*_item);
        if (!created) {
            done(SyncFileItem::NormalError, created.error());
            return;
        }
        updateMetadata(isConflict);
        return;
    }

    if (_item->instruction() != CSyncEnums::CSYNC_INSTRUCTION_CONFLICT || _item->_previousSize != _item->_size
        || _item->_checksumHeader.isEmpty()) {
        startDownload();
        return;
    }
    if (!ChecksumHeader::isTrusted(_item->_checksumHeader)) {
        qCWarning(lcDownload) << _item->_checksumHeader << "is considered unsave";
        if (_item->_previousModtime != _item->_modtime) {
            startDownload();
            return;
        }
    }

    // The local file may already hold the server's content. Only a regular file is read, through its handle
    // and on the pool; a link or a FIFO at the name is no such file.
    const auto seen = FileSystem::metadataOf(FileSystem::toFilesystemPath(fn));
    if (seen.type != CSyncEnums::ItemTypeFile || seen.size != _item->_size) {
        startDownload();
        return;
    }
    qCDebug(lcDownload) << _item->localName() << "may not need download, computing checksum";
    p->_activeJobList.append(this);
    _waitingForRead = true;
    const auto *cancelled = p->poolTasks().cancelledFlag();
    p->poolTasks().run(
        this, [fn, seen, checksum = _item->_checksumHeader, cancelled] { return FileSystem::contentAsSeen(fn, seen, checksum, cancelled); },
        [this, seen](bool matches) { conflictContentChecked(matches, seen); });
}

bool PropagateDownloadFile::failIfChangedSinceDiscovery(const QString &fn)
{
    // Discovery's item holds no checksum of the local content: the metadata decides, and nothing is read.
    const auto metadata = FileSystem::compareMetadata(FileSystem::toFilesystemPath(fn), FileSystem::FileChangedInfo::fromSyncFileItemPrevious(*_item));
    if (metadata.verdict == RecordedState::Verdict::Same) {
        return false;
    }
    doneChangedHere(tr("The file has changed since discovery"));
    return true;
}

void PropagateDownloadFile::failWithLocalNameClash(const QString &clash)
{
    done(SyncFileItem::NormalError, tr("The file »%1« can not be downloaded because of a local file name clash with %2!")
                                        .arg(QDir::toNativeSeparators(_item->localName()), QDir::toNativeSeparators(clash)));
}

void PropagateDownloadFile::conflictContentChecked(bool matches, const FileSystem::FileChangedInfo &seen)
{
    auto *p = propagator();
    p->_activeJobList.removeOne(this);
    _waitingForRead = false;
    const auto fn = FileSystem::toFilesystemPath(p->fullLocalPath(_item->localName()));
    // Only while the file is still as it was read: a save since then is the user's, and comes down as a conflict.
    if (matches && FileSystem::metadataStill(fn, seen)) {
        qCDebug(lcDownload) << _item->localName() << "remote and local checksum match";
        if (_item->_modtime != _item->_previousModtime) {
            FileSystem::setModTime(fn, _item->_modtime);
        }
        _item->_modtime = FileSystem::getModTime(fn);
        updateMetadata(false);
        return;
    }
    startDownload();
}

void PropagateDownloadFile::deleteExistingFolder(std::function<void()> then)
{
    auto *p = propagator();
    const QString existingDir = p->fullLocalPath(_item->localName());
    if (!QFileInfo(existingDir).isDir()) {
        then();
        return;
    }
    const QString journalPath = p->currentJournalPath(*_item);
    _folderRemoval = std::make_unique<RecordedFolderRemoval>(p, existingDir, journalPath);
    _folderRemoval->remove(this, [this, existingDir, journalPath, then = std::move(then)](bool removed) {
        auto *p = propagator();
        if (removed) {
            qCDebug(lcDownload) << "removed the folder" << existingDir << "to replace it with a file";
            // Nothing is at the folder's paths any more: records left below the file would take what is put
            // there later for entries that the server removed.
            p->_journal->deleteFileRecord(journalPath, true);
        } else {
            // Something in the folder is not as synced (made, changed, never synced): the folder is moved aside,
            // and its records go with the move.
            QString error;
            if (!p->createConflict(_item, _associatedComposite, &error)) {
                if (doneIfFolderNotAsListed(existingDir, error)) {
                    return;
                }
                done(SyncFileItem::NormalError, error);
                return;
            }
        }
        p->_journal->commit(QStringLiteral("replaced folder"));
        then();
    });
}

void PropagateDownloadFile::startDownload()
{
    auto *p = propagator();
    if (p->_abortRequested) {
        return;
    }
    const auto clash = p->localFileNameClash(_item->localName());
    if (clash) {
        failWithLocalNameClash(*clash);
        return;
    }
    const QString fn = p->fullLocalPath(_item->localName());
    if (FileSystem::isFileLocked(fn, FileSystem::LockMode::Exclusive)) {
        Q_EMIT p->seenLockedFile(fn, FileSystem::LockMode::Exclusive);
        done(SyncFileItem::SoftError, tr("The file »%1« is currently in use").arg(QDir::toNativeSeparators(_item->localName())));
        return;
    }
    p->reportProgress(*_item, 0);

    QString tmpFileName;
    const auto downloadInfo = p->_journal->getDownloadInfo(_item->localName());
    if (downloadInfo._valid) {
        if (downloadInfo._etag == _item->_etag.toUtf8()) {
            tmpFileName = downloadInfo._tmpfile;
            _expectedEtagForResume = QString::fromUtf8(downloadInfo._etag);
        } else {
            // The partial file belongs to an older version.
            FileSystem::remove(p->fullLocalPath(downloadInfo._tmpfile));
            p->_journal->setDownloadInfo(_item->localName(), SyncJournalDb::DownloadInfo());
        }
    }
    // Only the journal's temporary file can hold a part of the download; a new name starts empty.
    const bool resuming = !tmpFileName.isEmpty();
    if (!resuming) {
        tmpFileName = createDownloadTmpFileName(_item->localName(), p->nameLimitFor(_item->localName()));
    }
    _tmpFile.setFileName(p->fullLocalPath(tmpFileName));
    _resumeStart = resuming ? _tmpFile.size() : 0;
    if (_resumeStart > 0 && _resumeStart == _item->_size) {
        qCInfo(lcDownload) << "The file is already complete, no need to download";
        downloadFinished();
        return;
    }

    if (_resumeStart > 0) {
        FileSystem::setFileReadOnly(_tmpFile.fileName(), false);
    }
    _device.setFileName(_tmpFile.fileName());
    _device.setChecksumType(expectedChecksumType());
    // The record comes before the file: a new temporary file appears on the disk only once its record is
    // committed, so that a client stopped at any moment leaves no temporary file that the journal does not
    // know, and the next run resumes or removes it. Downloads that start together share the commit.
    _device.setCreationHooks([this] { propagator()->commitJournalUpTo(_startRecord); },
        [this] { FileSystem::setFileHidden(_tmpFile.fileName(), true); });
    if (!_device.open(resuming ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly)) {
        qCWarning(lcDownload) << "could not open temporary file" << _tmpFile.fileName();
        if (_device.notAsListed()) {
            doneChangedHere(_device.errorString());
            return;
        }
        done(SyncFileItem::NormalError, _device.errorString());
        return;
    }

    const auto diskSpace = p->diskSpaceCheck();
    if (diskSpace != HalvioPropagator::DiskSpaceOk) {
        if (_resumeStart == 0) {
            _device.abandon();
            if (resuming) {
                FileSystem::remove(_tmpFile.fileName());
            }
        } else {
            _device.close();
        }
        if (diskSpace == HalvioPropagator::DiskSpaceFailure) {
            done(SyncFileItem::DetailError, tr("The download would reduce free local disk space below the limit"));
            Q_EMIT p->insufficientLocalStorage();
        } else {
            done(SyncFileItem::FatalError, tr("Free space on disk is less than %1").arg(Utility::octetsToString(criticalFreeSpaceLimit())));
        }
        return;
    }

    SyncJournalDb::DownloadInfo info;
    info._tmpfile = tmpFileName;
    info._etag = _item->_etag.toUtf8();
    info._errorCount = 0;
    info._valid = true;
    p->_journal->setDownloadInfo(_item->localName(), info);
    // The name outlives the record until the file is gone: only a file the journal names this way is ever
    // removed as a left-over, never a user's file of the same shape.
    p->_journal->recordDownloadTmpFile(tmpFileName);
    _startRecord = p->commitJournalSoon(QStringLiteral("download file start"));

    startFullDownload();
}

CheckSums::Algorithm PropagateDownloadFile::expectedChecksumType() const
{
    const auto discovered = ChecksumHeader::parseChecksumHeader(_item->_checksumHeader);
    return discovered.isValid() ? discovered.type() : propagator()->account()->capabilities().preferredUploadChecksumType();
}

void PropagateDownloadFile::downloadFinished()
{
    // The content reaches the disk before the file takes the target's place, so that a crash can leave the
    // old file or the new one there, never a file without its data. A small file is written there too; its
    // record is committed before it appears.
    auto then = [this](const QString &error) {
        if (propagator()->_abortRequested) {
            return;
        }
        if (!error.isEmpty()) {
            // Not through a link put in the folder's place: the temporary file stays for the next run.
            if (doneIfFolderNotAsListed(_tmpFile.fileName(), error)) {
                return;
            }
            removeTemporaryFile();
            propagator()->_anotherSyncNeeded = true;
            done(SyncFileItem::SoftError, error);
            return;
        }
        moveIntoPlace();
    };
    auto &queue = propagator()->diskSyncQueue();
    if (_device.holdsData()) {
        queue.writeHidden(_tmpFile.fileName(), _device.heldData(), this, [this] { propagator()->commitJournalUpTo(_startRecord); }, then);
        _device.abandon();
    } else {
        queue.flush(_tmpFile.fileName(), DiskSyncQueue::Kind::FileData, this, then);
    }
}

void PropagateDownloadFile::moveIntoPlace()
{
    auto *p = propagator();
    const QString fn = p->fullLocalPath(_item->destination());
    const QString tmpName = _tmpFile.fileName();

    const auto clash = p->localFileNameClash(_item->localName());
    if (clash) {
        done(SyncFileItem::NormalError, tr("The file »%1« cannot be saved because of a local file name clash with »%2«!")
                                            .arg(QDir::toNativeSeparators(_item->localName()), QDir::toNativeSeparators(*clash)));
        return;
    }

    FileSystem::Outcome timeSet;
    if (!FileSystem::setModTime(FileSystem::toFilesystemPath(tmpName), _item->_modtime, &timeSet) && timeSet.notAsListed) {
        // The folder is not the one discovery saw: the temporary file stays for the next run, which resumes it.
        doneChangedHere(FileSystem::notAsListedText(tmpName));
        return;
    }
    // The journal holds the time the file system kept.
    _item->_modtime = FileSystem::getModTime(FileSystem::toFilesystemPath(tmpName));

    const bool previousFileExists = FileSystem::fileExists(fn);
    if (previousFileExists) {
        const auto existingPermissions = PlatformLayer::Files::permissions(FileSystem::toFilesystemPath(fn));
        if (existingPermissions && existingPermissions != PlatformLayer::Files::permissions(FileSystem::toFilesystemPath(tmpName))) {
            PlatformLayer::Files::setPermissions(FileSystem::toFilesystemPath(tmpName), *existingPermissions);
        }
        const auto placeholder = p->updatePlaceholder(*_item, tmpName, fn);
        if (!placeholder) {
            done(SyncFileItem::NormalError, placeholder.error());
            return;
        }
        if (*placeholder == Vfs::ConvertToPlaceholderResult::Locked) {
            done(SyncFileItem::SoftError, tr("The file »%1« is currently in use").arg(_item->localName()));
            return;
        }
    }

    if (_item->instruction() != CSyncEnums::CSYNC_INSTRUCTION_CONFLICT) {
        replaceTarget(false, previousFileExists);
        return;
    }
    // A conflict whose local file already has the downloaded bytes is none. The local file is read through its
    // handle on the pool; the answer holds while the file is still as it was read.
    const auto seen = FileSystem::metadataOf(FileSystem::toFilesystemPath(fn));
    if (!seen.modtime || seen.type == CSyncEnums::ItemTypeDirectory) {
        // A folder is moved aside; for a file gone the conflict copy cannot be made, and says so.
        replaceTarget(true, previousFileExists);
        return;
    }
    if (seen.type != CSyncEnums::ItemTypeFile) {
        // A link or a FIFO in the file's place: neither followed nor replaced.
        doneChangedHere(tr("The file has changed since discovery"));
        return;
    }
    const auto *cancelled = p->poolTasks().cancelledFlag();
    p->poolTasks().run(
        this, [fn, seen, tmpName, cancelled] { return FileSystem::equalsAsSeen(fn, seen, tmpName, cancelled); },
        [this, fn, seen, previousFileExists](FileSystem::Equality equality) {
            switch (equality) {
            case FileSystem::Equality::NotAsSeen:
                doneChangedHere(tr("The file has changed since discovery"));
                return;
            case FileSystem::Equality::Equal:
                replaceTarget(!FileSystem::metadataStill(FileSystem::toFilesystemPath(fn), seen), previousFileExists);
                return;
            case FileSystem::Equality::Different:
                replaceTarget(true, previousFileExists);
                return;
            }
        });
}

void PropagateDownloadFile::replaceTarget(bool isConflict, bool previousFileExists)
{
    auto *p = propagator();
    const QString fn = p->fullLocalPath(_item->destination());
    const QString tmpName = _tmpFile.fileName();
    if (isConflict) {
        QString error;
        if (!p->createConflict(_item, _associatedComposite, &error)) {
            if (doneIfFolderNotAsListed(fn, error)) {
                return;
            }
            done(SyncFileItem::SoftError, error);
            return;
        }
    } else if (previousFileExists) {
        // A local change since discovery is the user's data: it is not overwritten.
        if (failIfChangedSinceDiscovery(fn)) {
            return;
        }
    }

    if (FileSystem::isFileLocked(fn, FileSystem::LockMode::Exclusive)) {
        Q_EMIT p->seenLockedFile(fn, FileSystem::LockMode::Exclusive);
        done(SyncFileItem::SoftError, tr("The file »%1« is currently in use").arg(fn));
        return;
    }

    // The mark belongs to the temporary file only: cleared before the move, it can never reach the user's
    // file, whenever the client is stopped.
    FileSystem::setFileHidden(tmpName, false);
    QString renameError;
    FileSystem::Outcome placement;
    // Written through to the disk below, together with the other downloads of the moment.
    if (!FileSystem::uncheckedRenameReplace(tmpName, fn, &renameError, false, PlatformLayer::Folders::Access::Placement, &placement)) {
        qCWarning(lcDownload) << "Rename failed:" << tmpName << "=>" << fn << "with error:" << renameError;
        if (placement.notAsListed) {
            // The temporary file stays where it was made, for the next run.
            doneChangedHere(renameError);
            return;
        }
        p->_anotherSyncNeeded = true;
        done(SyncFileItem::SoftError, renameError);
        return;
    }
    FileSystem::setFileHidden(fn, false);
    // The file as the client left it: its own rename and times are no change.
    const auto placed = FileSystem::toFilesystemPath(fn);
    _item->_inode = FileSystem::getInode(placed).value_or(0);
    _item->_changeTime = FileSystem::getChangeTime(placed).value_or(RecordedState::ChangeTimeUnknown);
    // Placed in the second of its change time: a write after this one shows in nothing but the content, however
    // late the record is made.
    _item->_readInChangeTick = RecordedState::recordedInChangeTick(_item->_changeTime);
    // The server may have delivered a newer version than discovery announced.
    if (const auto size = FileSystem::getSizeIfExists(FileSystem::toFilesystemPath(fn))) {
        _item->_size = *size;
    } else {
        // Removed or renamed by the user the moment it arrived; the next run sees that.
        qCWarning(lcDownload) << fn << "is gone right after it was put in place";
    }

    // The journal records the file once the move is on the disk as well.
    p->diskSyncQueue().flush(QFileInfo(fn).absolutePath(), DiskSyncQueue::Kind::Folder, this, [this, isConflict](const QString &error) {
        auto *p = propagator();
        if (!error.isEmpty()) {
            p->_anotherSyncNeeded = true;
            done(SyncFileItem::SoftError, error);
            return;
        }
        if (_conflictRecord.isValid()) {
            p->_journal->setConflictRecord(_conflictRecord);
        }
        updateMetadata(isConflict);
    });
}

void PropagateDownloadFile::updateMetadata(bool isConflict)
{
    auto *p = propagator();
    const auto result = p->updateMetadata(*_item);
    if (!result) {
        done(SyncFileItem::FatalError, tr("Error updating metadata: %1").arg(result.error()));
        return;
    }
    p->_journal->setDownloadInfo(_item->localName(), SyncJournalDb::DownloadInfo());
    p->commitJournalSoon(QStringLiteral("download file start2"));
    done(isConflict ? SyncFileItem::Conflict : SyncFileItem::Success);

    if (Theme::instance()->enableVeskBranding() && !_item->_remotePerm.hasPermission(RemotePermissions::PermissionShared)
        && VeskRecallFeature::isRecallFile(_item->localName())) {
        VeskRecallFeature::handleRecallFile(p->fullLocalPath(_item->destination()), p->localPath(), p->_journal);
    }

    const qint64 elapsed = _stopwatch.isValid() ? _stopwatch.elapsed() : 0;
    if (isLikelyFinishedQuickly() && elapsed > 5000) {
        qCWarning(lcDownload) << "WARNING: Unexpectedly slow connection, took" << elapsed << "ms for" << _item->_size - _resumeStart
                              << "bytes for" << _item->localName();
    }
}

}
