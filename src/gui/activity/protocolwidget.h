#pragma once

#include "veltaroguilib.h"

#include "syncfileitem/syncfileitem.h"

#include <QtCore/QModelIndexList>
#include <QtWidgets/QWidget>

class QMenu;
class QTableView;

namespace HVX {

class Folder;
class ProtocolItemModel;

namespace Models {
    class SignalledQSortFilterProxyModel;
}

namespace Ui {
    class ProtocolWidget;
}

// The "Local Activity" tab: the items that the runs of all folders finished recently, newest first, at most
// 2000 of them, filterable by account. Items of an issue kind belong to the issues view.
class HVX_GUI_EXPORT ProtocolWidget : public QWidget
{
    Q_OBJECT
public:
    // The list's capacity.
    static constexpr uint64_t MaxRows = 2000;

    explicit ProtocolWidget(QWidget *parent = nullptr);
    ~ProtocolWidget() override;

    // The row menu of an activity table: copy, and for one row the file manager, the web browser, sorting by the
    // column under the position and, for a row that can be retried, "Retry sync". The indexes are of the source
    // model, one per row.
    static void showContextMenu(QWidget *parent, QTableView *table, Models::SignalledQSortFilterProxyModel *sortModel, ProtocolItemModel *model,
        const QModelIndexList &items, const QPoint &pos);
    // The account filter menu of the column; it shows itself on the next turn of the event loop, so that the
    // caller can append entries first.
    static QMenu *popupFilterMenu(QWidget *parent, Models::SignalledQSortFilterProxyModel *model, int column, const QString &columnName);

public Q_SLOTS:
    void slotItemCompleted(HVX::Folder *folder, const HVX::SyncFileItemPtr &item);
    void filterDidChange();

private Q_SLOTS:
    void slotItemContextMenu(const QPoint &pos);

private:
    Ui::ProtocolWidget *_ui;
    ProtocolItemModel *_model;
    Models::SignalledQSortFilterProxyModel *_sortModel;
};

}
