// The sign-in pages in QML: the wizard's login page and the renewed login of an account, their three states,
// their buttons and the keyboard focus through the wizard page.
#include "support/gui/guitestutils.h"

#include "creds/oauth.h"
#include "creds/qmloauthcredentials.h"
#include "newwizard/pages/oauthcredentialssetupwizardpage.h"
#include "quickwidget/hvquickwidget.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtQuick/QQuickItem>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>

using namespace HVX;
using namespace HVX::Wizard;
using HVX::QmlUtils::HVQuickWidget;

namespace {

const QUrl server(QStringLiteral("https://cloud.example.org/"));

// The wizard's login page between two other widgets of a window.
class Window : public QWidget
{
public:
    // Qt chains widgets for Tab in the order they are created, so before, page and after must be
    // made in this order for keyboardFocus() to hold.
    explicit Window(OAuth *oauth)
    {
        auto *layout = new QHBoxLayout(this);
        before = new QLineEdit(this);
        page = new OAuthCredentialsSetupWizardPage(oauth, server, this);
        after = new QLineEdit(this);
        layout->addWidget(before);
        layout->addWidget(page);
        layout->addWidget(after);
        resize(900, 600);
    }

    HVQuickWidget *view() const { return page->findChild<HVQuickWidget *>(); }
    QmlOAuthCredentials *credentials() const { return page->findChild<QmlOAuthCredentials *>(); }

    QLineEdit *before;
    OAuthCredentialsSetupWizardPage *page;
    QLineEdit *after;
};

// Null while the view has no root object, and for a name that is not found. text() and enabled()
// use the result unchecked, so they need an item that exists.
QQuickItem *item(HVQuickWidget *view, const char *name)
{
    return view->rootObject() ? view->rootObject()->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
}

QString text(HVQuickWidget *view, const char *name)
{
    return item(view, name)->property("text").toString();
}

// An item that is missing counts as not shown. isVisible() also takes hidden ancestors into
// account, so a control in a hidden group is not shown either.
bool shown(HVQuickWidget *view, const char *name)
{
    auto *control = item(view, name);
    return control && control->isVisible();
}

bool enabled(HVQuickWidget *view, const char *name)
{
    return item(view, name)->isEnabled();
}

// Sends the mouse click to the widget at the item's centre, mapped to scene coordinates, so
// whatever lies on top at that point gets it.
void click(HVQuickWidget *view, const char *name)
{
    auto *control = item(view, name);
    QVERIFY(control && control->isVisible());
    const QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
}

// Active focus inside the scene is not enough: the widget holding the scene must have the window's
// keyboard focus too.
bool focused(HVQuickWidget *view, const char *name)
{
    auto *control = item(view, name);
    return control && control->hasActiveFocus() && view->hasFocus();
}

}

// Drives the states by hand instead of completing a login: emitting authorisationLinkChanged()
// makes a page ready, and deleting the OAuth object makes it fail.
class TestSignInPages : public QObject
{
    Q_OBJECT

    QNetworkAccessManager _nam;

private Q_SLOTS:
    void init() { Test::failOnUnexpectedWarnings(); }

    // Waiting, ready and failed, as the wizard shows them.
    void wizardPage()
    {
        // On the heap because the test deletes it halfway to bring about the failed state.
        auto *oauth = new OAuth(server, &_nam, {}, nullptr);
        Window window(oauth);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *view = window.view();
        QCOMPARE(view->status(), QQuickWidget::Ready);
        QVERIFY(!window.page->validateInput());
        QCOMPARE(window.page->focusProxy(), view);
        QVERIFY(!window.credentials()->isRefresh());

        QCOMPARE(text(view, "serverLabel"), u"Connecting to:\n%1"_qs.arg(server.toString()));
        QCOMPARE(text(view, "statusLabel"), u"Log in with your web browser"_qs);
        QVERIFY(shown(view, "openBrowserButton") && shown(view, "copyToClipboardButton"));
        QVERIFY(!enabled(view, "openBrowserButton") && !enabled(view, "copyToClipboardButton"));
        QVERIFY(!shown(view, "logOutButton"));
        QVERIFY(!shown(view, "restartButton"));

        Q_EMIT oauth->authorisationLinkChanged();
        QVERIFY(enabled(view, "openBrowserButton") && enabled(view, "copyToClipboardButton"));
        // Three equally wide buttons, never taller than 42 pixels.
        auto *open = item(view, "openBrowserButton");
        auto *copy = item(view, "copyToClipboardButton");
        QTRY_COMPARE(copy->width(), open->implicitWidth());
        QVERIFY(open->height() <= 42 && copy->height() <= 42);
        QCOMPARE(text(view, "openBrowserButton"), u"Open web browser"_qs);

        // The link of an OAuth object that never started fails the link check: the run reports it.
        QSignalSpy result(oauth, &OAuth::result);
        // Has to be registered before the click that causes the warning; Qt Test also fails the
        // test if the announced message never comes.
        QTest::ignoreMessage(QtWarningMsg, "URL validation failed");
        click(view, "openBrowserButton");
        QCOMPARE(result.count(), 1);
        QCOMPARE(text(view, "openBrowserButton"), u"Reopen web browser"_qs);
        click(view, "copyToClipboardButton");
        QCOMPARE(text(view, "openBrowserButton"), u"Reopen web browser"_qs);

        // The run is gone: only the restart, as wide as the open button was.
        const qreal openWidth = open->width();
        // From here the open button is hidden, which is why its width was taken before.
        delete oauth;
        QTRY_VERIFY(!window.credentials()->isValid());
        QCOMPARE(text(view, "statusLabel"), u"Login failed, please try it again"_qs);
        QVERIFY(!shown(view, "openBrowserButton") && !shown(view, "copyToClipboardButton"));
        QVERIFY(shown(view, "restartButton"));
        QCOMPARE(text(view, "restartButton"), u"Restart authentication"_qs);
        QTRY_COMPARE(item(view, "restartButton")->width(), openWidth);
        QSignalSpy restart(window.credentials(), &QmlOAuthCredentials::requestRestart);
        click(view, "restartButton");
        QCOMPARE(restart.count(), 1);
    }

    // The renewed login names the user and offers to stay logged out.
    void renewedLogin()
    {
        // Locals are destroyed in reverse order, so the view goes before the focus widget and the
        // OAuth object that it or its credentials were given.
        OAuth oauth(server, &_nam, {}, nullptr);
        QWidget focus;
        auto *credentials = new QmlOAuthCredentials(&oauth, server, u"Alice Hansen"_qs, nullptr);
        HVQuickWidget view;
        view.resize(800, 600);
        // JavaScriptOwnership leaves deleting the credentials to the view's QML engine, which is
        // why they were created without a parent and are not deleted here.
        view.setHVContext(QUrl(u"qrc:/qt/qml/eu/Veltaro/gui/qml/credentials/OAuthCredentials.qml"_qs), &focus, credentials, QJSEngine::JavaScriptOwnership);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(text(&view, "serverLabel"), u"Connecting Alice Hansen to:\n%1"_qs.arg(server.toString()));
        QVERIFY(shown(&view, "logOutButton"));
        // Enabled although no link has been announced, unlike the open and copy buttons: staying
        // logged out needs none.
        QVERIFY(enabled(&view, "logOutButton"));
        QCOMPARE(text(&view, "logOutButton"), u"Stay logged out"_qs);
        QTRY_VERIFY(item(&view, "logOutButton")->height() <= 42);
        QSignalSpy logOut(credentials, &QmlCredentials::logOutRequested);
        click(&view, "logOutButton");
        QCOMPARE(logOut.count(), 1);
    }

    // Tab and Backtab pass between the view and the window's other widgets.
    void keyboardFocus()
    {
        auto *oauth = new OAuth(server, &_nam, {}, nullptr);
        Window window(oauth);
        window.show();
        // Widgets get keyboard focus only in the active window, so the focus checks below would
        // not hold without this.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *view = window.view();
        // Tab skips disabled items, so the buttons have to be made ready before the walk starts.
        Q_EMIT oauth->authorisationLinkChanged();

        window.before->setFocus();
        QTest::keyClick(window.before, Qt::Key_Tab);
        QTRY_VERIFY(focused(view, "openBrowserButton"));
        // Goes to the widget with focus at that moment, as a key from the keyboard would; the wait
        // above made sure the focus has moved.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(focused(view, "copyToClipboardButton"));
        // The last control of a wizard page: Tab leaves the view.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(window.after->hasFocus());
        // Backtab comes back to it.
        QTest::keyClick(window.after, Qt::Key_Backtab);
        // Entering backwards lands on the last control, not on the one that Tab reaches first.
        QTRY_VERIFY(focused(view, "copyToClipboardButton"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTRY_VERIFY(focused(view, "openBrowserButton"));
        // The first control: Backtab leaves the view.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTRY_VERIFY(window.before->hasFocus());

        // A failed page offers only the restart, first and last.
        delete oauth;
        // The next key must wait for the failed state, or it would meet buttons about to
        // disappear.
        QTRY_VERIFY(!window.credentials()->isValid());
        QTest::keyClick(window.before, Qt::Key_Tab);
        QTRY_VERIFY(focused(view, "restartButton"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTRY_VERIFY(window.before->hasFocus());
        // Coming from the other side must end on the same button, as it is the only one left.
        window.after->setFocus();
        QTest::keyClick(window.after, Qt::Key_Backtab);
        QTRY_VERIFY(focused(view, "restartButton"));
    }
};

QTEST_MAIN(TestSignInPages)
#include "tst_signinpages.moc"
