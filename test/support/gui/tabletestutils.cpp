/*
 * Turns table models and menus into plain text lists that a test can compare in one go, and finds
 * menus and their entries. It reads the table's own model, so a sorting proxy's row order shows in
 * the result.
 */
#include "support/gui/tabletestutils.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QMenu>

namespace HVX::Test {

QList<QStringList> shownRows(const QAbstractItemView *table, const QList<int> &columns)
{
    QList<QStringList> rows;
    const auto *model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList texts;
        for (const int column : columns) {
            texts.append(model->index(row, column).data().toString());
        }
        rows.append(texts);
    }
    return rows;
}

QStringList entryTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    }
    return texts;
}

QAction *entry(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    // The warning lists the texts present, so a renamed entry shows up in the test log.
    qWarning() << "no entry" << text << "in" << entryTexts(menu);
    return nullptr;
}

QMenu *nextMenu(const QWidget *parent)
{
    QMenu *menu = nullptr;
    // A menu already open counts at once. If several are visible, the last one found wins.
    QTest::qWaitFor([&] {
        for (QMenu *candidate : parent->findChildren<QMenu *>()) {
            if (candidate->isVisible()) {
                menu = candidate;
            }
        }
        return menu != nullptr;
    });
    return menu;
}

}
