// The settings pages against real sync folders: what a control writes reaches the folders and their runs.
#include "support/gui/dialoganswerer.h"
#include "support/gui/folderwizardutils.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/guitestutils.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "application/application.h"
#include "common/journal/syncjournaldb.h"
#include "folderwizard/folderwizard.h"
#include "settings/accountmodalwidget/accountmodalwidget.h"
#include "settings/accountsettings/accountsettings.h"
#include "selectivesync/selectivesyncwidget.h"
#include "support/gui/urlrecorder.h"
#include "configfile/configfile.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "networkinformation/networkinformation.h"
#include "platform/registry.h"
#include "scheduling/syncscheduler.h"
#include "settings/generalsettings/generalsettings.h"
#include "settings/ignorelisteditor/ignorelisteditor.h"
#include "settings/networksettings/networksettings.h"
#include "settings/settingsdialog/settingsdialog.h"
#include "syncengine/syncengine.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <optional>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeWidget>

#include <memory>

using namespace HVX;
using namespace std::chrono_literals;
using Test::DialogAnswerer;

namespace {

// One flag of each stored folder definition, in order.
QList<bool> storedFlags(const QString &key, bool fallback)
{
    QList<bool> flags;
    auto settings = ConfigFile::makeQSettings();
    const int size = settings.beginReadArray(QStringLiteral("Folders"));
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        flags.append(settings.value(key, fallback).toBool());
    }
    return flags;
}

// The requests of one method to a path below a space, logged since the log was cleared.
int requestsFor(Test::TestServer &server, const QByteArray &method, const QString &pathEnd)
{
    int count = 0;
    const QJsonArray log = server.requestLog();
    for (const auto &entry : log) {
        const QJsonObject request = entry.toObject();
        const QString path = QUrl(request.value(u"url"_qs).toString()).path(QUrl::FullyDecoded);
        if (request.value(u"method"_qs).toString().toUtf8() == method && path.endsWith(pathEnd)) {
            ++count;
        }
    }
    return count;
}

// Calls an action that the account page offers its QML view.
bool call(AccountSettings *page, const char *slot)
{
    return QMetaObject::invokeMethod(page, slot);
}

// The same for an action on a folder.
bool act(AccountSettings *page, const char *slot, Folder *folder)
{
    return QMetaObject::invokeMethod(page, slot, Q_ARG(HVX::Folder *, folder));
}

SyncJournalErrorBlacklistRecord blacklisted(const QString &file)
{
    SyncJournalErrorBlacklistRecord record;
    record._file = file;
    record._errorString = u"Server replied with an error"_qs;
    record._retryCount = 3;
    record._ignoreDuration = 3600;
    record._lastTryModtime = 1;
    record._lastTryTime = QDateTime::currentSecsSinceEpoch();
    return record;
}

}

class TestSettingsFolders : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    std::unique_ptr<Test::TestServer> _server;
    AccountStatePtr _alice;
    std::unique_ptr<FolderMan> _folderMan;
    std::unique_ptr<QTemporaryDir> _local;

    QString local(const QString &name) const { return QDir(_local->path()).canonicalPath() + QLatin1Char('/') + name + QLatin1Char('/'); }

    // The personal and the project space as two folders, loaded and synchronised once; the first synchronises
    // hidden files, the second does not.
    bool twoFolders()
    {
        auto settings = ConfigFile::makeQSettings();
        settings.remove(u"Folders"_qs);
        settings.beginWriteArray(u"Folders"_qs);
        int i = 0;
        for (const auto &[spaceId, name, ignoreHidden] : {std::tuple{Test::TestServer::personalSpaceId, u"alice"_qs, false}, std::tuple{Test::TestServer::projectSpaceId, u"project"_qs, true}}) {
            FolderDefinition d(_alice->account()->uuid(), _server->davUrl(spaceId), spaceId, name);
            d.setLocalPath(local(name));
            d.journalPath = u".sync_journal.db"_qs;
            d.ignoreHiddenFiles = ignoreHidden;
            QDir().mkpath(d.localPath());
            settings.setArrayIndex(i++);
            FolderDefinition::save(settings, d);
        }
        settings.endArray();
        settings.sync();
        if (_folderMan->loadFolders() != 2) {
            return false;
        }
        for (auto *folder : _folderMan->folders()) {
            if (!Test::waitUntilReady(folder)) {
                return false;
            }
        }
        _folderMan->setSyncEnabled(true);
        for (auto *folder : _folderMan->folders()) {
            if (runNow(folder) != SyncResult::Success) {
                return false;
            }
        }
        return true;
    }

    Folder *folder(int i) { return _folderMan->folders().at(i); }

    // Waits until no sync runs, so that the next finished run is one started after the test's change.
    bool idle()
    {
        return QTest::qWaitFor([this] { return !_folderMan->scheduler()->hasCurrentSync(); }, 60000);
    }

    // A local file written as the folder watcher would report it.
    bool writeLocal(Folder *folder, const QString &name, const QByteArray &content)
    {
        const QString path = folder->path() + name;
        if (!Test::writeFile(path, content)) {
            return false;
        }
        folder->slotWatchedPathsChanged({path}, Folder::ChangeReason::Other);
        return true;
    }

    SyncResult::Status runNow(Folder *folder)
    {
        if (!idle()) {
            return SyncResult::Undefined;
        }
        // Started from the event loop: the run cannot end before the wait begins.
        _folderMan->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::High);
        return Test::waitForRun(folder);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The program's settings window, with the general settings page the program shows.
        _env = std::make_unique<Test::GuiTestEnvironment>(Test::GuiTestEnvironment::Window::SettingsDialog);
        QVERIFY(_env->isValid());
        PlatformLayer::Registry::setDirectory(_env->configPath() + u"/registry"_qs);
        _server = Test::startServer(false);
        QVERIFY(_server);
        SyncEngine::minimumFileAgeForUpload = 0s;
        _alice = Test::connectedAccountState(*_server);
        QVERIFY(_alice);
    }

    void init()
    {
        DialogAnswerer::instance()->clear();
        QVERIFY(_server->reset({{u"alice"_qs, {{u"notes.txt"_qs, "notes"}}}, {u"project"_qs, {{u"spec.txt"_qs, "spec"}}}}));
        _local = std::make_unique<QTemporaryDir>();
        _folderMan = FolderMan::createInstance();
        QVERIFY(twoFolders());
        _server->clearRequestLog();
    }

    void cleanup()
    {
        _folderMan.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(_server->clearFaults());
        NetworkInformation::instance()->setSystemStateForTesting({});
        for (const QString &key : {u"BWLimit"_qs, u"pauseWhenMetered"_qs}) {
            ConfigFile::makeQSettings().remove(key);
        }
    }

    // Showing the page leaves every folder as it is, though they differ; the box sets them all alike, and the
    // runs follow it.
    void hiddenFiles()
    {
        GeneralSettings page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.hide();
        page.show();
        auto *box = Test::child<QCheckBox>(&page, "syncHiddenFilesCheckBox");
        // The first folder speaks for all.
        QVERIFY(box->isChecked());
        QCOMPARE(storedFlags(u"ignoreHiddenFiles"_qs, true), (QList<bool>{false, true}));
        QVERIFY(!folder(0)->ignoreHiddenFiles());
        QVERIFY(folder(1)->ignoreHiddenFiles());

        Test::click(box);
        QCOMPARE(storedFlags(u"ignoreHiddenFiles"_qs, true), (QList<bool>{true, true}));
        Test::click(box);
        QCOMPARE(storedFlags(u"ignoreHiddenFiles"_qs, true), (QList<bool>{false, false}));
        QVERIFY(folder(1)->ignoreHiddenFiles() == false);

        QVERIFY(writeLocal(folder(1), u".hidden-note"_qs, "hidden"));
        QCOMPARE(runNow(folder(1)), SyncResult::Success);
        QCOMPARE(_server->metadata(u"project"_qs, u".hidden-note"_qs).value(u"size"_qs).toInt(), 6);

        Test::click(box);
        QVERIFY(writeLocal(folder(1), u".second-note"_qs, "hidden"));
        QCOMPARE(runNow(folder(1)), SyncResult::Success);
        QVERIFY(_server->metadata(u"project"_qs, u".second-note"_qs).isEmpty());
    }

    void bandwidthLimit_data()
    {
        QTest::addColumn<bool>("download");
        QTest::newRow("download") << true;
        QTest::newRow("upload") << false;
    }

    // A manual limit set on the page holds the next run's transfer to it.
    void bandwidthLimit()
    {
        QFETCH(bool, download);
        NetworkSettings page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const char *button = download ? "downloadLimitRadioButton" : "uploadLimitRadioButton";
        auto *spin = Test::child<QSpinBox>(&page, download ? "downloadSpinBox" : "uploadSpinBox");
        Test::click(Test::child<QRadioButton>(&page, button));
        spin->selectAll();
        QTest::keyClicks(spin, u"250"_qs);
        QCOMPARE(download ? ConfigFile().downloadLimit() : ConfigFile().uploadLimit(), 250);

        // 1 MB at 250 kB/s: at least two seconds, however fast the machine.
        const QByteArray content(1000000, 'z');
        if (download) {
            QVERIFY(!_server->putRemoteFile(u"project"_qs, u"big.bin"_qs, content).isEmpty());
        } else {
            QVERIFY(writeLocal(folder(1), u"big.bin"_qs, content));
        }
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(runNow(folder(1)), SyncResult::Success);
        QVERIFY2(timer.elapsed() >= 2000, qPrintable(QString::number(timer.elapsed())));
        if (download) {
            QCOMPARE(Test::readFile(local(u"project"_qs) + u"big.bin"_qs), content);
            QCOMPARE(requestsFor(*_server, "GET", u"/big.bin"_qs), 1);
        } else {
            QCOMPARE(_server->metadata(u"project"_qs, u"big.bin"_qs).value(u"size"_qs).toInt(), content.size());
        }
    }

    // With the pause on a metered connection, a queued sync waits until the box is cleared.
    void meteredPause()
    {
        NetworkInformation::instance()->setSystemStateForTesting(NetworkInformation::SystemState{QNetworkInformation::Reachability::Online, true, false});
        NetworkSettings page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *box = Test::child<QCheckBox>(&page, "pauseSyncWhenMeteredCheckbox");
        Test::click(box);
        QVERIFY(ConfigFile().pauseSyncWhenMetered());

        QVERIFY(idle());
        QSignalSpy finished(folder(0), &Folder::syncFinished);
        _folderMan->scheduler()->enqueueFolder(folder(0), SyncScheduler::Priority::Low);
        QTest::qWait(300);
        QVERIFY(finished.isEmpty());
        QVERIFY(_folderMan->scheduler()->isFolderQueued(folder(0)));

        Test::click(box);
        QVERIFY(!ConfigFile().pauseSyncWhenMetered());
        QVERIFY(finished.wait(60000));
    }

    // A pattern added in the editor keeps matching files out of every ready folder's next run, which is queued
    // at once and lists both trees whole.
    void ignoreListReachesTheFolders()
    {
        // Not synchronised before the editor is closed; the files are found by the full local discovery
        // that the editor asks for.
        _folderMan->setSyncEnabled(false);
        QVERIFY(idle());
        QVERIFY(Test::writeFile(local(u"project"_qs) + u"draft.tmp"_qs, "draft"));
        QVERIFY(Test::writeFile(local(u"project"_qs) + u"keep.txt"_qs, "keep"));

        IgnoreListEditor editor;
        editor.show();
        QTest::mouseClick(Test::child<QPushButton>(&editor, "addPushButton"), Qt::LeftButton);
        auto *input = qobject_cast<QInputDialog *>(DialogAnswerer::instance()->waitForDialog());
        QVERIFY(input);
        input->setTextValue(u"*.tmp"_qs);
        QVERIFY(DialogAnswerer::press(input, QDialogButtonBox::Ok));

        QSignalSpy finished(folder(1), &Folder::syncFinished);
        // Read as the run ends: the watcher's report of the new files queues a follow-up run that starts then.
        std::optional<SyncEngine::LocalDiscoveryStyle> style;
        connect(
            folder(1), &Folder::syncFinished, this, [&style, this] { style = folder(1)->syncEngine().lastLocalDiscoveryStyle(); },
            Qt::SingleShotConnection);
        QVERIFY(DialogAnswerer::press(&editor, QDialogButtonBox::Ok));
        QVERIFY(_folderMan->scheduler()->isFolderQueued(folder(0)));
        QVERIFY(_folderMan->scheduler()->isFolderQueued(folder(1)));
        QCOMPARE(folder(1)->journalDb()->getFileRecord(QString()).isValid(), false);
        _folderMan->setSyncEnabled(true);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().value<SyncResult>().status(), SyncResult::Success);
        QVERIFY(!_server->metadata(u"project"_qs, u"keep.txt"_qs).isEmpty());
        QVERIFY(_server->metadata(u"project"_qs, u"draft.tmp"_qs).isEmpty());
        QCOMPARE(style, SyncEngine::Full);
        QCOMPARE(Test::readFile(ConfigFile().excludeFile(ConfigFile::UserScope)), QByteArray("*.tmp\n"));
    }

    // The trash option of the settings window's general page reaches the folders' sync options, though the
    // folder manager was made after the window.
    void moveToTrash()
    {
        auto *window = _env->settingsDialog();
        window->setCurrentPage(SettingsDialog::SettingsPage::Settings);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *page = window->generalSettings();
        QVERIFY(!folder(0)->syncEngine().syncOptions()._moveToTrash);
        Test::click(Test::child<QCheckBox>(page, "moveToTrashCheckBox"));
        QVERIFY(folder(0)->syncEngine().syncOptions()._moveToTrash);
        QVERIFY(folder(1)->syncEngine().syncOptions()._moveToTrash);
        Test::click(Test::child<QCheckBox>(page, "moveToTrashCheckBox"));
        QVERIFY(!folder(1)->syncEngine().syncOptions()._moveToTrash);
        window->hide();
    }
    // Pausing a folder that is not running asks nothing; resuming queues the folder at Low and makes its next
    // run list the whole local tree. The pause is stored with the folder list when the folders are unloaded.
    void pauseAndResume()
    {
        AccountSettings page(_alice, nullptr);
        QVERIFY(idle());
        QVERIFY(act(&page, "slotEnableCurrentFolder", folder(1)));
        QVERIFY(folder(1)->isSyncPaused());
        QVERIFY(DialogAnswerer::instance()->dialogs().isEmpty());
        QVERIFY(!_folderMan->scheduler()->isFolderQueued(folder(1)));

        // Held back, so that the queue can be read.
        _folderMan->setSyncEnabled(false);
        QVERIFY(act(&page, "slotEnableCurrentFolder", folder(1)));
        QVERIFY(!folder(1)->isSyncPaused());
        QCOMPARE(_folderMan->scheduler()->queuedPriority(folder(1)), SyncScheduler::Priority::Low);
        QSignalSpy finished(folder(1), &Folder::syncFinished);
        _folderMan->setSyncEnabled(true);
        QVERIFY(finished.wait(60000));
        QCOMPARE(folder(1)->syncEngine().lastLocalDiscoveryStyle(), SyncEngine::Full);

        QVERIFY(idle());
        QVERIFY(act(&page, "slotEnableCurrentFolder", folder(0)));
        _folderMan->unloadAndDeleteAllFolders();
        QCOMPARE(storedFlags(u"paused"_qs, false), (QList<bool>{true, false}));
    }

    void pauseRunning_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<QDialogButtonBox::StandardButton>("answer");
        QTest::addColumn<bool>("paused");
        QTest::newRow("from the menu") << true << QDialogButtonBox::NoButton << true;
        QTest::newRow("asked, yes") << false << QDialogButtonBox::Yes << true;
        QTest::newRow("asked, no") << false << QDialogButtonBox::No << false;
    }

    // A folder whose run is going: the menu stops it at once, the plain call asks first and only Yes stops it.
    void pauseRunning()
    {
        QFETCH(bool, fromMenu);
        QFETCH(QDialogButtonBox::StandardButton, answer);
        QFETCH(bool, paused);
        AccountSettings page(_alice, nullptr);
        QVERIFY(idle());
        // The listing stalls, so the run is still going when the user pauses.
        QVERIFY(_server->addFault(Test::alwaysFault(u"PROPFIND"_qs, u".*"_qs, {{u"stall"_qs, true}})) >= 0);
        _folderMan->scheduler()->enqueueFolder(folder(0), SyncScheduler::Priority::High);
        QTRY_COMPARE(_folderMan->scheduler()->currentSync(), folder(0));

        if (fromMenu) {
            QVERIFY(QMetaObject::invokeMethod(&page, "slotEnableCurrentFolder", Q_ARG(HVX::Folder *, folder(0)), Q_ARG(bool, true)));
            QVERIFY(DialogAnswerer::instance()->dialogs().isEmpty());
        } else {
            QVERIFY(act(&page, "slotEnableCurrentFolder", folder(0)));
            auto *box = qobject_cast<QMessageBox *>(DialogAnswerer::instance()->waitForDialog());
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), u"Sync Running"_qs);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
            // Nothing happens before the answer.
            QVERIFY(!folder(0)->isSyncPaused());
            QVERIFY(DialogAnswerer::press(box, answer));
        }
        QCOMPARE(folder(0)->isSyncPaused(), paused);
        QCOMPARE(_folderMan->scheduler()->currentSync() == folder(0), !paused);
        QVERIFY(_server->clearFaults());
        if (paused) {
            QVERIFY(act(&page, "slotEnableCurrentFolder", folder(0)));
        } else {
            _folderMan->scheduler()->terminateCurrentSync(u"test over"_qs);
        }
    }

    // A forced sync stops the running one, which is queued again at Low, empties the forced folder's error
    // blacklist, and runs the forced folder first, listing its whole local tree.
    void forceSync()
    {
        AccountSettings page(_alice, nullptr);
        QVERIFY(idle());
        folder(1)->journalDb()->setErrorBlacklistEntry(blacklisted(u"spec.txt"_qs));
        QVERIFY(folder(1)->journalDb()->errorBlacklistEntry(u"spec.txt"_qs).isValid());
        QVERIFY(_server->addFault(Test::alwaysFault(u"PROPFIND"_qs, u".*"_qs, {{u"stall"_qs, true}})) >= 0);
        _folderMan->scheduler()->enqueueFolder(folder(0), SyncScheduler::Priority::High);
        QTRY_COMPARE(_folderMan->scheduler()->currentSync(), folder(0));

        QStringList started;
        for (auto *f : {folder(0), folder(1)}) {
            connect(f, &Folder::isSyncRunningChanged, this, [&started, f] {
                if (f->isSyncRunning()) {
                    started.append(f->displayName());
                }
            });
        }
        QVERIFY(act(&page, "slotForceSyncCurrentFolder", folder(1)));
        // Done before the scheduler's next turn.
        QVERIFY(!folder(1)->journalDb()->errorBlacklistEntry(u"spec.txt"_qs).isValid());
        QCOMPARE(_folderMan->scheduler()->currentSync(), nullptr);
        QCOMPARE(_folderMan->scheduler()->queuedPriority(folder(0)), SyncScheduler::Priority::Low);
        QCOMPARE(_folderMan->scheduler()->queuedPriority(folder(1)), SyncScheduler::Priority::High);
        QVERIFY(_folderMan->scheduler()->isRunning());
        QVERIFY(_server->clearFaults());

        QCOMPARE(Test::waitForRun(folder(1)), SyncResult::Success);
        QCOMPARE(folder(1)->syncEngine().lastLocalDiscoveryStyle(), SyncEngine::Full);
        QCOMPARE(Test::waitForRun(folder(0)), SyncResult::Success);
        QCOMPARE(started, (QStringList{folder(1)->displayName(), folder(0)->displayName()}));
        disconnect(folder(0), &Folder::isSyncRunningChanged, this, nullptr);
        disconnect(folder(1), &Folder::isSyncRunningChanged, this, nullptr);
    }

    void forceSyncMetered_data()
    {
        QTest::addColumn<QDialogButtonBox::StandardButton>("answer");
        QTest::newRow("yes") << QDialogButtonBox::Yes;
        QTest::newRow("no") << QDialogButtonBox::No;
    }

    // On a metered connection that pauses syncing, a forced sync asks first; No leaves everything as it was.
    void forceSyncMetered()
    {
        QFETCH(QDialogButtonBox::StandardButton, answer);
        AccountSettings page(_alice, nullptr);
        QVERIFY(idle());
        // Metered first and the pause then, so the account stays connected: a switch to a metered connection
        // would take it to Connecting, where its folders sync no more.
        NetworkInformation::instance()->setSystemStateForTesting(NetworkInformation::SystemState{QNetworkInformation::Reachability::Online, true, false});
        ConfigFile().setPauseSyncWhenMetered(true);
        QCOMPARE(_alice->state(), AccountState::Connected);
        folder(1)->journalDb()->setErrorBlacklistEntry(blacklisted(u"spec.txt"_qs));
        QVERIFY(act(&page, "slotForceSyncCurrentFolder", folder(1)));
        auto *box = qobject_cast<QMessageBox *>(DialogAnswerer::instance()->waitForDialog());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), u"Internet connection is metered"_qs);
        QCOMPARE(box->parentWidget(), Application::settingsDialogIfAny());
        QVERIFY(!_folderMan->scheduler()->isFolderQueued(folder(1)));
        QVERIFY(DialogAnswerer::press(box, answer));
        const bool forced = answer == QDialogButtonBox::Yes;
        QCOMPARE(_folderMan->scheduler()->isFolderQueued(folder(1)), forced);
        QCOMPARE(folder(1)->journalDb()->errorBlacklistEntry(u"spec.txt"_qs).isValid(), !forced);
        folder(1)->journalDb()->wipeErrorBlacklist();
    }

    void selectiveSync_data()
    {
        QTest::addColumn<QDialogButtonBox::StandardButton>("answer");
        QTest::addColumn<bool>("uncheck");
        QTest::newRow("ok, one left out") << QDialogButtonBox::Ok << true;
        QTest::newRow("ok, unchanged") << QDialogButtonBox::Ok << false;
        QTest::newRow("cancel") << QDialogButtonBox::Cancel << true;
    }

    // "Choose what to sync" over the page: Ok writes the folders left out into the journal, also when nothing
    // changed, and forces a sync; Cancel writes nothing.
    void selectiveSync()
    {
        QFETCH(QDialogButtonBox::StandardButton, answer);
        QFETCH(bool, uncheck);
        for (const QString &name : {u"A/a.txt"_qs, u"B/b.txt"_qs}) {
            QVERIFY(!_server->putRemoteFile(u"alice"_qs, name, "content").isEmpty());
        }
        QVERIFY(idle());
        folder(0)->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {u"old/"_qs});
        AccountSettings page(_alice, nullptr);
        page.show();
        _folderMan->setSyncEnabled(false);
        QVERIFY(act(&page, "showSelectiveSyncDialog", folder(0)));
        auto *stack = Test::child<QStackedWidget>(&page, "stackedWidget");
        QPointer<AccountModalWidget> modal = qobject_cast<AccountModalWidget *>(stack->currentWidget());
        QVERIFY(modal);
        QCOMPARE(Test::child<QGroupBox>(modal.data(), "groupBox")->title(), u"Choose what to sync"_qs);
        auto *tree = modal->findChild<QTreeWidget *>();
        QVERIFY(tree);
        QTRY_VERIFY_WITH_TIMEOUT(tree->topLevelItem(0) && tree->topLevelItem(0)->childCount() == 2, 30000);
        QCOMPARE(tree->topLevelItem(0)->text(0), folder(0)->displayName());
        if (uncheck) {
            auto *top = tree->topLevelItem(0);
            (top->child(0)->text(0) == u"B"_qs ? top->child(0) : top->child(1))->setCheckState(0, Qt::Unchecked);
        }
        auto *buttons = Test::child<QDialogButtonBox>(modal.data(), "buttonBox");
        Test::click(buttons->button(answer));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!modal);
        QCOMPARE(stack->currentWidget(), Test::child<QWidget>(&page, "quickWidget"));

        bool ok = false;
        const auto list = folder(0)->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok);
        QVERIFY(ok);
        if (answer == QDialogButtonBox::Cancel) {
            QCOMPARE(list, QSet<QString>{u"old/"_qs});
            QVERIFY(!_folderMan->scheduler()->isFolderQueued(folder(0)));
            _folderMan->setSyncEnabled(true);
            return;
        }
        // The forced sync starts the scheduler again.
        QCOMPARE(list, uncheck ? QSet<QString>{u"B/"_qs} : QSet<QString>{});
        QCOMPARE(Test::waitForRun(folder(0)), SyncResult::Success);
        QVERIFY(QFile::exists(local(u"alice"_qs) + u"A/a.txt"_qs));
        QCOMPARE(QFile::exists(local(u"alice"_qs) + u"B/b.txt"_qs), !uncheck);
    }

    void addSpaceWizardEnds_data()
    {
        QTest::addColumn<int>("end");
        QTest::newRow("cancelled") << 0;
        QTest::newRow("closed") << 1;
        QTest::newRow("gone with the page") << 2;
    }

    // While the wizard is open nothing starts; however it ends without an answer, syncing is switched on again.
    void addSpaceWizardEnds()
    {
        QFETCH(int, end);
        auto page = std::make_unique<AccountSettings>(_alice, nullptr);
        page->show();
        QVERIFY(idle());
        QVERIFY(call(page.get(), "slotAddFolder"));
        QVERIFY(!_folderMan->scheduler()->isRunning());
        QPointer<FolderWizard> wizard = page->findChild<FolderWizard *>();
        QVERIFY(wizard);
        QCOMPARE(wizard->windowTitle(), u"Add Space"_qs);
        QVERIFY(wizard->testAttribute(Qt::WA_DeleteOnClose));
        auto *box = qobject_cast<QGroupBox *>(wizard->parentWidget());
        QVERIFY(box);
        QCOMPARE(box->title(), u"Add Space"_qs);
        QCOMPARE(box->parentWidget()->layout()->contentsMargins(), QMargins(50, 50, 50, 50));
        switch (end) {
        case 0:
            wizard->reject();
            break;
        case 1:
            wizard->close();
            break;
        case 2:
            page.reset();
            break;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!wizard);
        QVERIFY(_folderMan->scheduler()->isRunning());
        // Two folders, as before.
        QCOMPARE(_folderMan->folders().size(), 2);
    }

    void addSpaceAccepted_data()
    {
        QTest::addColumn<bool>("leaveOut");
        QTest::newRow("everything") << false;
        QTest::newRow("one folder left out") << true;
    }

    // The wizard's answer adds the space as a folder of the account: the folder list stores it, its journal
    // holds the folders left out (and "/" as the only folder taken in) when there are any, and syncing is on
    // again with every folder queued.
    void addSpaceAccepted()
    {
        QFETCH(bool, leaveOut);
        for (const QString &name : {u"A/a.txt"_qs, u"B/b.txt"_qs}) {
            QVERIFY(!_server->putRemoteFile(u"project"_qs, name, "content").isEmpty());
        }
        QVERIFY(idle());
        _folderMan->removeFolder(folder(1));
        QCOMPARE(_folderMan->folders().size(), 1);
        AccountSettings page(_alice, nullptr);
        page.show();
        QVERIFY(call(&page, "slotAddFolder"));
        auto *wizard = page.findChild<FolderWizard *>();
        QVERIFY(wizard);
        const QString root = QDir(_local->path()).canonicalPath() + u"/Spaces"_qs;
        if (wizard->currentId() == FolderWizard::Page_Source) {
            QVERIFY(QDir().mkpath(root));
            Test::child<QLineEdit>(wizard, "localFolderLineEdit")->setText(root);
            Test::click(wizard->button(QWizard::NextButton));
        }
        QCOMPARE(wizard->currentId(), int(FolderWizard::Page_Space));
        QVERIFY(Test::clickSpace(*wizard, u"Demo Project"_qs));
        Test::click(wizard->button(QWizard::NextButton));
        QCOMPARE(wizard->currentId(), int(FolderWizard::Page_SelectiveSync));
        auto *tree = wizard->currentPage()->findChild<QTreeWidget *>();
        QVERIFY(tree);
        QTRY_VERIFY_WITH_TIMEOUT(tree->topLevelItem(0) && tree->topLevelItem(0)->childCount() == 2, 30000);
        if (leaveOut) {
            auto *top = tree->topLevelItem(0);
            (top->child(0)->text(0) == u"B"_qs ? top->child(0) : top->child(1))->setCheckState(0, Qt::Unchecked);
        }
        QVERIFY(!_folderMan->scheduler()->isRunning());
        Test::click(wizard->button(QWizard::FinishButton));

        QCOMPARE(_folderMan->folders().size(), 2);
        auto *added = _folderMan->folders().last();
        QCOMPARE(added->definition().spaceId(), Test::TestServer::projectSpaceId);
        QVERIFY(_folderMan->scheduler()->isRunning());
        // Every folder that can sync; the new one follows once its back end is ready.
        QVERIFY(_folderMan->scheduler()->isFolderQueued(folder(0)) || _folderMan->scheduler()->currentSync() == folder(0));
        auto settings = ConfigFile::makeQSettings();
        QCOMPARE(settings.beginReadArray(u"Folders"_qs), 2);
        settings.endArray();

        bool ok = false;
        const auto excluded = added->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok);
        QVERIFY(ok);
        QCOMPARE(excluded, leaveOut ? QSet<QString>{u"B/"_qs} : QSet<QString>{});
        QCOMPARE(added->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, &ok),
            leaveOut ? QSet<QString>{u"/"_qs} : QSet<QString>{});

        QVERIFY(Test::waitUntilReady(added));
        QCOMPARE(runNow(added), SyncResult::Success);
        QVERIFY(QFile::exists(added->path() + u"A/a.txt"_qs));
        QCOMPARE(QFile::exists(added->path() + u"B/b.txt"_qs), !leaveOut);
    }

    // Opening a folder in the browser shows its private link on the server.
    void openFolder()
    {
        Test::UrlRecorder browser;
        folder(1)->openInWebBrowser();
        QTRY_COMPARE(browser.urls().size(), 1);
        QCOMPARE(browser.urls().first().host(), _server->url().host());
        QCOMPARE(browser.urls().first().port(), _server->url().port());
    }
};

QTEST_MAIN(TestSettingsFolders)
#include "tst_settingsfolders.moc"
