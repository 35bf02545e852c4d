#pragma once

#include "veltarosynclib.h"

#include "csyncenums/csyncenums.h"

#include <QtCore/QtGlobal>

#include <optional>

namespace HVX {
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

    // Size, modification time, inode and type of the item; an inode of 0 is unknown.
    static FileChangedInfo fromSyncFileItem(const SyncFileItem &item);
    // What discovery saw of the local file: previous size and modification time and the type, no inode.
    static FileChangedInfo fromSyncFileItemPrevious(const SyncFileItem &item);
    // What the journal knows of the file: size, modification time, inode (0 is unknown) and type; an invalid
    // record knows no modification time.
    static FileChangedInfo fromSyncJournalFileRecord(const SyncJournalFileRecord &record);
};

}
