#pragma once

#include "veltaroguilib.h"

#include <QtWidgets/QTreeWidgetItem>

namespace HVX {

// One remote folder of the selective-sync tree. Sorted by the column's text, except the size column, which
// sorts by bytes.
class HVX_GUI_EXPORT SelectiveSyncTreeViewItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem &other) const override;
};

}
