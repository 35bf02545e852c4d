#include "tableutils/models.h"

#include "tableutils/signalledqsortfilterproxymodel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextStream>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>

namespace HVX::Models {

QString formatSelection(const QModelIndexList &items, int dataRole)
{
    if (items.isEmpty()) {
        return {};
    }
    const QAbstractItemModel *firstModel = items.first().model();
    const int columns = firstModel->columnCount();
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;

    QString text;
    QTextStream stream(&text);
    stream.setFieldAlignment(rightToLeft ? QTextStream::AlignRight : QTextStream::AlignLeft);
    const auto writeField = [&](const QString &field, int width) {
        if (rightToLeft) {
            stream << ',';
        }
        stream.setFieldWidth(width);
        stream << field;
        stream.setFieldWidth(0);
        if (!rightToLeft) {
            stream << ',';
        }
    };
    const auto writeLine = [&](const auto &writeColumn) {
        for (int i = 0; i < columns; ++i) {
            writeColumn(rightToLeft ? columns - 1 - i : i);
        }
        stream << '\n';
    };
    const auto widthOf = [](const QAbstractItemModel *model, int column) {
        return model->headerData(column, Qt::Horizontal, StringFormatWidthRole).toInt();
    };

    writeLine([&](int column) { writeField(firstModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), widthOf(firstModel, column)); });
    for (const QModelIndex &index : items) {
        writeLine([&](int column) {
            const QModelIndex cell = index.column() == column ? index : index.siblingAtColumn(column);
            writeField(cell.data(dataRole).toString(), widthOf(index.model(), column));
        });
    }
    stream.flush();
    return text;
}

std::function<void()> addFilterMenuItems(
    QMenu *menu, const QStringList &candidates, SignalledQSortFilterProxyModel *model, int column, const QString &columnName, int dataRole)
{
    menu->addAction(QCoreApplication::translate("HVX::Models", "%1 Filter:").arg(columnName))->setEnabled(false);
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    const QString currentPattern = model->filterRegularExpression().pattern();

    const auto addEntry = [&](const QString &text, const QString &filterValue) {
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        group->addAction(action);
        // The proxy holds a fixed-string filter in its escaped form.
        action->setChecked(QRegularExpression::escape(filterValue) == currentPattern);
        QObject::connect(action, &QAction::triggered, model, [model, column, dataRole, filterValue] {
            model->setFilterRole(dataRole);
            model->setFilterKeyColumn(column);
            model->setFilterFixedString(filterValue);
            Q_EMIT model->filterChanged();
        });
        return action;
    };

    QAction *all = addEntry(QCoreApplication::translate("HVX::Models", "All"), QString());
    for (const QString &candidate : candidates) {
        addEntry(candidate, candidate);
    }
    return [all] {
        all->setChecked(true);
        all->trigger();
    };
}

}
