// The settings window with the accounts of the account manager: its pages, its account bar, the queue of the
// account pages' modal widgets and its stored geometry.
#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/guitestutils.h"
#include "support/gui/quicktestutils.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"

#include "account/account.h"
#include "accountmanager/accountmanager.h"
#include "activity/activitysettings.h"
#include "configfile/configfile.h"
#include "folderman/folderman.h"
#include "newwizard/setupwizardwidget.h"
#include "qml/hvutils.h"
#include "quickwidget/hvquickwidget.h"
#include "settings/settingsdialog/avatarimageprovider.h"
#include "settings/accountmodalwidget/accountmodalwidget.h"
#include "settings/about/aboutdialog.h"
#include "settings/accountsettings/accountsettings.h"
#include "settings/generalsettings/generalsettings.h"
#include "settings/ignorelisteditor/ignorelisteditor.h"
#include "settings/logbrowser/logbrowser.h"
#include "settings/networksettings/networksettings.h"
#include "settings/settingsdialog/settingsdialog.h"
#include "theme/theme.h"

#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickItem>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include <memory>

using namespace HVX;
using Page = SettingsDialog::SettingsPage;

namespace {

QmlUtils::HVQuickWidget *bar(const SettingsDialog *window)
{
    auto *page = Test::child<QWidget>(window, "page");
    return page ? page->findChild<QmlUtils::HVQuickWidget *>(QStringLiteral("quickWidget"), Qt::FindDirectChildrenOnly) : nullptr;
}

// The bar's items of that object name, from left to right.
QList<QQuickItem *> barItems(const SettingsDialog *window, const QString &name)
{
    auto found = Test::itemsNamed(bar(window)->rootObject(), name);
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).x() < b->mapToScene({}).x(); });
    return found;
}

QQuickItem *barItem(const SettingsDialog *window, const QString &name)
{
    const auto items = barItems(window, name);
    return items.size() == 1 ? items.first() : nullptr;
}

void clickItem(const SettingsDialog *window, QQuickItem *item)
{
    Test::clickItem(bar(window), item);
}

// What the bar shows checked: the account names of checked account buttons, "Activity", "Settings".
QStringList checkedButtons(const SettingsDialog *window)
{
    QStringList checked;
    for (auto *button : barItems(window, QStringLiteral("accountButton"))) {
        if (button->property("checked").toBool()) {
            checked.append(button->property("account").value<Account *>()->displayNameWithHost());
        }
    }
    for (const auto &[name, caption] : {std::pair{u"logButton"_qs, u"Activity"_qs}, std::pair{u"settingsButton"_qs, u"Settings"_qs}}) {
        if (barItem(window, name)->property("checked").toBool()) {
            checked.append(caption);
        }
    }
    return checked;
}

QWidget *shownPage(const SettingsDialog *window)
{
    return Test::child<QStackedWidget>(window, "stack")->currentWidget();
}

// A modal widget with no buttons of its own, answered by the test.
AccountModalWidget *modal(const QString &title)
{
    return new AccountModalWidget(title, new QLabel(title), nullptr);
}

}

class TestSettingsDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    std::unique_ptr<Test::TestServer> _server;
    std::unique_ptr<FolderMan> _folderMan;

    SettingsDialog *window() const { return _env->settingsDialog(); }

    AccountStatePtr addAccount(const QString &user)
    {
        return Test::connectedAccountState(*_server, user);
    }

    void removeAll()
    {
        for (const auto &state : AccountManager::instance()->accounts()) {
            AccountManager::instance()->deleteAccount(state);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool barReady(const SettingsDialog *dialog, int accounts)
    {
        return QTest::qWaitFor([&] { return barItems(dialog, u"accountButton"_qs).size() == accounts; }, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>(Test::GuiTestEnvironment::Window::SettingsDialog);
        QVERIFY(_env->isValid());
        _server = Test::startTwoUserServer();
        QVERIFY(_server);
        _folderMan = FolderMan::createInstance();
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }

    void cleanup() { removeAll(); }

    void startPages_data()
    {
        QTest::addColumn<int>("accounts");
        QTest::newRow("no account") << 0;
        QTest::newRow("one account") << 1;
        QTest::newRow("two accounts") << 2;
    }

    // A window made with the accounts there already: the general settings alone, else the first listed
    // account's page; one page per account, and Add Account offered whatever their number.
    void startPages()
    {
        QFETCH(int, accounts);
        const QStringList users{u"alice"_qs, u"bob"_qs};
        for (int i = 0; i < accounts; ++i) {
            QVERIFY(addAccount(users.at(i)));
        }
        SettingsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(barReady(&dialog, accounts));
        QCOMPARE(dialog.findChildren<AccountSettings *>().size(), accounts);
        QVERIFY(barItem(&dialog, u"addAccountButton"_qs)->isVisible());
        if (accounts == 0) {
            QCOMPARE(dialog.currentPage(), Page::Settings);
            QCOMPARE(dialog.currentAccount(), nullptr);
            QCOMPARE(shownPage(&dialog), dialog.generalSettings());
            QCOMPARE(checkedButtons(&dialog), QStringList{u"Settings"_qs});
        } else {
            auto *first = AccountManager::instance()->accounts().first()->account().data();
            QCOMPARE(dialog.currentPage(), Page::Account);
            QCOMPARE(dialog.currentAccount(), first);
            QCOMPARE(shownPage(&dialog), dialog.accountSettings(first));
            QCOMPARE(checkedButtons(&dialog), QStringList{first->displayNameWithHost()});
        }
        QCOMPARE(dialog.windowTitle(), Theme::instance()->appNameGUI());
        QCOMPARE(dialog.objectName(), u"Settings"_qs);
    }

    // Each click on the bar leaves exactly the button of what is shown checked, and each write of a page emits
    // both signals, also when nothing changed.
    void barFollowsTheWindow()
    {
        const auto alice = addAccount(u"alice"_qs);
        const auto bob = addAccount(u"bob"_qs);
        QVERIFY(alice && bob);
        QVERIFY(barReady(window(), 2));
        // The first account added became current; the second did not change the page.
        QCOMPARE(window()->currentAccount(), alice->account().data());

        QSignalSpy pageChanged(window(), &SettingsDialog::currentPageChanged);
        QSignalSpy accountChanged(window(), &SettingsDialog::currentAccountChanged);
        clickItem(window(), barItem(window(), u"logButton"_qs));
        QCOMPARE(window()->currentPage(), Page::Activity);
        QCOMPARE(window()->currentAccount(), nullptr);
        QCOMPARE(shownPage(window()), window()->activitySettings());
        QCOMPARE(checkedButtons(window()), QStringList{u"Activity"_qs});

        for (int i = 0; i < 2; ++i) {
            clickItem(window(), barItem(window(), u"settingsButton"_qs));
        }
        QCOMPARE(pageChanged.count(), 3);
        QCOMPARE(accountChanged.count(), 3);
        QCOMPARE(shownPage(window()), window()->generalSettings());
        QCOMPARE(checkedButtons(window()), QStringList{u"Settings"_qs});

        for (auto *button : barItems(window(), u"accountButton"_qs)) {
            auto *account = button->property("account").value<Account *>();
            clickItem(window(), button);
            QCOMPARE(window()->currentPage(), Page::Account);
            QCOMPARE(window()->currentAccount(), account);
            QCOMPARE(shownPage(window()), window()->accountSettings(account));
            QCOMPARE(checkedButtons(window()), QStringList{account->displayNameWithHost()});
        }
    }

    void addAccountButton_data()
    {
        QTest::addColumn<int>("accounts");
        QTest::newRow("no account") << 0;
        QTest::newRow("one account") << 1;
    }

    // "Add Account" on the bar starts the setup wizard over the whole window; abandoning it brings the pages back.
    void addAccountButton()
    {
        QFETCH(int, accounts);
        if (accounts > 0) {
            QVERIFY(addAccount(u"alice"_qs));
        }
        QVERIFY(barReady(window(), accounts));
        auto *stack = Test::child<QStackedWidget>(window(), "dialogStack");
        clickItem(window(), barItem(window(), u"addAccountButton"_qs));
        QPointer<Wizard::SetupWizardWidget> wizard = qobject_cast<Wizard::SetupWizardWidget *>(stack->currentWidget());
        QVERIFY(wizard);
        QCOMPARE(window()->windowTitle(), Theme::instance()->appNameGUI() + u" - "_qs + wizard->windowTitle());
        Q_EMIT wizard->rejected();
        QTRY_VERIFY(!wizard);
        QCOMPARE(stack->currentWidget(), Test::child<QWidget>(window(), "page"));
        QCOMPARE(AccountManager::instance()->accounts().size(), accounts);
    }

    // Tab into the bar without accounts focuses Add Account, Backtab on it leaves the bar; Backtab into the bar
    // focuses Quit, and Tab on Quit leaves it again.
    void barFocusChain()
    {
        window()->setCurrentPage(Page::Settings);
        window()->show();
        QApplication::setActiveWindow(window());
        QVERIFY(QTest::qWaitForWindowActive(window()));
        auto *host = bar(window());
        QVERIFY(barReady(window(), 0));
        auto *addAccount = barItem(window(), u"addAccountButton"_qs);
        auto *quit = barItem(window(), u"quitButton"_qs);

        // From a widget before it, as the Tab key does.
        window()->generalSettings()->setFocus(Qt::OtherFocusReason);
        host->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(addAccount->hasActiveFocus());
        QTest::keyClick(host, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(QApplication::focusWidget() != host);

        window()->generalSettings()->setFocus(Qt::OtherFocusReason);
        host->setFocus(Qt::BacktabFocusReason);
        QTRY_VERIFY(quit->hasActiveFocus());
        QTest::keyClick(host, Qt::Key_Tab);
        QTRY_VERIFY(QApplication::focusWidget() != host);
    }

    void removingAccounts_data()
    {
        QTest::addColumn<Page>("shown");
        QTest::newRow("account page") << Page::Account;
        QTest::newRow("activity") << Page::Activity;
        QTest::newRow("general settings") << Page::Settings;
    }

    // Removing an account shows the first remaining one, whatever was shown; removing the last shows the general
    // settings, and the next account added is shown at once.
    void removingAccounts()
    {
        QFETCH(Page, shown);
        const auto alice = addAccount(u"alice"_qs);
        const auto bob = addAccount(u"bob"_qs);
        QVERIFY(alice && bob);
        if (shown == Page::Account) {
            window()->setCurrentAccount(bob->account().data());
        } else {
            window()->setCurrentPage(shown);
        }
        QPointer<AccountSettings> bobsPage = window()->accountSettings(bob->account().data());
        AccountManager::instance()->deleteAccount(bob);
        QCOMPARE(window()->accountSettings(bob->account().data()), nullptr);
        QCOMPARE(window()->currentAccount(), alice->account().data());
        QCOMPARE(shownPage(window()), window()->accountSettings(alice->account().data()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!bobsPage);

        AccountManager::instance()->deleteAccount(alice);
        QCOMPARE(window()->currentPage(), Page::Settings);
        QCOMPARE(window()->currentAccount(), nullptr);
        QCOMPARE(shownPage(window()), window()->generalSettings());
        QVERIFY(barReady(window(), 0));
        QCOMPARE(checkedButtons(window()), QStringList{u"Settings"_qs});

        const auto again = addAccount(u"bob"_qs);
        QVERIFY(again);
        QCOMPARE(window()->currentAccount(), again->account().data());
        QCOMPARE(shownPage(window()), window()->accountSettings(again->account().data()));
    }

    // Two pages with modal widgets: the bar waits, the first page's account is shown, then the second's when the
    // first is answered; a later page's answer changes nothing shown.
    void modalQueue()
    {
        const auto alice = addAccount(u"alice"_qs);
        const auto bob = addAccount(u"bob"_qs);
        QVERIFY(alice && bob);
        window()->setCurrentPage(Page::Activity);
        auto *alicePage = window()->accountSettings(alice->account().data());
        auto *bobPage = window()->accountSettings(bob->account().data());

        QPointer<AccountModalWidget> bobsQuestion = modal(u"Bob's question"_qs);
        bobPage->addModalWidget(bobsQuestion);
        QVERIFY(!bar(window())->isEnabled());
        // The bar dims itself instead of disabling its buttons.
        auto *row = barItem(window(), u"addAccountButton"_qs)->parentItem();
        QTRY_COMPARE(row->opacity(), 0.5);
        QVERIFY(barItem(window(), u"addAccountButton"_qs)->isEnabled());
        QCOMPARE(window()->currentAccount(), bob->account().data());
        QPointer<AccountModalWidget> alicesQuestion = modal(u"Alice's question"_qs);
        alicePage->addModalWidget(alicesQuestion);
        // Bob's came first and stays shown.
        QCOMPARE(window()->currentAccount(), bob->account().data());
        QPointer<AccountModalWidget> bobsSecond = modal(u"Bob's second question"_qs);
        bobPage->addModalWidget(bobsSecond);
        QCOMPARE(Test::child<QStackedWidget>(bobPage, "stackedWidget")->currentWidget(), bobsSecond.data());

        bobsSecond->accept();
        // The queue's next entry is Alice's.
        QCOMPARE(window()->currentAccount(), alice->account().data());
        QVERIFY(!bar(window())->isEnabled());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!bobsSecond);
        QCOMPARE(Test::child<QStackedWidget>(bobPage, "stackedWidget")->currentWidget(), bobsQuestion.data());

        alicesQuestion->reject();
        QCOMPARE(window()->currentAccount(), bob->account().data());
        QVERIFY(!bar(window())->isEnabled());
        bobsQuestion->accept();
        QVERIFY(bar(window())->isEnabled());
        QTRY_COMPARE(row->opacity(), 1.0);
        QCOMPARE(window()->currentAccount(), bob->account().data());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!bobsQuestion && !alicesQuestion);
        QCOMPARE(Test::child<QStackedWidget>(bobPage, "stackedWidget")->currentWidget(), Test::child<QWidget>(bobPage, "quickWidget"));
    }

    // A page that goes with a modal widget pending does not leave the bar disabled.
    void removedAccountEndsItsModal()
    {
        const auto alice = addAccount(u"alice"_qs);
        QVERIFY(alice);
        window()->accountSettings(alice->account().data())->addModalWidget(modal(u"Question"_qs));
        QVERIFY(!bar(window())->isEnabled());
        AccountManager::instance()->deleteAccount(alice);
        QVERIFY(bar(window())->isEnabled());
        QCOMPARE(window()->currentPage(), Page::Settings);
    }

    // Widgets over the whole window stack up; the title names the one shown, and a widget shown again stays
    // where it is.
    void outerStack()
    {
        auto *stack = Test::child<QStackedWidget>(window(), "dialogStack");
        auto *about = new QWidget;
        about->setWindowTitle(u"About"_qs);
        auto *wizard = new QWidget;
        wizard->setWindowTitle(u"Add Account"_qs);
        window()->showModalWidget(about);
        QCOMPARE(window()->windowTitle(), Theme::instance()->appNameGUI() + u" - About"_qs);
        window()->showModalWidget(wizard);
        QCOMPARE(stack->currentWidget(), wizard);
        QCOMPARE(window()->windowTitle(), Theme::instance()->appNameGUI() + u" - Add Account"_qs);
        window()->showModalWidget(about);
        QCOMPARE(stack->currentWidget(), wizard);
        QCOMPARE(stack->count(), 3);
        delete wizard;
        QCOMPARE(stack->currentWidget(), about);
        QCOMPARE(window()->windowTitle(), Theme::instance()->appNameGUI() + u" - About"_qs);
        delete about;
        QCOMPARE(stack->currentWidget(), Test::child<QWidget>(window(), "page"));
        QCOMPARE(window()->windowTitle(), Theme::instance()->appNameGUI());
    }

    // The general settings page holds the network settings; the ignore list and the log open over the window,
    // the about dialog on the window's outer stack until it is closed.
    void settingsPagesHosted()
    {
        window()->setCurrentPage(Page::Settings);
        auto *general = window()->generalSettings();
        QCOMPARE(shownPage(window()), general);
        QVERIFY(general->findChild<NetworkSettings *>());

        for (const char *button : {"ignoredFilesButton", "logSettingsButton"}) {
            Test::DialogAnswerer::instance()->clear();
            Test::click(Test::child<QPushButton>(general, button));
            QPointer<QDialog> dialog = Test::DialogAnswerer::instance()->waitForDialog();
            QVERIFY(dialog);
            QVERIFY(qobject_cast<IgnoreListEditor *>(dialog) || qobject_cast<LogBrowser *>(dialog));
            QCOMPARE(dialog->parentWidget(), window());
            dialog->close();
            QTRY_VERIFY(!dialog);
        }

        auto *stack = Test::child<QStackedWidget>(window(), "dialogStack");
        Test::click(Test::child<QPushButton>(general, "about_pushButton"));
        QPointer<AboutDialog> about = qobject_cast<AboutDialog *>(stack->currentWidget());
        QVERIFY(about);
        QCOMPARE(window()->windowTitle(), Theme::instance()->appNameGUI() + u" - "_qs + about->windowTitle());
        about->close();
        QTRY_VERIFY(!about);
        QCOMPARE(stack->currentWidget(), Test::child<QWidget>(window(), "page"));
    }

    // The server's name of an account shows as text on its button, in its badge and in the bar's tool tips.
    void accountNamesAsText()
    {
        // Without a picture of its own: the badge with the initials.
        const auto bob = addAccount(u"bob"_qs);
        QVERIFY(bob);
        QVERIFY(barReady(window(), 1));
        bob->account()->setDavDisplayName(u"<b>Bob</b> <img src=\"http://127.0.0.1:9/a.png\">"_qs);
        auto *button = barItem(window(), u"accountButton"_qs);
        QVERIFY(button);
        QTRY_COMPARE(Test::itemsNamed(button, u"initials"_qs).size(), 1);
        auto *initials = Test::itemsNamed(button, u"initials"_qs).first();
        QTRY_COMPARE(initials->property("text").toString(), u"<<s"_qs);
        QCOMPARE(initials->property("textFormat").toInt(), int(Qt::PlainText));
        const auto captions = Test::itemsNamed(button, u"caption"_qs);
        QCOMPARE(captions.size(), 1);
        QCOMPARE(captions.first()->property("textFormat").toInt(), int(Qt::PlainText));
        auto *root = bar(window())->rootObject();
        auto *toolTip = QQmlProperty(root, u"ToolTip.toolTip"_qs, qmlContext(root)).read().value<QObject *>();
        QVERIFY(toolTip);
        auto *tipText = toolTip->property("contentItem").value<QObject *>();
        QVERIFY(tipText);
        QCOMPARE(tipText->property("textFormat").toInt(), int(Qt::PlainText));
    }

    // The bar's avatar is the account's picture cut to a circle, as wide as the smaller side asked for; an
    // account without one gets a transparent square.
    void circularAvatar()
    {
        const auto alice = addAccount(u"alice"_qs);
        QVERIFY(alice);
        QTRY_VERIFY_WITH_TIMEOUT(alice->account()->hasAvatar(), 10000);
        const QUrl url = QmlUtils::HVUtils().avatarPath(alice->account()->uuid().toString(), true);
        QCOMPARE(url.scheme(), u"image"_qs);
        QCOMPARE(url.host(), u"avatar"_qs);

        AvatarImageProvider provider;
        QSize size;
        // What the engine hands the provider: the URL's query.
        const QImage avatar = provider.requestPixmap(url.query(), &size, QSize(32, 48)).toImage();
        QCOMPARE(avatar.size(), QSize(32, 32));
        QCOMPARE(size, QSize(32, 32));
        QCOMPARE(qAlpha(avatar.pixel(16, 16)), 255);
        for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)}) {
            QCOMPARE(qAlpha(avatar.pixel(corner)), 0);
        }

        const QUrl unknown = QmlUtils::HVUtils().avatarPath(QUuid::createUuid().toString(), true);
        const QImage none = provider.requestPixmap(unknown.query(), &size, QSize(24, 24)).toImage();
        QCOMPARE(none.size(), QSize(24, 24));
        QCOMPARE(qAlpha(none.pixel(12, 12)), 0);
    }

    // Ctrl+W hides the window; Quit on the bar asks first, and No leaves the program running.
    void hideAndQuit()
    {
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QTest::keyClick(window(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!window()->isVisible());
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));

        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        Test::DialogAnswerer::instance()->clear();
        clickItem(window(), barItem(window(), u"quitButton"_qs));
        auto *box = Test::DialogAnswerer::instance()->waitForDialog();
        QVERIFY(box);
        const QString appName = Theme::instance()->appNameGUI();
        QCOMPARE(box->windowTitle(), u"Quit %1"_qs.arg(appName));
        QCOMPARE(Test::DialogAnswerer::describe(box), u"Quit %1: Are you sure you want to quit %1?"_qs.arg(appName));
        QCOMPARE(box->parentWidget(), window());
        QVERIFY(Test::DialogAnswerer::press(box, QDialogButtonBox::No));
        QTest::qWait(50);
        QVERIFY(quitting.isEmpty());
    }

    // The geometry stored under "Settings" is what the next window starts with.
    void geometryKept()
    {
        {
            SettingsDialog dialog;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            dialog.resize(dialog.minimumWidth() + 37, dialog.minimumHeight() + 23);
            ConfigFile().saveGeometry(&dialog);
        }
        auto settings = ConfigFile::makeQSettings();
        QVERIFY(settings.contains(u"Settings/geometry"_qs));
        SettingsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), QSize(dialog.minimumWidth() + 37, dialog.minimumHeight() + 23));
        // 800 x 700 at most 90 % of the screen, and the bar 0.13 of the minimum height, cut off.
        const QSize available = QGuiApplication::primaryScreen()->availableSize();
        QCOMPARE(dialog.minimumSize(), QSize(std::min(800, qRound(available.width() * 0.9)), std::min(700, qRound(available.height() * 0.9))));
        QCOMPARE(bar(&dialog)->height(), static_cast<int>(dialog.minimumHeight() * 0.13));
    }
};

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
