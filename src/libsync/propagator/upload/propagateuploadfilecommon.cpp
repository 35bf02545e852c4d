#include "propagator/upload/propagateuploadfilecommon.h"

#include "abstractnetworkjob/abstractnetworkjob.h"
#include "account/account.h"
#include "common/checksums/checksumheader.h"
#include "common/checksums/computechecksum.h"
#include "common/journal/syncjournaldb.h"
#include "common/journal/syncjournalfilerecord.h"
#include "common/utility/utility.h"
#include "filesystem/filesystem.h"
#include "filesystem/recordedstate.h"
#include "networkjobs/webdav/propfindjob.h"
#include "platform/files.h"
#include "propagator/halviopropagator.h"
#include "propagator/networkerrorstatus.h"
#include "propagator/remote/remoteentryremoval.h"
#include "propagator/remote/singleentrypropfind.h"
#include "propagator/upload/uploaddevice.h"
#include "propagator/upload/uploadfileage.h"
#include "propagator/upload/uploadhash.h"
#include "theme/theme.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>

#include <algorithm>
#include <limits>
#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcPropagateUpload, "sync.propagator.upload", QtInfoMsg)

const QString recallTag = QStringLiteral(".sys.admin#recall#");
}

namespace HVX {

PropagateUploadFileCommon::PropagateUploadFileCommon(HalvioPropagator *propagator, const SyncFileItemPtr &item)
    : PropagateItemJob(propagator, item)
{
}

bool PropagateUploadFileCommon::isLikelyFinishedQuickly() const
{
    return _item->_size < HalvioPropagator::smallFileSize;
}

void PropagateUploadFileCommon::done(SyncFileItem::Status status, const QString &errorString)
{
    _finished = true;
    // Bodies still held by their requests keep the handle until those go.
    _file.reset();
    PropagateItemJob::done(status, errorString);
}

QString PropagateUploadFileCommon::parentFolder() const
{
    return QFileInfo(_item->localName()).path();
}

void PropagateUploadFileCommon::start()
{
    auto *p = propagator();
    if (p->_abortRequested) {
        return;
    }
    if (p->hasCaseClashAccessibilityProblem(_item->localName())) {
        done(SyncFileItem::NormalError,
            tr("The file »%1« cannot be uploaded because another file with the same name, differing only in case, exists")
                .arg(QDir::toNativeSeparators(_item->localName())));
        return;
    }

    const qint64 quota = p->_folderQuota.value(parentFolder(), std::numeric_limits<qint64>::max());
    if (_item->_size > quota) {
        _item->_httpErrorCode = 507;
        Q_EMIT p->insufficientRemoteStorage();
        done(SyncFileItem::DetailError, tr("Upload of %1 exceeds the quota for the folder").arg(Utility::octetsToString(_item->_size)));
        return;
    }

    p->_activeJobList.append(this);
    if (!_deleteExisting) {
        slotComputeContentChecksum();
        return;
    }
    // A folder stands where the file goes: it goes only while it is as discovery saw it, and the upload
    // follows.
    _replaced = RemoteEntryRemoval::startFor(this, true, [this](bool) {
        // The folder's id and permissions are not the file's: the upload's reply and a listing give those.
        _item->_fileId.clear();
        _item->_remotePerm = RemotePermissions();
        slotComputeContentChecksum();
    });
}

bool PropagateUploadFileCommon::sendsBody(UploadDevice *body)
{
    _body = body;
    connect(body, &UploadDevice::fileEndedEarlyWhileRead, this, [this, body] {
        if (body == _body) {
            endedByShrunkFile();
        }
    });
    connect(body, &UploadDevice::contentChangedWhileRead, this, [this, body] {
        if (body == _body) {
            endedByChangedContent();
        }
    });
    return !endedByShrunkFile() && !endedByChangedContent();
}

bool PropagateUploadFileCommon::endedByChangedContent()
{
    if (!_body || !_body->contentDiffers()) {
        return false;
    }
    if (state() != Finished && !_aborting) {
        qCInfo(lcPropagateUpload) << _item->localName() << "was written while it was uploaded: its bytes do not match its checksum";
        // What the server holds of it is of no state the file had: never to be continued.
        propagator()->_journal->setUploadInfo(_item->localName(), SyncJournalDb::UploadInfo());
        abortChangedHere(tr("Local file changed during sync. It will be resumed."));
    }
    return true;
}

bool PropagateUploadFileCommon::endedByShrunkFile()
{
    if (!_body || !_body->fileEndedEarly()) {
        return false;
    }
    // Aborting the request can deliver its end before the item is done.
    if (state() != Finished && !_aborting) {
        qCInfo(lcPropagateUpload) << _item->localName() << "shrank while it was uploaded:" << _body->errorString();
        propagator()->_anotherSyncNeeded = true;
        abortWithError(SyncFileItem::SoftError, tr("Local file changed during sync. It will be resumed."));
    }
    return true;
}

bool PropagateUploadFileCommon::awaitsPool() const
{
    return state() != Finished && !propagator()->_abortRequested;
}

bool PropagateUploadFileCommon::nothingAtPath() const
{
    return !PlatformLayer::Files::fileIndex(FileSystem::toFilesystemPath(propagator()->fullLocalPath(_item->localName())));
}

void PropagateUploadFileCommon::abortChangedHere(const QString &error)
{
    if (_aborting) {
        return;
    }
    abort(PropagatorJob::Synchronous);
    doneChangedHere(error);
}

bool PropagateUploadFileCommon::checksumDescribesOtherContent(qint64 size) const
{
    const qint64 modtime = _item->_modtime;
    auto *journal = propagator()->_journal;
    const auto upload = journal->getUploadInfo(_item->localName());
    if (upload._valid && upload._contentChecksum == _item->_checksumHeader && (upload._size != size || upload._modtime != modtime)) {
        return true;
    }
    const auto record = journal->getFileRecord(propagator()->currentRecordPath(*_item));
    return record.isValid() && record.checksumHeader() == _item->_checksumHeader
        && (record.size() != size || record.modtime() != modtime);
}

void PropagateUploadFileCommon::startChecksum(CheckSums::Algorithm type, ChecksumSlot slot)
{
    qCInfo(lcPropagateUpload) << "Computing" << type << "checksum of" << _item->localName() << "on the pool";
    const auto file = _file;
    const auto *cancelled = _poolTasks.cancelledFlag();
    // Of the bytes that are sent: a file that grows meanwhile goes up as it was when it was opened.
    const qint64 length = _item->_size;
    runOnPool([file, type, cancelled, length] { return ComputeChecksum::computeNow(*file, type, cancelled, length); },
        [this, type, slot](const QByteArray &checksum) {
            // As a checksum that could not be computed is reported.
            (this->*slot)(checksum.isEmpty() ? CheckSums::Algorithm::PARSE_ERROR : type, checksum);
        });
}

void PropagateUploadFileCommon::slotComputeContentChecksum()
{
    auto *p = propagator();
    if (p->_abortRequested) {
        return;
    }
    // The upload's one open of its file, and the moment its reading begins (which may wait a little for the
    // change time's tick to pass): both on the pool. A link, a FIFO, a folder or another file that took the
    // name since discovery is not opened; an item made during the run (a conflict copy) has no inode yet and
    // takes any regular file.
    const QString filePath = p->fullLocalPath(_item->localName());
    const quint64 inode = _item->_inode;
    struct Opened
    {
        std::shared_ptr<const ListedFile> file;
        ListedFile::Error error;
        qint64 readAt = 0;
    };
    runOnPool(
        [filePath, inode] {
            Opened opened;
            auto file = ListedFile::open(filePath, inode);
            if (!file) {
                opened.error = file.error();
                return opened;
            }
            opened.file = *std::move(file);
            opened.readAt = RecordedState::readMoment(opened.file->opened().changeTime);
            return opened;
        },
        [this](const Opened &opened) { takeFile(opened.file, opened.error, opened.readAt); });
}

void PropagateUploadFileCommon::takeFile(const std::shared_ptr<const ListedFile> &file, const ListedFile::Error &error, qint64 readAt)
{
    auto *p = propagator();
    const QString filePath = p->fullLocalPath(_item->localName());
    if (!file) {
        switch (error.failure) {
        case ListedFile::Failure::Gone:
            // Removed or renamed since discovery: the next run sees what became of it.
            doneChangedHere(tr("File Removed"));
            return;
        case ListedFile::Failure::NotAsListed:
            doneChangedHere(error.message);
            return;
        case ListedFile::Failure::Locked:
            Q_EMIT p->seenLockedFile(filePath, FileSystem::LockMode::SharedRead);
            abortWithError(SyncFileItem::SoftError, tr("The file »%1« is currently in use").arg(filePath));
            return;
        case ListedFile::Failure::Unreadable:
            abortWithError(SyncFileItem::SoftError, error.message);
            return;
        }
    }
    // A listed entry that changed since discovery (rewritten, or another file that took the name and the
    // freed inode) tells so by its change time: discovery's decision is not for it.
    const auto &opened = file->opened();
    if (_item->_inode != 0 && _item->_changeTime > 0 && opened.changeTime != _item->_changeTime) {
        doneChangedHere(tr("Local file changed during sync. It will be resumed."));
        return;
    }
    _file = file;
    _readAt = readAt;

    // Discovery's checksum is of this content only where the file is still as discovery saw it.
    const bool asDiscovered = opened.size == _item->_size && opened.modtime == _item->_modtime
        && (_item->_changeTime == RecordedState::ChangeTimeUnknown || opened.changeTime == _item->_changeTime);
    // From here on the item describes the file that is read.
    _item->_inode = opened.inode;
    _item->_size = opened.size;
    _item->_modtime = opened.modtime;
    _item->_changeTime = opened.changeTime;

    const auto wanted = p->account()->capabilities().preferredUploadChecksumType();
    const auto discovered = ChecksumHeader::parseChecksumHeader(_item->_checksumHeader);
    if (discovered.isValid() && discovered.type() == wanted) {
        if (asDiscovered && !checksumDescribesOtherContent(opened.size)) {
            slotComputeTransmissionChecksum(discovered.type(), discovered.checksum());
            return;
        }
        qCInfo(lcPropagateUpload) << "Not reusing the checksum of an older content of" << _item->localName();
        _item->_checksumHeader.clear();
    }
    startChecksum(wanted, &PropagateUploadFileCommon::slotComputeTransmissionChecksum);
}

void PropagateUploadFileCommon::slotComputeTransmissionChecksum(CheckSums::Algorithm contentChecksumType, const QByteArray &contentChecksum)
{
    _item->_checksumHeader = ChecksumHeader(contentChecksumType, contentChecksum).makeChecksumHeader();

    const auto capabilities = propagator()->account()->capabilities();
    if (capabilities.supportedChecksumTypes().contains(contentChecksumType)) {
        slotStartUpload(contentChecksumType, contentChecksum);
        return;
    }
    startChecksum(capabilities.uploadChecksumType(), &PropagateUploadFileCommon::slotStartUpload);
}

void PropagateUploadFileCommon::slotStartUpload(CheckSums::Algorithm transmissionChecksumType, const QByteArray &transmissionChecksum)
{
    auto *p = propagator();
    p->_activeJobList.removeOne(this);
    _transmissionChecksumHeader = ChecksumHeader(transmissionChecksumType, transmissionChecksum).makeChecksumHeader();
    if (_item->_checksumHeader.isEmpty()) {
        _item->_checksumHeader = _transmissionChecksumHeader;
    }

    // Of the file that was read, through its handle: what took its name since is not this upload's.
    if (!_file->stillAtPath()) {
        doneChangedHere(nothingAtPath() ? tr("File Removed") : tr("Local file changed during sync. It will be resumed."));
        return;
    }
    const auto now = _file->now();
    // A file that grew may have been appended to: its first bytes go up as they were, which the hash of the
    // bytes as they are sent confirms or refutes.
    const bool asRead = now
        && (now->size > _item->_size || (now->size == _item->_size && now->modtime == _item->_modtime && now->changeTime == _item->_changeTime));
    const qint64 age = QDateTime::currentSecsSinceEpoch() - _item->_modtime;
    const bool stillChanging = age >= 0 && age < uploadMinimumFileAge();
    if (!asRead || stillChanging) {
        p->_anotherSyncNeeded = true;
        done(SyncFileItem::Message, tr("Local file changed during sync. It will be resumed."));
        return;
    }
    _sentModtime = _item->_modtime;
    const auto transmission = ChecksumHeader::parseChecksumHeader(_transmissionChecksumHeader);
    _hash = std::make_shared<UploadHash>(_file, transmission.type(), transmission.checksum(), _item->_size);
    // Not listed this run, on a server that lists ETags in a form that the journal's never matches: the condition
    // could only be refused.
    const bool unlistedOnSuchAServer = _item->_listedEtag.isEmpty() && p->_etagsListedInAnotherForm;
    if (conditionApplies() && (unlistedOnSuchAServer || (!_item->_listedEtag.isEmpty() && listedCondition().isEmpty()))) {
        checkServerEntry();
        return;
    }
    doStartUpload();
}

bool PropagateUploadFileCommon::conditionApplies() const
{
    const auto instruction = _item->instruction();
    return !_conditionListed && !_item->_etag.isEmpty() && _item->_etag != QLatin1String("empty_etag")
        && instruction != CSyncEnums::CSYNC_INSTRUCTION_NEW && instruction != CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE && !_deleteExisting;
}

QByteArray PropagateUploadFileCommon::listedCondition() const
{
    return Utility::normalizeEtag(_item->_listedEtag) == _item->_etag ? Utility::strongEtagCondition(_item->_listedEtag) : QByteArray();
}

void PropagateUploadFileCommon::checkServerEntry()
{
    // A weak ETag matches no If-Match: a listing just before the transfer stands for the condition.
    auto *p = propagator();
    auto *job = SingleEntryPropfind::create(p->account(), p->webDavUrl(), p->fullRemotePath(_item->localName()), {QByteArrayLiteral("getetag")}, this,
        [this](const QMap<QString, QString> &properties) {
            auto *p = propagator();
            p->_activeJobList.removeOne(this);
            if (p->_abortRequested) {
                return;
            }
            if (Utility::normalizeEtag(properties.value(QStringLiteral("getetag"))) != _item->_etag) {
                endChangedOnServer();
                return;
            }
            _conditionListed = true;
            doStartUpload();
        },
        [this](const QString &error) {
            auto *p = propagator();
            p->_activeJobList.removeOne(this);
            if (p->_abortRequested) {
                return;
            }
            p->_anotherSyncNeeded = true;
            done(SyncFileItem::SoftError, error.isEmpty() ? tr("»%1« could not be listed on the server before its upload").arg(_item->localName()) : error);
        });
    addChildJob(job);
    p->_activeJobList.append(this);
    job->start();
}

QMap<QByteArray, QByteArray> PropagateUploadFileCommon::headers()
{
    QMap<QByteArray, QByteArray> headers;
    headers[QByteArrayLiteral("Content-Type")] = QByteArrayLiteral("application/octet-stream");
    headers[QByteArrayLiteral("X-HV-Mtime")] = QByteArray::number(_sentModtime);
    if (Theme::instance()->enableVeskBranding() && _item->localName().contains(recallTag)) {
        headers[QByteArrayLiteral("HV-Tag")] = recallTag.toUtf8();
    }
    if (conditionApplies()) {
        // The server refuses with 412 when the file changed on its side since discovery. The form listed is
        // the one that a strict server matches.
        const QByteArray listed = listedCondition();
        headers[QByteArrayLiteral("If-Match")] = listed.isEmpty() ? '"' + _item->_etag.toUtf8() + '"' : listed;
    } else if (_item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_NEW || _deleteExisting) {
        // Nothing was there at discovery, or the replaced folder is gone now: a file that another device put
        // there since is not replaced.
        headers[QByteArrayLiteral("If-None-Match")] = QByteArrayLiteral("*");
    }

    const auto conflict = propagator()->_journal->conflictRecord(_item->localName().toUtf8());
    if (!conflict.path.isEmpty()) {
        headers[QByteArrayLiteral("HV-Conflict")] = QByteArrayLiteral("1");
        if (!conflict.basePath.isEmpty()) {
            headers[QByteArrayLiteral("HV-ConflictInitialBasePath")] = conflict.basePath;
        }
        if (!conflict.baseFileId.isEmpty()) {
            headers[QByteArrayLiteral("HV-ConflictBaseFileId")] = conflict.baseFileId;
        }
        if (conflict.baseModtime != -1) {
            headers[QByteArrayLiteral("HV-ConflictBaseMtime")] = QByteArray::number(conflict.baseModtime);
        }
        if (!conflict.baseEtag.isEmpty()) {
            headers[QByteArrayLiteral("HV-ConflictBaseEtag")] = conflict.baseEtag;
        }
    }
    return headers;
}

void PropagateUploadFileCommon::finalize()
{
    auto *p = propagator();
    if (!_quotaUpdated) {
        const QString folder = parentFolder();
        auto it = p->_folderQuota.find(folder);
        if (it != p->_folderQuota.end()) {
            *it -= _item->_size;
        }
        _quotaUpdated = true;
    }

    if (_item->_remotePerm.isNull()) {
        const QString remotePath = p->fullRemotePath(_item->localName());
        qCWarning(lcPropagateUpload) << "PropagateUploadFileCommon::finalize: Missing permissions for" << remotePath;
        auto *job = SingleEntryPropfind::create(
            p->account(), p->webDavUrl(), remotePath, {privateDavNamespace + QByteArrayLiteral(":permissions")}, this,
            [this](const QMap<QString, QString> &properties) {
                _item->_remotePerm = RemotePermissions::fromServerString(properties.value(QStringLiteral("permissions")));
                finalize();
            },
            [this](const QString &error) {
                done(SyncFileItem::FatalError, error.isEmpty() ? tr("The server did not provide the file permissions") : error);
            });
        addChildJob(job);
        job->start();
        return;
    }

    // The change time of the file that was read; a write in the tick of its reading would show in nothing else.
    _item->_readInChangeTick = RecordedState::readInChangeTick(_item->_changeTime, _readAt);
    const auto result = p->updateMetadata(*_item);
    if (result.isError()) {
        done(SyncFileItem::FatalError, tr("Error updating metadata: %1").arg(result.error()));
        return;
    }

    const auto instruction = _item->instruction();
    if (instruction == CSyncEnums::CSYNC_INSTRUCTION_NEW || instruction == CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE) {
        auto vfs = p->syncOptions()._vfs;
        if (vfs && vfs->pinState(_item->localName()) == PinStateEnums::PinState::OnlineOnly) {
            vfs->setPinState(_item->localName(), PinStateEnums::PinState::Unspecified);
        }
    }

    p->_journal->setUploadInfo(_item->localName(), SyncJournalDb::UploadInfo());
    p->commitJournalSoon(QStringLiteral("upload file start"));
    done(SyncFileItem::Success);
}

void PropagateUploadFileCommon::checkLocalFileAfterReply(bool serverHasAll, const QUrl &uploadUrl, std::function<void()> next)
{
    const auto changed = [this, serverHasAll, uploadUrl] {
        propagator()->_anotherSyncNeeded = true;
        if (!serverHasAll) {
            abortWithError(SyncFileItem::Message, tr("Local file changed during sync. It will be resumed."));
            return;
        }
        doneChangedDuringUpload(uploadUrl);
    };
    if (!_file->stillAtPath()) {
        if (!nothingAtPath()) {
            changed();
            return;
        }
        if (!serverHasAll) {
            abortChangedHere(tr("The local file was removed during sync."));
            return;
        }
        // Removed once the server held all of it. Nothing is there to record; the resume data tell the next
        // run that the server's version is this client's, so that a file written at the name again goes up.
        doneChangedDuringUpload(uploadUrl);
        return;
    }
    const auto now = _file->now();
    if (!now) {
        changed();
        return;
    }
    // The server holds all of it, and its last byte went out only once the bytes sent matched the checksum:
    // it is a state the file had, the one the item describes. A change since is the next run's to send.
    const bool sentAsHashed = serverHasAll && _body && _body->sentAsHashed();
    const auto changedSinceRead = [this, changed, sentAsHashed, next] {
        if (!sentAsHashed) {
            changed();
            return;
        }
        qCInfo(lcPropagateUpload) << _item->localName() << "changed after it was read for its upload; the next run sends it again";
        propagator()->_anotherSyncNeeded = true;
        next();
    };
    const FileSystem::FileChangedInfo seen{now->size, now->modtime, now->inode, CSyncEnums::ItemTypeFile, now->changeTime, {}};
    switch (RecordedState::compare(FileSystem::FileChangedInfo::fromSyncFileItem(*_item), seen)) {
    case RecordedState::Verdict::Same:
        next();
        return;
    case RecordedState::Verdict::Changed:
        if (!serverHasAll && now->size > _item->_size) {
            // Grown: perhaps appended to, which leaves the bytes that are sent as they were; the hash tells.
            next();
            return;
        }
        changedSinceRead();
        return;
    case RecordedState::Verdict::ContentDecides:
        break;
    }
    // Size and time as read, another change time: the attributes changed, or a rewrite kept both.
    struct Checked
    {
        qint64 readAt = 0;
        bool asRead = false;
    };
    const auto file = _file;
    const QByteArray checksum = _item->_checksumHeader;
    const auto *cancelled = _poolTasks.cancelledFlag();
    const qint64 changeTime = now->changeTime;
    runOnPool(
        [file, checksum, cancelled, changeTime] {
            Checked checked;
            checked.readAt = RecordedState::readMoment(changeTime);
            checked.asRead = RecordedState::content(*file, checksum, cancelled) == RecordedState::Content::AsRecorded;
            return checked;
        },
        [this, changed, changedSinceRead, next, changeTime](const Checked &checked) {
            if (!_file->stillAtPath()) {
                changed();
                return;
            }
            if (!checked.asRead) {
                changedSinceRead();
                return;
            }
            // The record tells the file as it was read now.
            _item->_changeTime = changeTime;
            _readAt = checked.readAt;
            next();
        });
}

QString PropagateUploadFileCommon::replyEtag(QNetworkReply *reply)
{
    QByteArray rawEtag = reply->rawHeader("HV-ETag");
    if (rawEtag.isEmpty()) {
        rawEtag = reply->rawHeader("ETag");
    }
    return Utility::normalizeEtag(QString::fromUtf8(rawEtag));
}

void PropagateUploadFileCommon::takeFileId(const QByteArray &fileId)
{
    if (fileId.isEmpty()) {
        return;
    }
    if (!_item->_fileId.isEmpty() && _item->_fileId != fileId) {
        qCWarning(lcPropagateUpload) << "File ID changed!" << _item->_fileId << fileId;
    }
    _item->_fileId = fileId;
}

void PropagateUploadFileCommon::doneChangedDuringUpload(const QUrl &uploadUrl)
{
    auto *p = propagator();
    p->_anotherSyncNeeded = true;
    SyncJournalDb::UploadInfo sent = _item->toUploadInfo();
    sent._url = uploadUrl;
    p->_journal->setUploadInfo(_item->localName(), sent);
    p->_journal->commit(QStringLiteral("upload of a changed file"));
    done(SyncFileItem::Message, tr("Local file changed during sync. It will be resumed."));
}

void PropagateUploadFileCommon::commonErrorHandling(AbstractNetworkJob *job)
{
    auto *p = propagator();
    QByteArray replyBody;
    QString errorString = job->errorStringParsingBody(&replyBody);
    qCDebug(lcPropagateUpload) << replyBody;

    if (takesNearestModtime(errorString, replyBody)) {
        sendAgain();
        return;
    }

    if (_item->_httpErrorCode == 412) {
        qCInfo(lcPropagateUpload) << "The server refused the condition of" << _item->localName() << ":" << errorString;
        endChangedOnServer();
        return;
    }

    const auto networkError = job->reply() ? job->reply()->error() : QNetworkReply::UnknownNetworkError;
    SyncFileItem::Status status = statusForNetworkError(networkError, _item->_httpErrorCode, &p->_anotherSyncNeeded, replyBody);

    if (_item->_httpErrorCode == 405 || _item->_httpErrorCode == 409) {
        checkWhatStandsInTheWay(status, errorString);
        return;
    }

    if (_item->_httpErrorCode == 507) {
        const QString folder = parentFolder();
        const qint64 newQuota = _item->_size - 1;
        auto it = p->_folderQuota.find(folder);
        if (it == p->_folderQuota.end()) {
            p->_folderQuota.insert(folder, newQuota);
        } else {
            *it = std::min(*it, newQuota);
        }
        errorString = tr("Upload of %1 exceeds the quota for the folder").arg(Utility::octetsToString(_item->_size));
        Q_EMIT p->insufficientRemoteStorage();
        status = SyncFileItem::DetailError;
    }
    abortWithError(status, errorString);
}

bool PropagateUploadFileCommon::takesNearestModtime(const QString &errorString, const QByteArray &replyBody)
{
    const int status = _item->_httpErrorCode;
    if ((status != 400 && status != 422)
        || !(errorString.contains(QLatin1String("mtime"), Qt::CaseInsensitive) || replyBody.toLower().contains("mtime"))) {
        return false;
    }
    const qint64 nearest = std::clamp<qint64>(_sentModtime, 0, std::numeric_limits<qint32>::max());
    if (nearest == _sentModtime) {
        return false;
    }
    qCWarning(lcPropagateUpload) << "The server refused the modification time" << _sentModtime << "of" << _item->localName()
                                 << ", sending" << nearest << "instead:" << errorString;
    _sentModtime = nearest;
    return true;
}

void PropagateUploadFileCommon::abortWithError(SyncFileItem::Status status, const QString &error)
{
    qCWarning(lcPropagateUpload) << "Upload of" << _item->localName() << "failed:" << error;
    if (_aborting) {
        return;
    }
    abort(PropagatorJob::Synchronous);
    done(status, error);
}

void PropagateUploadFileCommon::endChangedOnServer(const QString &why)
{
    if (_aborting) {
        return;
    }
    abort(PropagatorJob::Synchronous);
    // Nothing of this upload stands on the server. Resume data would tell the next run that the server's
    // version is this client's own upload, and the record would take the other device's time.
    propagator()->_journal->setUploadInfo(_item->localName(), SyncJournalDb::UploadInfo());
    doneChangedOnServer(why.isEmpty() ? tr("»%1« changed on the server since discovery and was not uploaded").arg(_item->localName()) : why);
}

void PropagateUploadFileCommon::checkWhatStandsInTheWay(SyncFileItem::Status status, const QString &error)
{
    // 405: a folder at the file's name; 409: no folder above it. Either is a change since discovery only
    // where a listing shows it so; anything else stays the error it is.
    const bool aboveIt = _item->_httpErrorCode == 409;
    const QString path = aboveIt ? parentFolder() : _item->localName();
    if (aboveIt && (path.isEmpty() || path == QLatin1String("."))) {
        abortWithError(status, error);
        return;
    }
    auto *p = propagator();
    const auto changed = [this, aboveIt] {
        qCInfo(lcPropagateUpload) << "The server refused the upload of" << _item->localName() << "with" << _item->_httpErrorCode
                                  << "for a change since discovery";
        endChangedOnServer(aboveIt ? tr("The folder above »%1« was removed or replaced on the server since discovery; the file was not uploaded")
                                         .arg(_item->localName())
                                   : tr("»%1« is a folder on the server since discovery; the file was not uploaded").arg(_item->localName()));
    };
    auto *job = SingleEntryPropfind::create(p->account(), p->webDavUrl(), p->fullRemotePath(path), {QByteArrayLiteral("resourcetype")}, this,
        [this, aboveIt, changed, status, error](const QMap<QString, QString> &properties) {
            auto *p = propagator();
            p->_activeJobList.removeOne(this);
            if (p->_abortRequested) {
                return;
            }
            if (SingleEntryPropfind::isCollection(properties) != aboveIt) {
                changed();
                return;
            }
            abortWithError(status, error);
        },
        [this, aboveIt, changed, status, error](const QString &) {
            auto *p = propagator();
            p->_activeJobList.removeOne(this);
            if (p->_abortRequested) {
                return;
            }
            if (aboveIt && _inTheWayCheck && _inTheWayCheck->httpStatusCode() == 404) {
                changed();
                return;
            }
            abortWithError(status, error);
        });
    _inTheWayCheck = job;
    addChildJob(job);
    p->_activeJobList.append(this);
    job->start();
}

void PropagateUploadFileCommon::abortNetworkJobs(
    PropagatorJob::AbortType abortType, const std::function<bool(AbstractNetworkJob *)> &mayAbortJob)
{
    if (_aborting) {
        return;
    }
    _aborting = true;
    // No work of the pool comes back after this.
    _poolTasks.cancel();
    if (_replaced) {
        _replaced->abort();
    }

    auto runningCount = std::make_shared<int>(0);
    const auto jobs = _childJobs;
    for (AbstractNetworkJob *job : jobs) {
        QNetworkReply *reply = job->reply();
        if (!reply || !reply->isRunning()) {
            continue;
        }
        ++*runningCount;
        if (!mayAbortJob(job)) {
            continue;
        }
        if (abortType == PropagatorJob::Asynchronous) {
            connect(reply, &QNetworkReply::finished, this, [this, runningCount] {
                if (--*runningCount == 0) {
                    Q_EMIT abortFinished();
                }
            });
        }
        job->abort();
    }
    if (abortType == PropagatorJob::Asynchronous && *runningCount == 0) {
        Q_EMIT abortFinished();
    }
}

void PropagateUploadFileCommon::addChildJob(AbstractNetworkJob *job)
{
    _childJobs.insert(job);
    connect(job, &AbstractNetworkJob::aboutToFinishSignal, this, [this, job] { _childJobs.erase(job); }, Qt::DirectConnection);
}

void PropagateUploadFileCommon::adjustLastJobTimeout(AbstractNetworkJob *job, qint64 fileSize)
{
    const auto minutes = static_cast<qint64>(3.0 * static_cast<double>(fileSize) / 1e9);
    const std::chrono::milliseconds timeout(minutes * 60000);
    if (timeout > job->timeoutSec() && minutes < 30) {
        job->setTimeout(timeout);
    }
}

}
