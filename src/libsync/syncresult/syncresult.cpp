/*
 * Folds finished items into the totals of a sync run and translates the run's status into a glyph
 * and a text. processCompletedItem() takes one item at a time, sets the flags first, then sorts
 * the item into at most one counter by status, direction and instruction. Items that match no
 * ordinary counter go through countBlacklisted(), which counts only ignored items with a blacklist
 * entry. Nothing here detects a repeated item, so each one should be passed once; reset() prepares
 * the object for another run.
 */
#include "syncresult/syncresult.h"

#include "progress/progress.h"

#include <QtCore/QCoreApplication>

namespace HVX {

namespace {
    // Keeps a shared pointer to the first item of a kind, not a copy, so later changes to that
    // item show through the result as well.
    void countFirst(int &counter, SyncFileItemPtr &first, const SyncFileItemPtr &item)
    {
        ++counter;
        if (!first) {
            first = item;
        }
    }
}

SyncResult::SyncResult(Status status)
    : _status(status)
{
}

void SyncResult::setStatus(Status status)
{
    // The constructor that takes a status sets no time, so syncTime() stays invalid until this
    // method has run.
    _status = status;
    _syncTime = QDateTime::currentDateTimeUtc();
}

void SyncResult::appendErrorString(const QString &message)
{
    _errors.append(message);
}

QString SyncResult::errorString() const
{
    // Gives the oldest message, in order of arrival; later ones are reachable through
    // errorStrings().
    return _errors.isEmpty() ? QString() : _errors.first();
}

void SyncResult::clearErrors()
{
    // Empties the messages only; the error count and the first failed item stay until reset().
    _errors.clear();
}

void SyncResult::reset()
{
    *this = SyncResult();
}

void SyncResult::processCompletedItem(const SyncFileItemPtr &item)
{
    if (Progress::isWarningKind(item->_status)) {
        _foundFilesNotSynced = true;
    }
    // Instructions are bit flags, so one mask tests four of them. This runs before the status
    // switch and ignores direction, so a failed or uploaded directory change sets the flag too.
    if (item->isDirectory()
        && (item->instruction()
            & (CSyncEnums::CSYNC_INSTRUCTION_NEW | CSyncEnums::CSYNC_INSTRUCTION_REMOVE | CSyncEnums::CSYNC_INSTRUCTION_RENAME
                | CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE))) {
        _folderStructureWasChanged = true;
    }

    switch (item->_status) {
    case SyncFileItem::FatalError:
    case SyncFileItem::NormalError:
        // Files and directories alike add a message here, whichever direction they were going; the
        // direction test further down applies only to items that get past this switch.
        _errors.append(QCoreApplication::translate("QObject", "%1: %2").arg(item->localName(), item->_errorString));
        countFirst(_numErrorItems, _firstItemError, item);
        return;
    case SyncFileItem::Conflict:
        // A conflict instruction means this run created the conflict; with another instruction the
        // conflict counts as an old one, and no first item is kept for it.
        if (item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_CONFLICT) {
            countFirst(_numNewConflictItems, _firstNewConflictItem, item);
        } else {
            ++_numOldConflictItems;
        }
        return;
    case SyncFileItem::SoftError:
        countBlacklisted(*item);
        return;
    default:
        break;
    }

    // Only changes that reached this side are counted; uploads never are.
    if (!item->_errorString.isEmpty() || item->_status == SyncFileItem::FileIgnored || item->_direction != SyncFileItem::Down) {
        // An upload normally ends here uncounted: a new file going Up leaves all counters alone,
        // while the same file going Down with Success and no error text raises _numNewItems from 0
        // to 1 and becomes firstItemNew().
        countBlacklisted(*item);
        return;
    }
    switch (item->instruction()) {
    case CSyncEnums::CSYNC_INSTRUCTION_REMOVE:
        countFirst(_numRemovedItems, _firstItemDeleted, item);
        break;
    case CSyncEnums::CSYNC_INSTRUCTION_RENAME:
        countFirst(_numRenamedItems, _firstItemRenamed, item);
        break;
    case CSyncEnums::CSYNC_INSTRUCTION_NEW:
    case CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE:
        countFirst(_numNewItems, _firstItemNew, item);
        break;
    case CSyncEnums::CSYNC_INSTRUCTION_SYNC:
        countFirst(_numUpdatedItems, _firstItemUpdated, item);
        break;
    default:
        break;
    }
}

void SyncResult::countBlacklisted(const SyncFileItem &item)
{
    // Both conditions are needed: an item ignored for another reason has no blacklist entry and
    // must not count as an error.
    if (item.instruction() == CSyncEnums::CSYNC_INSTRUCTION_IGNORE && item._hasBlacklistEntry) {
        ++_numBlacklistErrors;
        _foundFilesNotSynced = true;
    }
}

QChar SyncResult::glype() const
{
    switch (_status) {
    case Success:
        // With unresolved conflicts a successful run gets the same glyph as Undefined and Problem,
        // so it does not look fully done.
        return hasUnresolvedConflicts() ? QChar(0xF05A) : QChar(0xF058);
    case Queued:
    case SyncRunning:
        return QChar(0xF2F1);
    case Paused:
        return QChar(0xF28B);
    case Offline:
        return QChar(0xE560);
    case Error:
    case SetupError:
        return QChar(0xF057);
    case Undefined:
    case Problem:
        break;
    }
    return QChar(0xF05A);
}

template <>
QString Utility::enumToDisplayName(SyncResult::Status status)
{
    switch (status) {
    case SyncResult::Success:
        return QCoreApplication::translate("SyncResult::Status", "Success");
    case SyncResult::Queued:
        return QCoreApplication::translate("SyncResult::Status", "Queued");
    case SyncResult::SyncRunning:
        return QCoreApplication::translate("SyncResult::Status", "Sync running");
    case SyncResult::Paused:
        return QCoreApplication::translate("SyncResult::Status", "Sync paused");
    case SyncResult::Offline:
        return QCoreApplication::translate("SyncResult::Status", "Offline");
    case SyncResult::Problem:
        return QCoreApplication::translate("SyncResult::Status", "Success, some files were ignored.");
    case SyncResult::Error:
        return QCoreApplication::translate("SyncResult::Status", "Error");
    case SyncResult::SetupError:
        return QCoreApplication::translate("SyncResult::Status", "Setup error");
    // Undefined leaves the switch and shares the fallback text with values outside the enum.
    case SyncResult::Undefined:
        break;
    }
    return QCoreApplication::translate("SyncResult::Status", "Undefined");
}

}
