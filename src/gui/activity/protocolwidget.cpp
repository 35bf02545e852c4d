/*
 * Feeds finished sync items into a bounded list model and shows that model in a table through a
 * sorting and filtering proxy. Items come in from the progress dispatcher, pass one check and go
 * to the source model. The table knows only the proxy, so its indexes are mapped back before the
 * source model is asked about a row. The two static menu builders work only on the table, proxy
 * and model passed to them, so other views can use them too.
 */
#include "activity/protocolwidget.h"
#include "ui_protocolwidget.h"

#include "account/account.h"
#include "accountmanager/accountmanager.h"
#include "activity/protocolitemmodel.h"
#include "commonstrings/commonstrings.h"
#include "filemanager/showinfilemanager.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "guiutility/guiutility.h"
#include "networkjobs/webdav/privatelink.h"
#include "progress/progressdispatcher.h"
#include "scheduling/syncscheduler.h"
#include "tableutils/expandingheaderview.h"
#include "tableutils/models.h"
#include "tableutils/repaintthrottle.h"
#include "tableutils/signalledqsortfilterproxymodel.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QActionGroup>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>

namespace {
// The role's number serves directly as the column number that both filter menus act on.
constexpr int accountColumn = static_cast<int>(HVX::ProtocolItemModel::ProtocolItemRole::Account);
}

namespace HVX {

ProtocolWidget::ProtocolWidget(QWidget *parent)
    : QWidget(parent)
    , _ui(new Ui::ProtocolWidget)
{
    _ui->setupUi(this);

    connect(ProgressDispatcher::instance(), &ProgressDispatcher::itemCompleted, this, &ProtocolWidget::slotItemCompleted);
    connect(_ui->_tableView, &QTableView::customContextMenuRequested, this, &ProtocolWidget::slotItemContextMenu);

    _model = new ProtocolItemModel(MaxRows, false, this);
    _sortModel = new Models::SignalledQSortFilterProxyModel(this);
    connect(_sortModel, &Models::SignalledQSortFilterProxyModel::filterChanged, this, &ProtocolWidget::filterDidChange);
    _sortModel->setSourceModel(_model);
    // The proxy asks the source model for this role instead of the default display role, so the
    // order need not follow the displayed text.
    _sortModel->setSortRole(Models::UnderlyingDataRole);
    _ui->_tableView->setModel(_sortModel);
    new RepaintThrottle(_ui->_tableView);

    auto *header = new ExpandingHeaderView(QStringLiteral("ActivityListHeaderV2"), _ui->_tableView);
    _ui->_tableView->setHorizontalHeader(header);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setExpandingColumn(static_cast<int>(ProtocolItemModel::ProtocolItemRole::File));
    header->setSortIndicator(static_cast<int>(ProtocolItemModel::ProtocolItemRole::Time), Qt::DescendingOrder);
    // Hiding works only on sections that exist. The header gets its sections from the view's
    // model, so setModel and setHorizontalHeader have to come before this.
    header->hideSection(static_cast<int>(ProtocolItemModel::ProtocolItemRole::Status));
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, header, [header, this] {
        // The menu is not visible yet when popupFilterMenu returns, so the separator and the reset
        // entry added here are in place when it opens.
        auto *menu = popupFilterMenu(header, _sortModel, accountColumn, tr("Account"));
        menu->addSeparator();
        header->addResetActionToMenu(menu);
    });

    connect(_ui->_filterButton, &QPushButton::clicked, this, [this] { popupFilterMenu(_ui->_filterButton, _sortModel, accountColumn, tr("Account")); });

    _model->dropRowsOfRemovedFolders();
}

ProtocolWidget::~ProtocolWidget()
{
    // The form object is no QObject and has no parent, so it is deleted by hand. The widgets it
    // points to are children of this widget and go with it.
    delete _ui;
}

void ProtocolWidget::slotItemCompleted(Folder *folder, const SyncFileItemPtr &item)
{
    // Checked before a row is made, so an item that does not belong here takes no place in the
    // bounded list.
    if (!item->showInProtocolTab()) {
        return;
    }
    _model->addProtocolItem(ProtocolItem(folder, item));
}

void ProtocolWidget::filterDidChange()
{
    // The button counts the account filter as one filter: an empty pattern gives 0, any other
    // pattern gives 1, whatever its length.
    _ui->_filterButton->setText(CommonStrings::filterButtonText(_sortModel->filterRegularExpression().pattern().isEmpty() ? 0 : 1));
}

void ProtocolWidget::slotItemContextMenu(const QPoint &pos)
{
    // The selection holds proxy indexes. With sorting on, proxy row 0 may be source row 57, and
    // showContextMenu reads from the source model, so each index is mapped first.
    QModelIndexList rows;
    const auto selected = _ui->_tableView->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected) {
        rows.append(_sortModel->mapToSource(index));
    }
    showContextMenu(this, _ui->_tableView, _sortModel, _model, rows, pos);
}

// With no row or several rows the menu holds only the copy entry; the others need exactly one. The
// menu stays open after this method has returned, while the model may take in new rows, so the
// entries capture copied strings and not the item.
void ProtocolWidget::showContextMenu(QWidget *parent, QTableView *table, Models::SignalledQSortFilterProxyModel *sortModel, ProtocolItemModel *model,
    const QModelIndexList &items, const QPoint &pos)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(tr("Actions menu"));

    // Formatted now, so the clipboard gets the rows as they were when the menu opened.
    const QString copyText = Models::formatSelection(items, Qt::DisplayRole);
    menu->addAction(CommonStrings::copyToClipBoard(), parent, [copyText] { QGuiApplication::clipboard()->setText(copyText); });

    if (items.size() == 1) {
        const ProtocolItem &item = model->protocolItem(items.first());
        Folder *folder = item.folder();
        // Without a folder the path stays empty, which disables the file manager entry below.
        const QString localPath = folder ? folder->path() + item.path() : QString();

        QAction *fileManager = menu->addAction(CommonStrings::showInFileBrowser(), parent, [localPath] {
            // Asked again on the click, because the file may have gone since the menu was opened.
            if (QFileInfo::exists(localPath)) {
                showInFileManager(localPath);
            }
        });
        fileManager->setEnabled(!localPath.isEmpty() && QFileInfo::exists(localPath));

        QAction *webBrowser = menu->addAction(CommonStrings::showInWebBrowser());
        // Disabled until the link has arrived. Without a folder or an account state nothing is
        // fetched and the entry stays disabled.
        webBrowser->setEnabled(false);
        if (folder && folder->accountState()) {
            const QPointer<QAction> entry = webBrowser;
            const QPointer<QWidget> guardedParent = parent;
            fetchPrivateLinkUrl(folder->accountState()->account(), folder->webDavUrl(), item.path(), parent, [entry, guardedParent](const QUrl &link) {
                // The menu deletes itself on closing and takes the entry with it, so an answer
                // that comes later finds a null pointer here.
                if (!entry) {
                    return;
                }
                QObject::connect(entry, &QAction::triggered, entry, [link, guardedParent] { Utility::openBrowser(link, guardedParent); });
                entry->setEnabled(true);
            });
        }

        menu->addSeparator();
        const int column = table->columnAt(pos.x());
        // columnAt gives -1 when the position lies beside the last column; there is then nothing
        // to sort by.
        if (column >= 0) {
            const QString columnName = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            auto *sortGroup = new QActionGroup(menu);
            sortGroup->setExclusive(true);
            const auto addSortEntry = [&](const QString &text, Qt::SortOrder order) {
                QAction *action = menu->addAction(text.arg(columnName), table, [table, column, order] { table->sortByColumn(column, order); });
                action->setCheckable(true);
                // Only the order in force is ticked: with the table sorted ascending by column 3,
                // a menu opened on column 3 ticks the first entry, and one opened on column 1
                // ticks neither.
                action->setChecked(sortModel->sortColumn() == column && sortModel->sortOrder() == order);
                sortGroup->addAction(action);
            };
            addSortEntry(tr("Sort ascending by %1"), Qt::AscendingOrder);
            addSortEntry(tr("Sort descending by %1"), Qt::DescendingOrder);
        }

        switch (item.status()) {
        case SyncFileItem::SoftError:
        case SyncFileItem::DetailError:
        case SyncFileItem::BlacklistedError: {
            menu->addSeparator();
            // The folder may be removed while the menu is open; the retry then does nothing.
            const QPointer<Folder> guardedFolder = folder;
            const QString path = item.path();
            menu->addAction(tr("Retry sync"), parent, [guardedFolder, path] {
                if (!guardedFolder) {
                    return;
                }
                // The entry is wiped before the folder is queued, so that the new run does not
                // meet it.
                guardedFolder->journalDb()->wipeErrorBlacklistEntry(path);
                FolderMan::instance()->scheduler()->enqueueFolder(guardedFolder, SyncScheduler::Priority::Medium);
            });
            break;
        }
        default:
            break;
        }
    }

    menu->popup(table->viewport()->mapToGlobal(pos));
    menu->setFocus();
}

QMenu *ProtocolWidget::popupFilterMenu(QWidget *parent, Models::SignalledQSortFilterProxyModel *model, int column, const QString &columnName)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(tr("Filter menu"));
    Models::addFilterMenuItems(menu, AccountManager::instance()->accountNames(), model, column, columnName, Qt::DisplayRole);
    // The menu is the timer's context object, so the call is dropped if the menu is deleted first.
    // The position is that of the cursor when the timer fires.
    QTimer::singleShot(0, menu, [menu] {
        menu->popup(QCursor::pos());
        menu->setFocus();
    });
    return menu;
}

}
