/*
 * Runs the root jobs of one discovery one after the other and holds back results that a later move
 * may overturn. When a root job ends, rootJobFinished() starts the next deferred removed folder;
 * with none left it releases the held items, deletes leftover journal records and emits
 * finished(). Items go out at once during the first pass, but are filed under their removed folder
 * while one is being discovered. findAndCancelDeletedJob() withdraws a removal whose path turns
 * out to be a move's source, whether it is a known item, a job still waiting or part of the held
 * items.
 */
#include "discovery/discoveryphase.h"

#include "common/asserts/asserts.h"
#include "discovery/processdirectoryjob.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcDiscovery, "sync.discovery", QtInfoMsg)
}

namespace HVX {

QString adjustRenamedPath(const QHash<QString, QString> &renamedItems, const QString &original)
{
    qsizetype slashPos = original.size();
    // Cuts the path at its last slash, then at the one before, and so on. With "a" renamed to "x"
    // and "a/b" to "y", "a/b/c" is first looked up as "a/b" and becomes "y/c"; "a" is not reached.
    // A slash at position 0 ends the search, as no folder name precedes it.
    while ((slashPos = original.lastIndexOf(QLatin1Char('/'), slashPos - 1)) > 0) {
        const auto it = renamedItems.constFind(original.left(slashPos));
        if (it != renamedItems.constEnd()) {
            return *it + original.mid(slashPos);
        }
    }
    return original;
}

bool isPathInSortedList(const std::set<QString> &list, const QString &path)
{
    // A lone "/" covers everything. It needs its own case because a relative path such as "a/b/"
    // does not begin with "/", so the prefix test below would miss it.
    if (list.size() == 1 && *list.begin() == QLatin1String("/")) {
        return true;
    }
    const QString pathSlash = path + QLatin1Char('/');
    // The added slash keeps similar names apart. In {"a/", "c/"}, "a/b/" lands on "c/", and the
    // entry before it, "a/", is a prefix: true. "ab/" lands there too, but does not start with
    // "a/": false.
    const auto it = list.lower_bound(pathSlash);
    if (it != list.end() && *it == pathSlash) {
        return true;
    }
    if (it == list.begin()) {
        return false;
    }
    return pathSlash.startsWith(*std::prev(it));
}

DiscoveryPhase::DiscoveryPhase(const AccountPtr &account, const SyncOptions &options, const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
    , _account(account)
    , _syncOptions(options)
    , _baseUrl(baseUrl)
{
}

DiscoveryPhase::~DiscoveryPhase() = default;

void DiscoveryPhase::startJob(ProcessDirectoryJob *job)
{
    HV_ENFORCE(!_currentRootJob);
    connect(job, &ProcessDirectoryJob::finished, this, [this, job] { rootJobFinished(job); });
    // Set before start(), because rootJobFinished() checks the sender against it and a job could
    // finish while still starting.
    _currentRootJob = job;
    job->start();
}

void DiscoveryPhase::abort()
{
    // Raised before the jobs are aborted, so a startMoreJobs() call arriving meanwhile starts
    // nothing.
    _aborted = true;
    // The root job, the queued and running jobs below it and the deferred ones all descend from the phase.
    const auto jobs = findChildren<ProcessDirectoryJob *>();
    for (auto *job : jobs) {
        job->abort();
    }
    _poolTasks.cancel();
    _poolTasks.waitForAll();
}

void DiscoveryPhase::rootJobFinished(ProcessDirectoryJob *job)
{
    // This must be reached through the job's signal: on a direct call sender() is null and the
    // check fails.
    HV_ENFORCE(_currentRootJob == sender());
    _currentRootJob = nullptr;
    // The folder's own item follows its contents. It is handed over while _removedFolderRunning
    // still names this folder, so it is filed with them.
    if (job->_dirItem) {
        discovered(job->_dirItem);
    }
    job->deleteLater();

    if (!_deferredDeletedDirJobs.isEmpty()) {
        // The key is set before the job starts, since discovered() files under it whatever the job
        // finds.
        _removedFolderRunning = _deferredDeletedDirJobs.firstKey();
        auto *next = _deferredDeletedDirJobs.take(_removedFolderRunning);
        startJob(next);
    } else {
        _removedFolderRunning.clear();
        for (const auto &items : std::as_const(_removedFolderItems)) {
            for (const auto &item : items) {
                Q_EMIT itemDiscovered(item);
            }
        }
        _removedFolderItems.clear();
        // Records are deleted only after the last removed folder is done, because until then
        // takeBackRemovedFolderItems() may still drop paths from both sets.
        for (const QString &path : std::as_const(_staleRecordPaths)) {
            _journal->deleteFileRecord(path, true);
        }
        _staleRecordPaths.clear();
        for (const QString &path : std::as_const(_keptFolderRecords)) {
            _journal->deleteFileRecord(path);
        }
        _keptFolderRecords.clear();
        Q_EMIT finished();
    }
}

void DiscoveryPhase::startMoreJobs()
{
    // At least one job is allowed even if the option gives 0, or discovery would stall. With a
    // limit of 6 and 4 active jobs, the root job is asked for 2 more.
    const int limit = std::max(1, _syncOptions._parallelNetworkJobs());
    if (!_aborted && _currentRootJob && _activeJobCount < limit) {
        _currentRootJob->processSubJobs(limit - _activeJobCount);
    }
}

void DiscoveryPhase::discovered(const SyncFileItemPtr &item)
{
    if (_removedFolderRunning.isEmpty()) {
        Q_EMIT itemDiscovered(item);
    } else {
        _removedFolderItems[_removedFolderRunning].append(item);
    }
}

std::pair<bool, QString> DiscoveryPhase::takeBackRemovedFolderItems(const QString &originalPath, const QByteArray &fileId)
{
    const auto atOrBelow = [](const QString &path, const QString &folder) {
        // The character after the prefix must be a slash: "ab/c" starts with "a" but has "b"
        // there, so it is not below "a". The index is in range, as a path that starts with the
        // folder and differs from it is longer.
        return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
    };
    for (auto folder = _removedFolderItems.begin(); folder != _removedFolderItems.end(); ++folder) {
        // The folder still being discovered keeps what it found: its jobs go on below.
        if (folder.key() == _removedFolderRunning || !atOrBelow(originalPath, folder.key())) {
            continue;
        }
        const auto found = std::any_of(folder->cbegin(), folder->cend(), [&](const SyncFileItemPtr &item) { return atOrBelow(item->_journalPath, originalPath); });
        if (!found) {
            return {false, {}};
        }
        // Checked before anything is dropped, so a refusal leaves the held items and the sets as
        // they were.
        const auto other = std::any_of(folder->cbegin(), folder->cend(),
            [&](const SyncFileItemPtr &item) { return item->_journalPath == originalPath && isOtherEntry(item->_fileId, fileId); });
        if (other) {
            qCInfo(lcDiscovery) << "Not taking back the removal at" << originalPath << ": the server lists another entry there";
            return {false, {}};
        }
        QString etag;
        QStringList renamedSources;
        folder->removeIf([&](const SyncFileItemPtr &item) {
            const bool renamed = item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_RENAME;
            // Taking back "A/b" drops the item "A/b/c" and also a rename of "X/f" to "A/b/f",
            // whose journal path lies elsewhere but whose target is inside. The ETag and the
            // rename sources are noted here, as the items leave the list with this call.
            if (!atOrBelow(item->_journalPath, originalPath) && !(renamed && atOrBelow(item->_renameTarget, originalPath))) {
                return false;
            }
            if (item->_journalPath == originalPath) {
                etag = item->_etag;
            }
            if (renamed) {
                renamedSources << item->_journalPath;
            }
            return true;
        });
        qCInfo(lcDiscovery) << "Taking back what the removal of" << folder.key() << "found at" << originalPath << ": it was moved";
        const auto below = [&](const QString &path) { return atOrBelow(path, originalPath); };
        _deletedItems.removeIf([&](QHash<QString, SyncFileItemPtr>::iterator entry) { return below(entry.key()); });
        _staleRecordPaths.removeIf(below);
        _keptFolderRecords.removeIf(below);
        // The direction of a rename is not looked at, so the source is removed from both maps;
        // where it is missing, this does nothing. Left in, it would still count as renamed and
        // redirect the paths below it.
        for (const QString &source : std::as_const(renamedSources)) {
            _serverRenames.remove(source);
            _localRenames.remove(source);
        }
        return {true, etag};
    }
    return {false, {}};
}

std::pair<bool, QString> DiscoveryPhase::findAndCancelDeletedJob(const QString &originalPath, const QByteArray &fileId)
{
    bool result = false;
    QString oldEtag;
    const auto it = _deletedItems.find(originalPath);
    const auto deferred = _deferredDeletedDirJobs.constFind(originalPath);
    // Both places are checked before either is changed, so a refusal cancels nothing.
    if ((it != _deletedItems.end() && isOtherEntry((*it)->_fileId, fileId))
        || (deferred != _deferredDeletedDirJobs.cend() && isOtherEntry((*deferred)->_dirItem->_fileId, fileId))) {
        qCInfo(lcDiscovery) << "The removal at" << originalPath << "stays: the server lists another entry there";
        return {false, {}};
    }
    if (it != _deletedItems.end()) {
        const SyncFileItemPtr &item = *it;
        const auto instruction = item->instruction();
        if (instruction == CSyncEnums::CSYNC_INSTRUCTION_IGNORE && item->_type == CSyncEnums::ItemTypeVirtualFile) {
            // Stays ignored.
        } else if (instruction == CSyncEnums::CSYNC_INSTRUCTION_REMOVE
            || (item->_type == CSyncEnums::ItemTypeVirtualFile && instruction == CSyncEnums::CSYNC_INSTRUCTION_NEW)
            || (item->_isRestoration && instruction == CSyncEnums::CSYNC_INSTRUCTION_NEW)
            || (item->_hasBlacklistEntry && instruction == CSyncEnums::CSYNC_INSTRUCTION_IGNORE)) {
            // The item may have been handed out already, so it is neutralised through the shared
            // pointer instead of being withdrawn.
            item->setInstruction(CSyncEnums::CSYNC_INSTRUCTION_NONE);
        } else {
            // Each condition is logged before the check that fails, to show which state the item
            // was in.
            qCWarning(lcDiscovery) << "HV_ENFORCE(FAILING)" << originalPath;
            qCWarning(lcDiscovery) << "instruction == CSYNC_INSTRUCTION_REMOVE" << (instruction == CSyncEnums::CSYNC_INSTRUCTION_REMOVE);
            qCWarning(lcDiscovery) << "(item->_type == ItemTypeVirtualFile && instruction == CSYNC_INSTRUCTION_NEW)"
                                   << (item->_type == CSyncEnums::ItemTypeVirtualFile && instruction == CSyncEnums::CSYNC_INSTRUCTION_NEW);
            qCWarning(lcDiscovery) << "(item->_isRestoration && instruction == CSYNC_INSTRUCTION_NEW)"
                                   << (item->_isRestoration && instruction == CSyncEnums::CSYNC_INSTRUCTION_NEW);
            qCWarning(lcDiscovery) << "(item->_hasBlacklistEntry && instruction == CSYNC_INSTRUCTION_IGNORE)"
                                   << (item->_hasBlacklistEntry && instruction == CSyncEnums::CSYNC_INSTRUCTION_IGNORE);
            qCWarning(lcDiscovery) << "instruction" << instruction << "type" << item->_type << "isRestoration" << item->_isRestoration
                                   << "remotePerm" << item->_remotePerm.toString();
            HV_ENFORCE(false);
        }
        // Read before the erase, because item is a reference into the hash.
        oldEtag = item->_etag;
        result = true;
        _deletedItems.erase(it);
    }
    // take() gives null when no job waits at the path. A waiting job was not started, as
    // rootJobFinished() takes it out of the map first, so it can be deleted directly. Its ETag
    // replaces that of the item above.
    if (auto *otherJob = _deferredDeletedDirJobs.take(originalPath)) {
        oldEtag = otherJob->_dirItem->_etag;
        delete otherJob;
        result = true;
    }
    if (!result) {
        // Its removal was discovered already, entry by entry.
        return takeBackRemovedFolderItems(originalPath, fileId);
    }
    return {result, oldEtag};
}

QString DiscoveryPhase::adjustRenamedPath(const QString &original, SyncFileItem::Direction direction) const
{
    // Down uses the renames made on the server; every other direction uses the local ones.
    return HVX::adjustRenamedPath(direction == SyncFileItem::Down ? _serverRenames : _localRenames, original);
}

bool DiscoveryPhase::isInSelectiveSyncBlackList(const QString &path) const
{
    if (_selectiveSyncBlackList.empty()) {
        return false;
    }
    return isPathInSortedList(_selectiveSyncBlackList, path);
}

void DiscoveryPhase::setSelectiveSyncBlackList(const QSet<QString> &list)
{
    // Copied into an ordered set, because the lookup by lower_bound() needs sorted paths and a
    // QSet has no order.
    _selectiveSyncBlackList = std::set<QString>(list.begin(), list.end());
}

void DiscoveryPhase::setSelectiveSyncWhiteList(const QSet<QString> &list)
{
    _selectiveSyncWhiteList = std::set<QString>(list.begin(), list.end());
}

}
