/*
 * Lists the sync problems of the folders in a table and keeps it in step with the sync runs.
 * ProgressDispatcher signals feed rows into _model; the view shows them through two stacked
 * proxies, _sortModel for the account filter and _statusSortModel for the status filter. When a
 * run reaches Reconcile, the folder's outdated rows are dropped, and at Done its conflicts are
 * sent back out through the dispatcher. The filter menu changes only the proxies, so the issue
 * count and the conflict report, both read from _model, ignore the filters.
 */
#include "issues/issueswidget.h"
#include "ui_issueswidget.h"

#include "accountmanager/accountmanager.h"
#include "activity/protocolitemmodel.h"
#include "activity/protocolwidget.h"
#include "commonstrings/commonstrings.h"
#include "folder/folder.h"
#include "issues/syncfileitemstatussetsortfilterproxymodel.h"
#include "progress/progressdispatcher.h"
#include "syncengine/syncengine.h"
#include "tableutils/expandingheaderview.h"
#include "tableutils/models.h"
#include "tableutils/repaintthrottle.h"
#include "theme/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QActionGroup>
#include <QtGui/QCursor>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <memory>

namespace {
using HVX::ProtocolItem;
using HVX::SyncFileItem;

constexpr int accountColumn = static_cast<int>(HVX::ProtocolItemModel::ProtocolItemRole::Account);
constexpr int statusColumn = static_cast<int>(HVX::ProtocolItemModel::ProtocolItemRole::Status);

// True for a reserved name without a transfer direction; dropOutdatedRows() leaves such rows in
// place in full and partial runs alike.
bool isReservedNameNotice(const ProtocolItem &item)
{
    return item.direction() == SyncFileItem::None && item.status() == SyncFileItem::FilenameReserved;
}

// Issues of the local side, which a run that does not list their directory does not look at again.
bool isLocalIssue(const ProtocolItem &item)
{
    return item.status() == SyncFileItem::Conflict || (item.status() == SyncFileItem::FileIgnored && item.direction() == SyncFileItem::Up)
        || item.status() == SyncFileItem::Excluded;
}

QString parentDirectory(const QString &path)
{
    // "docs/a.txt" gives "docs"; a name without a slash lies directly in the sync root and gives
    // the empty string.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

QString displayName(SyncFileItem::Status status)
{
    return HVX::Utility::enumToDisplayName(status);
}

QString modelsText(const char *text)
{
    return QCoreApplication::translate("HVX::Models", text);
}
}

namespace HVX {

IssuesWidget::IssuesWidget(QWidget *parent)
    : QWidget(parent)
    , _ui(new Ui::IssuesWidget)
{
    _ui->setupUi(this);

    auto *dispatcher = ProgressDispatcher::instance();
    connect(dispatcher, &ProgressDispatcher::progressInfo, this, &IssuesWidget::slotProgressInfo);
    connect(dispatcher, &ProgressDispatcher::itemCompleted, this, &IssuesWidget::slotItemCompleted);
    connect(dispatcher, &ProgressDispatcher::syncError, this, [this](Folder *folder, const QString &message) {
        // An error of the run as a whole belongs to no file, so its row has an empty path. Not
        // being a local issue, it goes at the folder's next Reconcile.
        auto item = SyncFileItemPtr::create(QString());
        item->_status = SyncFileItem::NormalError;
        item->_errorString = message;
        addIssue(folder, item);
    });
    connect(dispatcher, &ProgressDispatcher::excluded, this, [this](Folder *folder, const QString &path) {
        auto item = SyncFileItemPtr::create(path);
        item->_status = SyncFileItem::FilenameReserved;
        item->_errorString = tr("The file »%1« was ignored as its name is reserved by %2").arg(path, Theme::instance()->appNameGUI());
        addIssue(folder, item);
    });

    _model = new ProtocolItemModel(MaxRows, true, this);
    _sortModel = new Models::SignalledQSortFilterProxyModel(this);
    connect(_sortModel, &Models::SignalledQSortFilterProxyModel::filterChanged, this, &IssuesWidget::filterDidChange);
    _sortModel->setSourceModel(_model);

    _statusSortModel = new SyncFileItemStatusSetSortFilterProxyModel(this);
    connect(_statusSortModel, &SyncFileItemStatusSetSortFilterProxyModel::filterChanged, this, &IssuesWidget::filterDidChange);
    _statusSortModel->setSourceModel(_sortModel);
    // Sorting goes by the displayed text, the filter by a separate data role, and the filter looks
    // at the status column alone.
    _statusSortModel->setSortRole(Qt::DisplayRole);
    _statusSortModel->setFilterRole(Models::UnderlyingDataRole);
    _statusSortModel->setFilterKeyColumn(statusColumn);
    _ui->_tableView->setModel(_statusSortModel);
    new RepaintThrottle(_ui->_tableView);

    auto *header = new ExpandingHeaderView(QStringLiteral("ActivityErrorListHeaderV2"), _ui->_tableView);
    _ui->_tableView->setHorizontalHeader(header);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setExpandingColumn(static_cast<int>(ProtocolItemModel::ProtocolItemRole::Action));
    header->setSortIndicator(static_cast<int>(ProtocolItemModel::ProtocolItemRole::Time), Qt::DescendingOrder);

    connect(_ui->_tableView, &QTableView::customContextMenuRequested, this, &IssuesWidget::slotItemContextMenu);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, header, [header, this] {
        auto *menu = showFilterMenu(header);
        header->addResetActionToMenu(menu);
    });
    connect(_ui->_filterButton, &QPushButton::clicked, this, [this] { showFilterMenu(_ui->_filterButton); });

    filterDidChange();
    _ui->_tooManyIssuesWarning->hide();

    // Counts the rows of _model, so rows hidden by a filter are included, and shows the warning
    // while the model is full.
    const auto countChanged = [this] {
        Q_EMIT issueCountUpdated(_model->rowCount());
        _ui->_tooManyIssuesWarning->setVisible(_model->isModelFull());
    };
    connect(_model, &ProtocolItemModel::rowsInserted, this, countChanged);
    connect(_model, &ProtocolItemModel::modelReset, this, countChanged);

    _model->dropRowsOfRemovedFolders();
}

IssuesWidget::~IssuesWidget()
{
    delete _ui;
}

void IssuesWidget::addIssue(Folder *folder, const SyncFileItemPtr &item)
{
    _model->addProtocolItem(ProtocolItem(folder, item));
}

void IssuesWidget::slotItemCompleted(Folder *folder, const SyncFileItemPtr &item)
{
    // Items are filtered only here; the rows for syncError and excluded go to addIssue() directly.
    if (item->showInIssuesTab()) {
        addIssue(folder, item);
    }
}

void IssuesWidget::slotProgressInfo(Folder *folder, const ProgressInfo &progress)
{
    switch (progress.status()) {
    case ProgressInfo::Reconcile:
        dropOutdatedRows(folder);
        break;
    case ProgressInfo::Done:
        reportConflicts(folder);
        break;
    default:
        break;
    }
}

void IssuesWidget::dropOutdatedRows(Folder *folder)
{
    const SyncEngine &engine = folder->syncEngine();
    const bool partial = engine.lastLocalDiscoveryStyle() != SyncEngine::Full;
    // Joined to the item's path below without a separator, so it has to end in "/".
    const QString root = folder->path();
    _model->remove_if([&](const ProtocolItem &item) {
        if (item.folder() != folder || isReservedNameNotice(item)) {
            return false;
        }
        // What this run does not list again stays.
        if (partial && isLocalIssue(item) && QFileInfo::exists(root + item.path())) {
            // A local issue whose file still exists is dropped only if its directory is listed
            // again. In a run that lists "docs" alone, a conflict at "docs/a.txt" goes and one at
            // "pics/b.txt" stays.
            return engine.shouldDiscoverLocally(parentDirectory(item.path()));
        }
        return true;
    });
}

void IssuesWidget::reportConflicts(Folder *folder)
{
    const ProtocolItemRing ring = _model->rawData();
    // The smaller number keeps the loop inside the filled slots: size 130 with capacity 100 reads
    // slots 0 to 99, size 30 reads slots 0 to 29.
    const uint64_t live = std::min(ring.size(), ring.capacity());
    QStringList conflicts;
    for (uint64_t slot = 0; slot < live; ++slot) {
        const ProtocolItem &item = ring.storage()[slot];
        if (item.folder() == folder && item.status() == SyncFileItem::Conflict) {
            conflicts.append(item.path());
        }
    }
    // Sent with an empty list too, which tells receivers that no conflicts of the folder are
    // listed any more.
    Q_EMIT ProgressDispatcher::instance()->folderConflicts(folder, conflicts);
}

void IssuesWidget::filterDidChange()
{
    // An account filter counts as one, whatever its pattern: a changed status count of 2 plus an
    // account filter gives 3.
    const int count = _statusSortModel->changedFilterCount() + (_sortModel->filterRegularExpression().pattern().isEmpty() ? 0 : 1);
    _ui->_filterButton->setText(count == 0 ? tr("Filter") : CommonStrings::filterButtonText(count));
}

QMenu *IssuesWidget::showFilterMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(tr("Filter menu"));

    const auto resetAccounts = Models::addFilterMenuItems(menu, AccountManager::instance()->accountNames(), _sortModel, accountColumn, tr("Account"), Qt::DisplayRole);
    menu->addSeparator();
    const auto resetStatuses = addStatusFilter(menu);
    menu->addSeparator();
    menu->addAction(modelsText("Reset Filters"), this, [resetAccounts, resetStatuses] {
        resetAccounts();
        resetStatuses();
    });

    // Shown from the event loop, not at once, so the caller can still add entries, as the header's
    // menu does with its reset action. With the menu as context, the call is dropped if the menu
    // is deleted first.
    QTimer::singleShot(0, menu, [menu] {
        menu->popup(QCursor::pos());
        menu->setFocus();
    });
    return menu;
}

std::function<void()> IssuesWidget::addStatusFilter(QMenu *menu)
{
    menu->addAction(modelsText("Status Filter:"))->setEnabled(false);
    auto *group = new QActionGroup(menu);
    // The group only collects the actions for the reset function; several of them may be checked
    // together.
    group->setExclusive(false);
    // The menu's own copy: each choice changes it and applies it whole.
    auto statusSet = std::make_shared<SyncFileItemStatusSet>(_statusSortModel->statusFilter());

    const auto addEntry = [&](const QString &text, bool checked, const auto &statuses) {
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        group->addAction(action);
        // Unlike toggled, triggered is not emitted by setChecked(), so the reset below can check
        // the entries without running this for each. The shared set gathers the choices of all
        // entries, so one choice does not undo another.
        connect(action, &QAction::triggered, _statusSortModel, [this, statusSet, statuses](bool shown) {
            for (const SyncFileItem::Status status : statuses) {
                statusSet->set(status, shown);
            }
            _statusSortModel->setStatusFilter(*statusSet, true);
        });
    };

    // One entry switches all error statuses together, so the state of the first stands for the
    // rest.
    addEntry(displayName(SyncFileItem::NormalError), statusSet->test(SyncFileItem::ErrorStatusItems.front()), SyncFileItem::ErrorStatusItems);
    menu->addSeparator();

    auto others = SyncFileItem::OtherDisplayableStatusItems;
    std::sort(others.begin(), others.end(), [](SyncFileItem::Status a, SyncFileItem::Status b) { return displayName(a) < displayName(b); });
    for (const SyncFileItem::Status status : others) {
        addEntry(displayName(status), statusSet->test(status), std::array<SyncFileItem::Status, 1>{status});
    }
    menu->addSeparator();

    // The set is reset along with the model; otherwise the next choice in this menu would start
    // from the old set and bring the old filter back.
    return [this, group, statusSet] {
        for (QAction *action : group->actions()) {
            action->setChecked(true);
        }
        *statusSet = SyncFileItemStatusSetSortFilterProxyModel::defaultStatusFilter();
        _statusSortModel->resetStatusFilter();
    };
}

void IssuesWidget::slotItemContextMenu(const QPoint &pos)
{
    QModelIndexList rows;
    const auto selected = _ui->_tableView->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected) {
        // Selected indexes belong to the outermost proxy, so they are mapped inward in this order:
        // first to _sortModel, then to _model. A proxy can only map indexes of its own.
        rows.append(_sortModel->mapToSource(_statusSortModel->mapToSource(index)));
    }
    ProtocolWidget::showContextMenu(this, _ui->_tableView, _sortModel, _model, rows, pos);
}

}
