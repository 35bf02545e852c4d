#include "issues/syncfileitemstatussetsortfilterproxymodel.h"

#include "configfile/configfile.h"

namespace HVX {

SyncFileItemStatusSetSortFilterProxyModel::SyncFileItemStatusSetSortFilterProxyModel(QObject *parent)
    : Models::SignalledQSortFilterProxyModel(parent)
{
    loadStatusFilter();
}

SyncFileItemStatusSetSortFilterProxyModel::~SyncFileItemStatusSetSortFilterProxyModel() = default;

void SyncFileItemStatusSetSortFilterProxyModel::loadStatusFilter()
{
    const auto stored = ConfigFile().issuesWidgetFilter();
    if (!stored) {
        resetStatusFilter();
        return;
    }
    const auto set = SyncFileItemStatusSet::fromNames(*stored);
    if (!set) {
        resetStatusFilter();
        return;
    }
    setStatusFilter(*set, false);
}

void SyncFileItemStatusSetSortFilterProxyModel::setStatusFilter(const SyncFileItemStatusSet &statusSet, bool save)
{
    if (statusSet == _statusFilter) {
        return;
    }
    _statusFilter = statusSet;
    if (save) {
        ConfigFile().setIssuesWidgetFilter(_statusFilter.toNames());
    }
    invalidateFilter();
    Q_EMIT filterChanged();
}

void SyncFileItemStatusSetSortFilterProxyModel::resetStatusFilter()
{
    setStatusFilter(defaultStatusFilter(), true);
}

int SyncFileItemStatusSetSortFilterProxyModel::changedFilterCount() const
{
    const SyncFileItemStatusSet defaults = defaultStatusFilter();
    int count = 0;
    for (int status = 0; status < SyncFileItemStatusSet::Count; ++status) {
        // The error group switches as a whole; it counts through DetailError alone.
        if (status >= SyncFileItem::FatalError && status <= SyncFileItem::SoftError) {
            continue;
        }
        const auto s = static_cast<SyncFileItem::Status>(status);
        count += _statusFilter.test(s) != defaults.test(s) ? 1 : 0;
    }
    return count;
}

bool SyncFileItemStatusSetSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, filterKeyColumn(), sourceParent);
    bool ok = false;
    const int status = index.data(filterRole()).toInt(&ok);
    if (!ok || status < 0 || status >= SyncFileItemStatusSet::Count) {
        return false;
    }
    return _statusFilter.test(static_cast<SyncFileItem::Status>(status));
}

}
