/*
 * Remembers the last root etag of each watched folder and queues a sync when the server shows
 * another one. rebuild() follows the folder list and connects new folders. From then on an etag
 * reported by the sync engine is only recorded, while a change of the space goes through
 * checkSpace(), which compares and schedules.
 */
#include "scheduling/etagwatcher.h"

#include "common/asserts/asserts.h"
#include "common/utility/utility.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "graphapi/space.h"
#include "scheduling/syncscheduler.h"
#include "syncengine/syncengine.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcETagWatcher, "gui.scheduler.etagwatcher", QtInfoMsg)
}

namespace HVX {

ETagWatcher::ETagWatcher(FolderMan *folderMan, QObject *parent)
    : QObject(parent)
    , _folderMan(folderMan)
{
    connect(folderMan, &FolderMan::folderListChanged, this, &ETagWatcher::rebuild);
    // A folder object that is gone must leave no entry that a new one at the same address would inherit.
    connect(folderMan, &FolderMan::folderRemoved, this, [this](Folder *folder) { forget(folder); });
}

ETagWatcher::~ETagWatcher() = default;

void ETagWatcher::rebuild()
{
    QHash<const QObject *, QString> rebuilt;
    for (Folder *folder : _folderMan->folders()) {
        // A folder waiting for its journal is asked to run by a change on the server as well: that tries again.
        if (!folder->isReady() && !folder->isWaitingForJournal()) {
            continue;
        }
        // A folder already known keeps its etag and its connections; connecting again would run
        // the handlers twice.
        const auto known = _lastEtagJobForSpace.constFind(folder);
        if (known != _lastEtagJobForSpace.cend()) {
            rebuilt.insert(folder, known.value());
            continue;
        }
        // The empty etag differs from any valid one, so a first space change with "abc" queues a
        // sync, and a second with "abc" does not.
        rebuilt.insert(folder, QString());
        connect(&folder->syncEngine(), &SyncEngine::rootEtag, this, [folder, this](const QString &etag, const QDateTime &time) {
            updateEtag(folder, etag);
            if (const auto accountState = folder->accountState()) {
                accountState->tagLastSuccessfullETagRequest(time);
            }
        });
        connect(folder, &Folder::spaceChanged, this, [folder, this] { checkSpace(folder); });
        // By the time destroyed is emitted the Folder part is gone, so the pointer serves only as
        // a key. Qt::UniqueConnection needs a member function here, as it does not work with
        // lambdas.
        connect(folder, &QObject::destroyed, this, &ETagWatcher::forget, Qt::UniqueConnection);
    }
    _lastEtagJobForSpace = std::move(rebuilt);
}

QString ETagWatcher::lastETag(const Folder *folder) const
{
    // Empty both for an unwatched folder and for one whose etag is not yet known; isWatching()
    // tells them apart.
    return _lastEtagJobForSpace.value(folder);
}

bool ETagWatcher::isWatching(const Folder *folder) const
{
    return _lastEtagJobForSpace.contains(folder);
}

void ETagWatcher::forget(const QObject *folder)
{
    _lastEtagJobForSpace.remove(folder);
}

void ETagWatcher::updateEtag(Folder *folder, const QString &etag)
{
    _lastEtagJobForSpace[folder] = etag;
}

void ETagWatcher::checkSpace(Folder *folder)
{
    const auto *space = folder->space();
    // A folder without a space also yields an empty etag and stops at the check below.
    const QString etag = space ? Utility::normalizeEtag(space->drive().getRoot().getETag()) : QString();
    if (!HV_ENSURE(!etag.isEmpty())) {
        qCWarning(lcETagWatcher) << "Invalid empty etag received for" << folder->displayName() << folder->path();
        return;
    }
    QString &known = _lastEtagJobForSpace[folder];
    // While the folder cannot sync, the new etag is not stored, so a later space change still
    // finds the difference.
    if ((!folder->canSync() && !folder->isWaitingForJournal()) || known == etag) {
        return;
    }
    qCDebug(lcETagWatcher) << "Scheduling sync of" << folder->displayName() << folder->path() << "due to an etag change";
    // Stored before queueing, so that a repeated signal with the same etag does not queue the
    // folder again.
    known = etag;
    _folderMan->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::Low);
}

}
