#include "tableutils/signalledqsortfilterproxymodel.h"

namespace HVX::Models {

SignalledQSortFilterProxyModel::SignalledQSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

SignalledQSortFilterProxyModel::~SignalledQSortFilterProxyModel() = default;

}
