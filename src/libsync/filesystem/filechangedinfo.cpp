#include "filesystem/filechangedinfo.h"

#include "common/journal/syncjournalfilerecord.h"
#include "discovery/localinfo.h"
#include "syncfileitem/syncfileitem.h"

namespace HVX::FileSystem {

namespace {
    // No file has inode 0: it stands for one that was never read (a conflict copy made during the run, an
    // old record), and comparing it would call every file changed.
    std::optional<quint64> knownInode(quint64 inode)
    {
        return inode == 0 ? std::nullopt : std::optional<quint64>(inode);
    }
}

FileChangedInfo FileChangedInfo::fromSyncFileItem(const SyncFileItem &item)
{
    return {item._size, item._modtime, knownInode(item._inode), item._type, item._changeTime};
}

FileChangedInfo FileChangedInfo::fromSyncFileItemPrevious(const SyncFileItem &item)
{
    return {item._previousSize, item._previousModtime, knownInode(item._inode), item._type, item._changeTime};
}

FileChangedInfo FileChangedInfo::fromSyncJournalFileRecord(const SyncJournalFileRecord &record)
{
    if (!record.isValid()) {
        // Nothing was seen: a file there now is new, no file there is no change.
        return {record.size(), std::nullopt, std::nullopt, record.type()};
    }
    return {record.size(), record.modtime(), knownInode(record.inode()), record.type(), record.changeTime(), record.checksumHeader()};
}

FileChangedInfo FileChangedInfo::fromLocalInfo(const LocalInfo &local)
{
    return {local.size(), local.modtime(), knownInode(local.inode()), local.type(), local.changeTime()};
}

}
