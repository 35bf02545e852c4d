/*
 * Works out the status to show for each path of the sync folder and announces changes through
 * fileStatusChanged. Three records feed it: _syncCount for paths with work pending, _problems for
 * errors and exclusions, and _touchedPaths for local changes that await a run.
 * slotAboutToPropagate() fills the first two from the items of a run, slotItemCompleted() lowers
 * the counts and updates the problems, and slotSyncFinished() clears what is left. The records are
 * changed before a signal is emitted, because the status sent with it is computed from them.
 */
#include "filestatustracker/syncfilestatustracker.h"

#include "common/asserts/asserts.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "syncengine/syncengine.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace HVX {

Q_LOGGING_CATEGORY(lcStatusTracker, "sync.statustracker", QtInfoMsg)

namespace {
    Qt::CaseSensitivity pathCaseSensitivity()
    {
        return Utility::fsCasePreserving() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    }

    // A blacklist entry counts as an error whatever the item's status says. Callers test this
    // before hasExcludedStatus(), so an ignored item with such an entry shows as an error.
    bool hasErrorStatus(const SyncFileItem &item)
    {
        const auto status = item._status;
        return item.instruction() == CSyncEnums::CSYNC_INSTRUCTION_ERROR || status == SyncFileItem::FatalError
            || status == SyncFileItem::NormalError || status == SyncFileItem::DetailError || status == SyncFileItem::BlacklistedError
            || item._hasBlacklistEntry;
    }

    bool hasExcludedStatus(const SyncFileItem &item)
    {
        return item.instruction() == CSyncEnums::CSYNC_INSTRUCTION_IGNORE || item._status == SyncFileItem::Conflict
            || item._status == SyncFileItem::FileIgnored;
    }

    // Used both when a run starts and when an item completes, so that each raised count is lowered
    // by the same rule.
    bool takesPartInSyncCounts(const SyncFileItem &item)
    {
        return CSyncEnums::isCountedInstruction(item.instruction());
    }

    SyncFileStatusTracker::SharedFlag sharedFlag(const RemotePermissions &permissions)
    {
        return permissions.hasPermission(RemotePermissions::PermissionShared) ? SyncFileStatusTracker::Shared : SyncFileStatusTracker::NotShared;
    }

    QString parentPath(const QString &path)
    {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        return slash < 0 ? QString() : path.left(slash);
    }
}

bool SyncFileStatusTracker::PathComparator::operator()(const QString &a, const QString &b) const
{
    // Ignores case where the file system does, so "A/b" and "a/B" are one key there.
    static const Qt::CaseSensitivity sensitivity = pathCaseSensitivity();
    return a.compare(b, sensitivity) < 0;
}

SyncFileStatusTracker::SyncFileStatusTracker(SyncEngine *engine)
    : _engine(engine)
    , _pathCaseSensitivity(pathCaseSensitivity())
{
    connect(engine, &SyncEngine::aboutToPropagate, this, &SyncFileStatusTracker::slotAboutToPropagate);
    connect(engine, &SyncEngine::itemCompleted, this, &SyncFileStatusTracker::slotItemCompleted);
    // Slots of one signal run in the order of connection, so the counts are cleared before
    // slotSyncEngineRunningChanged() works out the root's final status.
    connect(engine, &SyncEngine::finished, this, &SyncFileStatusTracker::slotSyncFinished);
    connect(engine, &SyncEngine::started, this, &SyncFileStatusTracker::slotSyncEngineRunningChanged);
    connect(engine, &SyncEngine::finished, this, &SyncFileStatusTracker::slotSyncEngineRunningChanged);
}

// Starts at the first key not below the path and walks on while keys begin with it. For "a", the
// key "a.txt" sorts before "a/b" and is passed over, as no slash follows the prefix; an error on
// "a/b" then gives a warning. Excluded children leave the folder unmarked. For the root, the empty
// path, an error on any key is enough.
SyncFileStatus::SyncFileStatusTag SyncFileStatusTracker::lookupProblem(const QString &pathToMatch, const ProblemsMap &problemMap) const
{
    for (auto it = problemMap.lower_bound(pathToMatch); it != problemMap.cend(); ++it) {
        const QString &problemPath = it->first;
        if (problemPath.compare(pathToMatch, _pathCaseSensitivity) == 0) {
            return it->second;
        }
        if (!problemPath.startsWith(pathToMatch, _pathCaseSensitivity)) {
            break;
        }
        // An error somewhere below a directory shows as a warning on it.
        if (it->second == SyncFileStatus::StatusError
            && (pathToMatch.isEmpty() || problemPath.at(pathToMatch.size()) == QLatin1Char('/'))) {
            return SyncFileStatus::StatusWarning;
        }
    }
    return SyncFileStatus::StatusNone;
}

// The order of the tests sets the priority: a path missing on disk has no status even if a problem
// is recorded, and exclusion wins over a touched path. The journal then supplies the shared flag
// and tells whether the path is known.
SyncFileStatus SyncFileStatusTracker::fileStatus(const QString &relativePath)
{
    HV_ASSERT(!relativePath.endsWith(QLatin1Char('/')));
    if (relativePath.isEmpty()) {
        return resolveSyncAndErrorStatus(QString(), NotShared, PathKnown);
    }
    const QString absolutePath = _engine->localPath() + relativePath;
    if (!QFileInfo::exists(absolutePath)) {
        return SyncFileStatus::StatusNone;
    }
    if (_engine->isExcluded(absolutePath)) {
        return SyncFileStatus::StatusExcluded;
    }
    if (_touchedPaths.contains(relativePath)) {
        return SyncFileStatus::StatusSync;
    }
    const SyncJournalFileRecord record = _engine->journal()->getFileRecord(relativePath);
    if (record.isValid()) {
        return resolveSyncAndErrorStatus(relativePath, sharedFlag(record.remotePerm()), PathKnown);
    }
    return resolveSyncAndErrorStatus(relativePath, NotShared, PathUnknown);
}

QString SyncFileStatusTracker::getSystemDestination(const QString &relativePath) const
{
    QString systemPath = _engine->localPath() + relativePath;
    // The root gives the local path itself, whose final slash has to go.
    if (systemPath.endsWith(QLatin1Char('/'))) {
        systemPath.chop(1);
    }
    return systemPath;
}

void SyncFileStatusTracker::incSyncCountAndEmitStatusChanged(const QString &relativePath, SharedFlag sharedFlag)
{
    // Just the step from 0 to 1 is announced and passed to the parent, so a folder counts its busy
    // children and not all items below. With "a/b" and "a/c" pending, "a" stands at 2 and the root
    // at 1. The count is raised first, so the status computed next is already StatusSync.
    if (_syncCount[relativePath]++ != 0) {
        return;
    }
    const SyncFileStatus status = sharedFlag == UnknownShared ? fileStatus(relativePath) : resolveSyncAndErrorStatus(relativePath, sharedFlag);
    Q_EMIT fileStatusChanged(getSystemDestination(relativePath), status);
    if (!relativePath.isEmpty()) {
        incSyncCountAndEmitStatusChanged(parentPath(relativePath), UnknownShared);
    }
}

void SyncFileStatusTracker::decSyncCountAndEmitStatusChanged(const QString &relativePath, SharedFlag sharedFlag)
{
    const auto it = _syncCount.find(relativePath);
    if (it == _syncCount.end()) {
        // Never raised in this run (a second item of one destination, say): nothing to lower.
        return;
    }
    // Mirrors the raising: when "a/b" is done, "a" goes from 2 to 1 and the climb stops there; the
    // root is lowered once "a/c" is done too.
    if (--it.value() != 0) {
        return;
    }
    _syncCount.erase(it);
    const SyncFileStatus status = sharedFlag == UnknownShared ? fileStatus(relativePath) : resolveSyncAndErrorStatus(relativePath, sharedFlag);
    Q_EMIT fileStatusChanged(getSystemDestination(relativePath), status);
    if (!relativePath.isEmpty()) {
        decSyncCountAndEmitStatusChanged(parentPath(relativePath), UnknownShared);
    }
}

void SyncFileStatusTracker::slotAboutToPropagate(const SyncFileItemSet &items)
{
    HV_ASSERT(_syncCount.isEmpty());
    ProblemsMap oldProblems;
    // The problems are collected afresh for each run; the old ones are kept aside to find those
    // that have gone.
    std::swap(_problems, oldProblems);

    for (const auto &item : items) {
        qCDebug(lcStatusTracker) << "Investigating" << item->destination() << item->_status << item->instruction();
        // A renamed item has two names, and neither needs the touched mark once the run covers it.
        _touchedPaths.remove(item->destination());
        _touchedPaths.remove(item->localName());

        if (hasErrorStatus(*item)) {
            _problems[item->destination()] = SyncFileStatus::StatusError;
            invalidateParentPaths(item->destination());
        } else if (hasExcludedStatus(*item)) {
            _problems[item->destination()] = SyncFileStatus::StatusExcluded;
        }

        const SharedFlag shared = sharedFlag(item->_remotePerm);
        if (takesPartInSyncCounts(*item)) {
            incSyncCountAndEmitStatusChanged(item->destination(), shared);
        } else {
            Q_EMIT fileStatusChanged(getSystemDestination(item->destination()), resolveSyncAndErrorStatus(item->destination(), shared));
        }
    }

    // Paths touched but not part of this run are what the journal says again.
    QSet<QString> leftOver;
    // Emptied before the loop, since fileStatus() would answer StatusSync for a path still in the
    // set.
    std::swap(_touchedPaths, leftOver);
    for (const QString &path : std::as_const(leftOver)) {
        Q_EMIT fileStatusChanged(getSystemDestination(path), fileStatus(path));
    }

    // Problems that went away.
    for (const auto &[path, tag] : _problems) {
        oldProblems.erase(path);
    }
    for (const auto &[path, tag] : oldProblems) {
        // Just errors put a warning on the parent folders, so an exclusion that has gone needs no
        // update there.
        if (tag == SyncFileStatus::StatusError) {
            invalidateParentPaths(path);
        }
        Q_EMIT fileStatusChanged(getSystemDestination(path), fileStatus(path));
    }
}

void SyncFileStatusTracker::slotItemCompleted(const SyncFileItemPtr &item)
{
    qCDebug(lcStatusTracker) << "Item completed" << item->destination() << item->_status << item->instruction();

    // The problem is settled before the count falls, because the status announced at zero is
    // looked up in _problems.
    if (hasErrorStatus(*item)) {
        _problems[item->destination()] = SyncFileStatus::StatusError;
        invalidateParentPaths(item->destination());
    } else if (hasExcludedStatus(*item)) {
        _problems[item->destination()] = SyncFileStatus::StatusExcluded;
    } else {
        _problems.erase(item->destination());
    }

    const SharedFlag shared = sharedFlag(item->_remotePerm);
    if (takesPartInSyncCounts(*item)) {
        decSyncCountAndEmitStatusChanged(item->destination(), shared);
    } else {
        Q_EMIT fileStatusChanged(getSystemDestination(item->destination()), resolveSyncAndErrorStatus(item->destination(), shared));
    }
}

void SyncFileStatusTracker::slotSyncFinished()
{
    QHash<QString, int> oldSyncCount;
    // Holds paths whose items did not complete, after an abort for instance. The counts are
    // emptied first so that fileStatus() no longer sees them as syncing, and the next run finds
    // the map empty, as it asserts.
    std::swap(_syncCount, oldSyncCount);
    for (auto it = oldSyncCount.cbegin(); it != oldSyncCount.cend(); ++it) {
        Q_EMIT fileStatusChanged(getSystemDestination(it.key()), fileStatus(it.key()));
    }
}

void SyncFileStatusTracker::slotSyncEngineRunningChanged()
{
    Q_EMIT fileStatusChanged(getSystemDestination(QString()), resolveSyncAndErrorStatus(QString(), NotShared));
}

void SyncFileStatusTracker::slotPathTouched(const QString &fileName)
{
    const QString &localPath = _engine->localPath();
    HV_ASSERT(fileName.startsWith(localPath));
    // Stored relative to the sync root, as fileStatus() looks it up. The mark stays until the next
    // slotAboutToPropagate().
    _touchedPaths.insert(fileName.mid(localPath.size()));
    Q_EMIT fileStatusChanged(fileName, SyncFileStatus::StatusSync);
}

void SyncFileStatusTracker::slotAddSilentlyExcluded(const QString &folderPath)
{
    // Marks the folder alone: lookupProblem() raises warnings for errors below a path, not for
    // exclusions.
    _problems[folderPath] = SyncFileStatus::StatusExcluded;
    Q_EMIT fileStatusChanged(getSystemDestination(folderPath), resolveSyncAndErrorStatus(folderPath, NotShared));
}

SyncFileStatus SyncFileStatusTracker::resolveSyncAndErrorStatus(const QString &relativePath, SharedFlag sharedFlag, PathKnownFlag isPathKnown)
{
    SyncFileStatus status = isPathKnown == PathKnown ? SyncFileStatus::StatusUpToDate : SyncFileStatus::StatusNone;
    // Pending work hides a problem, which shows again once the count is gone. value() gives 0 for
    // a path without an entry and adds none.
    if (_syncCount.value(relativePath)) {
        status.set(SyncFileStatus::StatusSync);
    } else {
        const auto problem = lookupProblem(relativePath, _problems);
        if (problem != SyncFileStatus::StatusNone) {
            status.set(problem);
        }
    }
    HV_ASSERT_X(sharedFlag != UnknownShared, "The shared status needs to have been fetched from a SyncFileItem or the DB at this point.");
    if (sharedFlag == Shared) {
        status.setShared(true);
    }
    return status;
}

// Announces the root first and then each folder down to the direct parent, but not the path
// itself: "a/b/c" gives "", "a" and "a/b".
void SyncFileStatusTracker::invalidateParentPaths(const QString &path)
{
    const QStringList splitPath = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < splitPath.size(); ++i) {
        const QString parent = splitPath.mid(0, i).join(QLatin1Char('/'));
        Q_EMIT fileStatusChanged(getSystemDestination(parent), fileStatus(parent));
    }
}

}
