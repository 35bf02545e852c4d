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
    // An item that the engine skips because of its blacklist row reports the earlier failure again; counting
    // it as a new one would push the item to the longest ignore time in a few runs without any fault.
    // Discovery never reports such statuses itself.
    const bool skippedByBlacklist = _item->_hasBlacklistEntry && _item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_IGNORE
        && (status == SyncFileItem::SoftError || status == SyncFileItem::BlacklistedError);
    finish(status, _item->_errorString, !skippedByBlacklist);
}

}
