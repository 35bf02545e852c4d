#pragma once

#include "veltaroguilib.h"

#include <QtCore/QSortFilterProxyModel>

namespace HVX::Models {

// A sort/filter proxy whose filter menus announce a changed filter, so that the owning view can update its
// filter button.
class HVX_GUI_EXPORT SignalledQSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit SignalledQSortFilterProxyModel(QObject *parent = nullptr);
    ~SignalledQSortFilterProxyModel() override;

Q_SIGNALS:
    void filterChanged();
};

}
