#pragma once

#include "veltarosynclib.h"

#include "common/remotepermissions/remotepermissions.h"
#include "csyncenums/csyncenums.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

namespace HVX {

class SqlQuery;
class SyncFileItem;
class SyncJournalFileRecordData;

// The journal's record of one synchronised path. Implicitly shared: copies share one data block.
class HVX_SYNC_EXPORT SyncJournalFileRecord
{
public:
    SyncJournalFileRecord();
    explicit SyncJournalFileRecord(const QString &error);
    SyncJournalFileRecord(const SyncJournalFileRecord &other);
    SyncJournalFileRecord(SyncJournalFileRecord &&other) noexcept;
    SyncJournalFileRecord &operator=(const SyncJournalFileRecord &other);
    SyncJournalFileRecord &operator=(SyncJournalFileRecord &&other) noexcept;
    ~SyncJournalFileRecord();

    void swap(SyncJournalFileRecord &other) noexcept { d.swap(other.d); }

    const QString &path() const;
    quint64 inode() const;
    qint64 modtime() const;
    // The file's change time when the record was made; see RecordedState for the values that are no time.
    qint64 changeTime() const;
    CSyncEnums::ItemType type() const;
    const QString &etag() const;
    const QByteArray &fileId() const;
    qint64 size() const;
    RemotePermissions remotePerm() const;
    bool serverHasIgnoredFiles() const;
    bool hasDirtyPlaceholder() const;
    const QByteArray &checksumHeader() const;
    const QString &error() const;

    bool isValid() const;
    bool hasError() const;
    bool isDirectory() const;
    bool isFile() const;
    bool isVirtualFile() const;
    QString name() const;
    QDateTime modDateTime() const;

    void setDirtyPlaceholder(bool hasDirtyPlaceholder);

    // The SELECT every lookup starts with; each appends its own clause.
    static QByteArray query();
    static SyncJournalFileRecord fromSqlQuery(SqlQuery &query);
    static SyncJournalFileRecord fromSyncFileItem(const SyncFileItem &item);

    // The dirty-placeholder flag and the error text take no part.
    friend HVX_SYNC_EXPORT bool operator==(const SyncJournalFileRecord &a, const SyncJournalFileRecord &b);
    friend bool operator!=(const SyncJournalFileRecord &a, const SyncJournalFileRecord &b) { return !(a == b); }

private:
    SyncJournalFileRecord(const QString &path, CSyncEnums::ItemType type);

    QSharedDataPointer<SyncJournalFileRecordData> d;
};

HVX_SYNC_EXPORT QDebug operator<<(QDebug debug, const SyncJournalFileRecord &record);

}
