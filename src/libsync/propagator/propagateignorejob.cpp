#include "propagator/propagateignorejob.h"

#include "common/asserts/asserts.h"

namespace HVX {

void PropagateIgnoreJob::start()
{
    SyncFileItem::Status status = _item->_status;
    if (status == SyncFileItem::NoStatus) {
        if (_item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_ERROR) {
            status = SyncFileItem::NormalError;
        } else {
            HV_ASSERT(_item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_IGNORE);
            status = SyncFileItem::FileIgnored;
        }
    }
    done(status, _item->_errorString);
}

}
