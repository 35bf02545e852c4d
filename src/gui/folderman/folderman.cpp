/*
 * Keeps the list of sync folders and carries each one from the configuration file to a live object
 * and back. Loading, adding and relocating all end in addFolderInternal, which appends the folder
 * to _folders and wires its signals to the socket API and the status tracker; unloadFolder is the
 * counterpart that undoes this before a folder is deleted. saveFolders rewrites the whole stored
 * array from _folders plus the elements that loading skipped, so a folder has to be in the list,
 * or out of it, before the save. Account and lock events come in through slots and are turned into
 * enqueued, terminated or paused runs on the one scheduler that all folders share.
 */
#include "folderman/folderman.h"

#include "accountmanager/accountmanager.h"
#include "capabilities/capabilities.h"
#include "common/asserts/asserts.h"
#include "configfile/configfile.h"
#include "dialogs/dialogrunner.h"
#include "filestatustracker/syncfilestatustracker.h"
#include "graphapi/spacesmanager.h"
#include "lockwatcher/lockwatcher.h"
#include "scheduling/syncscheduler.h"
#include "socketapi/socketapi.h"
#include "syncengine/syncengine.h"
#include "theme/theme.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtWidgets/QMessageBox>

#include <utility>

Q_LOGGING_CATEGORY(lcFolderMan, "gui.folder.manager", QtInfoMsg)

namespace {
const QString foldersC()
{
    // Loading and saving both take the array name from here; if the two differed, saved folders
    // would not be found again.
    return QStringLiteral("Folders");
}

// None for a folder that may not be synced: its set-up refuses it, and nothing is written or removed there
// meanwhile.
QString defaultJournalPath(const QString &localPath)
{
    if (!HVX::Folder::checkNotSystemOrOwnFolder(localPath)) {
        return {};
    }
    // The result may be relative to the local path; callers go through absoluteJournalPath()
    // before they touch the file.
    return HVX::SyncJournalDb::makeDbName(localPath, QStringLiteral("journal"));
}

QString withoutTrailingSlash(QString path)
{
    // The size test keeps the root: "/" stays "/", while "/data/Sync/" becomes "/data/Sync". One
    // slash at most is removed, which is enough for the form that setLocalPath stores.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}
}

namespace HVX {

// Does not own the object: createInstance hands ownership to its caller, and the destructor resets
// this pointer.
FolderMan *FolderMan::_instance = nullptr;

FolderMan::FolderMan()
    : _lockWatcher(std::make_unique<LockWatcher>())
    , _scheduler(new SyncScheduler(this))
    , _socketApi(std::make_unique<SocketApi>())
{
    // This runs while _instance is still null, because createInstance sets it after the
    // constructor returns. Nothing called from here may count on instance().
    refreshDefaultSyncRoots();
    connect(AccountManager::instance(), &AccountManager::accountAdded, this, &FolderMan::refreshDefaultSyncRoots);
    connect(AccountManager::instance(), &AccountManager::accountRemoved, this, &FolderMan::slotRemoveFoldersForAccount);
    connect(_lockWatcher.get(), &LockWatcher::fileUnlocked, this, [this](const QString &path) { onFileUnlocked(path); });
    // The handler reads folder->path(), so folderRemoved has to be emitted while the folder object
    // is still alive.
    connect(this, &FolderMan::folderRemoved, this, [this](Folder *folder) { _lockWatcher->removeFilesBelow(folder->path()); });
}

std::unique_ptr<FolderMan> FolderMan::createInstance()
{
    // One manager at a time: a second one may be created after the first has been destroyed, since
    // the destructor clears the pointer.
    HV_ASSERT(!_instance);
    std::unique_ptr<FolderMan> folderMan(new FolderMan);
    _instance = folderMan.get();
    return folderMan;
}

FolderMan *FolderMan::instance()
{
    return _instance;
}

FolderMan::~FolderMan()
{
    // Has to run in the destructor body, while _socketApi and _scheduler still exist: unloading a
    // folder unregisters it from the socket API.
    unloadAndDeleteAllFolders();
    qDeleteAll(std::exchange(_folders, {}));
    // Cleared last, so that instance() still answers for code that runs during the unloading
    // above.
    if (_instance == this) {
        _instance = nullptr;
    }
}

// Goes over all accounts each time and not just the added one, because the name depends on their
// number: with one account a root is named after the application alone, with two each gets
// "application - account", the first one included.
void FolderMan::refreshDefaultSyncRoots()
{
    const auto accounts = AccountManager::instance()->accounts();
    for (const auto &state : accounts) {
        const AccountPtr account = state->account();
        if (!account->hasDefaultSyncRoot()) {
            continue;
        }
        const QString name = accounts.size() == 1 ? Theme::instance()->appName()
                                                  : QStringLiteral("%1 - %2").arg(Theme::instance()->appName(), account->davDisplayName());
        Folder::prepareFolder(account->defaultSyncRoot(), name, account->davDisplayName(), true);
    }
}

qsizetype FolderMan::loadFolders()
{
    qCInfo(lcFolderMan) << "Setup folders from settings file";
    // Starts empty so that loading again does not collect the same skipped elements twice, which
    // saveFolders would then write twice.
    _skippedDefinitions.clear();
    auto settings = ConfigFile::makeQSettings();
    const int size = settings.beginReadArray(foldersC());
    for (int i = 0; i < size; ++i) {
        // Positions the settings on element i. Both FolderDefinition::load and the skip lambda
        // below read relative to this position.
        settings.setArrayIndex(i);
        FolderDefinition definition = FolderDefinition::load(settings);
        // A hand-written or deployed element may lack it; the folder itself is no database.
        if (definition.journalPath.isEmpty()) {
            // Filled in before the journal check below, because absoluteJournalPath() of an empty
            // journal path would name the folder itself. It can stay empty when defaultJournalPath
            // refuses the location.
            definition.journalPath = defaultJournalPath(definition.localPath());
        }
        // An element that can't be used now stays in the file as it is, for a client that can use it.
        const auto skip = [&](const char *reason) {
            qCWarning(lcFolderMan) << "Not loading the folder" << definition.localPath() << definition.displayName() << reason;
            QVariantMap element;
            // Copies the raw keys from the settings and not from the definition, so keys and
            // values that this client does not understand survive the next saveFolders. The lambda
            // needs the settings still on this element and the definition not yet moved from.
            const auto keys = settings.childKeys();
            for (const QString &key : keys) {
                element.insert(key, settings.value(key));
            }
            _skippedDefinitions.append(element);
        };
        // Tested before a Folder is created, so a journal in a newer format is not opened by the
        // sync code of this client.
        if (SyncJournalDb::dbIsTooNewForClient(definition.absoluteJournalPath())) {
            skip("its journal was written by a newer client");
            continue;
        }
        if (!definition.hasKnownVirtualFilesMode()) {
            skip("its virtual files mode is unknown to this client");
            continue;
        }
        auto vfs = VfsPluginManager::instance().createVfsFromPlugin(definition.virtualFilesMode);
        if (!vfs) {
            qCCritical(lcFolderMan) << "Could not load plugin";
            skip("its virtual files plugin is missing");
            continue;
        }
        const auto accountState = AccountManager::instance()->account(definition.accountUUID());
        if (!accountState) {
            qCCritical(lcFolderMan) << "Could not load account";
            skip("its account is unknown");
            continue;
        }
        // The definition is moved away here, so every check that can call skip has to come
        // earlier.
        addFolderInternal(std::move(definition), accountState, std::move(vfs));
    }
    settings.endArray();
    // Emitted once after the loop, not once per folder, so listeners see the complete list.
    Q_EMIT folderListChanged();
    return _folders.size();
}

Folder *FolderMan::addFolder(const AccountStatePtr &accountState, const FolderDefinition &folderDefinition)
{
    FolderDefinition definition = folderDefinition;
    definition.journalPath = defaultJournalPath(definition.localPath());
    // A new folder must not start with the state of an earlier sync in the same place, so an old
    // journal is deleted first. If the user gives up on that, nothing has been added or saved yet.
    // An empty journal path has no file to delete.
    if (!definition.journalPath.isEmpty() && !ensureJournalGone(definition.absoluteJournalPath())) {
        return nullptr;
    }
    auto vfs = VfsPluginManager::instance().createVfsFromPlugin(definition.virtualFilesMode);
    if (!vfs) {
        qCWarning(lcFolderMan) << "Could not load plugin for mode" << definition.virtualFilesMode;
        return nullptr;
    }
    // Takes over the plugin created above. From here on the folder is in _folders, which
    // saveFolders below depends on.
    auto *folder = addFolderInternal(std::move(definition), accountState, std::move(vfs));
    if (folder) {
        Q_EMIT folderSyncStateChange(folder);
        Q_EMIT folderListChanged();
    }
    saveFolders();
    return folder;
}

// Shared by loading, adding and relocating. It neither saves nor emits list signals; callers do
// that, so that loading many folders does not rewrite the file for each one.
Folder *FolderMan::addFolderInternal(FolderDefinition folderDefinition, const AccountStatePtr &accountState, std::unique_ptr<Vfs> vfs)
{
    auto *folder = new Folder(folderDefinition, accountState, std::move(vfs), this);
    qCInfo(lcFolderMan) << "Adding folder to Folder Map " << folder << folder->path();
    // Appended even when the folder has no engine: it remains listed and is written back by
    // saveFolders, but gets none of the connections below.
    _folders.append(folder);
    if (folder->hasEngine()) {
        // The lambdas name _socketApi or this as context object, because unloadFolder disconnects
        // by receiver. A lambda connected with another context would survive the unloading and
        // keep using the folder pointer.
        connect(folder, &Folder::syncStateChange, _socketApi.get(), [folder, this] { _socketApi->slotUpdateFolderView(folder); });
        connect(folder, &Folder::syncStateChange, this, [folder, this] { Q_EMIT folderSyncStateChange(folder); });
        connect(folder, &Folder::canSyncChanged, this, &FolderMan::slotFolderCanSyncChanged);
        auto *tracker = &folder->syncEngine().syncFileStatusTracker();
        connect(tracker, &SyncFileStatusTracker::fileStatusChanged, _socketApi.get(), &SocketApi::broadcastStatusPushMessage);
        connect(folder, &Folder::watchedFileChangedExternally, tracker, &SyncFileStatusTracker::slotPathTouched);
        registerFolderWithSocketApi(folder);
    }
    return folder;
}

void FolderMan::registerFolderWithSocketApi(Folder *folder)
{
    if (!folder) {
        return;
    }
    // A folder that is missing on disk or can't sync at this moment is not registered. If it can
    // sync later, slotFolderCanSyncChanged registers it.
    if (QFileInfo::exists(folder->path()) && folder->canSync()) {
        _socketApi->slotRegisterPath(folder);
    }
}

Folder *FolderMan::addFolderFromWizard(const AccountStatePtr &accountState, FolderDefinition &&definition, bool useVfs)
{
    if (!prepareFolder(definition.localPath())) {
        return nullptr;
    }
    // A new folder takes over the setting of the existing ones, as ignoreHiddenFiles() reads it
    // from the first folder and expects all to agree.
    definition.ignoreHiddenFiles = ignoreHiddenFiles();
    // Without useVfs the mode in the definition stays as the caller set it, which is Off by
    // default.
    if (useVfs) {
        definition.virtualFilesMode = VfsPluginManager::instance().bestAvailableVfsMode();
    }
    // addFolder works on its own copy, so the definition can still be read for the log lines
    // below.
    auto *folder = addFolder(accountState, definition);
    if (folder) {
        qCDebug(lcFolderMan) << "Local sync folder" << definition.localPath() << "successfully created!";
    } else {
        qCWarning(lcFolderMan) << "Failed to create local sync folder!";
    }
    return folder;
}

bool FolderMan::prepareFolder(const QString &folder)
{
    // An existing folder is taken as it is: its permissions and appearance are not touched. Only
    // one created here gets the set-up further down.
    if (QFileInfo::exists(folder)) {
        return true;
    }
    if (!HV_ENSURE(QDir().mkpath(folder))) {
        return false;
    }
    FileSystem::setFolderMinimumPermissions(folder);
    Folder::prepareFolder(folder, QString(), QString(), false);
    return true;
}

Folder *FolderMan::addFolderFromFolderWizardResult(const AccountStatePtr &accountState, const SyncConnectionDescription &config)
{
    FolderDefinition definition(accountState->account()->uuid(), config.davUrl, config.spaceId, config.displayName);
    definition.setLocalPath(config.localPath);
    auto *folder = addFolderFromWizard(accountState, std::move(definition), config.useVirtualFiles);
    if (folder) {
        // The list is stored in the folder's journal, so it can be written only after addFolder,
        // which deletes any old journal file at that place.
        folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, config.selectiveSyncBlackList);
        folder->setPriority(config.priority);
    }
    return folder;
}

bool FolderMan::ensureJournalGone(const QString &journalDbFile)
{
    // The condition does the work: it ends the loop when there is no file or when the removal
    // succeeds. After a failed removal the user is asked, and any answer but Abort evaluates it
    // again, so a file released in the meantime is deleted on the next pass.
    while (QFile::exists(journalDbFile) && !QFile::remove(journalDbFile)) {
        qCWarning(lcFolderMan) << "Could not remove old db file at" << journalDbFile;
        QMessageBox box(QMessageBox::Warning, tr("Could not reset folder state"),
            tr("An old sync journal %1 was found, but could not be removed. Please make sure that no application is currently using it.")
                .arg(QDir::fromNativeSeparators(QDir::cleanPath(journalDbFile))),
            QMessageBox::Retry | QMessageBox::Abort);
        box.setDefaultButton(QMessageBox::NoButton);
        if (DialogRunner::exec(&box) == QMessageBox::Abort) {
            return false;
        }
    }
    return true;
}

void FolderMan::saveFolders()
{
    auto settings = ConfigFile::makeQSettings();
    // The old array is dropped as a whole. Otherwise, going from three folders to two would leave
    // the keys of the third element in the file, and a key no longer written would keep its old
    // value.
    settings.remove(foldersC());
    // The size counts both groups, which share one running index: with three folders and two
    // skipped elements the size is 5, the folders take 0 to 2 and the skipped ones 3 and 4.
    settings.beginWriteArray(foldersC(), static_cast<int>(_folders.size() + _skippedDefinitions.size()));
    int index = 0;
    for (auto *folder : std::as_const(_folders)) {
        settings.setArrayIndex(index++);
        FolderDefinition definition = folder->definition();
        // The URL and the display name are taken from the live folder, whose current values
        // replace those in the copied definition.
        definition.setWebDavUrl(folder->webDavUrl());
        definition.setDisplayName(folder->displayName());
        FolderDefinition::save(settings, definition);
    }
    for (const auto &element : std::as_const(_skippedDefinitions)) {
        settings.setArrayIndex(index++);
        for (auto it = element.cbegin(); it != element.cend(); ++it) {
            settings.setValue(it.key(), it.value());
        }
    }
    settings.endArray();
}

void FolderMan::removeFolder(Folder *f)
{
    if (!HV_ENSURE(f)) {
        return;
    }
    qCInfo(lcFolderMan) << "Removing " << f->path();
    // The run is stopped before the folder is paused and wiped, so no sync of this folder is
    // current while its data goes.
    abortRunOf(f, tr("Folder is about to be removed"));
    f->setSyncPaused(true);
    f->wipeForRemoval();
    // Takes the folder out of _folders, so the listeners of folderListChanged and the save at the
    // end no longer see it.
    unloadFolder(f);
    Q_EMIT folderRemoved(f);
    Q_EMIT folderListChanged();
    // Deferred deletion keeps the object valid for the receivers of both signals above and for
    // callers further up the stack.
    f->deleteLater();
    saveFolders();
}

void FolderMan::abortRunOf(Folder *f, const QString &reason)
{
    // Leaves the runs of other folders alone: only the current sync is terminated, and only if it
    // belongs to this folder.
    if (_scheduler->currentSync() != f) {
        return;
    }
    _scheduler->terminateCurrentSync(reason);
    // The aborted run of a folder that goes reports to no one: the next queued folder starts from here.
    QTimer::singleShot(0, _scheduler, &SyncScheduler::startNext);
}

void FolderMan::slotRemoveFoldersForAccount(const AccountStatePtr &accountState)
{
    // Collected first, because removeFolder takes entries out of _folders, which would invalidate
    // the iterators of a loop running over that list.
    QList<Folder *> toRemove;
    for (auto *folder : std::as_const(_folders)) {
        if (folder->accountState() == accountState) {
            toRemove.append(folder);
        }
    }
    for (auto *folder : std::as_const(toRemove)) {
        removeFolder(folder);
    }
}

void FolderMan::unloadFolder(Folder *f)
{
    _folders.removeAll(f);
    // Done before the engine check, so a folder without an engine is unregistered as well.
    _socketApi->slotUnregisterPath(f);
    if (!f->hasEngine()) {
        return;
    }
    // Mirrors the connections of addFolderInternal, so a connection added there to another
    // receiver needs its own line here. The tracker sends to the socket API by itself, which is
    // why the last line disconnects it separately from the folder.
    auto *tracker = &f->syncEngine().syncFileStatusTracker();
    disconnect(f, nullptr, _socketApi.get(), nullptr);
    disconnect(f, nullptr, this, nullptr);
    disconnect(f, nullptr, tracker, nullptr);
    disconnect(&f->syncEngine(), nullptr, f, nullptr);
    disconnect(tracker, &SyncFileStatusTracker::fileStatusChanged, _socketApi.get(), &SocketApi::broadcastStatusPushMessage);
}

void FolderMan::unloadAndDeleteAllFolders()
{
    if (_folders.isEmpty()) {
        return;
    }
    // Saved while the list is still full. After the exchange below, saving would write an array
    // without these folders.
    saveFolders();
    // Looping over a taken-out copy lets unloadFolder call removeAll on _folders without
    // disturbing the iteration. No folderRemoved is emitted on this path.
    const auto folders = std::exchange(_folders, {});
    for (auto *folder : folders) {
        unloadFolder(folder);
        folder->deleteLater();
    }
}

// Replaces the Folder object instead of changing its path. After the two early returns f is still
// in use; after a failed move the result is null too, but f is due for deletion and a new object
// stands at the old path, so callers should not hold on to f.
Folder *FolderMan::relocateFolder(Folder *f, const QString &newPath, bool moveOnDisk)
{
    if (!HV_ENSURE(f)) {
        return nullptr;
    }
    const AccountStatePtr accountState = f->accountState();
    FolderDefinition definition = f->definition();
    const QString oldPath = definition.localPath();
    qCInfo(lcFolderMan) << "Relocating" << oldPath << "to" << newPath << "move on disk:" << moveOnDisk;

    // What the new folder needs comes first: without it the folder stays where it is, as it is.
    if (!accountState) {
        qCWarning(lcFolderMan) << "The account of" << oldPath << "is gone, not relocating it";
        return nullptr;
    }
    // Created before anything is torn down, since a plugin failure after the unloading would leave
    // no folder to go back to.
    auto vfs = VfsPluginManager::instance().createVfsFromPlugin(definition.virtualFilesMode);
    if (!vfs) {
        qCWarning(lcFolderMan) << "Could not load plugin for mode" << definition.virtualFilesMode;
        return nullptr;
    }

    abortRunOf(f, tr("Folder is about to be moved"));
    // The old object is released, disconnected and out of the list before the directory is
    // renamed, so it does not react to its files moving away.
    f->releaseForRelocation();
    disconnect(accountState->account()->spacesManager(), nullptr, f, nullptr);
    unloadFolder(f);
    Q_EMIT folderRemoved(f);
    f->deleteLater();

    QString target = newPath;
    if (moveOnDisk) {
        // Creates the parent only, as the rename needs the target itself to be absent. For
        // "/data/New/Sync/" the stripped path gives the parent "/data/New"; with the slash left
        // on, absolutePath() would give "/data/New/Sync" and create the target.
        QDir().mkpath(QFileInfo(withoutTrailingSlash(newPath)).absolutePath());
        if (!QDir().rename(withoutTrailingSlash(oldPath), withoutTrailingSlash(newPath))) {
            qCWarning(lcFolderMan) << "Could not move" << oldPath << "to" << newPath;
            // On failure the set-up below goes on with the old path, so the folder is synced again
            // where its files still are.
            target = oldPath;
        }
    }
    definition.setLocalPath(target);

    // The journal is kept, unlike in addFolder: a relative journal path is resolved against the
    // new local path, so a journal that moved with the contents is picked up again.
    auto *folder = addFolderInternal(std::move(definition), accountState, std::move(vfs));
    Q_EMIT folderSyncStateChange(folder);
    Q_EMIT folderListChanged();
    saveFolders();
    return target == newPath ? folder : nullptr;
}

void FolderMan::scheduleAllFolders()
{
    for (auto *folder : std::as_const(_folders)) {
        if (folder->canSync()) {
            _scheduler->enqueueFolder(folder, SyncScheduler::Priority::Low);
        }
    }
}

void FolderMan::setSyncEnabled(bool enabled)
{
    if (enabled) {
        _scheduler->start();
    } else {
        _scheduler->stop();
    }
    qCInfo(lcFolderMan) << Q_FUNC_INFO << enabled;
    // Null means that no single folder is concerned; receivers of this signal have to accept it.
    Q_EMIT folderSyncStateChange(nullptr);
}

bool FolderMan::isAnySyncRunning() const
{
    if (_scheduler->hasCurrentSync()) {
        return true;
    }
    // Also asks the folders themselves, for a run that the scheduler does not list as its current
    // one.
    return std::any_of(_folders.cbegin(), _folders.cend(), [](const Folder *f) { return f->isSyncRunning(); });
}

bool FolderMan::isSpaceSynced(GraphApi::Space *space) const
{
    // Compares pointers. A null space would match a folder whose own space() is null, so callers
    // should pass a real one.
    return std::any_of(_folders.cbegin(), _folders.cend(), [space](const Folder *f) { return f->space() == space; });
}

bool FolderMan::ignoreHiddenFiles() const
{
    // The first folder speaks for all, which holds because setIgnoreHiddenFiles writes the value
    // to each of them. With no folders the answer is true.
    return _folders.isEmpty() || _folders.first()->ignoreHiddenFiles();
}

void FolderMan::setIgnoreHiddenFiles(bool ignore)
{
    for (auto *folder : std::as_const(_folders)) {
        folder->setIgnoreHiddenFiles(ignore);
    }
    saveFolders();
}

void FolderMan::setDirtyNetworkLimits()
{
    for (auto *folder : std::as_const(_folders)) {
        if (folder->isSyncRunning()) {
            folder->setDirtyNetworkLimits();
        }
    }
}

void FolderMan::slotReloadSyncOptions()
{
    for (auto *folder : std::as_const(_folders)) {
        folder->reloadSyncOptions();
    }
}

Folder *FolderMan::folderForPath(const QString &path, QString *relativePath)
{
    // Both paths end in one slash, so cutting off the folder's length leaves no leading slash. For
    // "/home/a/Sync/docs/x" in "/home/a/Sync", mid(13) gives "docs/x/" and chop(1) leaves
    // "docs/x"; for the root itself the result is empty.
    const QString absolutePath = QDir::cleanPath(path) + QLatin1Char('/');
    for (auto *folder : std::as_const(_folders)) {
        const QString folderPath = folder->cleanPath() + QLatin1Char('/');
        if (FileSystem::isChildPathOf2(absolutePath, folderPath).testFlag(FileSystem::ChildResult::IsChild)) {
            if (relativePath) {
                *relativePath = absolutePath.mid(folderPath.size());
                relativePath->chop(1);
            }
            return folder;
        }
    }
    if (relativePath) {
        relativePath->clear();
    }
    return nullptr;
}

void FolderMan::slotIsConnectedChanged()
{
    // Works only as a slot of an AccountState: when called directly there is no sender, and it
    // returns without doing anything.
    const AccountStatePtr accountState(qobject_cast<AccountState *>(sender()));
    if (!accountState) {
        return;
    }
    const QString name = accountState->account()->displayNameWithHost();
    if (accountState->isConnected()) {
        qCInfo(lcFolderMan) << "Account" << name << "connected, scheduling its folders";
        for (auto *folder : std::as_const(_folders)) {
            if (folder->accountState() == accountState && folder->canSync()) {
                _scheduler->enqueueFolder(folder, SyncScheduler::Priority::Low);
            }
        }
    } else if (accountState->state() == AccountState::Disconnected || accountState->state() == AccountState::SignedOut) {
        qCInfo(lcFolderMan) << "Account" << name << "disconnected or paused, terminating or descheduling sync folders";
        // States other than connected, disconnected and signed out change nothing, so a passing
        // state does not abort a run. Here only the current run is terminated, and only if it
        // belongs to this account.
        if (auto *current = _scheduler->currentSync(); current && current->accountState() == accountState) {
            _scheduler->terminateCurrentSync(tr("Account disconnected or paused"));
        }
    }
}

void FolderMan::slotServerVersionChanged(Account *account)
{
    if (account->serverSupportLevel() != Account::ServerSupportLevel::Unsupported) {
        return;
    }
    qCWarning(lcFolderMan) << "The server version is unsupported:" << account->capabilities().status().versionString()
                           << "pausing all folders on the account";
    for (auto *folder : std::as_const(_folders)) {
        if (folder->accountState() && folder->accountState()->account().data() == account) {
            // The pause is set on the folder and is not lifted here when the account later reports
            // a supported version.
            folder->setSyncPaused(true);
        }
    }
}

void FolderMan::slotFolderCanSyncChanged()
{
    auto *f = qobject_cast<Folder *>(sender());
    HV_ASSERT(f);
    if (!f) {
        return;
    }
    if (f->canSync()) {
        _socketApi->slotRegisterPath(f);
    } else {
        _socketApi->slotUnregisterPath(f);
    }
}

void FolderMan::slotSyncOnceFileUnlocks(const QString &path, FileSystem::LockMode mode)
{
    _lockWatcher->addFile(path, mode);
}

void FolderMan::onFileUnlocked(const QString &path)
{
    // A path that lies in no folder, for example because its folder was removed while the file was
    // locked, is dropped silently.
    if (auto *folder = folderForPath(path)) {
        folder->slotWatchedPathsChanged({path}, Folder::ChangeReason::UnLock);
    }
}

}
