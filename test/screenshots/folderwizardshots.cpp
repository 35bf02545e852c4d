/*
 * Walks the folder wizard from page to page as a user would and saves a picture of each. It first
 * makes folders on the server, so that the tree on the last page has something to show. The pages
 * fill in asynchronously, so each picture waits for a visible condition first, and a wait that
 * runs out ends the walk with a warning.
 */
#include "folderwizardshots.h"

#include "shotfile.h"

#include "folderwizard/folderwizard.h"
#include "quickwidget/hvquickwidget.h"
#include "spaces/spacesbrowser.h"
#include "support/testserver.h"

#include <QtQuick/QQuickItem>
#include <QtTest/QTest>
#include <QtWidgets/QTreeWidget>

namespace HVX::Screenshots {

// Returns false at once when the walk cannot go on. A picture that was not saved is just
// remembered in ok, and the next pages are still tried.
bool folderWizardPages(Test::TestServer &server, const AccountStatePtr &accountState, const QString &dir)
{
    // Some folders for the tree of the project space.
    for (const auto &folder : {QStringLiteral("Drawings"), QStringLiteral("Reports/2024"), QStringLiteral("Reports/2025")}) {
        if (server.makeRemoteFolder(QStringLiteral("project"), folder).isEmpty()) {
            qWarning() << "Cannot make the folder" << folder << "on the server";
            return false;
        }
    }

    FolderWizard wizard(accountState);
    if (!showWindow(&wizard, {700, 560})) {
        return false;
    }
    bool ok = true;
    // The wizard may open on a later page, in which case there is no local root to show.
    if (wizard.currentId() == FolderWizard::Page_Source) {
        // The save stands before "&& ok" so that it runs even after an earlier failure.
        ok = saveWidget(&wizard, dir, QStringLiteral("folder-wizard-local-root")) && ok;
        wizard.next();
    }

    auto *browser = wizard.findChild<Spaces::SpacesBrowser *>();
    auto *view = browser->findChild<QmlUtils::HVQuickWidget *>();
    // The last entry (the project space) chosen from the keyboard, its picture loaded.
    const bool listed = QTest::qWaitFor(
        [view] {
            // The root object is null until the QML is loaded, so it is looked up again on each
            // try.
            auto *list = view->rootObject() ? view->rootObject()->findChild<QQuickItem *>(QStringLiteral("listView")) : nullptr;
            return list && list->property("count").toInt() > 0;
        },
        5000);
    if (!listed) {
        qWarning() << "The folder wizard lists no spaces";
        return false;
    }
    // As a user comes in by Tab.
    view->clearFocus();
    // The focus was cleared just before, so this is a real focus change that carries the Tab
    // reason.
    view->setFocus(Qt::TabFocusReason);
    // One key press per row is enough to reach the last entry, whichever row the list starts on.
    for (int row = 0; row < browser->model()->rowCount(); ++row) {
        QTest::keyClick(view, Qt::Key_Down);
    }
    if (!QTest::qWaitFor([browser] { return browser->currentSpace() != nullptr; }, 5000)) {
        qWarning() << "No space to choose in the folder wizard";
        return false;
    }
    // A fixed wait for the space's picture, as nothing here reports that it was loaded.
    QTest::qWait(500);
    ok = saveWidget(&wizard, dir, QStringLiteral("folder-wizard-spaces")) && ok;

    // The page is not part of each wizard, so its absence is no failure.
    if (wizard.pageIds().contains(FolderWizard::Page_SelectiveSync)) {
        wizard.next();
        auto *tree = wizard.currentPage()->findChild<QTreeWidget *>();
        // The children of the first item arrive from the server, hence the longer limit of 10
        // seconds.
        if (!tree || !QTest::qWaitFor([tree] { return tree->topLevelItem(0) && tree->topLevelItem(0)->childCount() > 0; }, 10000)) {
            qWarning() << "The folder tree of the folder wizard did not load";
            return false;
        }
        ok = saveWidget(&wizard, dir, QStringLiteral("folder-wizard-selective-sync")) && ok;
    }
    return ok;
}

}
