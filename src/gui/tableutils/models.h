#pragma once

#include "veltaroguilib.h"

#include <QtCore/QModelIndexList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QMenu;

// What the activity tables share over any item model: extra data roles, the text copy of selected rows and the
// filter menu entries of a column.
namespace HVX::Models {
Q_NAMESPACE_EXPORT(HVX_GUI_EXPORT)

class SignalledQSortFilterProxyModel;

enum DataRoles {
    // The raw value of a cell (numbers, date-times, untranslated paths), which the tables sort on.
    UnderlyingDataRole = Qt::UserRole + 100,
    // Asked of a model's horizontal header: the width in characters of a column in the text copy.
    StringFormatWidthRole,
    FilterRole,
};
Q_ENUM_NS(DataRoles)

// The rows (one index each, of any model) as a plain-text table for the clipboard: a header line and one line per
// row, every column in it, each field padded to its column's width and never cut. Empty for no rows.
HVX_GUI_EXPORT QString formatSelection(const QModelIndexList &items, int dataRole = Qt::DisplayRole);

// Appends to the menu one exclusive filter choice per candidate and "All", which filter the proxy's rows by the
// column's value under the role. Returns what sets the filter back to "All"; it must not outlive the menu.
HVX_GUI_EXPORT std::function<void()> addFilterMenuItems(
    QMenu *menu, const QStringList &candidates, SignalledQSortFilterProxyModel *model, int column, const QString &columnName, int dataRole);

}
