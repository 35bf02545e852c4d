// The settings pages against real sync folders: what a control writes reaches the folders and their runs.
#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/guitestutils.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "application/application.h"
#include "configfile/configfile.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "networkinformation/networkinformation.h"
#include "platform/registry.h"
#include "scheduling/syncscheduler.h"
#include "settings/generalsettings/generalsettings.h"
#include "settings/ignorelisteditor/ignorelisteditor.h"
#include "settings/networksettings/networksettings.h"
#include "syncengine/syncengine.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <optional>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include <memory>

using namespace HVX;
using namespace std::chrono_literals;
using Test::DialogAnswerer;

namespace {

QList<bool> storedHiddenFlags()
{
    QList<bool> flags;
    auto settings = ConfigFile::makeQSettings();
    const int size = settings.beginReadArray(QStringLiteral("Folders"));
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        flags.append(settings.value(u"ignoreHiddenFiles"_qs, true).toBool());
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
        _env = std::make_unique<Test::GuiTestEnvironment>();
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
        QCOMPARE(storedHiddenFlags(), (QList<bool>{false, true}));
        QVERIFY(!folder(0)->ignoreHiddenFiles());
        QVERIFY(folder(1)->ignoreHiddenFiles());

        Test::click(box);
        QCOMPARE(storedHiddenFlags(), (QList<bool>{true, true}));
        Test::click(box);
        QCOMPARE(storedHiddenFlags(), (QList<bool>{false, false}));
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

    // The trash option reaches the folders' sync options once the settings window passes it on.
    void moveToTrash()
    {
        GeneralSettings page;
        connect(&page, &GeneralSettings::syncOptionsChanged, _folderMan.get(), &FolderMan::slotReloadSyncOptions);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!folder(0)->syncEngine().syncOptions()._moveToTrash);
        Test::click(Test::child<QCheckBox>(&page, "moveToTrashCheckBox"));
        QVERIFY(folder(0)->syncEngine().syncOptions()._moveToTrash);
        QVERIFY(folder(1)->syncEngine().syncOptions()._moveToTrash);
        Test::click(Test::child<QCheckBox>(&page, "moveToTrashCheckBox"));
        QVERIFY(!folder(1)->syncEngine().syncOptions()._moveToTrash);
    }
};

QTEST_MAIN(TestSettingsFolders)
#include "tst_settingsfolders.moc"
