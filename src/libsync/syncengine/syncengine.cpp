/*
 * Runs one sync at a time for a folder: startSync checks the folder, options, disk space and
 * journal, then starts the discovery, whose items collect in a set. When discovery finishes,
 * reconcile filters that set and hands it to a new propagator, and slotPropagationFinished does
 * the closing work. Success, failed start and abort all end in finalize, which clears the state of
 * the run and emits finished. A propagator that has not stopped by then is kept aside, and the
 * next start waits for it.
 */
#include "syncengine/syncengine.h"

#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "configfile/configfile.h"
#include "discovery/discoveryphase.h"
#include "discovery/processdirectoryjob.h"
#include "excludes/excludedfiles.h"
#include "filestatustracker/syncfilestatustracker.h"
#include "progress/progressinfo.h"
#include "propagator/bandwidth/bandwidthmanager.h"
#include "propagator/diskspace.h"
#include "platform/syncroots.h"
#include "platform/winerror.h"
#include "propagator/halviopropagator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QSslSocket>

namespace HVX {

Q_LOGGING_CATEGORY(lcEngine, "sync.engine", QtInfoMsg)

std::chrono::seconds SyncEngine::minimumFileAgeForUpload(2);

SyncEngine::SyncEngine(const AccountPtr &account, const QUrl &baseUrl, const QString &localPath, const QString &remotePath,
    SyncJournalDb *journal)
    : _account(account)
    , _baseUrl(baseUrl)
    , _localPath(localPath)
    , _remotePath(remotePath)
    , _journal(journal)
    , _progressInfo(std::make_unique<ProgressInfo>())
    , _excludedFiles(std::make_unique<ExcludedFiles>())
{
    // The path is used as a prefix with its slash, so callers pass it with the slash already on.
    HV_ASSERT(localPath.endsWith(QLatin1Char('/')));
    // Registered by name so that these types can be carried as arguments of queued signals.
    qRegisterMetaType<SyncFileItem>("SyncFileItem");
    qRegisterMetaType<SyncFileItemPtr>("SyncFileItemPtr");
    qRegisterMetaType<SyncFileItem::Status>("SyncFileItem::Status");
    qRegisterMetaType<SyncFileStatus>("SyncFileStatus");
    qRegisterMetaType<SyncFileItemSet>("SyncFileItemSet");
    qRegisterMetaType<SyncFileItem::Direction>("SyncFileItem::Direction");
    // Created last: it connects to this engine's signals.
    _syncFileStatusTracker = std::make_unique<SyncFileStatusTracker>(this);
}

SyncEngine::~SyncEngine()
{
    if (_syncRunning) {
        abort(QStringLiteral("application exit"));
    }
    // The abort above may have moved the propagator aside as still stopping. The pending start is
    // dropped first, then that propagator is destroyed at once instead of being waited for.
    _startPending = false;
    _retiringPropagator.reset();
    _excludedFiles.reset();
}

// Ends a run that startSync has already marked as running, so that listeners get the error first
// and then finished(false). Callers must return right after it: finalize has released the
// discovery phase if there was one, and a receiver of finished may have begun another run.
void SyncEngine::failStart(const QString &message)
{
    Q_EMIT syncError(message);
    finalize(false);
}

void SyncEngine::startSync()
{
    if (_syncRunning) {
        HV_ASSERT(false);
        return;
    }
    // Two propagators must not work on the same folder and journal together. The request is only
    // remembered here; slotRetiredPropagatorFinished starts the run later. Several requests in the
    // meantime still give one run, because this is a flag and not a count.
    if (_retiringPropagator) {
        qCInfo(lcEngine) << "The previous run is still stopping; the new one starts when it has";
        _startPending = true;
        return;
    }
    // The run is marked as running before the first check that can fail, so each failure below
    // goes through finalize like the end of a full run and resets the mark.
    _runTimer.reset();
    _syncRunning = true;
    _anotherSyncNeeded = false;
    _conflictFilesSeen.clear();
    _progressInfo->reset();

    if (!QFileInfo::exists(_localPath)) {
        failStart(QStringLiteral("Unable to find local sync folder."));
        return;
    }
    _rootRegistration = std::make_shared<PlatformLayer::SyncRoots::Registration>(FileSystem::toFilesystemPath(_localPath));
    if (_rootRegistration->error() != PlatformLayer::WinError::Success) {
        qCWarning(lcEngine) << "The sync folder cannot be opened as a folder:" << _localPath << _rootRegistration->error();
        failStart(QStringLiteral("Unable to find local sync folder."));
        return;
    }
    // Without a virtual-files object discovery and propagation have nothing to ask; a folder whose plug-in
    // could not be loaded must not run.
    if (!_syncOptions || !_syncOptions->_vfs) {
        qCWarning(lcEngine) << "No virtual-files object for" << _localPath;
        failStart(tr("No virtual files plugin is available for this folder."));
        return;
    }

    // A negative result means that the space could not be determined, which is logged and does not
    // stop the run. Having exactly the critical limit is enough; one byte less ends the start with
    // an error.
    const qint64 freeBytes = Utility::freeDiskSpace(_localPath);
    if (freeBytes < 0) {
        qCWarning(lcEngine) << "Could not determine free space available at" << _localPath;
    } else if (freeBytes < criticalFreeSpaceLimit()) {
        qCWarning(lcEngine) << "Too little space available at" << _localPath << ". Have" << freeBytes << "bytes and require at least"
                            << criticalFreeSpaceLimit() << "bytes";
        //: Placeholders are postfixed with file sizes using Utility::octetsToString()
        failStart(tr("Only %1 are available, need at least %2 to start")
                      .arg(Utility::octetsToString(freeBytes), Utility::octetsToString(criticalFreeSpaceLimit())));
        return;
    } else {
        qCInfo(lcEngine) << "There are" << freeBytes << "available at" << _localPath;
    }

    _syncItems.clear();
    _hasItemsToPropagate = false;
    if (_journal->exists()) {
        qCInfo(lcEngine) << "Sync with existing sync journal";
    } else {
        qCInfo(lcEngine) << "New sync (no sync journal exists)";
    }
    qCInfo(lcEngine) << "Using Qt " << qVersion() << " SSL library " << QSslSocket::sslLibraryVersionString() << " on "
                     << Utility::platformName();

    if (!_journal->open()) {
        qCWarning(lcEngine) << "No way to create a sync journal!";
        failStart(tr("Unable to open or create the local sync database. Make sure you have write access in the sync folder."));
        return;
    }

    clearHiddenMarksOfStoppedDownloads();
    _journal->clearEtagStorageFilter();
    // Without the server's support for conflict files they are excluded from the sync; with it
    // they take part like other files. It is set at each start, as the capabilities may have
    // changed since the last run.
    _excludedFiles->setExcludeConflictFiles(!_account->capabilities().uploadConflictFiles());
    // Remembered separately because finalize puts the current style back to Full, after which the
    // style this run used could no longer be told.
    _lastLocalDiscoveryStyle = _localDiscoveryStyle;

    bool ok = false;
    const auto selectiveSyncBlackList = _journal->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok);
    if (!ok) {
        qCWarning(lcEngine) << "Could not retrieve selective sync list from DB";
        failStart(tr("Unable to read the blacklist from the local database"));
        return;
    }
    qCInfo(lcEngine) << (selectiveSyncBlackList.isEmpty() ? "NOT Using Selective Sync" : "Using Selective Sync");

    qCInfo(lcEngine) << "#### Discovery start ####################################################" << _runTimer;
    qCInfo(lcEngine) << "Server" << _account->capabilities().status().versionString()
                     << (_account->isHttp2Supported() ? "Using HTTP/2" : "");

    _progressInfo->_status = ProgressInfo::Discovery;
    Q_EMIT transmissionProgress(*_progressInfo);

    // The phase gets plain pointers to the exclude list and the journal and does not own them, so
    // both must stay alive until its jobs have ended. That is why finalize aborts it before
    // returning.
    _discoveryPhase = std::make_unique<DiscoveryPhase>(_account, *_syncOptions, _baseUrl);
    _discoveryPhase->_excludedFiles = _excludedFiles.get();
    _discoveryPhase->_journal = _journal;
    // Adds the slash only where it is missing: "docs" becomes "docs/", "docs/" stays as it is, and
    // an empty remote path becomes "/".
    const auto withSlash = [](const QString &path) { return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'); };
    _discoveryPhase->_localDir = withSlash(_localPath);
    _discoveryPhase->_remoteFolder = withSlash(_remotePath);
    _discoveryPhase->_shouldDiscoverLocally = [this](const QString &path) { return shouldDiscoverLocally(path); };
    // Moves the collected paths into the phase and leaves an empty set behind, so that the next
    // run is not handed the same paths again.
    _discoveryPhase->_writtenPaths = std::exchange(_writtenPaths, {});
    _discoveryPhase->setSelectiveSyncBlackList(selectiveSyncBlackList);
    const auto selectiveSyncWhiteList = _journal->getSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, &ok);
    if (!ok) {
        qCWarning(lcEngine) << "Unable to read selective sync list, aborting.";
        failStart(tr("Unable to read from the sync journal."));
        return;
    }
    _discoveryPhase->setSelectiveSyncWhiteList(selectiveSyncWhiteList);
    const QString invalidFilenamePattern = _account->capabilities().invalidFilenameRegex();
    // An empty pattern is valid and matches any name, so it must not be set: no pattern from the
    // server means that no name is invalid.
    if (!invalidFilenamePattern.isEmpty()) {
        _discoveryPhase->_invalidFilenameRegex = QRegularExpression(invalidFilenamePattern);
    }
    _discoveryPhase->_serverBlacklistedFiles = _account->capabilities().blacklistedFiles();
    _discoveryPhase->_ignoreHiddenFiles = _ignoreHiddenFiles;

    connect(_discoveryPhase.get(), &DiscoveryPhase::itemDiscovered, this, &SyncEngine::slotItemDiscovered);
    // A fatal error takes the same way as an abort from outside: it disconnects the phase, reports
    // the reason and finalizes the run.
    connect(_discoveryPhase.get(), &DiscoveryPhase::fatalError, this, &SyncEngine::abort);
    connect(_discoveryPhase.get(), &DiscoveryPhase::finished, this, &SyncEngine::slotDiscoveryFinished);
    connect(_discoveryPhase.get(), &DiscoveryPhase::silentlyExcluded, _syncFileStatusTracker.get(), &SyncFileStatusTracker::slotAddSilentlyExcluded);
    connect(_discoveryPhase.get(), &DiscoveryPhase::excluded, _syncFileStatusTracker.get(), &SyncFileStatusTracker::slotAddSilentlyExcluded);
    connect(_discoveryPhase.get(), &DiscoveryPhase::excluded, this, &SyncEngine::excluded);

    auto *rootJob = new ProcessDirectoryJob(_discoveryPhase.get(), PinStateEnums::PinState::AlwaysLocal, _discoveryPhase.get());
    _discoveryPhase->startJob(rootJob);
    connect(rootJob, &ProcessDirectoryJob::etag, this, &SyncEngine::slotRootEtagReceived);
}

// Limits how often folder names reach the progress display. The first report passes because the
// timer is not running yet; after one at 0 ms, a report at 150 ms is dropped and one at 250 ms
// passes and restarts the timer. A dropped name is not sent later. One of the two folder fields is
// cleared each time, so that just one side shows as being scanned.
void SyncEngine::slotFolderDiscovered(bool local, const QString &folder)
{
    if (_lastProgressUpdate.isValid() && _lastProgressUpdate.elapsed() < 200) {
        return;
    }
    _lastProgressUpdate.start();
    if (local) {
        _progressInfo->_localDiscoveryFolder = folder;
        _progressInfo->_remoteDiscoveryFolder.clear();
    } else {
        _progressInfo->_remoteDiscoveryFolder = folder;
        _progressInfo->_localDiscoveryFolder.clear();
    }
    Q_EMIT transmissionProgress(*_progressInfo);
}

// Takes the first etag and ignores later ones while it is set, so rootEtag is not emitted again
// for them.
void SyncEngine::slotRootEtagReceived(const QString &etag, const QDateTime &time)
{
    if (_remoteRootEtag.isEmpty()) {
        qCDebug(lcEngine) << "Root etag:" << etag;
        _remoteRootEtag = etag;
        Q_EMIT rootEtag(_remoteRootEtag, time);
    }
}

void SyncEngine::slotItemDiscovered(const SyncFileItemPtr &item)
{
    if (Utility::isConflictFile(item->localName())) {
        _conflictFilesSeen.insert(item->localName());
    }
    // Items with nothing to do end here: they are neither added to the set for the propagator nor
    // counted in the progress totals, and they do not cause started to be emitted.
    if (item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_NONE) {
        if (_account->capabilities().uploadConflictFiles() && Utility::isConflictFile(item->localName())) {
            item->_errorString = tr("Unresolved conflict.");
            item->setInstruction(CSyncEnums::CSYNC_INSTRUCTION_IGNORE);
            item->_status = SyncFileItem::Conflict;
        }
        return;
    }
    checkErrorBlacklisting(*item);
    _hasItemsToPropagate = true;
    _syncItems.insert(item);
    slotNewItem(item);
    // A folder without an etag is reported as a local one, a folder with an etag as a remote one.
    if (item->isDirectory()) {
        slotFolderDiscovered(item->_etag.isEmpty(), item->localName());
    }
}

void SyncEngine::slotNewItem(const SyncFileItemPtr &item)
{
    _progressInfo->adjustTotalsForFile(*item);
}

void SyncEngine::slotDiscoveryFinished()
{
    // The phase is gone once finalize has run, so a late call has nothing to continue.
    if (!_discoveryPhase) {
        return;
    }
    qCInfo(lcEngine) << "#### Discovery end ####################################################" << _runTimer;
    if (!_journal->open()) {
        qCWarning(lcEngine) << "Bailing out, DB failure";
        Q_EMIT syncError(tr("Cannot open the sync journal"));
        finalize(false);
        return;
    }
    _journal->commitIfNeededAndStartNewTransaction(QStringLiteral("Post discovery"));
    _progressInfo->_localDiscoveryFolder.clear();
    _progressInfo->_remoteDiscoveryFolder.clear();
    _progressInfo->_status = ProgressInfo::Reconcile;
    Q_EMIT transmissionProgress(*_progressInfo);
    reconcile();
}

// Needs the discovery phase and the sync options, both of which startSync has made sure of. The
// phase is not released here: it stays with the engine next to the propagator until finalize, so
// from now on both pointers are set.
void SyncEngine::reconcile()
{
    if (_discoveryPhase->_anotherSyncNeeded) {
        _anotherSyncNeeded = true;
    }

    const QRegularExpression fileRegex = _syncOptions->fileRegex();
    if (fileRegex.isValid()) {
        QSet<QString> names;
        // Collects the matching names together with their parents, then drops the rest. A match on
        // "a/b/c.txt" keeps "a/b/c.txt", "a/b" and "a"; without the folders the propagator could
        // be given a file whose new parent it was never told to create.
        for (const auto &item : std::as_const(_syncItems)) {
            if (fileRegex.match(item->localName()).hasMatch()) {
                QString name = item->localName();
                names.insert(name);
                // Its parent folders stay too.
                qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
                while (slash > 0) {
                    name.truncate(slash);
                    names.insert(name);
                    slash = name.lastIndexOf(QLatin1Char('/'));
                }
            }
        }
        std::erase_if(_syncItems, [&names](const SyncFileItemPtr &item) { return !names.contains(item->localName()); });
    }

    qCInfo(lcEngine) << "#### Reconcile (aboutToPropagate) ####################################################" << _runTimer;
    _localDiscoveryPaths.clear();
    Q_EMIT aboutToPropagate(_syncItems);
    qCInfo(lcEngine) << "#### Reconcile (aboutToPropagate OK) ####################################################" << _runTimer;

    _progressInfo->_status = ProgressInfo::Propagation;
    Q_EMIT transmissionProgress(*_progressInfo);
    _progressInfo->startEstimateUpdates();

    _journal->commit(QStringLiteral("post treewalk"));

    _propagator = std::make_unique<HalvioPropagator>(_account, *_syncOptions, _baseUrl, _localPath, _remotePath, _journal);
    _propagator->_excludedFiles = _excludedFiles.get();
    _propagator->_rootRegistration = _rootRegistration;
    _propagator->_etagsListedInAnotherForm = _discoveryPhase->_etagsListedInAnotherForm;
    _propagatorFinished = false;
    // This connection runs at once, while the one to slotPropagationFinished below is queued.
    // Between the two the propagator is already done but still held here; if an abort comes in
    // that gap, the flag tells retirePropagator that there is no further finished signal to wait
    // for.
    connect(_propagator.get(), &HalvioPropagator::finished, this, [this] { _propagatorFinished = true; });
    connect(_propagator.get(), &HalvioPropagator::itemCompleted, this, &SyncEngine::slotItemCompleted);
    connect(_propagator.get(), &HalvioPropagator::progress, this, &SyncEngine::slotProgress);
    connect(_propagator.get(), &HalvioPropagator::updateFileTotal, this, &SyncEngine::updateFileTotal);
    // Queued, so that the propagator has returned from emitting its signal before the engine
    // cleans up and lets go of it.
    connect(_propagator.get(), &HalvioPropagator::finished, this, &SyncEngine::slotPropagationFinished, Qt::QueuedConnection);
    connect(_propagator.get(), &HalvioPropagator::seenLockedFile, this, &SyncEngine::seenLockedFile);
    connect(_propagator.get(), &HalvioPropagator::insufficientLocalStorage, this, &SyncEngine::slotInsufficientLocalStorage);
    connect(_propagator.get(), &HalvioPropagator::insufficientRemoteStorage, this, &SyncEngine::slotInsufficientRemoteStorage);
    connect(_propagator.get(), &HalvioPropagator::newItem, this, &SyncEngine::slotNewItem);

    // Limits set while no propagator existed were merely stored; this applies them to the new one
    // before it starts its transfers.
    setNetworkLimits(_uploadLimit, _downloadLimit);

    // The three cleanups compare the journal with the items of this run, so they must come before
    // the set is moved into the propagator below.
    deleteStaleDownloadInfos(_syncItems);
    deleteStaleUploadInfos(_syncItems);
    deleteStaleErrorBlacklistEntries(_syncItems);
    _journal->commit(QStringLiteral("post stale entry removal"));

    if (_hasItemsToPropagate) {
        Q_EMIT started();
    }
    _propagator->start(std::move(_syncItems));
    // A moved-from set has no guaranteed content; clearing it makes it empty for certain.
    _syncItems.clear();
    qCInfo(lcEngine) << "#### Post-Reconcile end ####################################################" << _runTimer;
}

void SyncEngine::slotProgress(const SyncFileItem &item, qint64 current)
{
    _progressInfo->setProgressItem(item, current);
    Q_EMIT transmissionProgress(*_progressInfo);
}

void SyncEngine::updateFileTotal(const SyncFileItem &item, qint64 newSize)
{
    _progressInfo->updateTotalsForFile(item, newSize);
    Q_EMIT transmissionProgress(*_progressInfo);
}

// The progress is brought up to date and sent first, so that receivers of itemCompleted find the
// item already counted as complete.
void SyncEngine::slotItemCompleted(const SyncFileItemPtr &item)
{
    _progressInfo->setProgressComplete(*item);
    Q_EMIT transmissionProgress(*_progressInfo);
    Q_EMIT itemCompleted(item);
}

void SyncEngine::slotPropagationFinished(bool success)
{
    // The call is queued and can arrive after an abort has finalized the run and taken the
    // propagator away; there is nothing left to finish then.
    if (!_propagator) {
        return;
    }
    // Copied now, because finalize gives the propagator away and the wish for another run would go
    // with it.
    if (_propagator->_anotherSyncNeeded) {
        _anotherSyncNeeded = true;
    }
    conflictRecordMaintenance();
    removeLeftoverDownloadTmpFiles(true);

    qCInfo(lcEngine) << "Updating files marked as dirty";
    // Records still marked as dirty get their metadata written again. This needs the propagator,
    // so it comes before finalize. The result is dropped on purpose: a file that cannot be updated
    // does not turn the run into a failed one.
    const auto dirtyRecords = _journal->getFileRecordsWithDirtyPlaceholders();
    for (const auto &record : dirtyRecords) {
        const auto item = SyncFileItem::fromSyncJournalFileRecord(record);
        std::ignore = _propagator->updateMetadata(*item);
    }
    _journal->commit(QStringLiteral("All Finished."), false);

    _progressInfo->_lastFinishedItem = SyncFileItem();
    _progressInfo->_status = ProgressInfo::Done;
    Q_EMIT transmissionProgress(*_progressInfo);
    finalize(success);
}

// The common end of a run, whatever stage it reached: a start that failed early has neither phase
// nor propagator, a run in propagation has both. The order matters, as receivers of finished may
// call startSync directly and must find nothing of this run.
void SyncEngine::finalize(bool success)
{
    qCInfo(lcEngine) << "Sync run for" << _localPath << "took" << _runTimer;
    _runTimer.stop();
    if (_discoveryPhase) {
        // Disconnected before the abort below, so that signals the phase sends while it stops do
        // not lead back into the engine.
        _discoveryPhase->disconnect(this);
        // The phase may be on the stack still, so it goes later; its jobs must not outlive the journal and the
        // folder that they read, which can go as soon as this returns.
        _discoveryPhase->abort();
        _discoveryPhase.release()->deleteLater();
    }
    if (_propagator) {
        retirePropagator();
    }
    _conflictFilesSeen.clear();
    _reportedErrors.clear();
    _localDiscoveryPaths.clear();
    // A narrower local discovery holds for one run; unless it is asked for again, the next run
    // looks at the whole folder.
    _localDiscoveryStyle = Full;
    _rootRegistration.reset();
    // Last, so that a run started from a receiver of finished begins on a clean engine.
    _syncRunning = false;
    Q_EMIT finished(success);
}

// Must be called with a propagator set, and leaves that pointer empty in both cases. A finished
// propagator is deleted from the event loop, as its own code may still be on the stack; one still
// stopping is kept, which makes startSync wait.
void SyncEngine::retirePropagator()
{
    // Nothing of this run may reach the next one.
    _propagator->disconnect(this);
    if (_propagatorFinished) {
        _propagator.release()->deleteLater();
        return;
    }
    // Aborted jobs still run until they stop or the abort times out; a new run waits for that.
    _retiringPropagator = std::move(_propagator);
    // Connected after the general disconnect above, so this is the single signal the engine still
    // takes from the old propagator.
    connect(_retiringPropagator.get(), &HalvioPropagator::finished, this, &SyncEngine::slotRetiredPropagatorFinished);
}

void SyncEngine::slotRetiredPropagatorFinished()
{
    if (!_retiringPropagator) {
        return;
    }
    _retiringPropagator->disconnect(this);
    _retiringPropagator.release()->deleteLater();
    if (_startPending) {
        _startPending = false;
        // Queued, so that the old propagator's signal has returned before the new run begins. The
        // retiring pointer is empty by then, and startSync does not put the start off again.
        QMetaObject::invokeMethod(this, &SyncEngine::startSync, Qt::QueuedConnection);
    }
}

// Does nothing when no run is in progress. The propagator is checked first because the phase still
// exists during propagation. In both other cases the error is emitted before finalize sends
// finished(false); the phase itself is stopped in finalize, and a propagator that needs longer is
// set aside there.
void SyncEngine::abort(const QString &reason)
{
    if (_propagator) {
        // Finishes the run through slotPropagationFinished.
        _propagator->abort();
    } else if (_discoveryPhase) {
        _discoveryPhase->disconnect(this);
    } else {
        return;
    }
    qCInfo(lcEngine) << "Aborting sync";
    Q_EMIT syncError(tr("Aborted due to: %1").arg(reason));
    finalize(false);
}

// Sends the same text once per run: a hundred skipped downloads give one message. The set of sent
// texts is emptied in finalize, so the next run reports the problem again.
void SyncEngine::slotSummaryError(const QString &message)
{
    if (_reportedErrors.contains(message)) {
        return;
    }
    _reportedErrors.insert(message);
    Q_EMIT syncError(message);
}

void SyncEngine::slotInsufficientLocalStorage()
{
    slotSummaryError(tr("Disk space is low: Downloads that would reduce free space below %1 were skipped.")
                         .arg(Utility::octetsToString(freeSpaceLimit())));
}

// Keeps to one message per run like slotSummaryError, but does so itself because the signal also
// has to carry the error category.
void SyncEngine::slotInsufficientRemoteStorage()
{
    const QString message = tr("Space quota exceeded. Please contact the Administrator of this space.");
    if (_reportedErrors.contains(message)) {
        return;
    }
    _reportedErrors.insert(message);
    Q_EMIT syncError(message, ErrorCategoryPrivate::ErrorCategory::InsufficientRemoteStorage);
}

void SyncEngine::setSyncOptions(const SyncOptions &options)
{
    _syncOptions = options;
}

// Options must have been set before this is called, as there is no default to return.
const SyncOptions &SyncEngine::syncOptions() const
{
    HV_ASSERT(_syncOptions);
    return *_syncOptions;
}

// The limits are stored first, so they outlast the propagator and hold for later runs. A bandwidth
// manager is created when one of the two is not 0. Once it exists it is also told about zeros:
// going from 100 to 0 has to reach it, or the old limit would stay in force for the run.
void SyncEngine::setNetworkLimits(int upload, int download)
{
    _uploadLimit = upload;
    _downloadLimit = download;
    if (!_propagator) {
        return;
    }
    if (upload != 0 || download != 0) {
        qCInfo(lcEngine) << "Network Limits (down/up) " << download << upload;
        if (!_propagator->_bandwidthManager) {
            _propagator->_bandwidthManager = new BandwidthManager(_propagator.get());
        }
    }
    if (_propagator->_bandwidthManager) {
        _propagator->_bandwidthManager->setCurrentDownloadLimit(download);
        _propagator->_bandwidthManager->setCurrentUploadLimit(upload);
    }
}

void SyncEngine::addExcludeList(const QString &filePath)
{
    _excludedFiles->addExcludeFilePath(filePath);
}

void SyncEngine::addManualExclude(const QString &pattern)
{
    _excludedFiles->addManualExclude(pattern);
}

void SyncEngine::clearManualExcludes()
{
    _excludedFiles->clearManualExcludes();
}

bool SyncEngine::reloadExcludes()
{
    return _excludedFiles->reloadExcludeFiles();
}

// Registers the default list files first and then loads them; the result is that of the loading.
bool SyncEngine::loadDefaultExcludes()
{
    ConfigFile::setupDefaultExcludeFilePaths(*_excludedFiles);
    return reloadExcludes();
}

bool SyncEngine::isExcluded(const QString &filePath) const
{
    return _excludedFiles->isExcluded(filePath, _localPath, _ignoreHiddenFiles);
}

// Takes the item type from the caller, unlike isExcluded, which is given just the path.
bool SyncEngine::wouldBeExcluded(const QString &filePath, CSyncEnums::ItemType type) const
{
    return _excludedFiles->isExcludedRemote(filePath, _localPath, _ignoreHiddenFiles, type);
}

}
