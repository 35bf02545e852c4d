/*
 * Drives the two passes from network and disk events. A new list of spaces leads to reconcile
 * directly or through refreshSpaces, and a regained connection to refreshSpaces; onSpacesAnswer
 * stores the result before it reconciles. reconcile ends by scheduling a scan, as does a change
 * the watcher reports. Without a sync root, reconcile only withdraws the shell registration and
 * scan returns at once. The constructor and destructor maintain the process-wide list that
 * forPath, the tray entries and the shell registration read.
 */
#include "ordivo/ordivoorganizer.h"

#include "account/account.h"
#include "accountmanager/accountmanager.h"
#include "accountstate/accountstate.h"
#include "common/utility/utility.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"
#include "networkjobs/jsonjob/jsonjob.h"
#include "ordivo/ordivoorganizerhelpers.h"
#include "ordivo/shellregistration.h"
#include "systray/systray.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtNetwork/QNetworkRequest>

namespace HVX {

using namespace std::chrono_literals;

std::chrono::milliseconds OrdivoOrganizer::ScanDelay = 1500ms;
std::chrono::milliseconds OrdivoOrganizer::SpacesAnswerMaxAge = 55000ms;
std::chrono::milliseconds OrdivoOrganizer::RecentlyCreatedLifetime = 600000ms;

namespace {
    QList<OrdivoOrganizer *> &organizers()
    {
        // Created on first use, so it exists whenever the first organizer registers itself.
        static QList<OrdivoOrganizer *> list;
        return list;
    }
}

OrdivoOrganizer::OrdivoOrganizer(AccountState *accountState)
    : QObject(accountState)
    , _accountState(accountState)
{
    organizers().append(this);
    // Installed once, by the first organizer. The hook is a static function that walks the list,
    // so it serves later organizers too and adds nothing once the list is empty.
    if (!Systray::addOrdivoMenuEntries) {
        Systray::addOrdivoMenuEntries = &OrdivoOrganizer::addAllMenuEntries;
    }

    _scanTimer.setSingleShot(true);
    _scanTimer.setInterval(ScanDelay);
    connect(&_scanTimer, &QTimer::timeout, this, &OrdivoOrganizer::scan);
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, &OrdivoOrganizer::scheduleScan);
    // An organizer without an account state stays in the list but has no sync root, so forPath
    // passes over it.
    if (!accountState) {
        return;
    }
    // The constructor sends no request itself; the first one follows from one of these two
    // signals.
    connect(accountState->account()->spacesManager(), &GraphApi::SpacesManager::updated, this, &OrdivoOrganizer::onSpacesUpdated);
    connect(accountState, &AccountState::isConnectedChanged, this, [this] {
        if (_accountState && _accountState->isConnected()) {
            refreshSpaces();
        }
    });
    connect(AccountManager::instance(), &AccountManager::accountDeleted, this,
        [this](const AccountStatePtr &deleted) { onAccountDeleted(deleted.data()); });
}

OrdivoOrganizer::~OrdivoOrganizer()
{
    // The static functions dereference every pointer in the list, so a destroyed organizer must
    // not stay in it.
    organizers().removeAll(this);
}

const QList<OrdivoOrganizer *> &OrdivoOrganizer::all()
{
    return organizers();
}

OrdivoOrganizer *OrdivoOrganizer::forPath(const QString &path)
{
    const QString cleaned = QDir::cleanPath(path);
    const auto sensitivity = Utility::fsCasePreserving() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (auto *organizer : all()) {
        const QString root = organizer->syncRoot();
        if (root.isEmpty()) {
            continue;
        }
        // The added slash keeps siblings apart: with the root "/home/u/Sync", "/home/u/Sync/a"
        // matches and "/home/u/Sync2/a" does not. It relies on syncRoot returning a cleaned path.
        if (Ordivo::samePath(cleaned, root) || cleaned.startsWith(root + QLatin1Char('/'), sensitivity)) {
            return organizer;
        }
    }
    return nullptr;
}

void OrdivoOrganizer::addAllMenuEntries(QMenu *menu)
{
    for (auto *organizer : all()) {
        organizer->addMenuEntries(menu);
    }
}

QString OrdivoOrganizer::syncRoot() const
{
    if (!_accountState || !_accountState->account()->hasDefaultSyncRoot()) {
        return {};
    }
    return QDir::cleanPath(_accountState->account()->defaultSyncRoot());
}

QList<Folder *> OrdivoOrganizer::accountFolders() const
{
    QList<Folder *> out;
    if (auto *folderMan = FolderMan::instance(); folderMan && _accountState) {
        for (auto *folder : folderMan->folders()) {
            if (folder->accountState() == _accountState) {
                out.append(folder);
            }
        }
    }
    return out;
}

// Searches the sync folders of all accounts, unlike folderForSpace, which stays within this one.
Folder *OrdivoOrganizer::folderAtPath(const QString &path) const
{
    if (auto *folderMan = FolderMan::instance()) {
        for (auto *folder : folderMan->folders()) {
            if (Ordivo::samePath(folder->cleanPath(), path)) {
                return folder;
            }
        }
    }
    return nullptr;
}

Folder *OrdivoOrganizer::folderForSpace(const QString &spaceId) const
{
    for (auto *folder : accountFolders()) {
        if (folder->definition().spaceId() == spaceId) {
            return folder;
        }
    }
    return nullptr;
}

void OrdivoOrganizer::onSpacesUpdated()
{
    if (!_accountState) {
        return;
    }
    QSet<QString> ids;
    for (const auto *space : _accountState->account()->spacesManager()->spaces()) {
        ids.insert(space->id());
    }
    const bool unchanged = ids == _knownSpaceIds;
    _knownSpaceIds = ids;
    // The cached answer serves only while the ids are the same and it is recent: after 30 seconds,
    // 30000 is within 55000 and reconcile runs at once; after 60 seconds Ordivo is asked again and
    // reconcile follows its answer.
    if (unchanged && QDateTime::currentMSecsSinceEpoch() - _lastRefresh <= SpacesAnswerMaxAge.count()) {
        reconcile();
    } else {
        refreshSpaces();
    }
}

JsonJob *OrdivoOrganizer::makeRequest(const QString &path, const Optional<QJsonObject> &body)
{
    if (!_accountState) {
        return nullptr;
    }
    const AccountPtr account = _accountState->account();
    if (body) {
        return new JsonJob(account, account->url(), path, "POST", *body, QNetworkRequest(), this);
    }
    return new JsonJob(account, account->url(), path, "GET", QNetworkRequest(), this);
}

void OrdivoOrganizer::refreshSpaces()
{
    // _refreshing is cleared only in onSpacesAnswer, so one request at a time is under way and
    // further calls are dropped, not queued.
    if (_refreshing || !_accountState || !_accountState->isConnected()) {
        return;
    }
    _refreshing = true;
    // Taken when the request is sent, so a failed request also counts as recent in
    // onSpacesUpdated.
    _lastRefresh = QDateTime::currentMSecsSinceEpoch();
    auto *job = makeRequest(Ordivo::spacesPath());
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] { onSpacesAnswer(job); });
    job->start();
}

void OrdivoOrganizer::onSpacesAnswer(JsonJob *job)
{
    _refreshing = false;
    const int status = job->httpStatusCode();
    if (status == 200) {
        _spaces = Ordivo::SpacesInfo::fromJson(job->data());
        _spacesState = SpacesState::Loaded;
    } else if (status == 404) {
        _spaces.reset();
        _spacesState = SpacesState::NotFound;
    } else {
        // Other failures leave _spaces and _spacesState as they were, so a passing server error
        // after a good answer does not stop the passes from using that answer.
        qCWarning(lcOrdivoOrganizer) << "Lettura degli spazi di Ordivo non riuscita:" << status << job->errorString();
    }
    reconcile();
}

// The order matters: the group folders come first because updateWatcher only watches directories
// that exist, and the shell registration comes after the moves because it records the folders'
// current paths.
void OrdivoOrganizer::reconcile()
{
    if (!_accountState) {
        return;
    }
    if (syncRoot().isEmpty()) {
        // Nothing of the account is protected any more.
        ShellRegistration::withdraw(_accountState->account()->uuid());
        return;
    }
    ensureGroupFolders();
    // NotFound passes this test too, with _spaces empty; only the time before a first 200 or 404
    // is held back.
    if (_spacesState != SpacesState::NoAnswer) {
        addMissingSpaces();
        moveMisplacedFolders();
    }
    markSpaceFolders();
    updateWatcher();
    writeShellRegistration();
    scheduleScan();
}

void OrdivoOrganizer::scan()
{
    // Needs a loaded answer, since new items are judged against a SpacesInfo.
    if (syncRoot().isEmpty() || _spacesState != SpacesState::Loaded) {
        return;
    }
    // Runs before the new items because a renamed group folder is to be put back, not treated as
    // something the user made.
    handleMissingRoots();
    handleNewItems();
    // QFileSystemWatcher drops a directory once it is removed from disk, so a group folder that
    // was put back has to be added again.
    updateWatcher();
}

void OrdivoOrganizer::scheduleScan()
{
    // Starting a running timer restarts it, which merges a burst of changes: with a delay of 1500
    // ms, changes at 0 and 1000 ms give one scan at 2500 ms.
    _scanTimer.start();
}

void OrdivoOrganizer::updateWatcher()
{
    QStringList wanted;
    if (const QString root = syncRoot(); !root.isEmpty()) {
        for (const auto group : {Ordivo::Group::SharedFolders, Ordivo::Group::Projects, Ordivo::Group::FutureProjects}) {
            const QString dir = Ordivo::groupPath(root, group);
            if (QFileInfo(dir).isDir()) {
                wanted.append(dir);
            }
        }
    }
    // A snapshot taken before any change, so both loops compare against the same list and
    // directories already watched are left alone.
    const QStringList watched = _watcher.directories();
    for (const auto &dir : watched) {
        if (!wanted.contains(dir)) {
            _watcher.removePath(dir);
        }
    }
    for (const auto &dir : std::as_const(wanted)) {
        if (!watched.contains(dir)) {
            _watcher.addPath(dir);
        }
    }
}

// Callers must have checked _accountState, which is dereferenced here without a test. The roots of
// all organizers are passed along, not just this account's.
void OrdivoOrganizer::writeShellRegistration()
{
    QList<ShellRegistration::SpaceFolder> folders;
    for (auto *folder : accountFolders()) {
        folders.append({folder->cleanPath(), folder->definition().spaceId()});
    }
    QStringList roots;
    for (auto *organizer : all()) {
        roots.append(organizer->syncRoot());
    }
    ShellRegistration().write(_accountState->account()->uuid(), syncRoot(), folders, _spaces, roots);
}

void OrdivoOrganizer::onAccountDeleted(AccountState *accountState)
{
    // The signal arrives for every deleted account, so the others are filtered out here.
    if (accountState && accountState == _accountState) {
        ShellRegistration::withdraw(accountState->account()->uuid());
    }
}

}
