#pragma once

#include "veltarosynclib.h"

#include "csyncenums/csyncenums.h"

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <optional>

namespace HVX {
class LocalInfo;
class SyncFileItem;
class SyncJournalFileRecord;
}

namespace HVX::FileSystem {

// What was last seen of a file, to tell whether it changed since.
struct HVX_SYNC_EXPORT FileChangedInfo
{
    qint64 size = 0;
    std::optional<qint64> modtime;
    std::optional<quint64> inode;
    CSyncEnums::ItemType type = CSyncEnums::ItemTypeUnsupported;
    // None where it was not kept.
    std::optional<qint64> changeTime;
    // A record's: what the content may be compared with when the inode or the change time differs.
    QByteArray checksumHeader;

    // Size, modification time, inode, change time and type of the item; an inode of 0 is unknown.
    static FileChangedInfo fromSyncFileItem(const SyncFileItem &item);
    // What discovery saw of the local file: previous size and modification time, inode, change time and type.
    static FileChangedInfo fromSyncFileItemPrevious(const SyncFileItem &item);
    // What the journal knows of the file: size, modification time, inode (0 is unknown), change time, type and
    // checksum; an invalid record knows no modification time.
    static FileChangedInfo fromSyncJournalFileRecord(const SyncJournalFileRecord &record);
    // A local listing's entry.
    static FileChangedInfo fromLocalInfo(const LocalInfo &local);
};

}
