/*
 * Holds the status, time, messages, flags, counters and first items of one sync run. The owner
 * sets the status and feeds finished items to processCompletedItem(), which fills the counters and
 * first items; readers then use the plain getters. Some counters can also be overwritten directly,
 * which leaves flags and first items as they were. Copies of a result share the item objects
 * behind its pointers, while their counters go separate ways.
 */
#pragma once

#include "veltarosynclib.h"

#include "common/utility/enums.h"
#include "syncfileitem/syncfileitem.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QStringList>

namespace HVX {

// The outcome of one sync run of one folder, fed item by item.
class HVX_SYNC_EXPORT SyncResult
{
    // Gives the class a meta-object without making it a QObject, so it stays copyable, which
    // reset() relies on, and Q_ENUM works.
    Q_GADGET
public:
    // Theme picks the state icon by these numbers after a cast to int, so renumbering them here
    // requires the same change in Theme::stateIconName().
    enum Status : uint8_t {
        Undefined = 0,
        Success = 1,
        Queued = 2,
        SyncRunning = 3,
        Paused = 4,
        Offline = 5,
        Problem = 6,
        Error = 7,
        SetupError = 8,
    };
    Q_ENUM(Status)

    SyncResult() = default;
    explicit SyncResult(Status status);

    Status status() const { return _status; }
    // Also stamps the time, even when the status does not change.
    void setStatus(Status status);
    QDateTime syncTime() const { return _syncTime; }

    void appendErrorString(const QString &message);
    QString errorString() const;
    QStringList errorStrings() const { return _errors; }
    void clearErrors();

    void reset();
    void processCompletedItem(const SyncFileItemPtr &item);

    // The icon font glyph of the status.
    QChar glype() const;

    bool foundFilesNotSynced() const { return _foundFilesNotSynced; }
    // True once a directory was created, removed, renamed or changed its type, even if that
    // operation failed.
    bool folderStructureWasChanged() const { return _folderStructureWasChanged; }
    int numNewItems() const { return _numNewItems; }
    int numRemovedItems() const { return _numRemovedItems; }
    int numUpdatedItems() const { return _numUpdatedItems; }
    int numRenamedItems() const { return _numRenamedItems; }
    int numBlacklistErrors() const { return _numBlacklistErrors; }
    // Replaces the count without setting the flag that foundFilesNotSynced() reports.
    void setNumBlacklistErrors(int count) { _numBlacklistErrors = count; }
    int numNewConflictItems() const { return _numNewConflictItems; }
    void setNumNewConflictItems(int count) { _numNewConflictItems = count; }
    int numOldConflictItems() const { return _numOldConflictItems; }
    void setNumOldConflictItems(int count) { _numOldConflictItems = count; }
    int numErrorItems() const { return _numErrorItems; }
    // Can make the count positive while firstItemError() is still null, so callers must check the
    // pointer and not rely on the count.
    void setNumErrorItems(int count) { _numErrorItems = count; }
    // Conflicts of earlier runs weigh as much as new ones: 0 new and 1 old still gives true.
    bool hasUnresolvedConflicts() const { return _numNewConflictItems + _numOldConflictItems > 0; }

    // Null until the first item of its kind is counted, as with the other first-item getters.
    SyncFileItemPtr firstItemNew() const { return _firstItemNew; }
    SyncFileItemPtr firstItemDeleted() const { return _firstItemDeleted; }
    SyncFileItemPtr firstItemUpdated() const { return _firstItemUpdated; }
    SyncFileItemPtr firstItemRenamed() const { return _firstItemRenamed; }
    SyncFileItemPtr firstNewConflictItem() const { return _firstNewConflictItem; }
    SyncFileItemPtr firstItemError() const { return _firstItemError; }

private:
    void countBlacklisted(const SyncFileItem &item);

    Status _status = Undefined;
    QDateTime _syncTime;
    QStringList _errors;
    bool _foundFilesNotSynced = false;
    bool _folderStructureWasChanged = false;
    int _numNewItems = 0;
    int _numRemovedItems = 0;
    int _numUpdatedItems = 0;
    int _numRenamedItems = 0;
    int _numBlacklistErrors = 0;
    int _numNewConflictItems = 0;
    int _numOldConflictItems = 0;
    int _numErrorItems = 0;
    SyncFileItemPtr _firstItemNew;
    SyncFileItemPtr _firstItemDeleted;
    SyncFileItemPtr _firstItemUpdated;
    SyncFileItemPtr _firstItemRenamed;
    SyncFileItemPtr _firstNewConflictItem;
    SyncFileItemPtr _firstItemError;
};

template <>
HVX_SYNC_EXPORT QString Utility::enumToDisplayName(SyncResult::Status status);

}

// Must stand outside the namespace with the full type name; it lets a result travel in a QVariant.
Q_DECLARE_METATYPE(HVX::SyncResult)
