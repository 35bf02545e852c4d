/*
 * Picks a space with a simulated mouse click. It finds the row by name in the model, scrolls the
 * QML list there, waits for the entry to show, clicks its centre and then compares the browser's
 * current space with the name. A step that fails logs a warning and ends the attempt.
 */
#include "support/gui/folderwizardutils.h"

#include "folderwizard/folderwizard.h"
#include "graphapi/space.h"
#include "quickwidget/hvquickwidget.h"
#include "spaces/spacesbrowser.h"
#include "spaces/spacesmodel.h"

#include <QtQuick/QQuickItem>
#include <QtTest/QTest>

namespace HVX::Test {

bool clickSpace(FolderWizard &wizard, const QString &name)
{
    auto *spaces = wizard.findChild<Spaces::SpacesBrowser *>();
    auto *view = spaces ? spaces->findChild<QmlUtils::HVQuickWidget *>() : nullptr;
    if (!view || !view->rootObject()) {
        qWarning("the wizard shows no spaces view");
        return false;
    }
    auto *list = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("listView"));
    int row = -1;
    // The search does not stop at a match, so of several spaces with the same name the last row is
    // taken.
    for (int i = 0; i < spaces->model()->rowCount(); ++i) {
        if (spaces->model()->index(i, 0).data(Spaces::SpacesModel::Name).toString() == name) {
            row = i;
        }
    }
    if (!list || row < 0) {
        qWarning() << "the wizard offers no space" << name;
        return false;
    }
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 4 /* ListView.Contain */));
    QQuickItem *pane = nullptr;
    // A list view creates its entries as they come into view, so the one for this row may not
    // exist right after scrolling.
    const bool shown = QTest::qWaitFor([&] {
        for (auto *item : list->property("contentItem").value<QQuickItem *>()->childItems()) {
            if (item->property("index").toInt() == row && item->isVisible()) {
                pane = item;
            }
        }
        return pane != nullptr;
    });
    if (!shown) {
        qWarning() << "the entry of" << name << "does not show";
        return false;
    }
    // The click needs view coordinates, not those of the entry: one 200 wide and 40 high at (0,
    // 80) in the scene is clicked at (100, 100).
    const QPointF centre = pane->mapToScene(QPointF(pane->width() / 2, pane->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
    const QString chosen = spaces->currentSpace() ? spaces->currentSpace()->displayName() : QString();
    if (chosen != name) {
        qWarning() << "the click chose" << chosen << "instead of" << name;
        return false;
    }
    return true;
}

}
