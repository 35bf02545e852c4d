#pragma once

#include "veltaroguilib.h"

#include "syncfileitem/syncfileitem.h"

#include <QtCore/QDateTime>
#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace HVX {

class Folder;

// One row of the activity views: a snapshot of one finished sync item of one folder.
class HVX_GUI_EXPORT ProtocolItem
{
    Q_GADGET
public:
    ProtocolItem() = default;
    // Takes the item's destination, size, status, direction and error text; without an error text, its result
    // text. The time is the server's reply time, or now when there was no reply.
    ProtocolItem(Folder *folder, const SyncFileItemPtr &item);

    const QString &path() const { return _path; }
    // Not owned; the views drop a folder's rows when the folder goes.
    Folder *folder() const { return _folder; }
    // UTC.
    const QDateTime &timestamp() const { return _timestamp; }
    qint64 size() const { return _size; }
    SyncFileItem::Status status() const { return _status; }
    SyncFileItem::Direction direction() const { return _direction; }
    const QString &message() const { return _message; }
    bool isSizeRelevant() const { return _sizeIsRelevant; }

private:
    QString _path;
    Folder *_folder = nullptr;
    QDateTime _timestamp;
    qint64 _size = 0;
    SyncFileItem::Status _status = SyncFileItem::NoStatus;
    SyncFileItem::Direction _direction = SyncFileItem::None;
    bool _sizeIsRelevant = false;
    QString _message;
};

}

Q_DECLARE_METATYPE(HVX::ProtocolItem)
