#include "syncfileitem/syncfileitem.h"

namespace HVX {

SyncFileItem::SyncFileItem(const QString &localName)
    : _localName(localName)
{
}

QString SyncFileItem::destination() const
{
    return _renameTarget.isEmpty() ? _localName : _renameTarget;
}

SyncJournalDb::UploadInfo SyncFileItem::toUploadInfo() const
{
    SyncJournalDb::UploadInfo info;
    info._valid = true;
    info._size = _size;
    info._modtime = _modtime;
    info._contentChecksum = _checksumHeader;
    return info;
}

}
