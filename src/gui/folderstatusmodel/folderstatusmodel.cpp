/*
 * Serves the folders of one account as list rows. Name, status, errors and quota are read from the
 * folder when a view asks, while the progress texts are stored in the row. A reset rebuilds the
 * rows; in between, state changes clear the stored progress, progress reports fill it, and both
 * announce the row with dataChanged so that views call data() again. A row's folder can turn null
 * between resets, so code that walks the rows has to allow for that.
 */
#include "folderstatusmodel/folderstatusmodel.h"

#include "folder/folder.h"
#include "folderman/folderman.h"
#include "folderstatusmodel/folderprogress.h"
#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"
#include "guiutility/guiutility.h"
#include "networkinformation/networkinformation.h"
#include "progress/progressdispatcher.h"
#include "common/utility/utility.h"

#include <QtWidgets/QWidget>

namespace HVX {

std::chrono::nanoseconds FolderStatusModel::ProgressInterval = std::chrono::seconds(1);

// The phase and time of the last update stay as they are, so clearing a row does not let the next
// report of the same phase through any earlier.
void FolderStatusModel::FolderInfo::clearProgress()
{
    itemText.clear();
    overallText.clear();
    overallPercent = 0;
}

FolderStatusModel::FolderStatusModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // One connection for every row: only a row's own folder reaches it.
    connect(ProgressDispatcher::instance(), &ProgressDispatcher::progressInfo, this, [this](Folder *folder, const ProgressInfo &progress) {
        if (indexOf(folder) >= 0) {
            slotSetProgress(progress, folder);
        }
    });
}

FolderStatusModel::~FolderStatusModel() = default;

int FolderStatusModel::rowCount(const QModelIndex &) const
{
    return static_cast<int>(_folders.size());
}

int FolderStatusModel::indexOf(const HVX::Folder *folder) const
{
    // A row whose folder is gone holds null, so a null argument would match that row if it were
    // let through.
    if (!folder) {
        return -1;
    }
    for (size_t i = 0; i < _folders.size(); ++i) {
        if (_folders[i]->folder == folder) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Called with the account already set, it keeps the connections and only rebuilds the rows. The
// rows are new objects either way, so stored progress texts are lost until the next report.
void FolderStatusModel::setAccountState(const AccountStatePtr &accountState)
{
    // The rows are exchanged without insert or remove signals, so every change to _folders has to
    // stay between the begin and the end of the reset.
    beginResetModel();
    _folders.clear();
    if (accountState != _accountState) {
        // These connections belong to the previous account; left in place, its spaces would go on
        // refreshing the rows of the new one.
        for (const auto &connection : std::as_const(_accountConnections)) {
            disconnect(connection);
        }
        _accountConnections.clear();
        _accountState = accountState;
        if (auto *folderMan = FolderMan::instance()) {
            _accountConnections.append(connect(folderMan, &FolderMan::folderSyncStateChange, this, &FolderStatusModel::slotFolderSyncStateChange));
        }
        if (_accountState) {
            auto *spacesManager = _accountState->account()->spacesManager();
            _accountConnections.append(connect(spacesManager, &GraphApi::SpacesManager::updated, this, [this] {
                // The refresh spans the first to the last row; with no rows the last index would
                // be row -1, which is invalid.
                if (!_folders.empty()) {
                    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0));
                }
            }));
            _accountConnections.append(connect(spacesManager, &GraphApi::SpacesManager::spaceChanged, this, [this](GraphApi::Space *space) {
                for (size_t i = 0; i < _folders.size(); ++i) {
                    // Rows without a folder are passed over, and the search ends at the first
                    // match, so one signal refreshes at most one row.
                    if (_folders[i]->folder && _folders[i]->folder->space() == space) {
                        const auto changed = index(static_cast<int>(i), 0);
                        Q_EMIT dataChanged(changed, changed);
                        return;
                    }
                }
            }));
        }
    }
    if (auto *folderMan = FolderMan::instance()) {
        for (auto *folder : folderMan->folders()) {
            // Without an account the list stays empty; the comparison below would otherwise accept
            // folders whose own account state is null.
            if (!_accountState) {
                break;
            }
            if (folder->accountState() == _accountState) {
                auto info = std::make_unique<FolderInfo>();
                info->folder = folder;
                _folders.push_back(std::move(info));
            }
        }
    }
    endResetModel();
}

void FolderStatusModel::resetFolders()
{
    // The argument is the member itself, so it compares equal and the reconnecting part is
    // skipped.
    setAccountState(_accountState);
}

void FolderStatusModel::slotUpdateFolderState(HVX::Folder *folder)
{
    const int row = indexOf(folder);
    if (row < 0) {
        return;
    }
    const auto changed = index(row, 0);
    Q_EMIT dataChanged(changed, changed);
}

void FolderStatusModel::slotFolderSyncStateChange(HVX::Folder *folder)
{
    // The folder manager's signal is not limited to this account, so a folder without a row is a
    // normal case here.
    const int row = indexOf(folder);
    if (row < 0) {
        return;
    }
    auto &info = *_folders[static_cast<size_t>(row)];
    const auto state = folder->syncResult().status();
    const bool canSync = folder->canSync();
    // A finished sync, or a folder that cannot sync, leaves no progress behind. A queued folder
    // shows the name of that state instead, and any other state, such as a running sync, keeps the
    // texts it has.
    if (!canSync || state == SyncResult::Success || state == SyncResult::Problem || state == SyncResult::Error) {
        info.clearProgress();
    } else if (state == SyncResult::Queued) {
        info.clearProgress();
        info.overallText = Utility::enumToDisplayName(state);
    }
    slotUpdateFolderState(folder);
}

void FolderStatusModel::slotSetProgress(const ProgressInfo &progress, HVX::Folder *folder)
{
    // Nobody sees it: not worth the texts.
    auto *page = qobject_cast<QWidget *>(QObject::parent());
    // The cast gives null for a missing parent or one that is not a widget, so a model without a
    // visible widget as its parent takes over no progress at all.
    if (!page || !page->isVisible()) {
        return;
    }
    const int row = indexOf(folder);
    if (row < 0) {
        return;
    }
    auto &info = *_folders[static_cast<size_t>(row)];
    const auto now = std::chrono::steady_clock::now();
    // A change of phase passes at once; within a phase, a report is dropped until more than the
    // interval has gone by. With one second, a report 1000 ms after the last update is dropped and
    // one after 1001 ms is taken.
    if (progress.status() == info.lastProgressPhase && now - info.lastProgressUpdate <= ProgressInterval) {
        return;
    }
    info.lastProgressPhase = progress.status();
    switch (progress.status()) {
    case ProgressInfo::Discovery:
        // The remote folder wins when both are set. With both empty, the previous text stays.
        if (!progress._remoteDiscoveryFolder.isEmpty()) {
            info.overallText = tr("Checking for changes in remote »%1«").arg(progress._remoteDiscoveryFolder);
        } else if (!progress._localDiscoveryFolder.isEmpty()) {
            info.overallText = tr("Checking for changes in local »%1«").arg(progress._localDiscoveryFolder);
        }
        break;
    case ProgressInfo::Reconcile:
        info.overallText = tr("Reconciling changes");
        break;
    case ProgressInfo::Propagation:
    // The end of a run is shown through the same texts, where the last finished item stands in
    // once nothing is in progress.
    case ProgressInfo::Done: {
        const auto texts = FolderProgressTexts::fromPropagation(progress);
        info.itemText = texts.itemText;
        info.overallText = texts.overallText;
        info.overallPercent = texts.overallPercent;
        break;
    }
    case ProgressInfo::None:
        break;
    }
    const auto changed = index(row, 0);
    Q_EMIT dataChanged(changed, changed);
    // Read again after the signal, so the time that directly connected views spend on the refresh
    // does not count towards the interval.
    info.lastProgressUpdate = std::chrono::steady_clock::now();
}

QString FolderStatusModel::subtitle(const HVX::Folder *folder) const
{
    // A folder without a space and a space without a description both end at the local path.
    if (auto *space = folder->space()) {
        const QString description = space->drive().getDescription();
        if (!description.isEmpty()) {
            return description;
        }
    }
    return tr("Local folder: %1").arg(folder->shortGuiLocalPath());
}

QStringList FolderStatusModel::errorMessages(const HVX::Folder *folder) const
{
    QStringList errors = folder->syncResult().errorStrings();
    if (auto *folderMan = FolderMan::instance()) {
        const auto unsupported = folderMan->unsupportedConfiguration(folder->path());
        // The result tests false when it carries an error, so error() is read only in that case.
        if (!unsupported) {
            errors.append(unsupported.error());
        }
    }
    if (folder->syncResult().hasUnresolvedConflicts()) {
        errors.append(tr("There are unresolved conflicts."));
    }
    return errors;
}

QString FolderStatusModel::quota(const HVX::Folder *folder) const
{
    auto *space = folder->space();
    if (!space) {
        return {};
    }
    const auto quota = space->drive().getQuota();
    // An unknown or zero total gives an empty text instead of a share of nothing.
    if (!quota.isValid() || quota.getTotal() <= 0) {
        return {};
    }
    return tr("%1 of %2 used").arg(Utility::octetsToString(quota.getUsed()), Utility::octetsToString(quota.getTotal()));
}

QString FolderStatusModel::statusIcon(const HVX::Folder *folder) const
{
    // This is a copy: the status set below picks the glyph and leaves the folder's own result
    // untouched. Offline is tested first, so it wins over a pause.
    auto result = folder->syncResult();
    const auto accountState = folder->accountState();
    if (!accountState || !accountState->isConnected()) {
        result.setStatus(SyncResult::Offline);
    } else if (folder->isSyncPaused() || NetworkInformation::instance()->isBehindCaptivePortal() || NetworkInformation::instance()->isMetered()) {
        result.setStatus(SyncResult::Paused);
    }
    return QString(result.glype());
}

// Needs a row whose folder still exists; data() has ruled out null before it calls this.
QString FolderStatusModel::accessibleDescription(const FolderInfo &info) const
{
    const HVX::Folder *folder = info.folder.data();
    QStringList parts{folder->displayName(), Utility::enumToDisplayName(folder->syncResult().status())};
    parts.append(errorMessages(folder));
    if (folder->syncResult().status() == SyncResult::SyncRunning) {
        parts.append(info.overallText);
        // The second percent sign has no digit after it, so arg() leaves it in the text: 42
        // becomes "42%".
        parts.append(tr("%1%").arg(QString::number(info.overallPercent, 'g', 6)));
    }
    parts.append(subtitle(folder));
    return parts.join(QLatin1Char(','));
}

QVariant FolderStatusModel::data(const QModelIndex &index, int role) const
{
    // After this check the row number lies within _folders, so it can be used as an index
    // directly.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role == Qt::EditRole) {
        return {};
    }
    const auto &info = *_folders[static_cast<size_t>(index.row())];
    const HVX::Folder *folder = info.folder.data();
    if (!folder) {
        return {};
    }
    // Standard roles without a case here, such as Qt::DisplayRole, match nothing and end at the
    // empty value below.
    switch (static_cast<Roles>(role)) {
    case Roles::AccessibleDescriptionRole:
        return accessibleDescription(info);
    case Roles::DisplayName:
        return folder->displayName();
    case Roles::Subtitle:
        return subtitle(folder);
    case Roles::FolderErrorMsg:
        return errorMessages(folder);
    case Roles::SyncProgressOverallPercent:
        // Stored as 0 to 100 but handed out as a fraction: 45 becomes 0.45.
        return static_cast<double>(info.overallPercent) / 100.0;
    case Roles::SyncProgressOverallString:
        return info.overallText;
    case Roles::SyncProgressItemString:
        return info.itemText;
    case Roles::Priority:
        return Utility::prioritySortKey(folder->priority(), folder->displayName());
    case Roles::Quota:
        return quota(folder);
    case Roles::FolderStatusIcon:
        return statusIcon(folder);
    case Roles::Folder:
        return QVariant::fromValue(const_cast<HVX::Folder *>(folder));
    }
    return {};
}

QHash<int, QByteArray> FolderStatusModel::roleNames() const
{
    // QML reads the roles by these names, so renaming one breaks its delegates without a compile
    // error. Priority has no name and is reached by its number only.
    return {
        {static_cast<int>(Roles::AccessibleDescriptionRole), "accessibleDescription"},
        {static_cast<int>(Roles::DisplayName), "displayName"},
        {static_cast<int>(Roles::Subtitle), "subtitle"},
        {static_cast<int>(Roles::FolderErrorMsg), "errorMsg"},
        {static_cast<int>(Roles::SyncProgressOverallPercent), "progress"},
        {static_cast<int>(Roles::SyncProgressOverallString), "overallText"},
        {static_cast<int>(Roles::SyncProgressItemString), "itemText"},
        {static_cast<int>(Roles::Quota), "quota"},
        {static_cast<int>(Roles::FolderStatusIcon), "statusIcon"},
        {static_cast<int>(Roles::Folder), "folder"},
    };
}

}
