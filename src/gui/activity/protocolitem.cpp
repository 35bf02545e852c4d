/*
 * Copies what a row shows out of a finished sync item, so that of the two arguments only the
 * folder is still referred to afterwards.
 */
#include "activity/protocolitem.h"

#include "common/utility/utility.h"
#include "progress/progress.h"
#include "progress/progressinfo.h"

namespace HVX {

ProtocolItem::ProtocolItem(Folder *folder, const SyncFileItemPtr &item)
    : _path(item->destination())
    , _folder(folder)
    , _size(item->_size)
    , _status(item->_status)
    , _direction(item->_direction)
    , _sizeIsRelevant(ProgressInfo::isSizeDependent(*item))
    , _message(item->_errorString)
{
    // The current time is taken in UTC because the model converts to local time only for display.
    _timestamp = item->_responseTimeStamp.isEmpty() ? QDateTime::currentDateTimeUtc() : Utility::parseRFC1123Date(QString::fromUtf8(item->_responseTimeStamp));
    if (_message.isEmpty()) {
        _message = Progress::asResultString(*item);
    }
}

}
