#pragma once

#include "veltarosynclib.h"

#include "common/journal/syncjournaldb.h"
#include "common/remotepermissions/remotepermissions.h"
#include "csyncenums/csyncenums.h"

#include <QtCore/QByteArray>
#include <QtCore/QDebug>
#include <QtCore/QMetaType>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>

#include <set>

namespace HVX {

class SyncJournalFileRecord;

// The record of one path in one sync run: discovery fills it, propagation carries it out and writes the outcome.
class HVX_SYNC_EXPORT SyncFileItem
{
    Q_GADGET
public:
    enum Direction : uint8_t {
        None = 0,
        Up = 1,
        Down = 2,
    };
    Q_ENUM(Direction)

    enum Status : uint8_t {
        NoStatus = 0,
        FatalError = 1,
        NormalError = 2,
        SoftError = 3,
        Success = 4,
        Conflict = 5,
        FileIgnored = 6,
        Restoration = 7,
        DetailError = 8,
        BlacklistedError = 9,
        Excluded = 10,
        Message = 11,
        FilenameReserved = 12,
        StatusCount = 13,
    };
    Q_ENUM(Status)

    explicit SyncFileItem(const QString &localName = {});

    static QSharedPointer<SyncFileItem> fromSyncJournalFileRecord(const SyncJournalFileRecord &record);

    const QString &localName() const { return _localName; }
    void setLocalName(const QString &name) { _localName = name; }

    // Where the item's result lives: the rename target when there is one, else the local name.
    QString destination() const;

    CSyncEnums::SyncInstruction instruction() const { return _instruction; }
    void setInstruction(CSyncEnums::SyncInstruction instruction) { _instruction = instruction; }

    bool isDirectory() const { return _type == CSyncEnums::ItemTypeDirectory; }
    bool isEmpty() const { return _localName.isEmpty(); }
    bool hasErrorStatus() const;
    bool showInIssuesTab() const;
    bool showInProtocolTab() const;

    // Resume data to compare a stored upload with: valid, with size, modification time and checksum.
    SyncJournalDb::UploadInfo toUploadInfo() const;

private:
    QString _localName;

public:
    QString _renameTarget;
    // Where the journal keeps the item's record before this run's renames.
    QString _journalPath;
    CSyncEnums::ItemType _type = CSyncEnums::ItemTypeUnsupported;
    Direction _direction = None;
    bool _serverHasIgnoredFiles = false;
    bool _hasBlacklistEntry = false;
    Status _status = NoStatus;
    bool _isRestoration = false;
    bool _isSelectiveSync = false;
    quint16 _httpErrorCode = 0;
    RemotePermissions _remotePerm;
    QString _errorString;
    QByteArray _responseTimeStamp;
    QByteArray _requestId;
    quint32 _affectedItems = 1;
    qint64 _modtime = 0;
    QString _etag;
    qint64 _size = 0;
    quint64 _inode = 0;
    QByteArray _fileId;
    QByteArray _checksumHeader;
    qint64 _previousSize = 0;
    qint64 _previousModtime = 0;
    bool _ownJobFinished = false;

private:
    CSyncEnums::SyncInstruction _instruction = CSyncEnums::CSYNC_INSTRUCTION_NONE;
};

using SyncFileItemPtr = QSharedPointer<SyncFileItem>;

// By destination, with "/" before every other character, so that a folder's contents follow the folder.
HVX_SYNC_EXPORT bool operator<(const SyncFileItem &a, const SyncFileItem &b);
HVX_SYNC_EXPORT bool operator<(const SyncFileItemPtr &a, const SyncFileItemPtr &b);

using SyncFileItemSet = std::set<SyncFileItemPtr>;

HVX_SYNC_EXPORT QDebug operator<<(QDebug debug, const SyncFileItemPtr &item);

}

Q_DECLARE_METATYPE(HVX::SyncFileItemPtr)
