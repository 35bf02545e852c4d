#pragma once

#include "veltarosynclib.h"

#include "common/journal/syncjournalerrorblacklistrecord.h"

#include <algorithm>

namespace HVX {

class SyncFileItem;
class SyncJournalDb;

// Bounds of the time a failed item is skipped, in seconds.
constexpr qint64 minimumBlacklistIgnoreDuration = 5;
constexpr qint64 maximumBlacklistIgnoreDuration = std::max<qint64>(86400, minimumBlacklistIgnoreDuration);

// The blacklist row after one more failure of the item, growing the ignore time of the previous row.
HVX_SYNC_EXPORT SyncJournalErrorBlacklistRecord createBlacklistEntry(const SyncJournalErrorBlacklistRecord &old, const SyncFileItem &item);

// Writes or wipes the item's blacklist row for its final status; may raise the item's status.
HVX_SYNC_EXPORT void blacklistUpdate(SyncJournalDb *journal, SyncFileItem &item);

}
