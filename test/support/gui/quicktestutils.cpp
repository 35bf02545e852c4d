/*
 * Finds Qt Quick items by object name and clicks them through the widget that shows their scene.
 */
#include "support/gui/quicktestutils.h"

#include <QtQuick/QQuickItem>
#include <QtQuickWidgets/QQuickWidget>
#include <QtTest/QTest>

namespace HVX::Test {

QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &objectName)
{
    QList<QQuickItem *> found;
    // The queue makes the search go level by level: items nearer the root come first, and a null
    // root gives an empty list.
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        auto *item = pending.takeFirst();
        if (!item) {
            continue;
        }
        if (item->objectName() == objectName) {
            found.append(item);
        }
        pending.append(item->childItems());
    }
    return found;
}

void clickItem(QQuickWidget *view, const QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
}

}
