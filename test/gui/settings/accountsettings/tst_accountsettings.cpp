// The account page of the settings window for accounts on the test server: its connection label, its counts of
// spaces, the sign-in toggle, the removal of the account and the account's server notifications.
#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/guitestutils.h"
#include "support/gui/logrecorder.h"
#include "support/gui/notificationrecorder.h"
#include "support/gui/quicktestutils.h"
#include "support/gui/syncfolderfixture.h"
#include "support/smallvolume.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "account/account.h"
#include "accountmanager/accountmanager.h"
#include "configfile/configfile.h"
#include "creds/abstractcredentials.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "scheduling/syncscheduler.h"
#include "syncengine/syncengine.h"
#include "graphapi/spacesmanager.h"
#include "networkinformation/networkinformation.h"
#include "quickwidget/hvquickwidget.h"
#include "servernotifications/accountnotifications.h"
#include "settings/accountmodalwidget/accountmodalwidget.h"
#include "settings/accountsettings/accountsettings.h"
#include "updateurldialog/updateurldialog.h"
#include "settings/settingsdialog/settingsdialog.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtGui/QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStackedWidget>

#include <memory>

#include <unistd.h>

using namespace HVX;
using namespace std::chrono_literals;
using Test::DialogAnswerer;

namespace {

const QString projectSpaceId = QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$5f3e2a10-7b7c-4d2e-9f11-3a2b1c0d9e8f");
const QString bobSpaceId = QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$9d1f3c2e-5b7a-4e60-8c21-7f0e6a4b2d13");

// Calls a slot that the page offers its QML view only.
bool call(AccountSettings *page, const char *slot)
{
    return QMetaObject::invokeMethod(page, slot);
}

// The button of the message box with that text.
QAbstractButton *buttonOf(QDialog *dialog, const QString &text)
{
    auto *box = qobject_cast<QMessageBox *>(dialog);
    for (auto *button : box ? box->buttons() : QList<QAbstractButton *>{}) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

QString glyphOf(SyncResult::Status status)
{
    return QString(SyncResult(status).glype());
}

QQuickItem *viewRoot(const AccountSettings *page)
{
    auto *view = page->findChild<QmlUtils::HVQuickWidget *>(QStringLiteral("quickWidget"));
    return view ? view->rootObject() : nullptr;
}

// An object of the page's view, declared in it under that name.
QObject *viewObject(QObject *parent, const QString &name)
{
    auto *found = parent->findChild<QObject *>(name);
    if (!found) {
        qWarning() << "the view has no" << name;
    }
    return found;
}

// The entries of the folder list, as drawn.
QList<QQuickItem *> folderEntries(const AccountSettings *page)
{
    return Test::itemsNamed(viewRoot(page), QStringLiteral("folderDelegate"));
}

QQuickItem *entryOf(const AccountSettings *page, const Folder *folder)
{
    for (auto *entry : folderEntries(page)) {
        if (entry->property("folder").value<Folder *>() == folder) {
            return entry;
        }
    }
    qWarning() << "no entry for" << folder;
    return nullptr;
}

}

class TestAccountSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    std::unique_ptr<Test::TestServer> _server;
    std::unique_ptr<FolderMan> _folderMan;
    Test::NotificationRecorder *_desktop = nullptr;
    QTemporaryDir _roots;
    AccountStatePtr _alice;

    AccountSettings *page(const AccountStatePtr &state) const { return _env->settingsDialog()->accountSettings(state->account().data()); }

    // The window's account bar, off while any account shows a modal widget.
    QWidget *accountBar() const
    {
        auto *page = Test::child<QWidget>(_env->settingsDialog(), "page");
        return page ? page->findChild<QWidget *>(QStringLiteral("quickWidget"), Qt::FindDirectChildrenOnly) : nullptr;
    }

    QString localFolder(const QString &name)
    {
        const QString path = _roots.filePath(name);
        return QDir().mkpath(path) ? path : QString();
    }

    // The counts once the account's spaces were listed anew.
    bool refreshedCounts(AccountSettings *accountPage, uint64_t synced, uint64_t unsynced)
    {
        QSignalSpy updated(_alice->account()->spacesManager(), &GraphApi::SpacesManager::updated);
        _alice->account()->spacesManager()->refresh();
        if (!updated.wait(30000)) {
            return false;
        }
        if (accountPage->syncedSpaces() != synced || accountPage->unsyncedSpaces() != unsynced) {
            qWarning() << "synced" << accountPage->syncedSpaces() << "unsynced" << accountPage->unsyncedSpaces();
            return false;
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A fetch of the notifications soon after each change.
        AccountNotifications::PollInterval = 200ms;
        AccountState::CheckInterval = 1h;
        _env = std::make_unique<Test::GuiTestEnvironment>(Test::GuiTestEnvironment::Window::SettingsDialog);
        QVERIFY(_env->isValid());
        _desktop = Test::NotificationRecorder::install();
        _server = Test::startTwoSpacesServer();
        QVERIFY(_server);
        _folderMan = FolderMan::createInstance();
        _alice = Test::connectedAccountState(*_server, u"alice"_qs);
        QVERIFY(_alice);
        QVERIFY(page(_alice));
        _env->settingsDialog()->show();
    }

    void init() { DialogAnswerer::instance()->clear(); }

    void cleanup()
    {
        NetworkInformation::instance()->setForcedCaptivePortal(false);
        NetworkInformation::instance()->setSystemStateForTesting({});
        ConfigFile().setPauseSyncWhenMetered(false);
        QTRY_COMPARE_WITH_TIMEOUT(_alice->state(), AccountState::Connected, 30000);
    }

    void cleanupTestCase() { _folderMan.reset(); }

    // The label follows every state of the account: a server without a product version is unsupported, a
    // metered connection pauses when the setting asks for it, and a captive portal goes before that.
    void connectionLabel()
    {
        auto *accountPage = page(_alice);
        QCOMPARE(accountPage->connectionLabel(), u"Connected"_qs);
        QCOMPARE(QString(accountPage->accountStateIconGlype()), glyphOf(SyncResult::Success));

        const Capabilities supported = _alice->account()->capabilities();
        _alice->account()->setCapabilities(Capabilities(_alice->account()->url(),
            {{u"core"_qs, QVariantMap{{u"status"_qs, QVariantMap{{u"versionstring"_qs, u"10.2.1"_qs}}}}}}));
        QSignalSpy labelChanged(accountPage, &AccountSettings::connectionLabelChanged);
        accountPage->slotAccountStateChanged();
        _alice->account()->setCapabilities(supported);
        QCOMPARE(accountPage->connectionLabel(), u"Connected\nThe server version 10.2.1 is unsupported! Proceed at your own risk."_qs);
        QCOMPARE(QString(accountPage->accountStateIconGlype()), glyphOf(SyncResult::Problem));
        // Also when the text stays the same.
        accountPage->slotAccountStateChanged();
        QCOMPARE(labelChanged.count(), 2);
        QCOMPARE(accountPage->connectionLabel(), u"Connected"_qs);

        ConfigFile().setPauseSyncWhenMetered(true);
        NetworkInformation::instance()->setSystemStateForTesting(NetworkInformation::SystemState{QNetworkInformation::Reachability::Online, true, false});
        QTRY_COMPARE_WITH_TIMEOUT(_alice->state(), AccountState::Connecting, 10000);
        QCOMPARE(accountPage->connectionLabel(), u"Sync is paused due to metered internet connection"_qs);
        QCOMPARE(QString(accountPage->accountStateIconGlype()), glyphOf(SyncResult::Offline));

        NetworkInformation::instance()->setForcedCaptivePortal(true);
        QTRY_COMPARE_WITH_TIMEOUT(accountPage->connectionLabel(), u"Captive portal prevents connections to the server."_qs, 10000);
        QCOMPARE(_alice->state(), AccountState::Connecting);

        NetworkInformation::instance()->setForcedCaptivePortal(false);
        NetworkInformation::instance()->setSystemStateForTesting({});
        QTRY_COMPARE_WITH_TIMEOUT(accountPage->connectionLabel(), u"Connected"_qs, 30000);
    }

    // Synced spaces are the account's enabled spaces with a folder, each counted once however many folders
    // sync it; a space in the trash counts as neither; removing a folder through the page counts again.
    void spaceCounts()
    {
        auto *accountPage = page(_alice);
        QVERIFY(refreshedCounts(accountPage, 0, 2));

        auto *personal = Test::addReadyFolder(_alice, *_server, localFolder(u"personal"_qs));
        QVERIFY(personal);
        QVERIFY(refreshedCounts(accountPage, 1, 1));
        // A second folder of the same space: the unsynced count does not wrap.
        auto *again = Test::addReadyFolder(_alice, *_server, localFolder(u"personal-again"_qs));
        QVERIFY(again);
        QVERIFY(refreshedCounts(accountPage, 1, 1));
        auto *project = Test::addReadyFolder(_alice, *_server, localFolder(u"project"_qs), projectSpaceId);
        QVERIFY(project);
        QVERIFY(refreshedCounts(accountPage, 2, 0));

        QSignalSpy syncedChanged(accountPage, &AccountSettings::syncedSpacesChanged);
        QSignalSpy unsyncedChanged(accountPage, &AccountSettings::unsyncedSpacesChanged);
        // Recounted once the removal went through; the second folder of a space leaves both counts alone.
        for (const auto &[folder, synced, unsynced] : {std::tuple{again, 2, 0}, std::tuple{personal, 1, 1}, std::tuple{project, 0, 2}}) {
            QVERIFY(QMetaObject::invokeMethod(accountPage, "slotRemoveCurrentFolder", Q_ARG(HVX::Folder *, folder)));
            auto *box = DialogAnswerer::instance()->waitForDialog();
            QVERIFY(box);
            Test::click(buttonOf(box, u"Remove Space"_qs));
            DialogAnswerer::instance()->clear();
            QTRY_COMPARE(accountPage->unsyncedSpaces(), uint64_t(unsynced));
            QCOMPARE(accountPage->syncedSpaces(), uint64_t(synced));
        }
        QVERIFY(_folderMan->folders().isEmpty());
        QCOMPARE(syncedChanged.count(), 2);
        QCOMPARE(unsyncedChanged.count(), 2);
    }

    // The view shows the page's counts and folders: "Add Space" while a space is left, the count of synced
    // spaces, one entry per folder, and menu entries that act on their folder through the page.
    void folderPane()
    {
        auto *accountPage = page(_alice);
        _env->settingsDialog()->setCurrentAccount(_alice->account().data());
        QVERIFY(refreshedCounts(accountPage, 0, 2));
        auto *root = viewRoot(accountPage);
        QVERIFY(root);
        auto *addSpace = viewObject(root, u"addSyncButton"_qs);
        auto *count = viewObject(root, u"spacesCount"_qs);
        QVERIFY(addSpace && count);
        QCOMPARE(viewObject(root, u"connectionLabel"_qs)->property("text").toString(), u"Connected"_qs);
        QVERIFY(folderEntries(accountPage).isEmpty());
        QVERIFY(addSpace->property("enabled").toBool());
        QVERIFY(count->property("visible").toBool());
        QCOMPARE(count->property("text").toString(), u"You are synchronizing 0 out of 2 Spaces"_qs);

        auto *personal = Test::addReadyFolder(_alice, *_server, localFolder(u"pane-personal"_qs));
        auto *project = Test::addReadyFolder(_alice, *_server, localFolder(u"pane-project"_qs), projectSpaceId);
        QVERIFY(personal && project);
        QVERIFY(refreshedCounts(accountPage, 2, 0));
        QTRY_COMPARE(folderEntries(accountPage).size(), 2);
        QVERIFY(!addSpace->property("enabled").toBool());
        QCOMPARE(count->property("text").toString(), u"You are synchronizing 2 out of 2 Spaces"_qs);

        auto *entry = entryOf(accountPage, personal);
        QVERIFY(entry);
        auto *pause = viewObject(entry, u"pauseItem"_qs);
        auto *force = viewObject(entry, u"forceSyncItem"_qs);
        QVERIFY(pause && force);
        QCOMPARE(pause->property("text").toString(), u"Pause sync"_qs);
        QVERIFY(force->property("enabled").toBool());
        QVERIFY(QMetaObject::invokeMethod(pause, "triggered"));
        QVERIFY(personal->isSyncPaused());
        QCOMPARE(pause->property("text").toString(), u"Resume sync"_qs);
        QVERIFY(!force->property("enabled").toBool());
        QVERIFY(QMetaObject::invokeMethod(pause, "triggered"));
        QVERIFY(!personal->isSyncPaused());

        // Removing asks first; Cancel keeps the folder.
        QVERIFY(QMetaObject::invokeMethod(viewObject(entry, u"removeSpaceItem"_qs), "triggered"));
        auto *box = DialogAnswerer::instance()->waitForDialog();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), u"Confirm removal of Space"_qs);
        QPointer<QDialog> guard = box;
        Test::click(buttonOf(box, u"Cancel"_qs));
        QTRY_VERIFY(!guard);
        QCOMPARE(_folderMan->folders().size(), 2);

        _folderMan->setSyncEnabled(false);
        for (auto *folder : {personal, project}) {
            _folderMan->removeFolder(folder);
        }
        QTRY_VERIFY(folderEntries(accountPage).isEmpty());
    }

    // A folder whose journal a full disk kept from opening offers "Force sync now" all the same: once there is room,
    // the entry opens the journal and the folder syncs.
    void forceSyncOfAFolderWaitingForItsJournal()
    {
        if (::geteuid() != 0) {
            QSKIP("mounting the small file system needs root");
        }
        auto *accountPage = page(_alice);
        _env->settingsDialog()->setCurrentAccount(_alice->account().data());
        const QString drive = localFolder(u"full-drive"_qs);
        Test::SmallVolume volume(drive, 8 * 1024 * 1024);
        QVERIFY2(volume.isMounted(), strerror(errno));
        const QString local = drive + u"/Personal"_qs;
        QVERIFY(QDir().mkpath(local));
        QVERIFY(volume.fill());
        auto *folder = _folderMan->addFolder(_alice, Test::personalFolderDefinition(_alice, *_server, local));
        QVERIFY(folder);
        // The tests after this one count the folders.
        const auto removeFolder = qScopeGuard([this, folder] {
            _folderMan->setSyncEnabled(false);
            if (_folderMan->folders().contains(folder)) {
                _folderMan->removeFolder(folder);
            }
        });
        QVERIFY(folder->isWaitingForJournal());
        QTRY_VERIFY(entryOf(accountPage, folder));
        auto *entry = entryOf(accountPage, folder);
        const QStringList error = folder->syncResult().errorStrings();
        QCOMPARE(error.size(), 1);
        QCOMPARE(entry->property("errorMsg").toStringList(), error);
        QCOMPARE(entry->property("statusIcon").toString(), glyphOf(SyncResult::SetupError));
        auto *force = viewObject(entry, u"forceSyncItem"_qs);
        auto *menu = viewObject(entry, u"folderMenu"_qs);
        QVERIFY(force && menu);
        QVERIFY(QMetaObject::invokeMethod(entry, "openMenu"));
        QTRY_VERIFY(force->property("visible").toBool());
        QVERIFY(force->property("enabled").toBool());
        QVERIFY(QMetaObject::invokeMethod(menu, "close"));

        QVERIFY(volume.makeRoom());
        QSignalSpy finished(folder, &Folder::syncFinished);
        _folderMan->setSyncEnabled(true);
        QVERIFY(QMetaObject::invokeMethod(force, "triggered"));
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().value<SyncResult>().status(), SyncResult::Success);
        QVERIFY(!folder->isWaitingForJournal());
        // The entry, drawn anew once the folder is ready, shows the folder as it is now, without the error of the
        // full disk.
        const auto shown = [&](const char *name) {
            auto *current = entryOf(accountPage, folder);
            return current ? current->property(name) : QVariant();
        };
        QTRY_COMPARE(shown("statusIcon").toString(), glyphOf(SyncResult::Success));
        QCOMPARE(shown("errorMsg").toStringList(), QStringList());
    }

    // Names and descriptions of spaces come from the server: the folder pane shows them as text and loads
    // nothing they name, not even from a listener that would answer.
    void serverTextAsText()
    {
        auto *accountPage = page(_alice);
        _env->settingsDialog()->setCurrentAccount(_alice->account().data());
        const QUrl listener = _server->otherOrigin();
        QVERIFY(listener.isValid());
        QFile file(Test::sourceDir() + u"/test/support/gui/twospaces.json"_qs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject original = QJsonDocument::fromJson(file.readAll()).object();
        QJsonArray spaces = original.value(u"spaces"_qs).toArray();
        const QString image = u"<img src=\"%1%2.png\" width=\"40\" height=\"40\">"_qs;
        const QString name = u"<b>Demo</b> Project %1"_qs.arg(image.arg(listener.toString(), u"title"_qs));
        const QString description = u"%1 <i>Plans</i> & %2 drawings %3"_qs.arg(
            image.arg(listener.toString(), u"one"_qs), image.arg(listener.toString(), u"two"_qs), image.arg(listener.toString(), u"three"_qs));
        for (qsizetype i = 0; i < spaces.size(); ++i) {
            auto space = spaces.at(i).toObject();
            if (space.value(u"id"_qs).toString() == projectSpaceId) {
                space.insert(u"name"_qs, name);
                space.insert(u"description"_qs, description);
                spaces[i] = space;
            }
        }
        QVERIFY(_server->configure({{u"spaces"_qs, spaces}}));
        auto restore = qScopeGuard([&] { QVERIFY(_server->configure({{u"spaces"_qs, original.value(u"spaces"_qs)}})); });
        QVERIFY(refreshedCounts(accountPage, 0, 2));

        auto *project = Test::addReadyFolder(_alice, *_server, localFolder(u"pane-markup"_qs), projectSpaceId);
        QVERIFY(project);
        auto cleanUp = qScopeGuard([&] {
            _folderMan->setSyncEnabled(false);
            _folderMan->removeFolder(project);
            QTRY_VERIFY(folderEntries(accountPage).isEmpty());
        });
        QTRY_COMPARE(folderEntries(accountPage).size(), 1);
        auto *entry = entryOf(accountPage, project);
        QVERIFY(entry);
        auto *title = qobject_cast<QQuickItem *>(viewObject(entry, u"title"_qs));
        auto *shown = qobject_cast<QQuickItem *>(viewObject(entry, u"description"_qs));
        QVERIFY(title && shown);
        QTRY_COMPARE(shown->property("text").toString(), description);
        QCOMPARE(title->property("text").toString(), name);
        for (auto *label : {title, shown}) {
            QCOMPARE(label->property("textFormat").toInt(), int(Qt::PlainText));
            QVERIFY(label->isVisible());
        }
        auto *view = accountPage->findChild<QmlUtils::HVQuickWidget *>(u"quickWidget"_qs);
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));

        // One image of the view's own engine from the same listener: once it is answered, whatever the labels
        // asked for before would have reached the listener too.
        QQmlComponent component(view->engine());
        component.setData(QStringLiteral("import QtQuick\nImage { source: \"%1probe.png\" }").arg(listener.toString()).toUtf8(), QUrl());
        std::unique_ptr<QQuickItem> probe(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(probe, qPrintable(component.errorString()));
        probe->setParentItem(view->rootObject());
        // Answered: Image.Ready or, for a picture the listener does not have, Image.Error.
        QTRY_VERIFY_WITH_TIMEOUT(probe->property("status").toInt() == 1 || probe->property("status").toInt() == 3, 30000);
        QStringList fetched;
        for (const auto &request : _server->requestsAt(listener)) {
            fetched.append(request.toObject().value(u"url"_qs).toString());
        }
        QCOMPARE(fetched, QStringList{u"/probe.png"_qs});
    }

    // Opening a menu alerts assistive technologies with the menu's name on the pane; Backtab into the pane with
    // "Add Space" disabled reaches the control before it, the last entry, not the list's current one.
    void folderPaneAccessibility()
    {
        auto *accountPage = page(_alice);
        _env->settingsDialog()->setCurrentAccount(_alice->account().data());
        auto *personal = Test::addReadyFolder(_alice, *_server, localFolder(u"a11y-personal"_qs));
        auto *project = Test::addReadyFolder(_alice, *_server, localFolder(u"a11y-project"_qs), projectSpaceId);
        QVERIFY(personal && project);
        QVERIFY(refreshedCounts(accountPage, 2, 0));
        QTRY_COMPARE(folderEntries(accountPage).size(), 2);
        auto *root = viewRoot(accountPage);
        QVERIFY(!viewObject(root, u"addSyncButton"_qs)->property("enabled").toBool());

        static QStringList alerts;
        static QObject *pane = nullptr;
        alerts.clear();
        pane = root;
        // Qt passes events on only while the platform's accessibility is active, which the offscreen one never is.
        auto *accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(accessibility);
        accessibility->setActive(true);
        const auto previous = QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            if (event->type() == QAccessible::Alert && event->object() == pane && event->accessibleInterface()) {
                alerts.append(event->accessibleInterface()->text(QAccessible::Description));
            }
        });
        auto *manage = viewObject(root, u"manageAccountButton"_qs);
        QVERIFY(QMetaObject::invokeMethod(manage, "clicked"));
        QVERIFY(QMetaObject::invokeMethod(viewObject(root, u"accountMenu"_qs), "close"));
        auto *entry = entryOf(accountPage, project);
        QVERIFY(entry);
        QVERIFY(QMetaObject::invokeMethod(entry, "openMenu"));
        QVERIFY(QMetaObject::invokeMethod(viewObject(entry, u"folderMenu"_qs), "close"));
        // The same menu again is told again.
        QVERIFY(QMetaObject::invokeMethod(manage, "clicked"));
        QVERIFY(QMetaObject::invokeMethod(viewObject(root, u"accountMenu"_qs), "close"));
        QAccessible::installUpdateHandler(previous);
        accessibility->setActive(false);
        QCOMPARE(alerts, QStringList({u"Account options Menu"_qs, u"Sync options menu"_qs, u"Account options Menu"_qs}));

        auto entries = folderEntries(accountPage);
        QCOMPARE(entries.size(), 2);
        std::sort(entries.begin(), entries.end(), [](QQuickItem *a, QQuickItem *b) { return a->property("index").toInt() < b->property("index").toInt(); });
        // The first entry is the current one, as after a click on it.
        QVERIFY(viewObject(root, u"listView"_qs)->setProperty("currentIndex", 0));
        auto *lastPane = qobject_cast<QQuickItem *>(viewObject(entries.last(), u"delegatePane"_qs));
        QVERIFY(lastPane);
        auto *view = accountPage->findChild<QmlUtils::HVQuickWidget *>(QStringLiteral("quickWidget"));
        QVERIFY(QMetaObject::invokeMethod(view, "focusLast"));
        QTRY_COMPARE(root->window()->activeFocusItem(), lastPane);

        _folderMan->setSyncEnabled(false);
        for (auto *folder : {personal, project}) {
            _folderMan->removeFolder(folder);
        }
        QTRY_VERIFY(folderEntries(accountPage).isEmpty());
    }

    // The toggle signs a signed-in account out and a signed-out one in again.
    void signInToggle()
    {
        auto bob = Test::connectedAccountState(*_server, u"bob"_qs);
        QVERIFY(bob);
        auto *bobsPage = page(bob);
        QVERIFY(call(bobsPage, "slotToggleSignInState"));
        QCOMPARE(bob->state(), AccountState::SignedOut);
        QCOMPARE(bobsPage->connectionLabel(), u"Signed out"_qs);
        QCOMPARE(QString(bobsPage->accountStateIconGlype()), glyphOf(SyncResult::Offline));
        QVERIFY(!bob->account()->credentials()->ready());
        // The view: "Log in" in the account menu, nothing to reconnect, no count and no "Add Space".
        auto *root = viewRoot(bobsPage);
        QCOMPARE(viewObject(root, u"signInItem"_qs)->property("text").toString(), u"Log in"_qs);
        QVERIFY(!viewObject(root, u"reconnectItem"_qs)->property("enabled").toBool());
        QVERIFY(!viewObject(root, u"spacesCount"_qs)->property("visible").toBool());
        QVERIFY(!viewObject(root, u"addSyncButton"_qs)->property("enabled").toBool());

        QVERIFY(call(bobsPage, "slotToggleSignInState"));
        QVERIFY(bob->state() != AccountState::SignedOut);
        QVERIFY(bobsPage->connectionLabel() != u"Signed out"_qs);
        // Alice stays as she was.
        QCOMPARE(_alice->state(), AccountState::Connected);
        AccountManager::instance()->deleteAccount(bob);
    }

    void removeAccount_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("removed");
        QTest::newRow("cancel") << u"Cancel"_qs << false;
        QTest::newRow("remove") << u"Remove connection"_qs << true;
    }

    // The account goes only for the confirming button, signed out and with the sync of its folder stopped;
    // another account's sync goes on.
    void removeAccount()
    {
        QFETCH(QString, answer);
        QFETCH(bool, removed);
        auto bob = Test::connectedAccountState(*_server, u"bob"_qs);
        QVERIFY(bob);
        const AccountPtr bobsAccount = bob->account();
        QPointer<AccountSettings> bobsPage = page(bob);
        QVERIFY(call(bobsPage, "slotDeleteAccount"));
        auto *box = qobject_cast<QMessageBox *>(DialogAnswerer::instance()->waitForDialog());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), u"Confirm Account Removal"_qs);
        QVERIFY(box->text().contains(bobsAccount->displayNameWithHost()));
        QVERIFY(box->text().contains(u"<b>not</b> delete any files"_qs));
        QPointer<QMessageBox> guard = box;
        Test::click(buttonOf(box, answer));
        QTRY_VERIFY(!guard);

        QCOMPARE(AccountManager::instance()->accounts().contains(bob), !removed);
        QCOMPARE(AccountManager::instance()->accounts().contains(_alice), true);
        QCOMPARE(_env->settingsDialog()->accountSettings(bobsAccount.data()) == nullptr, removed);
        // The account state and its page go on a later turn.
        QTRY_COMPARE(bob.isNull(), removed);
        QCOMPARE(bobsPage.isNull(), removed);
        QCOMPARE(bobsAccount->credentials()->ready(), !removed);
        if (!removed) {
            QCOMPARE(bob->state(), AccountState::Connected);
            AccountManager::instance()->deleteAccount(bob);
        }
    }

    void removeAccountWhileSyncing_data()
    {
        QTest::addColumn<bool>("ownSync");
        QTest::newRow("its own folder syncing") << true;
        QTest::newRow("another account's folder syncing") << false;
    }

    // Removing an account stops the run of its own folder, and only that one.
    void removeAccountWhileSyncing()
    {
        QFETCH(bool, ownSync);
        auto bob = Test::connectedAccountState(*_server, u"bob"_qs);
        QVERIFY(bob);
        auto *bobs = Test::addReadyFolder(bob, *_server, localFolder(u"bob"_qs + QString::number(ownSync)), bobSpaceId);
        auto *alices = Test::addReadyFolder(_alice, *_server, localFolder(u"alice"_qs + QString::number(ownSync)));
        QVERIFY(bobs && alices);
        auto *scheduler = _folderMan->scheduler();
        _folderMan->setSyncEnabled(true);
        QCOMPARE(Test::runNow(bobs), SyncResult::Success);
        QCOMPARE(Test::runNow(alices), SyncResult::Success);
        QTRY_VERIFY_WITH_TIMEOUT(!scheduler->hasCurrentSync(), 30000);
        // The listing stalls, so the run is still going when the account goes.
        QVERIFY(_server->addFault(Test::alwaysFault(u"PROPFIND"_qs, u".*"_qs, {{u"stall"_qs, true}})) >= 0);
        QPointer<Folder> running = ownSync ? bobs : alices;
        scheduler->enqueueFolder(running, SyncScheduler::Priority::High);
        QTRY_COMPARE(scheduler->currentSync(), running.data());
        QSignalSpy errors(&running->syncEngine(), &SyncEngine::syncError);

        QVERIFY(call(page(bob), "slotDeleteAccount"));
        auto *box = DialogAnswerer::instance()->waitForDialog();
        QVERIFY(box);
        Test::click(buttonOf(box, u"Remove connection"_qs));
        QVERIFY(!AccountManager::instance()->accounts().contains(bob));
        if (ownSync) {
            QVERIFY(scheduler->currentSync() != running.data());
            QCOMPARE(errors.count(), 1);
            QCOMPARE(errors.first().first().toString(), u"Aborted due to: Account about to be removed"_qs);
        } else {
            QVERIFY(errors.isEmpty());
            QCOMPARE(scheduler->currentSync(), running.data());
            QVERIFY(alices->isSyncRunning());
        }
        QVERIFY(_server->clearFaults());
        _folderMan->setSyncEnabled(false);
        if (scheduler->hasCurrentSync()) {
            scheduler->terminateCurrentSync(u"test over"_qs);
        }
        for (auto *folder : _folderMan->folders()) {
            _folderMan->removeFolder(folder);
        }
    }

    void urlChange_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }

    // The server's new URL is asked for over the page, once however often it is requested; accepting stores
    // it, asks for the account to be saved and for a restart, in that order, and then closes the question.
    void urlChange()
    {
        QFETCH(bool, accept);
        auto bob = Test::connectedAccountState(*_server, u"bob"_qs);
        QVERIFY(bob);
        const AccountPtr account = bob->account();
        const QUrl oldUrl = account->url();
        const QUrl newUrl(u"https://moved.example.org/"_qs);
        auto *bobsPage = page(bob);
        auto *stack = Test::child<QStackedWidget>(bobsPage, "stackedWidget");
        const int pages = stack->count();

        Q_EMIT account->requestUrlUpdate(newUrl);
        Q_EMIT account->requestUrlUpdate(QUrl(u"https://elsewhere.example.org/"_qs));
        QCOMPARE(stack->count(), pages + 1);
        QPointer<AccountModalWidget> modal = qobject_cast<AccountModalWidget *>(stack->currentWidget());
        QVERIFY(modal);
        auto *dialog = modal->findChild<UpdateUrlDialog *>();
        QVERIFY(dialog);
        QCOMPARE(Test::child<QGroupBox>(modal.data(), "groupBox")->title(), dialog->windowTitle());
        QCOMPARE(_env->settingsDialog()->currentAccount(), account.data());

        QStringList order;
        Test::LogRecorder restarts(u"sync.restartmanager"_qs);
        connect(account.data(), &Account::wantsAccountSaved, this, [&] { order.append(u"saved with "_qs + account->url().toString()); });
        connect(modal, &AccountModalWidget::finished, this, [&] {
            order.append(restarts.matching(QRegularExpression(u"Restarting application"_qs)).isEmpty() ? u"closed"_qs : u"restarted, closed"_qs);
        });
        QVERIFY(QMetaObject::invokeMethod(dialog, accept ? "accepted" : "rejected"));
        const QStringList expected = accept ? QStringList{u"saved with "_qs + newUrl.toString(), u"restarted, closed"_qs} : QStringList{u"closed"_qs};
        QCOMPARE(order, expected);
        QCOMPARE(account->url(), accept ? newUrl : oldUrl);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!modal);
        QCOMPARE(stack->currentWidget(), Test::child<QWidget>(bobsPage, "quickWidget"));

        // A new request is asked for again once the question went.
        Q_EMIT account->requestUrlUpdate(newUrl);
        QCOMPARE(stack->count(), pages + 1);
        AccountManager::instance()->deleteAccount(bob);
    }

    // Modal widgets stack on the page: the newest covers the others, and each that goes shows the one before
    // it, or the view; one added while the account is being set up covers the busy page.
    void modalStack()
    {
        auto *accountPage = page(_alice);
        auto *stack = Test::child<QStackedWidget>(accountPage, "stackedWidget");
        auto *view = Test::child<QWidget>(accountPage, "quickWidget");
        _alice->setSettingUp(true);
        QCOMPARE(stack->currentWidget(), Test::child<QWidget>(accountPage, "loadingPage"));

        QPointer<AccountModalWidget> first = new AccountModalWidget(u"First"_qs, new QLabel(u"first"_qs), nullptr);
        accountPage->addModalWidget(first);
        QCOMPARE(stack->currentWidget(), first.data());
        _alice->setSettingUp(false);
        QPointer<AccountModalWidget> second = new AccountModalWidget(u"Second"_qs, new QLabel(u"second"_qs), nullptr);
        accountPage->addModalWidget(second);
        QCOMPARE(stack->currentWidget(), second.data());

        // The account bar of the window stays off while any modal widget is left, also when one answers twice.
        auto *bar = accountBar();
        QVERIFY(bar);
        QVERIFY(!bar->isEnabled());
        second->reject();
        second->reject();
        QVERIFY(!bar->isEnabled());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!second);
        QCOMPARE(stack->currentWidget(), first.data());
        QVERIFY(!bar->isEnabled());
        first->accept();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QCOMPARE(stack->currentWidget(), view);
        QVERIFY(bar->isEnabled());
    }

    // A plain dialog over the page sits in a box titled like it; without delete-on-close it is still shown, with
    // a warning before and after, and its page goes only with the dialog.
    void legacyDialog()
    {
        auto *accountPage = page(_alice);
        auto *stack = Test::child<QStackedWidget>(accountPage, "stackedWidget");
        Test::LogRecorder log(u"gui.account.settings"_qs);
        QPointer<QDialog> dialog = new QDialog;
        dialog->setWindowTitle(u"Plain question"_qs);
        accountPage->addModalLegacyDialog(dialog, AccountSettings::ModalWidgetSizePolicy::Minimum);
        QCOMPARE(log.matching(QRegularExpression(u"Missing WA_DeleteOnClose! \\([12]\\)"_qs)).size(), 2);
        auto *box = qobject_cast<QGroupBox *>(dialog->parentWidget());
        QVERIFY(box);
        QCOMPARE(box->title(), u"Plain question"_qs);
        QCOMPARE(stack->currentWidget(), box->parentWidget());
        QVERIFY(dialog->isVisible());
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog);
        QCOMPARE(stack->currentWidget(), box->parentWidget());
        delete dialog;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(stack->currentWidget(), Test::child<QWidget>(accountPage, "quickWidget"));
    }

    // A page that goes takes the dialogs over it along while it is still whole: the page's own handler of a
    // dialog's end reads the page. Their going no longer reaches the window, which ends the account's modal itself.
    void pageGoesWithItsDialogs()
    {
        auto bob = Test::connectedAccountState(*_server, u"bob"_qs);
        QVERIFY(bob);
        QPointer<AccountSettings> bobsPage = page(bob);
        QPointer<QDialog> dialog = new QDialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        bobsPage->addModalLegacyDialog(dialog, AccountSettings::ModalWidgetSizePolicy::Expanding);
        QVERIFY(dialog->isVisible());
        QObject *pageObject = bobsPage.data();
        bool pageWholeAtDialogsEnd = false;
        connect(dialog, &QObject::destroyed, this, [&] { pageWholeAtDialogsEnd = qobject_cast<AccountSettings *>(pageObject) != nullptr; });
        QPointer<AccountModalWidget> modal = new AccountModalWidget(u"Question"_qs, new QLabel(u"question"_qs), nullptr);
        bobsPage->addModalWidget(modal);
        auto *bar = accountBar();
        QVERIFY(bar);
        QVERIFY(!bar->isEnabled());

        AccountManager::instance()->deleteAccount(bob);
        QTRY_VERIFY(!bobsPage);
        QVERIFY(!dialog);
        QVERIFY(pageWholeAtDialogsEnd);
        QVERIFY(!modal);
        QVERIFY(bar->isEnabled());
    }

    // New notifications of the server reach the page and the desktop once; marking them read empties both.
    void notifications()
    {
        _desktop->requests.clear();
        auto *accountPage = page(_alice);
        QVERIFY(_server->addNotification(u"Quota"_qs, u"Your quota is nearly used up"_qs, u"alice"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(accountPage->notifications().size(), 1, 10000);
        QCOMPARE(accountPage->notifications().begin()->title(), u"Quota"_qs);
        QTRY_COMPARE(_desktop->texts(u"Quota"_qs), QStringList{u"Your quota is nearly used up"_qs});
        QCOMPARE(_desktop->requests.first().buttons(), QStringList{u"Mark as read"_qs});

        QSignalSpy changed(accountPage, &AccountSettings::notificationsChanged);
        QVERIFY(call(accountPage, "markNotificationsRead"));
        QTRY_VERIFY_WITH_TIMEOUT(accountPage->notifications().isEmpty(), 10000);
        QVERIFY(!changed.isEmpty());
        QVERIFY(_server->notifications(u"alice"_qs).isEmpty());
        // Seen once on the desktop, whatever the polls since.
        QCOMPARE(_desktop->requests.size(), 1);
    }
};

QTEST_MAIN(TestAccountSettings)
#include "tst_accountsettings.moc"
