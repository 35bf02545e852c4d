#pragma once

#include "veltarosynclib.h"

#include "common/journal/syncjournaldb.h"
#include "common/remotepermissions/remotepermissions.h"
#include "csyncenums/csyncenums.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace HVX {

// The record of one path in one sync run (the fields the journal reads of it).
class HVX_SYNC_EXPORT SyncFileItem
{
public:
    explicit SyncFileItem(const QString &localName = {});

    const QString &localName() const { return _localName; }
    void setLocalName(const QString &name) { _localName = name; }

    // Where the item's result lives: the rename target when there is one, else the local name.
    QString destination() const;

    // Resume data to compare a stored upload with: valid, with size, modification time and checksum.
    SyncJournalDb::UploadInfo toUploadInfo() const;

private:
    QString _localName;

public:
    QString _renameTarget;
    CSyncEnums::ItemType _type = CSyncEnums::ItemTypeUnsupported;
    bool _serverHasIgnoredFiles = false;
    RemotePermissions _remotePerm;
    qint64 _modtime = 0;
    QString _etag;
    qint64 _size = 0;
    quint64 _inode = 0;
    QByteArray _fileId;
    QByteArray _checksumHeader;
    qint64 _previousSize = 0;
    qint64 _previousModtime = 0;
};

}
