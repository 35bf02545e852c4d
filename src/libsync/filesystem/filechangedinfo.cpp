#include "filesystem/filechangedinfo.h"

#include "common/journal/syncjournalfilerecord.h"
#include "syncfileitem/syncfileitem.h"

namespace HVX::FileSystem {

FileChangedInfo FileChangedInfo::fromSyncFileItem(const SyncFileItem &item)
{
    return {item._size, item._modtime, item._inode, item._type};
}

FileChangedInfo FileChangedInfo::fromSyncFileItemPrevious(const SyncFileItem &item)
{
    return {item._previousSize, item._previousModtime, std::nullopt, item._type};
}

FileChangedInfo FileChangedInfo::fromSyncJournalFileRecord(const SyncJournalFileRecord &record)
{
    return {record.size(), record.modtime(), record.inode(), record.type()};
}

}
