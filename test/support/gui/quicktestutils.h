#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

class QQuickItem;
class QQuickWidget;

namespace HVX::Test {

// The items below the root (the root included) with that object name, in the drawn tree: also the delegates of
// repeaters and views, which are no QObject children of what shows them.
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &objectName);

// A left click in the middle of the item, as a user gives it.
void clickItem(QQuickWidget *view, const QQuickItem *item);

}
