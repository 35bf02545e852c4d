#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <initializer_list>

class QAbstractItemView;
class QAction;
class QMenu;
class QWidget;

namespace HVX::Test {

// The number of a column named by a model's column enumeration.
template <typename Column>
constexpr int col(Column column)
{
    return static_cast<int>(column);
}
// The rows as a table shows them, top down: the display texts of the columns given.
QList<QStringList> shownRows(const QAbstractItemView *table, const QList<int> &columns);
// The same with the columns named by a model's column enumeration.
template <typename Column>
QList<QStringList> shownRows(const QAbstractItemView *table, std::initializer_list<Column> columns)
{
    QList<int> numbers;
    for (const Column column : columns) {
        numbers.append(static_cast<int>(column));
    }
    return shownRows(table, numbers);
}
// The texts of a menu's entries, "--" for a separator.
QStringList entryTexts(const QMenu *menu);
// The menu's entry of that text; null, after a warning, when there is none.
QAction *entry(const QMenu *menu, const QString &text);
// The menu, a child of the parent, that shows next; null when none shows in time.
QMenu *nextMenu(const QWidget *parent);

}
