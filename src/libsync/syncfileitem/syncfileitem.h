#pragma once

#include "veltarosynclib.h"

#include "common/journal/syncjournaldb.h"
#include "common/remotepermissions/remotepermissions.h"
#include "common/utility/enums.h"
#include "csyncenums/csyncenums.h"

#include <QtCore/QByteArray>
#include <QtCore/QDebug>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>

#include <array>
#include <set>

namespace HVX {

class SyncJournalFileRecord;
class SyncFileItem;
using SyncFileItemPtr = QSharedPointer<SyncFileItem>;

// The record of one path in one sync run: discovery decides what to do, propagation writes the outcome back
// into the same object, and every later consumer reads it.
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

    // The statuses the user interface's filters group together.
    static const std::array<Status, 4> ErrorStatusItems;
    static const std::array<Status, 7> OtherDisplayableStatusItems;

    explicit SyncFileItem(const QString &localName = {});

    // An item with the record's fields; instruction, direction, status and the path fields stay at their defaults.
    static SyncFileItemPtr fromSyncJournalFileRecord(const SyncJournalFileRecord &record);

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
    // Where the journal keeps the item's record; differs from the local name when a parent is renamed in the run.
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
    // The ETag as this run's listing wrote it (_etag and the journal keep it normalised); empty when discovery
    // took the entry from the journal.
    QString _listedEtag;
    qint64 _size = 0;
    quint64 _inode = 0;
    // The local file's change time as seen or as left by the client's own work (see RecordedState).
    qint64 _changeTime = 0;
    // Its content was read in the tick of its change time: the record asks for a look at the content.
    bool _readInChangeTick = false;
    QByteArray _fileId;
    QByteArray _checksumHeader;
    qint64 _previousSize = 0;
    qint64 _previousModtime = 0;
    // A directory's own operation has finished once; it completes when its contents have too.
    bool _ownJobFinished = false;
    // Discovery found the entry as recorded, below a folder that moved: the folder's move takes its record along
    // unchanged, and the entry needs no step of its own.
    bool _recordMovesWithFolder = false;

private:
    CSyncEnums::SyncInstruction _instruction = CSyncEnums::CSYNC_INSTRUCTION_NONE;
};

// By destination, code unit by code unit, with "/" ahead of every other character, so that a folder's contents
// follow the folder directly.
HVX_SYNC_EXPORT bool operator<(const SyncFileItem &a, const SyncFileItem &b);
// Compares the items pointed to (chosen over Qt's pointer-address comparison, which is a template).
HVX_SYNC_EXPORT bool operator<(const SyncFileItemPtr &a, const SyncFileItemPtr &b);

// One run's items, one per destination, in item order.
using SyncFileItemSet = std::set<SyncFileItemPtr>;

HVX_SYNC_EXPORT QDebug operator<<(QDebug debug, const SyncFileItemPtr &item);

template <>
HVX_SYNC_EXPORT QString Utility::enumToDisplayName(SyncFileItem::Status status);

}

Q_DECLARE_METATYPE(HVX::SyncFileItem)
Q_DECLARE_METATYPE(HVX::SyncFileItemPtr)
Q_DECLARE_METATYPE(HVX::SyncFileItemSet)
