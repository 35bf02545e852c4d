// The spaces view in QML: choosing a space by click and arrow keys, the keyboard focus through the wizard page,
// what accessibility sees, and the entry body SpaceDelegate.
#include "support/gui/guitestutils.h"
#include "support/gui/spacesfixture.h"

#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"
#include "quickwidget/hvquickwidget.h"
#include "spaces/spacesbrowser.h"
#include "spaces/spacesmodel.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickImageProvider>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>

using namespace HVX;
using namespace HVX::Spaces;
using HVX::QmlUtils::HVQuickWidget;

namespace {

// The browser between two other widgets, as on the wizard's page.
class Window : public QWidget
{
public:
    // The widgets are created in the order Tab should visit them, since Qt's default focus chain
    // follows construction. The window owns them as their parent, so the raw pointers last as long
    // as it does. At 700 pixels high it has room for four rows of 170 (680), so rows 0 to 3 can be
    // clicked without scrolling.
    explicit Window(const AccountPtr &account)
    {
        auto *layout = new QHBoxLayout(this);
        before = new QLineEdit(this);
        browser = new SpacesBrowser(this);
        browser->setAccount(account);
        after = new QLineEdit(this);
        layout->addWidget(before);
        layout->addWidget(browser, 1);
        layout->addWidget(after);
        resize(900, 700);
    }

    HVQuickWidget *view() const { return browser->findChild<HVQuickWidget *>(); }
    QQuickItem *root() const { return view()->rootObject(); }
    QQuickItem *list() const { return root()->findChild<QQuickItem *>(u"listView"_qs); }
    int currentIndex() const { return list()->property("currentIndex").toInt(); }

    // The entry pane of a row that the list shows.
    QQuickItem *entry(int row) const
    {
        // A ListView creates items only for rows in or near its visible part, so a row scrolled
        // far away gives null even though the model has it.
        for (auto *item : list()->property("contentItem").value<QQuickItem *>()->childItems()) {
            // An item without an index property reads as 0 and passes this check for row 0; the
            // search for a child named delegatePane then weeds it out.
            if (item->property("index").toInt() == row) {
                for (auto *child : item->childItems()) {
                    if (child->objectName() == QLatin1String("delegatePane")) {
                        return child;
                    }
                }
            }
        }
        return nullptr;
    }
    // Reads from the browser's filtered model, so the row number is the one the view shows, not
    // the one in the source model.
    GraphApi::Space *spaceOf(int row) const { return browser->model()->index(row, 0).data(SpacesModel::Space).value<GraphApi::Space *>(); }

    void click(int row)
    {
        // The row must already have an item. A failing QVERIFY here returns from click() only, and
        // the calling test goes on.
        auto *pane = entry(row);
        QVERIFY(pane);
        // The scene of a QQuickWidget has the widget's own coordinates, so the mapped centre can
        // be sent to the widget directly.
        const QPointF centre = pane->mapToScene(QPointF(pane->width() / 2, pane->height() / 2));
        QTest::mouseClick(view(), Qt::LeftButton, {}, centre.toPoint());
    }

    // Needs a row that currently has an entry, as the result of entry() is used unchecked.
    QColor background(int row) const { return entry(row)->findChild<QObject *>(u"background"_qs)->property("color").value<QColor>(); }
    // Colours are compared with the root item's palette and not with fixed values, so the tests
    // hold under any colour scheme.
    QColor palette(const char *role) const { return QQmlProperty::read(root(), u"palette"_qs).value<QObject *>()->property(role).value<QColor>(); }

    QLineEdit *before;
    SpacesBrowser *browser;
    QLineEdit *after;
};

// A square of the requested size for any id.
class SquareProvider : public QQuickImageProvider
{
public:
    SquareProvider()
        : QQuickImageProvider(QQuickImageProvider::Pixmap)
    {
    }

    QPixmap requestPixmap(const QString &, QSize *size, const QSize &requested) override
    {
        // A request without a usable size gets 16 x 16, so the pixmap is never empty.
        QPixmap pixmap(requested.isEmpty() ? QSize(16, 16) : requested);
        pixmap.fill(Qt::green);
        *size = pixmap.size();
        return pixmap;
    }
};

// An attached property can only be resolved through the item's QML context, which knows the
// imports. If the name does not resolve, the result is an invalid variant, which reads as false, 0
// or an empty string.
QVariant attached(QQuickItem *item, const QString &name)
{
    return QQmlProperty(item, u"Accessible."_qs + name, qmlContext(item)).read();
}

// Both levels of focus have to agree: the pane within the QML scene, and the QQuickWidget within
// the window. A pane that does not exist yet counts as unfocused, so this can be polled.
bool focused(Window &window, int row)
{
    auto *pane = window.entry(row);
    return pane && pane->hasActiveFocus() && window.view()->hasFocus();
}

}

// There is no cleanup between tests here, so a test that changes the server's spaces has to
// restore them itself, as resetClearsTheChoice() does.
class TestSpacesView : public QObject
{
    Q_OBJECT

    Test::SpacesFixture _fixture;

    // Returns an empty pointer on failure, so each caller checks it before use. It needs an
    // account with at least one offered space, because it waits for row 0; emptyList() therefore
    // builds its window itself.
    std::unique_ptr<Window> shown()
    {
        auto window = std::make_unique<Window>(_fixture.accountState->account());
        window->show();
        QApplication::setActiveWindow(window.get());
        // Keyboard focus only works in an active window, so being visible is not enough for the
        // focus and key tests.
        if (!QTest::qWaitForWindowActive(window.get()) || window->view()->status() != QQuickWidget::Ready) {
            return {};
        }
        // The list's items can appear some time after the QML is loaded, so the first entry is
        // waited for.
        if (!QTest::qWaitFor([&] { return window->entry(0) != nullptr; })) {
            qWarning("the list shows no entry");
            return {};
        }
        return window;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_fixture.setUp()); }

    void init() { Test::failOnUnexpectedWarnings(); }

    void nothingChosenAtFirst()
    {
        auto window = shown();
        QVERIFY(window);
        QCOMPARE(window->list()->property("count").toInt(), Test::SpacesFixture::offeredNames().size());
        // A ListView with rows selects row 0 by itself unless its current index is cleared, so -1
        // has to be set on purpose by the view.
        QCOMPARE(window->currentIndex(), -1);
        QCOMPARE(window->browser->currentSpace(), nullptr);
        QCOMPARE(window->background(0), window->palette("base"));
        QCOMPARE(window->entry(0)->parentItem()->height(), 170.);
        // The entry shows its space: title, description and the picture URL of the space.
        const int demo = static_cast<int>(Test::SpacesFixture::offeredNames().indexOf(u"Demo Project"_qs));
        // The entry may lie outside the rows created so far. Scrolling it into view makes the list
        // create it, and only then can entry() find it.
        QVERIFY(QMetaObject::invokeMethod(window->list(), "positionViewAtIndex", Q_ARG(int, demo), Q_ARG(int, 4 /* ListView.Contain */)));
        QTRY_VERIFY(window->entry(demo));
        auto *demoRow = window->entry(demo);
        QCOMPARE(demoRow->findChild<QObject *>(u"title"_qs)->property("text").toString(), u"Demo Project"_qs);
        QCOMPARE(demoRow->findChild<QObject *>(u"description"_qs)->property("text").toString(), u"Plans and drawings"_qs);
        QCOMPARE(demoRow->findChild<QObject *>(u"image"_qs)->property("source").toUrl(), _fixture.space(u"Demo Project"_qs)->image()->qmlImageUrl());
        QCOMPARE(demoRow->findChild<QObject *>(u"imageSquare"_qs)->property("width").toReal(), 150.);
        // Image loading is asynchronous, so the status is polled while the texts above can be
        // compared at once.
        QTRY_COMPARE(demoRow->findChild<QObject *>(u"image"_qs)->property("status").toInt(), 1 /* Image.Ready */);
    }

    void emptyList()
    {
        Window window{AccountPtr()};
        window.show();
        // Exposure is enough here, since no key or focus is tested.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.list()->property("count").toInt(), 0);
        QCOMPARE(window.browser->currentSpace(), nullptr);
        auto *scrollView = window.root()->findChild<QQuickItem *>(u"scrollView"_qs);
        auto *bar = QQmlProperty(scrollView, u"ScrollBar.vertical"_qs, qmlContext(scrollView)).read().value<QQuickItem *>();
        QVERIFY(bar);
        // The scroll bar stays visible even with no entries and so nothing to scroll.
        QVERIFY(bar->isVisible());
    }

    void clickChooses()
    {
        auto window = shown();
        QVERIFY(window);
        QSignalSpy changed(window->browser, &SpacesBrowser::currentSpaceChanged);
        // The choice is made while the click is handled, so index and space are compared directly;
        // only the focus is given time to follow.
        window->click(2);
        QCOMPARE(window->currentIndex(), 2);
        QCOMPARE(window->browser->currentSpace(), window->spaceOf(2));
        QTRY_VERIFY(focused(*window, 2));
        QCOMPARE(window->background(2), window->palette("highlight"));
        QCOMPARE(window->background(1), window->palette("base"));
        // Again on the same entry: nothing changes.
        window->click(2);
        // Two clicks on row 2 make one signal, and the click on row 0 below makes the second.
        QCOMPARE(changed.count(), 1);
        window->click(0);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(window->browser->currentSpace(), window->spaceOf(0));
        QCOMPARE(window->background(2), window->palette("base"));
        QCOMPARE(window->background(0), window->palette("highlight"));
    }

    void arrowKeys()
    {
        auto window = shown();
        QVERIFY(window);
        const int count = window->list()->property("count").toInt();
        // Focus starts in the field before the browser, so that one Tab enters the view as a user
        // would. With nothing chosen, the list itself takes the focus and not an entry.
        window->before->setFocus();
        QTest::keyClick(window->before, Qt::Key_Tab);
        QTRY_VERIFY(window->view()->hasFocus() && window->list()->hasActiveFocus());
        // Tabbing in chooses nothing.
        QCOMPARE(window->currentIndex(), -1);
        // Up with nothing chosen must not choose anything, while the first Down goes from -1 to
        // row 0.
        QTest::keyClick(window->view(), Qt::Key_Up);
        QCOMPARE(window->currentIndex(), -1);
        QCOMPARE(window->browser->currentSpace(), nullptr);
        QTest::keyClick(window->view(), Qt::Key_Down);
        QCOMPARE(window->currentIndex(), 0);
        QCOMPARE(window->browser->currentSpace(), window->spaceOf(0));
        QTRY_VERIFY(focused(*window, 0));
        // The ends do not wrap: Up on row 0 stays there, as Down on the last row does below.
        QTest::keyClick(window->view(), Qt::Key_Up);
        QCOMPARE(window->currentIndex(), 0);
        // Row 0 is already current, so count - 1 presses reach the end: with five entries, four
        // presses lead to row 4.
        for (int i = 1; i < count; ++i) {
            QTest::keyClick(window->view(), Qt::Key_Down);
        }
        QCOMPARE(window->currentIndex(), count - 1);
        QTest::keyClick(window->view(), Qt::Key_Down);
        QCOMPARE(window->currentIndex(), count - 1);
        QCOMPARE(window->browser->currentSpace(), window->spaceOf(count - 1));
        // Enter, Return and Space do nothing here.
        QSignalSpy changed(window->browser, &SpacesBrowser::currentSpaceChanged);
        for (auto key : {Qt::Key_Enter, Qt::Key_Return, Qt::Key_Space}) {
            QTest::keyClick(window->view(), key);
        }
        QCOMPARE(changed.count(), 0);
    }

    void tabLeavesAndComesBack()
    {
        auto window = shown();
        QVERIFY(window);
        window->click(1);
        QTRY_VERIFY(focused(*window, 1));
        auto *chosen = window->browser->currentSpace();
        // Tab leaves the view as a whole and does not step to the next entry, so a single press
        // reaches the field behind it.
        QTest::keyClick(window->view(), Qt::Key_Tab);
        QTRY_VERIFY(window->after->hasFocus());
        QCOMPARE(window->browser->currentSpace(), chosen);
        // Back in: the chosen entry has the focus again.
        QTest::keyClick(window->after, Qt::Key_Backtab);
        QTRY_VERIFY(focused(*window, 1));
        // Going backwards from the chosen entry also leaves the view in one step, and neither
        // direction alters the choice.
        QTest::keyClick(window->view(), Qt::Key_Backtab);
        QTRY_VERIFY(window->before->hasFocus());
        QCOMPARE(window->currentIndex(), 1);
        QCOMPARE(window->browser->currentSpace(), chosen);
    }

    // The chosen space goes with a reset of the list, in the view as in the browser.
    void resetClearsTheChoice()
    {
        auto window = shown();
        QVERIFY(window);
        window->click(3);
        QCOMPARE(window->currentIndex(), 3);
        QVERIFY(!_fixture.server->setOrdivoEntry({{"kind", "project"}, {"name", "Gamma"}}).isEmpty());
        auto *manager = _fixture.accountState->account()->spacesManager();
        QSignalSpy updated(manager, &GraphApi::SpacesManager::updated);
        manager->refresh();
        QVERIFY(updated.wait(10000));
        // The added space is neither disabled nor synced, so it passes the browser's filter and
        // the list grows by exactly one.
        QCOMPARE(window->list()->property("count").toInt(), Test::SpacesFixture::offeredNames().size() + 1);
        QCOMPARE(window->currentIndex(), -1);
        QCOMPARE(window->browser->currentSpace(), nullptr);
        // Puts the shared account back for the tests that follow. The second listing is needed
        // because the manager keeps the added space until it asks again; the spy can be reused,
        // since wait() looks for a new signal.
        QVERIFY(_fixture.server->reset());
        manager->refresh();
        QVERIFY(updated.wait(10000));
    }

    void accessibility()
    {
        auto window = shown();
        QVERIFY(window);
        QCOMPARE(attached(window->root(), u"role"_qs).toInt(), int(QAccessible::List));
        QCOMPARE(attached(window->root(), u"name"_qs).toString(), u"Spaces"_qs);
        auto *pane = window->entry(1);
        QCOMPARE(attached(pane, u"role"_qs).toInt(), int(QAccessible::ListItem));
        // The spoken name is the model's accessible description, that is name and description
        // joined, and not just the visible title.
        QCOMPARE(attached(pane, u"name"_qs).toString(), window->browser->model()->index(1, 0).data(Qt::AccessibleDescriptionRole).toString());
        QVERIFY(attached(pane, u"selectable"_qs).toBool());
        QVERIFY(!attached(pane, u"selected"_qs).toBool());

        // The press action chooses the entry; the state follows the browser, wherever the choice comes from.
        auto *accessible = QQmlProperty(pane, u"Accessible.name"_qs, qmlContext(pane)).object();
        QVERIFY(accessible);
        QVERIFY(QMetaObject::invokeMethod(accessible, "pressAction"));
        QCOMPARE(window->currentIndex(), 1);
        QVERIFY(attached(pane, u"selected"_qs).toBool());
        QVERIFY(!attached(window->entry(0), u"selected"_qs).toBool());
        // Set from C++ this time, without click or key, to show that the view follows the browser
        // and that the old entry loses its selected state.
        window->browser->setCurrentSpace(window->spaceOf(0));
        QVERIFY(attached(window->entry(0), u"selected"_qs).toBool());
        QVERIFY(!attached(pane, u"selected"_qs).toBool());
    }

    void delegateLayout_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("without status icon") << QString();
        QTest::newRow("with status icon") << u"image://recorder/status"_qs;
    }

    // The body as the folder pane uses it: a status icon before the title, one line of description, items below.
    void delegateLayout()
    {
        QFETCH(QString, status);
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_qs);
        // The engine takes ownership of the provider. The name "recorder" has to match the host in
        // the status icon's URL.
        engine.addImageProvider(u"recorder"_qs, new SquareProvider);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "import eu.Veltaro.gui 1.0\n"
                          "Item {\n"
                          "    readonly property real normalSize: 170\n"
                          "    width: 600; height: 170\n"
                          "    property alias body: body\n"
                          "    SpaceDelegate {\n"
                          "        id: body\n"
                          "        anchors.fill: parent\n"
                          "        title: \"Folder\"\n"
                          "        description: \"A long description that would wrap if it could, but this one stays on its line\"\n"
                          "        Rectangle { objectName: \"extra\"; implicitWidth: 10; implicitHeight: 12 }\n"
                          "    }\n"
                          "}\n",
            QUrl(u"qrc:/tst_spacesview/Body.qml"_qs));
        // create() gives null when the QML does not compile, and the check below then prints why.
        // The root is owned here and goes before the engine, which is declared earlier and so
        // destroyed later.
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        // Layouts arrange their items in a window only.
        QQuickWindow window;
        window.resize(600, 170);
        // This sets only the visual parent. Ownership stays with the unique_ptr, and the window,
        // declared later, is destroyed first.
        root->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *body = root->property("body").value<QQuickItem *>();
        // Set after creation, so the icon has to react to a change of the source and not only to
        // its initial value. An empty URL is expected to hide it.
        body->setProperty("statusSource", QUrl(status));
        auto *icon = body->findChild<QQuickItem *>(u"statusIcon"_qs);
        auto *title = body->findChild<QQuickItem *>(u"title"_qs);
        auto *description = body->findChild<QQuickItem *>(u"description"_qs);
        auto *extra = body->findChild<QQuickItem *>(u"extra"_qs);
        QVERIFY(icon && title && description && extra);
        QTRY_COMPARE(icon->isVisible(), !status.isEmpty());
        if (!status.isEmpty()) {
            QTRY_COMPARE(icon->width(), 16.);
            QCOMPARE(icon->height(), 16.);
            // The icon must end before the title begins: with a width of 16 and x at 0, the title
            // may start at 16 or later.
            QTRY_VERIFY(icon->x() + icon->width() <= title->x());
        }
        // The text is longer than the space beside the picture is meant to hold in one line, so a
        // wrapping label would show up as a second line.
        QTRY_COMPARE(description->property("lineCount").toInt(), 1);
        QCOMPARE(description->height(), description->implicitHeight());
        // The extra item follows the description with just the layout's spacing between them. If
        // the description were at 40 with height 20 and the spacing 5, it would be at 65.
        QCOMPARE(extra->y(), description->y() + description->height() + body->property("spacing").toReal());
        // The same parent shows that items declared inside the delegate join the description's
        // layout, and it is what makes the y values above comparable.
        QCOMPARE(extra->parentItem(), description->parentItem());
    }
};

QTEST_MAIN(TestSpacesView)
#include "tst_spacesview.moc"
