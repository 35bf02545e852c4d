#pragma once

#include "veltaroguilib.h"

#include "issues/syncfileitemstatusset.h"
#include "tableutils/signalledqsortfilterproxymodel.h"

namespace HVX {

// The status filter of the issues list: hides the rows whose status is switched off. The set is read from the
// configuration file when the proxy is made and written there whenever the menu changes it. The owner points
// the filter key column and role at the raw status.
class HVX_GUI_EXPORT SyncFileItemStatusSetSortFilterProxyModel : public Models::SignalledQSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit SyncFileItemStatusSetSortFilterProxyModel(QObject *parent = nullptr);
    ~SyncFileItemStatusSetSortFilterProxyModel() override;

    SyncFileItemStatusSet statusFilter() const { return _statusFilter; }
    // Applies a different set: refilters, announces it, and with save stores it. An equal set changes nothing.
    void setStatusFilter(const SyncFileItemStatusSet &statusSet, bool save);
    // The default set, stored.
    void resetStatusFilter();
    static SyncFileItemStatusSet defaultStatusFilter() { return SyncFileItemStatusSet::defaultSet(); }
    // How many statuses differ from the default set, the error group counting once.
    int changedFilterCount() const;
    // The stored set; a stored name that names no status gives the default set, stored.
    void loadStatusFilter();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    SyncFileItemStatusSet _statusFilter;
};

}
