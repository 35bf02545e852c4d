#pragma once

#include "veltaroguilib.h"

#include "progress/progressinfo.h"
#include "syncfileitem/syncfileitem.h"

#include <QtWidgets/QWidget>

#include <functional>

class QMenu;

namespace HVX {

class Folder;
class ProtocolItemModel;
class SyncFileItemStatusSetSortFilterProxyModel;

namespace Models {
    class SignalledQSortFilterProxyModel;
}

namespace Ui {
    class IssuesWidget;
}

// The "Not Synced" tab: everything of all folders that did not synchronise — failed and conflicting items,
// run-level errors and reserved names — at most 20000 rows, filterable by account and status. A folder's
// outdated rows go when its next run reaches reconciliation; a label says when the list is full.
class HVX_GUI_EXPORT IssuesWidget : public QWidget
{
    Q_OBJECT
public:
    // The list's capacity.
    static constexpr uint64_t MaxRows = 20000;

    explicit IssuesWidget(QWidget *parent = nullptr);
    ~IssuesWidget() override;

Q_SIGNALS:
    // The number of rows, filtered or not.
    void issueCountUpdated(int);

public Q_SLOTS:
    void slotProgressInfo(HVX::Folder *folder, const HVX::ProgressInfo &progress);
    void slotItemCompleted(HVX::Folder *folder, const HVX::SyncFileItemPtr &item);
    void filterDidChange();

private Q_SLOTS:
    QMenu *showFilterMenu(QWidget *parent);
    void slotItemContextMenu(const QPoint &pos);

private:
    std::function<void()> addStatusFilter(QMenu *menu);
    void addIssue(Folder *folder, const SyncFileItemPtr &item);
    void dropOutdatedRows(Folder *folder);
    void reportConflicts(Folder *folder);

    ProtocolItemModel *_model;
    Models::SignalledQSortFilterProxyModel *_sortModel;
    SyncFileItemStatusSetSortFilterProxyModel *_statusSortModel;
    Ui::IssuesWidget *_ui;
};

}
