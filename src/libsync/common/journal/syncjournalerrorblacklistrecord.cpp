#include "common/journal/syncjournalerrorblacklistrecord.h"

namespace HVX {

bool SyncJournalErrorBlacklistRecord::isValid() const
{
    return !_file.isEmpty() && (!_lastTryEtag.isEmpty() || _lastTryModtime != 0) && _lastTryTime > 0;
}

}
