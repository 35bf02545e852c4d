#include "propagator/blacklist.h"

#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "syncfileitem/syncfileitem.h"

#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPropagator, "sync.propagator", QtInfoMsg)
}

namespace HVX {

SyncJournalErrorBlacklistRecord createBlacklistEntry(const SyncJournalErrorBlacklistRecord &old, const SyncFileItem &item)
{
    SyncJournalErrorBlacklistRecord entry;
    entry._file = item.localName();
    entry._errorString = item._errorString;
    entry._lastTryModtime = item._modtime;
    entry._lastTryEtag = item._etag.toUtf8();
    entry._lastTryTime = Utility::qDateTimeToTime_t(QDateTime::currentDateTimeUtc());
    entry._renameTarget = item._renameTarget;
    entry._retryCount = old._retryCount + 1;
    entry._requestId = item._requestId;
    entry._errorCategory = SyncJournalErrorBlacklistRecord::Category::Normal;

    entry._ignoreDuration = old._ignoreDuration * 5;

    if (item._httpErrorCode == 403) {
        qCWarning(lcPropagator) << "Probably firewall error: " << item._httpErrorCode << ", blacklisting up to 1h only";
        entry._ignoreDuration = std::min<qint64>(entry._ignoreDuration, 60 * 60);
    } else if (item._httpErrorCode == 413 || item._httpErrorCode == 415) {
        qCWarning(lcPropagator) << "Fatal Error condition" << item._httpErrorCode << ", maximum blacklist ignore time!";
        entry._ignoreDuration = maximumBlacklistIgnoreDuration;
    }
    entry._ignoreDuration = std::clamp(entry._ignoreDuration, minimumBlacklistIgnoreDuration, maximumBlacklistIgnoreDuration);

    if (item._httpErrorCode == 507) {
        entry._errorCategory = SyncJournalErrorBlacklistRecord::Category::InsufficientRemoteStorage;
    } else if (item._httpErrorCode == 0 && item._status == SyncFileItem::SoftError) {
        entry._errorCategory = SyncJournalErrorBlacklistRecord::Category::LocalSoftError;
    }
    return entry;
}

void blacklistUpdate(SyncJournalDb *journal, SyncFileItem &item)
{
    const auto oldEntry = journal->errorBlacklistEntry(item.localName());

    switch (item._status) {
    case SyncFileItem::NormalError:
    case SyncFileItem::SoftError:
    case SyncFileItem::DetailError: {
        const auto newEntry = createBlacklistEntry(oldEntry, item);
        journal->setErrorBlacklistEntry(newEntry);
        if (item._status == SyncFileItem::SoftError) {
            if (newEntry._retryCount > 1 && item._httpErrorCode != 0) {
                qCWarning(lcPropagator) << "escalating http soft error on " << item.localName() << " to normal error, " << item._httpErrorCode;
                item._status = SyncFileItem::NormalError;
            }
        } else if (item._hasBlacklistEntry && newEntry._ignoreDuration > 0) {
            item._status = SyncFileItem::BlacklistedError;
        }
        qCInfo(lcPropagator) << "blacklisting " << item.localName() << " for " << newEntry._ignoreDuration << ", retry count "
                             << newEntry._retryCount;
        break;
    }
    default:
        if (oldEntry.isValid()) {
            journal->wipeErrorBlacklistEntry(item.localName());
        }
        break;
    }
}

}
