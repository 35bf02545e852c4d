#include "common/journal/syncjournalfilerecord.h"

#include "common/halsql/sqlquery.h"
#include "common/utility/utility.h"
#include "filesystem/recordedstate.h"
#include "syncfileitem/syncfileitem.h"

#include <QtCore/QLoggingCategory>

#include <optional>

namespace HVX {

namespace {
    Q_LOGGING_CATEGORY(lcFileRecord, "sync.syncjournalfilerecord", QtInfoMsg)
}

class SyncJournalFileRecordData : public QSharedData
{
public:
    QString _path;
    quint64 _inode = 0;
    std::optional<qint64> _modtime;
    qint64 _changeTime = 0;
    CSyncEnums::ItemType _type = CSyncEnums::ItemTypeUnsupported;
    QString _etag;
    QByteArray _fileId;
    qint64 _fileSize = 0;
    RemotePermissions _remotePerm;
    bool _serverHasIgnoredFiles = false;
    bool _hasDirtyPlaceholder = false;
    QByteArray _checksumHeader;
    QString _error;
};

namespace {
    // Every default record shares this block, so an empty record costs no allocation.
    const QSharedDataPointer<SyncJournalFileRecordData> &sharedEmptyData()
    {
        static const QSharedDataPointer<SyncJournalFileRecordData> empty(new SyncJournalFileRecordData);
        return empty;
    }
}

SyncJournalFileRecord::SyncJournalFileRecord()
    : d(sharedEmptyData())
{
}

SyncJournalFileRecord::SyncJournalFileRecord(const QString &error)
    : d(new SyncJournalFileRecordData)
{
    d->_error = error;
}

SyncJournalFileRecord::SyncJournalFileRecord(const QString &path, CSyncEnums::ItemType type)
    : d(new SyncJournalFileRecordData)
{
    d->_path = path;
    d->_type = type;
}

SyncJournalFileRecord::SyncJournalFileRecord(const SyncJournalFileRecord &other) = default;
SyncJournalFileRecord::SyncJournalFileRecord(SyncJournalFileRecord &&other) noexcept = default;
SyncJournalFileRecord &SyncJournalFileRecord::operator=(const SyncJournalFileRecord &other) = default;
SyncJournalFileRecord &SyncJournalFileRecord::operator=(SyncJournalFileRecord &&other) noexcept = default;
SyncJournalFileRecord::~SyncJournalFileRecord() = default;

const QString &SyncJournalFileRecord::path() const { return d->_path; }
quint64 SyncJournalFileRecord::inode() const { return d->_inode; }
qint64 SyncJournalFileRecord::modtime() const { return d->_modtime.value_or(0); }
qint64 SyncJournalFileRecord::changeTime() const { return d->_changeTime; }
CSyncEnums::ItemType SyncJournalFileRecord::type() const { return d->_type; }
const QString &SyncJournalFileRecord::etag() const { return d->_etag; }
const QByteArray &SyncJournalFileRecord::fileId() const { return d->_fileId; }
qint64 SyncJournalFileRecord::size() const { return d->_fileSize; }
RemotePermissions SyncJournalFileRecord::remotePerm() const { return d->_remotePerm; }
bool SyncJournalFileRecord::serverHasIgnoredFiles() const { return d->_serverHasIgnoredFiles; }
bool SyncJournalFileRecord::hasDirtyPlaceholder() const { return d->_hasDirtyPlaceholder; }
const QByteArray &SyncJournalFileRecord::checksumHeader() const { return d->_checksumHeader; }
const QString &SyncJournalFileRecord::error() const { return d->_error; }

bool SyncJournalFileRecord::isValid() const
{
    return d->_error.isEmpty() && !d->_path.isEmpty();
}

bool SyncJournalFileRecord::hasError() const
{
    return !d->_error.isEmpty();
}

bool SyncJournalFileRecord::isDirectory() const
{
    return d->_type == CSyncEnums::ItemTypeDirectory;
}

bool SyncJournalFileRecord::isFile() const
{
    return d->_type == CSyncEnums::ItemTypeFile || d->_type == CSyncEnums::ItemTypeVirtualFileDehydration;
}

bool SyncJournalFileRecord::isVirtualFile() const
{
    return d->_type == CSyncEnums::ItemTypeVirtualFile || d->_type == CSyncEnums::ItemTypeVirtualFileDownload;
}

QString SyncJournalFileRecord::name() const
{
    return d->_path.mid(d->_path.lastIndexOf(QLatin1Char('/')) + 1);
}

QDateTime SyncJournalFileRecord::modDateTime() const
{
    return Utility::qDateTimeFromTime_t(modtime());
}

void SyncJournalFileRecord::setDirtyPlaceholder(bool hasDirtyPlaceholder)
{
    d->_hasDirtyPlaceholder = hasDirtyPlaceholder;
}

QByteArray SyncJournalFileRecord::query()
{
    return QByteArrayLiteral(
        "SELECT path, inode, modtime, type, md5, fileid, remotePerm, filesize, ignoredChildrenRemote, "
        "contentchecksumtype.name || ':' || contentChecksum, hasDirtyPlaceholder, changetime "
        "FROM metadata "
        "LEFT JOIN checksumtype as contentchecksumtype ON metadata.contentChecksumTypeId == contentchecksumtype.id ");
}

SyncJournalFileRecord SyncJournalFileRecord::fromSqlQuery(SqlQuery &query)
{
    SyncJournalFileRecord record(QString::fromUtf8(query.baValue(0)), static_cast<CSyncEnums::ItemType>(query.intValue(3)));
    auto &data = *record.d;
    data._inode = query.int64Value(1);
    data._modtime = static_cast<qint64>(query.int64Value(2));
    data._etag = QString::fromUtf8(query.baValue(4));
    data._fileId = query.baValue(5);
    data._remotePerm = RemotePermissions::fromDbValue(query.baValue(6));
    data._fileSize = static_cast<qint64>(query.int64Value(7));
    data._serverHasIgnoredFiles = query.intValue(8) > 0;
    data._checksumHeader = query.baValue(9);
    data._hasDirtyPlaceholder = query.intValue(10) != 0;
    data._changeTime = query.int64Value(11);
    qCDebug(lcFileRecord) << "Restored from db:" << record;
    return record;
}

SyncJournalFileRecord SyncJournalFileRecord::fromSyncFileItem(const SyncFileItem &item)
{
    // The state after the item's operation: a download leaves a file, a dehydration a placeholder.
    auto type = item._type;
    if (type == CSyncEnums::ItemTypeVirtualFileDownload) {
        type = CSyncEnums::ItemTypeFile;
    } else if (type == CSyncEnums::ItemTypeVirtualFileDehydration) {
        type = CSyncEnums::ItemTypeVirtualFile;
    }
    SyncJournalFileRecord record(item.destination(), type);
    auto &data = *record.d;
    data._modtime = item._modtime;
    data._etag = item._etag;
    data._fileId = item._fileId;
    data._fileSize = item._size;
    data._inode = item._inode;
    // A write in the tick of the file's last change would show in nothing but the content: the next look reads it.
    data._changeTime = item._readInChangeTick || RecordedState::recordedInChangeTick(item._changeTime) ? RecordedState::ChangeTimeCheckOnce : item._changeTime;
    data._remotePerm = item._remotePerm;
    data._serverHasIgnoredFiles = item._serverHasIgnoredFiles;
    data._checksumHeader = item._checksumHeader;
    return record;
}

bool operator==(const SyncJournalFileRecord &a, const SyncJournalFileRecord &b)
{
    return a.path() == b.path() && a.inode() == b.inode() && a.modtime() == b.modtime() && a.changeTime() == b.changeTime() && a.type() == b.type()
        && a.etag() == b.etag() && a.fileId() == b.fileId() && a.size() == b.size() && a.remotePerm() == b.remotePerm()
        && a.serverHasIgnoredFiles() == b.serverHasIgnoredFiles() && a.checksumHeader() == b.checksumHeader();
}

QDebug operator<<(QDebug debug, const SyncJournalFileRecord &record)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "SyncJournalFileRecord(";
    if (record.hasError()) {
        debug << "Error: " << record.error();
    } else {
        debug << "path: " << record.path() << ", inode: " << record.inode() << ", modtime: " << record.modtime() << ", changeTime: " << record.changeTime()
              << ", type: " << record.type() << ", etag: " << record.etag() << ", fileId: " << record.fileId()
              << ", remotePerm: " << record.remotePerm().toString() << ", size: " << record.size()
              << ", checksum: " << record.checksumHeader() << ", serverHasIgnoredFiles: " << record.serverHasIgnoredFiles()
              << ", hasDirtyPlaceholder: " << record.hasDirtyPlaceholder();
    }
    debug << ")";
    return debug;
}

}
