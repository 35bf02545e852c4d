#pragma once

#include "veltaroguilib.h"

#include "activity/protocolitem.h"
#include "activity/protocolitemring.h"

#include <QtCore/QAbstractTableModel>

#include <functional>

namespace HVX {

// The rows of an activity view in a ring of fixed capacity, oldest first: once it is full, every new row
// pushes out the oldest. Besides the display texts each cell gives its raw value under UnderlyingDataRole.
class HVX_GUI_EXPORT ProtocolItemModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class ProtocolItemRole : uint8_t {
        Action = 0,
        File = 1,
        Folder = 2,
        Size = 3,
        Account = 4,
        Time = 5,
        Status = 6,
        ColumnCount = 7,
    };
    Q_ENUM(ProtocolItemRole)

    // The issues list heads its first column "Issues" instead of "Action".
    ProtocolItemModel(uint64_t maxSize, bool issuesList, QObject *parent = nullptr);
    ~ProtocolItemModel() override;

    void addProtocolItem(ProtocolItem &&item);
    // The item of a row of this model (not of a proxy).
    const ProtocolItem &protocolItem(const QModelIndex &index) const;
    // Drops every row the predicate holds for, in one model reset; the kept rows keep their order.
    void remove_if(const std::function<bool(const ProtocolItem &)> &predicate);
    // All rows replaced by at most maxSize items, in their order.
    void reset(QList<ProtocolItem> &&items);
    // From now on a folder's rows go when the folder manager removes the folder: no row outlives its folder.
    void dropRowsOfRemovedFolders();
    bool isModelFull() const { return _data.isFull(); }
    // A copy of the storage, for a scan of every live item in any order: they are its first rowCount() slots.
    ProtocolItemRing rawData() const { return _data; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool isValidIndex(const QModelIndex &index) const;

    ProtocolItemRing _data;
    bool _issuesList;
};

}
