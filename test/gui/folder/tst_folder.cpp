#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/logrecorder.h"
#include "support/gui/notificationrecorder.h"
#include "support/gui/syncfolderfixture.h"
#include "support/smallvolume.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "accountmanager/accountmanager.h"
#include "application/application.h"
#include "common/journal/syncjournaldb.h"
#include "configfile/configfile.h"
#include "filesystem/filesystem.h"
#include "filesystem/recordedstate.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "folderwatcher/folderwatcher.h"
#include "folderwatcher/folderwatcherprivate.h"
#include "lockwatcher/lockwatcher.h"
#include "platform/files.h"
#include "platform/volumes.h"
#include "scheduling/syncscheduler.h"
#include "shellclient.h"
#include "socketapi/socketapi.h"
#include "syncengine/syncengine.h"
#include "theme/theme.h"
#include "graphapi/spacesmanager.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QMessageBox>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
const QString personal = QStringLiteral("alice");

QString syncActivity()
{
    return QStringLiteral("Sync Activity");
}

QString readUtf16File(const QString &path)
{
    const QByteArray data = Test::readFile(path);
    if (!data.startsWith("\xff\xfe")) {
        return {};
    }
    return QStringDecoder(QStringDecoder::Utf16LE)(data.mid(2));
}

uint32_t attributesOf(const QString &path)
{
    return PlatformLayer::Files::attributes(FileSystem::toFilesystemPath(path)).value_or(0);
}

// A small memory drive, mounted in a folder of its own and bound onto a sync folder: the sync folder's mount goes
// lazily, as that of an unplugged drive does, leaving the empty mount point, and comes back with the same drive,
// or with what it holds under another device number. Mounting needs root.
class BoundDrive
{
public:
    BoundDrive(const QString &store, const QString &mountPoint)
        : _mountPoint(mountPoint)
    {
        if (mountStore(store) && mountAgain()) {
            // The free-space check takes it for a large drive.
            PlatformLayer::Volumes::setFreeSpaceForTesting(_mountPoint, 1000LL * 1000 * 1000 * 1000);
        }
    }
    ~BoundDrive()
    {
        unmount();
        if (!_stores.isEmpty()) {
            PlatformLayer::Volumes::setFreeSpaceForTesting(_mountPoint, -1);
        }
        for (const QString &store : std::as_const(_stores)) {
            ::umount2(QFile::encodeName(store).constData(), MNT_DETACH);
        }
    }
    bool isMounted() const { return _bound; }
    // Where the drive's contents are, also while it is not bound.
    QString store() const { return _stores.last(); }
    bool unmount()
    {
        _bound = _bound && ::umount2(QFile::encodeName(_mountPoint).constData(), MNT_DETACH) != 0;
        return !_bound;
    }
    bool mountAgain()
    {
        _bound = ::mount(QFile::encodeName(_stores.last()).constData(), QFile::encodeName(_mountPoint).constData(), nullptr, MS_BIND, nullptr) == 0;
        return _bound;
    }
    // The same contents, times kept, on another memory drive bound in its place.
    bool mountAgainUnderAnotherNumber(const QString &store)
    {
        const auto from = FileSystem::toFilesystemPath(_stores.last());
        const auto to = FileSystem::toFilesystemPath(store);
        if (!mountStore(store)) {
            return false;
        }
        std::error_code ec;
        std::filesystem::copy(from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
        for (auto it = std::filesystem::recursive_directory_iterator(from, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!FileSystem::setModTime(to / it->path().lexically_relative(from), FileSystem::getModTime(it->path()))) {
                return false;
            }
        }
        return !ec && mountAgain();
    }

private:
    bool mountStore(const QString &store)
    {
        if (!QDir().mkpath(store) || ::mount("tmpfs", QFile::encodeName(store).constData(), "tmpfs", 0, "size=8m") != 0) {
            return false;
        }
        _stores.append(store);
        return true;
    }

    QString _mountPoint;
    QStringList _stores;
    bool _bound = false;
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A run that changed nothing on either side and met no error.
bool didNothing(const SyncResult &result)
{
    if (result.numNewItems() + result.numRemovedItems() + result.numUpdatedItems() + result.numRenamedItems() + result.numErrorItems() == 0
        && result.errorStrings().isEmpty()) {
        return true;
    }
    qWarning() << "the run did something:" << result.numNewItems() << "new," << result.numRemovedItems() << "removed," << result.numUpdatedItems()
               << "updated," << result.numRenamedItems() << "renamed," << result.errorStrings();
    return false;
}
}

// One sync folder of the personal space against the test server: its checks, states, runs and what it tells
// the user.
class TestFolder : public QObject
{
    Q_OBJECT

    Test::SyncFolderSetup _setup;
    std::unique_ptr<FolderMan> _folderMan;
    std::unique_ptr<QTemporaryDir> _local;

    QString localRoot() const { return QDir(_local->path()).canonicalPath() + QLatin1Char('/'); }

    FolderDefinition definition(const QString &localPath, bool paused = false) const
    {
        auto d = Test::personalFolderDefinition(_setup.accountState, *_setup.server, localPath);
        d.paused = paused;
        return d;
    }

    // The "Folders" array of the settings holds only the definition, for the next loadFolders.
    static void saveAsOnlyFolder(const FolderDefinition &d)
    {
        auto settings = ConfigFile::makeQSettings();
        settings.beginWriteArray(u"Folders"_qs);
        settings.setArrayIndex(0);
        FolderDefinition::save(settings, d);
        settings.endArray();
    }

    // A ready folder of the personal space in the local root.
    Folder *readyFolder(bool paused = false)
    {
        auto *folder = _folderMan->addFolder(_setup.accountState, definition(localRoot(), paused));
        if (!folder || !Test::waitUntilReady(folder)) {
            return nullptr;
        }
        return folder;
    }

    // Starts the scheduler and waits for the folder's first run.
    SyncResult::Status firstRun(Folder *folder)
    {
        QSignalSpy finished(folder, &Folder::syncFinished);
        _folderMan->setSyncEnabled(true);
        if (!finished.wait(60000)) {
            return SyncResult::Undefined;
        }
        return finished.first().first().value<SyncResult>().status();
    }

    // The first run, and then the watcher's deliveries of what its downloads made it see, until it is quiet.
    SyncResult::Status settledFirstRun(Folder *folder)
    {
        QSignalSpy delivered(folder->findChild<FolderWatcher *>(), &FolderWatcher::pathChanged);
        const auto status = firstRun(folder);
        if (delivered.isEmpty() && !delivered.wait()) {
            return SyncResult::Undefined;
        }
        while (delivered.wait(static_cast<int>(5 * FolderWatcher::NotificationDelay.count()))) {
        }
        return status;
    }

    // A ready folder that synced one file from the server, its watcher quiet again.
    Folder *folderWithSyncedFile(const QString &relativePath, const QByteArray &content)
    {
        if (!_setup.server->reset({{personal, {{relativePath, content}}}})) {
            return nullptr;
        }
        auto *folder = readyFolder();
        return folder && settledFirstRun(folder) == SyncResult::Success ? folder : nullptr;
    }

    // The log line of a notification that the folder found spurious.
    static QRegularExpression spuriousNotification(const QString &relativePath)
    {
        return QRegularExpression(u"^Ignoring spurious notification for file \"%1\"$"_qs.arg(QRegularExpression::escape(relativePath)));
    }

    // The record of a file made to say what the file shows now, as on a file system whose change time follows
    // the modification time: after a rewrite that put the time back nothing but the content tells.
    static bool recordAsOnDisk(Folder *folder, const QString &relativePath)
    {
        const auto path = FileSystem::toFilesystemPath(folder->path() + relativePath);
        const auto item = SyncFileItem::fromSyncJournalFileRecord(folder->journalDb()->getFileRecord(relativePath));
        item->_inode = FileSystem::getInode(path).value_or(0);
        item->_changeTime = FileSystem::getChangeTime(path).value_or(0);
        return item->_inode != 0 && folder->journalDb()->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(*item));
    }

    // The watcher's back end reads no notifications, or does not watch the whole tree, until the guard goes.
    static auto makeWatcherUnreliable(bool muted, int watchLimit)
    {
        FolderWatcherPrivate::mutedForTesting = muted;
        FolderWatcherPrivate::watchLimitForTesting = watchLimit;
        const auto timeout = std::exchange(FolderWatcher::TestNotificationTimeout, 300ms);
        if (watchLimit > 0) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^The system's limit of watches is reached"_qs));
        }
        return qScopeGuard([timeout] {
            FolderWatcherPrivate::mutedForTesting = false;
            FolderWatcherPrivate::watchLimitForTesting = 0;
            FolderWatcher::TestNotificationTimeout = timeout;
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_setup.start());
        Folder::SyncRetryDelay = 200ms;
        FolderWatcher::NotificationDelay = 100ms;
    }

    void init()
    {
        QVERIFY(_setup.server->reset());
        _local = std::make_unique<QTemporaryDir>();
        QVERIFY(_local->isValid());
        _folderMan = FolderMan::createInstance();
        _setup.notifications->requests.clear();
    }

    void cleanup()
    {
        _folderMan.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(_setup.server->clearFaults());
    }

    void localPathChecks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("error");

        QTest::newRow("missing") << "missing" << 0 << u"Local folder »%1« does not exist."_qs;
        QTest::newRow("a file") << "file" << 0 << u"»%1« should be a folder but is not."_qs;
        QTest::newRow("261 characters") << "folder" << 261
                                        << u"The path »%1« is too long. Please enable long paths in the Windows settings or choose a different folder."_qs;
        QTest::newRow("260 characters") << "folder" << 260 << QString();
    }

    // A bad local path leaves a folder in its set-up error for good: no engine, no runs, nothing to wipe.
    void localPathChecks()
    {
        QFETCH(QString, kind);
        QFETCH(int, length);
        QFETCH(QString, error);

        QString path = localRoot() + kind;
        if (length > 0) {
            // The path as checked ends in "/".
            path += QString(length - path.size() - 1, QLatin1Char('x'));
            QCOMPARE(path.size() + 1, length);
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("file")) {
            QVERIFY(Test::writeFile(path, "not a folder"));
        }
        const QString definedPath = path + QLatin1Char('/');
        if (length > 0) {
            QVERIFY(Test::writeFile(definedPath + u"Desktop.ini"_qs, "the user's"));
            QVERIFY(Test::writeFile(definedPath + u".VeltaroSync.log"_qs, "the user's"));
        }

        if (!error.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, qPrintable(error.arg(definedPath)));
        }
        auto *folder = _folderMan->addFolder(_setup.accountState, definition(definedPath));
        QVERIFY(folder);
        if (error.isEmpty()) {
            QVERIFY(Test::waitUntilReady(folder));
            QVERIFY(!folder->hasSetupError());
            return;
        }
        QCOMPARE(folder->syncState(), SyncResult::SetupError);
        QCOMPARE(folder->syncResult().errorStrings(), QStringList{error.arg(definedPath)});
        QVERIFY(!folder->canSync());
        // The back end is never started for it.
        QTest::qWait(50);
        QVERIFY(!folder->isReady());

        folder->wipeForRemoval();
        if (length > 0) {
            QCOMPARE(Test::readFile(definedPath + u"Desktop.ini"_qs), QByteArray("the user's"));
            QCOMPARE(Test::readFile(definedPath + u".VeltaroSync.log"_qs), QByteArray("the user's"));
        }
    }

    void systemAndOwnFoldersAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("configFolder");
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("error");

        const QString root = u"»%1« is the root of the file system. Please choose a folder inside it."_qs;
        const QString own = u"»%1« holds the settings of %2. Please choose a different folder."_qs;
        QTest::newRow("the root of the file system") << "/" << "" << "" << root;
        QTest::newRow("above the configuration folder") << "%local/" << "%local/settings" << "" << own;
        QTest::newRow("the configuration folder") << "%local/settings/" << "%local/settings" << "" << own;
        QTest::newRow("above the data folder") << "%local/" << "" << "%local/data" << own;
    }

    // The whole system or the program's own settings and logs would go into the space: the folder is refused
    // with its error, and nothing of the sync is written there.
    void systemAndOwnFoldersAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, configFolder);
        QFETCH(QString, dataHome);
        QFETCH(QString, error);
        const QString local = QDir(_local->path()).canonicalPath();
        path.replace(u"%local"_qs, local);
        configFolder.replace(u"%local"_qs, local);
        dataHome.replace(u"%local"_qs, local);
        error = error.arg(path, Theme::instance()->appNameGUI());

        const QString previousConfig = ConfigFile::configPath();
        const auto restoreConfig = qScopeGuard([&previousConfig] { ConfigFile::setConfDir(previousConfig); });
        if (!configFolder.isEmpty()) {
            QVERIFY(ConfigFile::setConfDir(configFolder));
        }
        const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
        const auto restoreDataHome = qScopeGuard([&previousDataHome] {
            if (previousDataHome.isEmpty()) {
                qunsetenv("XDG_DATA_HOME");
            } else {
                qputenv("XDG_DATA_HOME", previousDataHome);
            }
        });
        if (!dataHome.isEmpty()) {
            qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        }
        const QStringList syncFiles = {u".sync_*"_qs, u"._sync_*"_qs, u".VeltaroSync.log*"_qs, u"Desktop.ini"_qs};
        const auto syncFilesIn = [&syncFiles](const QString &dir) { return QDir(dir).entryList(syncFiles, QDir::Files | QDir::Hidden | QDir::System); };
        QVERIFY2(syncFilesIn(path).isEmpty(), qPrintable(syncFilesIn(path).join(u", "_qs)));

        QTest::ignoreMessage(QtWarningMsg, qPrintable(error));
        auto *folder = _folderMan->addFolder(_setup.accountState, definition(path));
        QVERIFY(folder);
        QCOMPARE(syncFilesIn(path), QStringList());
        QCOMPARE(folder->syncState(), SyncResult::SetupError);
        QCOMPARE(folder->syncResult().errorStrings(), QStringList{error});
        QVERIFY(!folder->canSync());

        // Removing it touches nothing there either.
        _folderMan->removeFolder(folder);
        QCOMPARE(syncFilesIn(path), QStringList());
    }

    void journalPathNamingAUserFileLeavesIt_data()
    {
        QTest::addColumn<bool>("inside");
        QTest::newRow("inside the folder") << true;
        QTest::newRow("outside the folder") << false;
    }

    // A hand-edited "Folders" element may name one of the user's documents as the folder's journal. The folder
    // shows its set-up error and never syncs, and the document stays exactly as it was, also when the folder
    // is removed.
    void journalPathNamingAUserFileLeavesIt()
    {
        QFETCH(bool, inside);
        QVERIFY(_setup.server->reset({{personal, {{u"remote.txt"_qs, "remote"}}}}));
        const auto serverTree = Test::fileTree(_setup.server->spacePath(personal));
        QTemporaryDir outside;
        const QString document = inside ? localRoot() + u"docs/report.txt"_qs : QDir(outside.path()).filePath(u"thesis.odt"_qs);
        const QByteArray content = QByteArray("The user's own words.\n").repeated(100);
        QVERIFY(QDir().mkpath(QFileInfo(document).path()));
        QVERIFY(Test::writeFile(document, content));
        const auto entriesBesideIt = [&document] {
            return QDir(QFileInfo(document).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        };
        const QStringList besideBefore = entriesBesideIt();

        auto d = definition(localRoot());
        d.journalPath = inside ? u"docs/report.txt"_qs : document;
        saveAsOnlyFolder(d);
        const QString error = u"Failed to open the database for »%1«: file is not a database"_qs.arg(localRoot());
        QTest::ignoreMessage(QtWarningMsg, qPrintable(error));
        QCOMPARE(_folderMan->loadFolders(), 1);
        auto *folder = _folderMan->folders().first();
        QCOMPARE(folder->syncState(), SyncResult::SetupError);
        QCOMPARE(folder->syncResult().errorStrings(), QStringList{error});
        QVERIFY(!folder->canSync());
        _folderMan->setSyncEnabled(true);
        QVERIFY(!_folderMan->scheduler()->isFolderQueued(folder));

        QCOMPARE(Test::readFile(document), content);
        QCOMPARE(entriesBesideIt(), besideBefore);
        QCOMPARE(Test::fileTree(_setup.server->spacePath(personal)), serverTree);

        _folderMan->removeFolder(folder);
        QCOMPARE(Test::readFile(document), content);
        QCOMPARE(entriesBesideIt(), besideBefore);
    }

    void journalOpensOnceTheDiskHasRoom_data()
    {
        QTest::addColumn<bool>("syncedBefore");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("request");
        for (const bool syncedBefore : {false, true}) {
            for (const bool paused : {false, true}) {
                for (const char *request : {"local change", "server change", "sync now", "periodic pass"}) {
                    QTest::addRow("%s%s, %s", syncedBefore ? "synced before" : "new folder", paused ? ", paused" : "", request)
                        << syncedBefore << paused << QString::fromLatin1(request);
                }
            }
        }
    }

    // The program starts while the folder's disk is full: the folder shows why its journal cannot be opened, and
    // once there is room again the next request for a run (a change here or on the server, "Sync now", the
    // periodic pass) opens it without a restart. From then on its state reaches the folder manager, the tray and
    // the shell integration as any folder's does; it syncs, or, paused, stays paused without the error.
    void journalOpensOnceTheDiskHasRoom()
    {
        QFETCH(bool, syncedBefore);
        QFETCH(bool, paused);
        QFETCH(QString, request);
        if (::geteuid() != 0) {
            QSKIP("mounting the small file system needs root");
        }
        QVERIFY(_setup.server->reset({{personal, {{u"remote.txt"_qs, "remote"}}}}));
        const QString drive = localRoot() + u"drive"_qs;
        QVERIFY(QDir().mkpath(drive));
        Test::SmallVolume volume(drive, 1024 * 1024);
        QVERIFY2(volume.isMounted(), strerror(errno));
        // The folder below the volume's root, so that the filler beside it is no change of the folder's.
        const QString local = drive + u"/Personal/"_qs;
        QVERIFY(QDir().mkpath(local));
        if (syncedBefore) {
            auto *folder = _folderMan->addFolder(_setup.accountState, definition(local));
            QVERIFY(folder && Test::waitUntilReady(folder));
            QCOMPARE(firstRun(folder), SyncResult::Success);
            _folderMan->setSyncEnabled(false);
            // The folder manager saves the folder so when it goes.
            folder->setSyncPaused(paused);
        } else {
            saveAsOnlyFolder(definition(local, paused));
        }
        QVERIFY(volume.fill());
        // The program starts.
        _folderMan.reset();
        const auto restorePass = qScopeGuard([] { SyncScheduler::PeriodicPassIntervalForTesting = {}; });
        if (request == QLatin1String("periodic pass")) {
            SyncScheduler::PeriodicPassIntervalForTesting = 300ms;
        }
        _folderMan = FolderMan::createInstance();

        const QString error = u"Failed to open the database for »%1«: the disk is full"_qs.arg(local);
        QCOMPARE(_folderMan->loadFolders(), 1);
        auto *folder = _folderMan->folders().first();
        QCOMPARE(folder->syncState(), SyncResult::SetupError);
        QCOMPARE(folder->syncResult().errorStrings(), QStringList{error});
        QVERIFY(folder->isWaitingForJournal());
        // What the account page and the tray learn of the folder, and a shell extension.
        QList<SyncResult::Status> toldStates;
        QObject listening;
        connect(_folderMan.get(), &FolderMan::folderSyncStateChange, &listening, [&toldStates, folder](Folder *changed) {
            if (changed == folder) {
                toldStates.append(folder->syncState());
            }
        });
        _folderMan->socketApi()->startShellIntegration();
        ShellClient shell;
        QVERIFY(shell.connectTo(SocketApi::socketPath()));
        _folderMan->setSyncEnabled(true);
        // While the disk stays full, a request only tries again.
        _folderMan->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::High);
        QVERIFY(folder->isWaitingForJournal());
        QCOMPARE(folder->syncResult().errorStrings(), QStringList{error});
        QVERIFY(!_folderMan->scheduler()->isFolderQueued(folder));
        // The spaces refresh, which comes every so often, asks for a run as well (the folder's space is news to the
        // ETag watcher) and rewrites the root's Explorer settings: it comes now, so that below only the request
        // of the row can open the journal.
        auto *spaces = _setup.accountState->account()->spacesManager();
        QSignalSpy refreshed(spaces, &GraphApi::SpacesManager::updated);
        spaces->refresh();
        QVERIFY(refreshed.wait());
        QVERIFY(folder->isWaitingForJournal());
        QCOMPARE(folder->syncResult().errorStrings(), QStringList{error});
        toldStates.clear();

        QVERIFY(volume.makeRoom());
        QSignalSpy finished(folder, &Folder::syncFinished);
        if (request == QLatin1String("local change")) {
            QVERIFY(Test::writeFile(local + u"local.txt"_qs, "written here"));
        } else if (request == QLatin1String("server change")) {
            QVERIFY(!_setup.server->putRemoteFile(personal, u"server.txt"_qs, "written there").isEmpty());
            spaces->refresh();
        } else if (request == QLatin1String("sync now")) {
            // What "Force sync now" does.
            folder->slotNextSyncFullLocalDiscovery();
            _folderMan->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::High);
        }
        // Shorter than the time to the next spaces refresh, 30 s after the one above.
        constexpr int wait = 20000;
        const QString shellRoot = QDir::cleanPath(local);
        if (paused) {
            QTRY_VERIFY_WITH_TIMEOUT(folder->isReady(), wait);
            QVERIFY(!folder->isWaitingForJournal());
            QCOMPARE(folder->syncState(), SyncResult::Paused);
            QCOMPARE(folder->syncResult().errorStrings(), QStringList());
            QVERIFY(!folder->canSync());
            QVERIFY(!folder->isSyncRunning());
            QVERIFY(!_folderMan->scheduler()->isFolderQueued(folder));
            QVERIFY(!_folderMan->scheduler()->currentSync());
            QCOMPARE(toldStates.value(toldStates.size() - 1, SyncResult::Undefined), SyncResult::Paused);
            const auto tray = FolderMan::trayOverallStatus(_folderMan->folders()).overallStatus();
            QCOMPARE(tray.status(), SyncResult::Paused);
            QCOMPARE(tray.errorStrings(), QStringList());
            QVERIFY(!_folderMan->socketApi()->isRegistered(folder));
            QCOMPARE(shell.takeStartingWith(u"UPDATE_VIEW:"_qs), u"UPDATE_VIEW:"_qs + shellRoot);
            // Nothing was synced either way.
            QVERIFY(!QFileInfo::exists(_setup.server->spacePath(personal) + u"/local.txt"_qs));
            QVERIFY(!QFileInfo::exists(local + u"server.txt"_qs));
            QCOMPARE(QFileInfo::exists(local + u"remote.txt"_qs), syncedBefore);
            QVERIFY(finished.isEmpty());
        } else {
            QVERIFY(finished.wait(wait));
            QCOMPARE(finished.first().first().value<SyncResult>().status(), SyncResult::Success);
            QVERIFY(!folder->isWaitingForJournal());
            QVERIFY(folder->canSync());
            QCOMPARE(folder->syncResult().errorStrings(), QStringList());
            QCOMPARE(Test::readFile(local + u"remote.txt"_qs), QByteArray("remote"));
            if (request == QLatin1String("local change")) {
                QCOMPARE(Test::readFile(_setup.server->spacePath(personal) + u"/local.txt"_qs), QByteArray("written here"));
            } else if (request == QLatin1String("server change")) {
                QCOMPARE(Test::readFile(local + u"server.txt"_qs), QByteArray("written there"));
            }
            QVERIFY(toldStates.contains(SyncResult::SyncRunning));
            QCOMPARE(toldStates.value(toldStates.size() - 1, SyncResult::Undefined), SyncResult::Success);
            const auto tray = FolderMan::trayOverallStatus(_folderMan->folders()).overallStatus();
            QCOMPARE(tray.status(), SyncResult::Success);
            QCOMPARE(tray.errorStrings(), QStringList());
            QVERIFY(_folderMan->socketApi()->isRegistered(folder));
            QCOMPARE(shell.takeStartingWith(u"REGISTER_PATH:"_qs), u"REGISTER_PATH:"_qs + shellRoot);
            QCOMPARE(shell.takeStartingWith(u"UPDATE_VIEW:"_qs), u"UPDATE_VIEW:"_qs + shellRoot);
            shell.send(u"RETRIEVE_FILE_STATUS:"_qs + local + u"remote.txt"_qs);
            QCOMPARE(shell.takeStartingWith(u"STATUS:"_qs), u"STATUS:OK:"_qs + local + u"remote.txt"_qs);
        }
        _folderMan->setSyncEnabled(false);
        _folderMan.reset();
    }

    void pauseAndResume()
    {
        auto *folder = readyFolder(true);
        QVERIFY(folder);
        QCOMPARE(folder->syncState(), SyncResult::Paused);
        QVERIFY(folder->isSyncPaused());
        QVERIFY(!folder->canSync());

        QSignalSpy paused(folder, &Folder::syncPausedChanged);
        QSignalSpy canSync(folder, &Folder::canSyncChanged);
        QSignalSpy state(folder, &Folder::syncStateChange);
        folder->setSyncPaused(false);
        QCOMPARE(paused.size(), 1);
        QCOMPARE(paused.first().at(0).value<Folder *>(), folder);
        QCOMPARE(paused.first().at(1).toBool(), false);
        QCOMPARE(canSync.size(), 1);
        QCOMPARE(state.size(), 1);
        QCOMPARE(folder->syncState(), SyncResult::Success);
        QVERIFY(folder->canSync());

        // Nothing changes, nothing is said.
        folder->setSyncPaused(false);
        folder->setSyncState(SyncResult::Success);
        QCOMPARE(paused.size(), 1);
        QCOMPARE(canSync.size(), 1);
        QCOMPARE(state.size(), 1);

        folder->setSyncPaused(true);
        QCOMPARE(folder->syncState(), SyncResult::Paused);
        QCOMPARE(paused.last().at(1).toBool(), true);
        QVERIFY(!folder->canSync());
    }

    void displayPaths_data()
    {
        QTest::addColumn<QString>("localPath");
        QTest::addColumn<QString>("cleanPath");
        QTest::addColumn<QString>("shortGuiLocalPath");

        QTest::newRow("below home") << "%home/Space/" << "%home/Space" << "Space";
        QTest::newRow("home itself") << "%home/" << "%home" << "";
        QTest::newRow("elsewhere") << "/srv/Data/" << "/srv/Data" << QDir::toNativeSeparators(u"/srv/Data"_qs);
        QTest::newRow("drive root") << "C:/" << "C:" << "C:";
        QTest::newRow("home as a prefix only") << "%home-other/Space/" << "%home-other/Space" << QDir::toNativeSeparators(u"%home-other/Space"_qs);
    }

    // The forms of the path the views show; none of the folders needs to exist.
    void displayPaths()
    {
        QFETCH(QString, localPath);
        QFETCH(QString, cleanPath);
        QFETCH(QString, shortGuiLocalPath);
        // A home folder of the test's own, which does not exist either.
        const QString home = localRoot() + u"home"_qs;
        const QByteArray realHome = qgetenv("HOME");
        qputenv("HOME", home.toUtf8());
        const auto restoreHome = qScopeGuard([&realHome] { qputenv("HOME", realHome); });
        QCOMPARE(QDir::homePath(), home);
        localPath.replace(u"%home"_qs, home);
        cleanPath.replace(u"%home"_qs, home);
        shortGuiLocalPath.replace(u"%home"_qs, home);

        auto *folder = _folderMan->addFolder(_setup.accountState, definition(localPath));
        QVERIFY(folder);
        QVERIFY(folder->hasSetupError());
        QCOMPARE(folder->cleanPath(), cleanPath);
        QCOMPARE(folder->shortGuiLocalPath(), shortGuiLocalPath);
    }

    void desktopIni_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("nameAndTipLines");

        const QString app = Theme::instance()->appNameGUI();
        QTest::newRow("name, no description") << "Projects" << "" << QStringList{u"LocalizedResourcename=Projects"_qs, u"InfoTip=%1 - Projects"_qs.arg(app)};
        QTest::newRow("name and description") << "Projects" << "Team files" << QStringList{u"LocalizedResourcename=Projects"_qs, u"InfoTip=Team files"_qs};
        QTest::newRow("no name") << "" << "" << QStringList{u"InfoTip=%1"_qs.arg(app)};
        // A server's name must not add lines of its own to the file.
        QTest::newRow("line breaks in names") << "Pro\r\nIconResource=evil" << "Team\nConfirmFileOp=0"
                                              << QStringList{u"LocalizedResourcename=Pro  IconResource=evil"_qs, u"InfoTip=Team ConfirmFileOp=0"_qs};
    }

    void desktopIni()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QStringList, nameAndTipLines);

        const QString root = localRoot() + u"root"_qs;
        QVERIFY(QDir().mkpath(root));
        Folder::prepareFolder(root, name, description, false);

        const QString ini = root + u"/Desktop.ini"_qs;
        const QStringList expected = QStringList{u"[.ShellClassInfo]"_qs, u"IconResource="_qs + QDir::toNativeSeparators(QCoreApplication::applicationFilePath()),
                                         u"ConfirmFileOp=1"_qs}
            + nameAndTipLines;
        QCOMPARE(readUtf16File(ini), expected.join(u"\r\n"_qs) + u"\r\n"_qs);
        QVERIFY(attributesOf(ini) & PlatformLayer::Files::Attribute::Hidden);
        QVERIFY(attributesOf(ini) & PlatformLayer::Files::Attribute::System);
        QVERIFY(attributesOf(root) & PlatformLayer::Files::Attribute::System);

        // An existing file stays unless the caller forces it.
        QTest::ignoreMessage(QtWarningMsg, "Failed to write Desktop.ini");
        Folder::prepareFolder(root, u"Other"_qs, QString(), false);
        QVERIFY(readUtf16File(ini).contains(expected.last()));
        Folder::prepareFolder(root, u"Other"_qs, QString(), true);
        QVERIFY(readUtf16File(ini).contains(u"LocalizedResourcename=Other\r\n"_qs));
    }

    // The whole road of a run: the back end starts, the folder queues itself, the scheduler runs it, the run is
    // booked and the user hears what arrived.
    void firstRunDownloadsAndTellsTheUser()
    {
        QVERIFY(_setup.server->reset({{personal, {{u"a/b.txt"_qs, "b"}, {u"c.txt"_qs, "c"}}}}));
        auto *folder = readyFolder();
        QVERIFY(folder);
        QCOMPARE(folder->syncState(), SyncResult::Queued);
        QVERIFY(_folderMan->scheduler()->isFolderQueued(folder));

        QCOMPARE(firstRun(folder), SyncResult::Success);
        QCOMPARE(Test::readFile(localRoot() + u"a/b.txt"_qs), QByteArray("b"));
        QCOMPARE(Test::readFile(localRoot() + u"c.txt"_qs), QByteArray("c"));
        QVERIFY(folder->journalDb()->getFileRecord(u"a/b.txt"_qs).isValid());

        // The folder "a" and two files arrived.
        const QStringList texts = _setup.notifications->texts(syncActivity());
        QCOMPARE(texts.size(), 1);
        QVERIFY2(QRegularExpression(u"^»(a|a/b\\.txt|c\\.txt)« and 2 other file\\(s\\) have been added\\.$"_qs).match(texts.first()).hasMatch(),
            qPrintable(texts.first()));

        // Nothing to do: no news for the user.
        _setup.notifications->requests.clear();
        QCOMPARE(Test::runNow(folder), SyncResult::Success);
        QVERIFY(_setup.notifications->requests.isEmpty());
    }

    // A run with new files, a conflict and an error: one notification per kind, created items first, and the
    // run ends in Error.
    void runWithConflictsAndErrorsTellsEachKind()
    {
        QVERIFY(_setup.server->reset({{personal, {{u"conflict.txt"_qs, "server 1"}}}}));
        auto *folder = readyFolder();
        QVERIFY(folder);
        QCOMPARE(firstRun(folder), SyncResult::Success);
        QCOMPARE(_setup.notifications->texts(syncActivity()), QStringList{u"»conflict.txt« has been added."_qs});
        _setup.notifications->requests.clear();

        QVERIFY(!_setup.server->putRemoteFile(personal, u"conflict.txt"_qs, "server 2").isEmpty());
        QVERIFY(!_setup.server->putRemoteFile(personal, u"new1.txt"_qs, "1").isEmpty());
        QVERIFY(!_setup.server->putRemoteFile(personal, u"new2.txt"_qs, "2").isEmpty());
        QVERIFY(!_setup.server->putRemoteFile(personal, u"broken.txt"_qs, "x").isEmpty());
        QVERIFY(_setup.server->addFault({{"method", "GET"}, {"path", "broken\\.txt$"}, {"status", 500}, {"times", "always"}}) >= 0);
        QSignalSpy seen(folder, &Folder::watchedFileChangedExternally);
        QSignalSpy finished(folder, &Folder::syncFinished);
        // The tray as the run left it: the conflict copy that the run made queues the folder again soon after.
        QObject runContext;
        std::optional<SyncResult> overall;
        connect(folder, &Folder::syncFinished, &runContext, [&overall, folder] {
            if (!overall) {
                overall = FolderMan::trayOverallStatus({folder}).overallStatus();
            }
        });
        QVERIFY(Test::writeFile(localRoot() + u"conflict.txt"_qs, "local 2"));
        // The watcher's report starts the run, which lists only what was reported.
        const QVariantList changed{QVariant(localRoot() + u"conflict.txt"_qs)};
        QVERIFY(QTest::qWaitFor([&] { return seen.contains(changed); }));
        // The conflict copy that the run makes would start another one.
        _folderMan->setSyncEnabled(false);
        QVERIFY(QTest::qWaitFor([&finished] { return !finished.isEmpty(); }, 60000));
        QCOMPARE(finished.first().first().value<SyncResult>().status(), SyncResult::Error);
        const QStringList texts = _setup.notifications->texts(syncActivity());
        QCOMPARE(texts.size(), 3);
        QVERIFY2(QRegularExpression(u"^»new[12]\\.txt« and 1 other file\\(s\\) have been added\\.$"_qs).match(texts.at(0)).hasMatch(), qPrintable(texts.at(0)));
        QCOMPARE(texts.at(1), u"»conflict.txt« has a sync conflict. Please check the conflict file!"_qs);
        QCOMPARE(texts.at(2), u"»broken.txt« could not be synced due to an error. See the log for details."_qs);
        QCOMPARE(folder->syncResult().numNewConflictItems(), 1);

        // The tray sums up the problems of the run.
        QVERIFY(overall);
        QCOMPARE(overall->status(), SyncResult::Error);
        QCOMPARE(overall->numNewConflictItems(), 1);
        QCOMPARE(overall->numErrorItems(), 1);
    }

    void remoteChangesAreToldByKind_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("text");
        QTest::newRow("removed") << "delete a.txt" << "^»a\\.txt« has been removed\\.$";
        QTest::newRow("two removed") << "delete a.txt x/old.txt" << "^»(a\\.txt|x/old\\.txt)« and 1 other file\\(s\\) have been removed\\.$";
        QTest::newRow("updated") << "change a.txt" << "^»a\\.txt« has been updated\\.$";
        QTest::newRow("renamed") << "move x/old.txt x/new.txt" << "^»x/old\\.txt« has been renamed to »x/new\\.txt«\\.$";
        QTest::newRow("moved") << "move x/old.txt y/old.txt" << "^»x/old\\.txt« has been moved to »y/old\\.txt«\\.$";
    }

    // What the server changed reaches the user as one notification of its kind.
    void remoteChangesAreToldByKind()
    {
        QFETCH(QString, change);
        QFETCH(QString, text);
        QVERIFY(_setup.server->reset({{personal, {{u"a.txt"_qs, "a"}, {u"x/old.txt"_qs, "old"}, {u"y/keep.txt"_qs, "keep"}}}}));
        auto *folder = readyFolder();
        QVERIFY(folder);
        QCOMPARE(firstRun(folder), SyncResult::Success);
        _setup.notifications->requests.clear();

        const QStringList words = change.split(u' ');
        if (words.first() == u"delete"_qs) {
            for (const QString &path : words.mid(1)) {
                QVERIFY(_setup.server->deleteRemote(personal, path));
            }
        } else if (words.first() == u"change"_qs) {
            QVERIFY(_setup.server->putRemoteFile(personal, words.at(1), "changed on the server").contains(u"etag"_qs));
        } else {
            QVERIFY(_setup.server->moveRemote(personal, words.at(1), words.at(2)).contains(u"etag"_qs));
        }
        QCOMPARE(Test::runNow(folder), SyncResult::Success);
        const QStringList texts = _setup.notifications->texts(syncActivity());
        QCOMPARE(texts.size(), 1);
        QVERIFY2(QRegularExpression(text).match(texts.first()).hasMatch(), qPrintable(texts.first()));
    }

    void runFailuresAreRetriedThreeTimes()
    {
        auto *folder = readyFolder();
        QVERIFY(folder);
        QCOMPARE(firstRun(folder), SyncResult::Success);

        QVERIFY(_setup.server->addFault({{"method", "PROPFIND"}, {"path", "^/dav/spaces/"}, {"status", 500}, {"times", "always"}}) >= 0);
        QSignalSpy finished(folder, &Folder::syncFinished);
        QTest::ignoreMessage(QtInfoMsg, "the last 1 syncs failed");
        QTest::ignoreMessage(QtInfoMsg, "the last 2 syncs failed");
        QTest::ignoreMessage(QtInfoMsg, "the last 3 syncs failed");
        QTest::ignoreMessage(QtInfoMsg, "the last 4 syncs failed");
        _folderMan->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::Low);
        // The failing run and the three retries that follow it, 200 ms apart.
        QVERIFY(QTest::qWaitFor([&finished] { return finished.size() == 4; }, 30000));
        for (const auto &run : std::as_const(finished)) {
            QCOMPARE(run.first().value<SyncResult>().status(), SyncResult::Error);
        }
        // No fifth run on its own.
        QTest::qWait(1000);
        QCOMPARE(finished.size(), 4);

        // A good run resets the count: the next failure is the first again.
        QVERIFY(_setup.server->clearFaults());
        QCOMPARE(Test::runNow(folder), SyncResult::Success);
        QVERIFY(_setup.server->addFault({{"method", "PROPFIND"}, {"path", "^/dav/spaces/"}, {"status", 500}, {"times", 1}}) >= 0);
        QTest::ignoreMessage(QtInfoMsg, "the last 1 syncs failed");
        finished.clear();
        _folderMan->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::Low);
        // The retry finds the server well again.
        QVERIFY(QTest::qWaitFor([&finished] { return finished.size() == 2; }, 30000));
        QCOMPARE(finished.at(0).first().value<SyncResult>().status(), SyncResult::Error);
        QCOMPARE(finished.at(1).first().value<SyncResult>().status(), SyncResult::Success);
    }

    void unreliableWatcherMeansFullLocalDiscovery_data()
    {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<int>("watchLimit");
        QTest::addColumn<QString>("message");

        QTest::newRow("test notification missed") << true << 0 << u"The watcher did not receive a test notification."_qs;
        QTest::newRow("watch limit reached")
            << false << 1
            << u"The system's limit of watched folders was reached after 1 folders: changes in the other folders are only found by scanning "
               "the whole folder."_qs;
    }

    // Without a reliable watcher every run lists the whole local tree: a change the watcher never reported is
    // still uploaded.
    void unreliableWatcherMeansFullLocalDiscovery()
    {
        QFETCH(bool, muted);
        QFETCH(int, watchLimit);
        QFETCH(QString, message);

        QVERIFY(QDir().mkpath(localRoot() + u"sub"_qs));
        const auto restore = makeWatcherUnreliable(muted, watchLimit);
        auto *folder = readyFolder();
        QVERIFY(folder);
        auto *watcher = folder->findChild<FolderWatcher *>();
        QSignalSpy unreliable(watcher, &FolderWatcher::becameUnreliable);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Folder watcher for .* became unreliable: "_qs));
        QVERIFY(unreliable.wait());
        QCOMPARE(unreliable.first().first().toString(), message);
        QVERIFY(!watcher->isReliable());
        QTest::ignoreMessage(QtInfoMsg, "Forbidding local discovery to read from the database");
        QCOMPARE(firstRun(folder), SyncResult::Success);

        QVERIFY(Test::writeFile(localRoot() + u"sub/unreported.txt"_qs, "local"));
        QTest::ignoreMessage(QtInfoMsg, "Forbidding local discovery to read from the database");
        QTest::failOnWarning(QRegularExpression(u"Allowing local discovery"_qs));
        QCOMPARE(Test::runNow(folder), SyncResult::Success);
        QCOMPARE(Test::readFile(_setup.server->spacePath(personal) + u"/sub/unreported.txt"_qs), QByteArray("local"));
    }

    void unreliableWatcherIsMadeUpForAtThePollInterval_data() { unreliableWatcherMeansFullLocalDiscovery_data(); }

    // While the watcher is unreliable the folder queues a run that lists the whole tree at the poll interval: a
    // change that nobody reported reaches the server without a run being asked for.
    void unreliableWatcherIsMadeUpForAtThePollInterval()
    {
        QFETCH(bool, muted);
        QFETCH(int, watchLimit);

        QVERIFY(QDir().mkpath(localRoot() + u"sub"_qs));
        ConfigFile::makeQSettings().setValue(u"remotePollInterval"_qs, 5000);
        const auto pollInterval = qScopeGuard([] { ConfigFile::makeQSettings().remove(u"remotePollInterval"_qs); });
        const auto restore = makeWatcherUnreliable(muted, watchLimit);
        auto *folder = readyFolder();
        QVERIFY(folder);
        auto *watcher = folder->findChild<FolderWatcher *>();
        QSignalSpy unreliable(watcher, &FolderWatcher::becameUnreliable);
        QVERIFY(unreliable.wait());
        QCOMPARE(firstRun(folder), SyncResult::Success);

        Test::LogRecorder log(u"gui.folder"_qs);
        QVERIFY(Test::writeFile(localRoot() + u"sub/unreported.txt"_qs, "local"));
        QVERIFY(log.waitFor(QRegularExpression(u"^The watcher of .* is unreliable: listing the whole tree$"_qs), 30s));
        QTRY_COMPARE_WITH_TIMEOUT(Test::readFile(_setup.server->spacePath(personal) + u"/sub/unreported.txt"_qs), QByteArray("local"), 60000);
        QVERIFY(!watcher->isReliable());
    }

    void spuriousNotificationsQueueNothing()
    {
        QVERIFY(_setup.server->reset({{personal, {{u"known.txt"_qs, "known"}}}}));
        auto *folder = readyFolder();
        QVERIFY(folder);
        QCOMPARE(firstRun(folder), SyncResult::Success);
        _folderMan->setSyncEnabled(false);

        // Queued, but every reported path still matches the journal: back to Success, nothing touched.
        folder->setSyncState(SyncResult::Queued);
        _folderMan->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::Low);
        QSignalSpy touched(folder, &Folder::watchedFileChangedExternally);
        QTest::ignoreMessage(QtInfoMsg, "Ignoring spurious notification for file \"known.txt\"");
        folder->slotWatchedPathsChanged({localRoot() + u"known.txt"_qs}, Folder::ChangeReason::Other);
        QCOMPARE(touched.size(), 0);
        QCOMPARE(folder->syncState(), SyncResult::Success);

        // A real change counts.
        QVERIFY(Test::writeFile(localRoot() + u"known.txt"_qs, "changed on disk"));
        folder->slotWatchedPathsChanged({localRoot() + u"known.txt"_qs}, Folder::ChangeReason::Other);
        QCOMPARE(touched.size(), 1);
        QCOMPARE(touched.first().first().toString(), localRoot() + u"known.txt"_qs);
        QCOMPARE(folder->syncState(), SyncResult::Queued);
    }

    // An editor's save by rename that keeps the size and the time: the watcher's notification starts a run that
    // takes the save to the server.
    void saveByRenameWithTheTimeKeptGoesUp()
    {
        QVERIFY(_setup.server->reset({{personal, {{u"p/q/known.txt"_qs, "known"}}}}));
        auto *folder = readyFolder();
        QVERIFY(folder);
        QCOMPARE(firstRun(folder), SyncResult::Success);

        const QString path = localRoot() + u"p/q/known.txt"_qs;
        const auto time = FileSystem::getModTime(FileSystem::toFilesystemPath(path));
        QVERIFY(Test::writeFile(path + u".tmp"_qs, "saved"));
        QVERIFY(FileSystem::setModTime(FileSystem::toFilesystemPath(path + u".tmp"_qs), time));
        QSignalSpy touched(folder, &Folder::watchedFileChangedExternally);
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(path + u".tmp"_qs, path));
        QTRY_VERIFY(!touched.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(Test::readFile(_setup.server->spacePath(personal) + u"/p/q/known.txt"_qs), QByteArray("saved"), 60000);
    }

    // A chmod -R over files two and three levels down: the folder's look at the notifications reads nothing and
    // finds each spurious, so no run is queued; the next run reads each once and records what it found; the run
    // after reads nothing.
    void attributesOfATreeChangedReadEachFileOnce()
    {
        QMap<QString, QByteArray> files;
        for (int i = 0; i < 20; ++i) {
            files.insert(u"p/q/f%1.txt"_qs.arg(i), "two levels down " + QByteArray::number(i));
            files.insert(u"p/q/r/f%1.txt"_qs.arg(i), "three levels down " + QByteArray::number(i));
        }
        QVERIFY(_setup.server->reset({{personal, files}}));
        auto *folder = readyFolder();
        QVERIFY(folder);
        QCOMPARE(settledFirstRun(folder), SyncResult::Success);
        _folderMan->setSyncEnabled(false);

        Test::LogRecorder log(u"gui.folder"_qs);
        QSignalSpy touched(folder, &Folder::watchedFileChangedExternally);
        const auto spuriousPaths = [&log] {
            QStringList paths;
            const auto lines = log.matching(QRegularExpression(u"^Ignoring spurious notification for file "_qs));
            for (const auto &line : lines) {
                paths.append(line.section(QLatin1Char('"'), 1, 1));
            }
            return sorted(paths);
        };
        const qint64 before = RecordedState::contentReads();
        QDirIterator entries(localRoot(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QByteArray entry = QFile::encodeName(entries.next());
            struct stat status = {};
            QVERIFY(::lstat(entry.constData(), &status) == 0);
            QVERIFY(::chmod(entry.constData(), (status.st_mode & 07777) ^ S_IROTH) == 0);
        }
        QTRY_COMPARE(spuriousPaths(), sorted(files.keys()));
        QVERIFY(touched.isEmpty());
        QVERIFY(!_folderMan->scheduler()->isFolderQueued(folder));
        QCOMPARE(RecordedState::contentReads() - before, 0);

        _folderMan->setSyncEnabled(true);
        QSignalSpy finished(folder, &Folder::syncFinished);
        QCOMPARE(Test::runNow(folder), SyncResult::Success);
        QVERIFY(didNothing(finished.last().first().value<SyncResult>()));
        QCOMPARE(RecordedState::contentReads() - before, files.size());
        QCOMPARE(Test::runNow(folder), SyncResult::Success);
        QCOMPARE(RecordedState::contentReads() - before, files.size());
    }

    void rewriteInPlaceWithTheTimePutBackGoesUp_data()
    {
        QTest::addColumn<QString>("run");
        QTest::newRow("the next run") << "partial";
        QTest::newRow("a run that lists the whole tree") << "full";
        QTest::newRow("the run after a failed one") << "after a failure";
    }

    // A rewrite in place three levels down that keeps the size and puts the time back, where the change time
    // shows nothing either: only the watcher saw it. The write starts a run, which looks at the content and
    // uploads it, also when the run lists the whole tree, and when the run before failed.
    void rewriteInPlaceWithTheTimePutBackGoesUp()
    {
        QFETCH(QString, run);
        const QString relative = u"p/q/r/known.txt"_qs;
        auto *folder = folderWithSyncedFile(relative, "known");
        QVERIFY(folder);
        _folderMan->setSyncEnabled(false);

        const QString path = localRoot() + relative;
        const auto time = FileSystem::getModTime(FileSystem::toFilesystemPath(path));
        QSignalSpy touched(folder, &Folder::watchedFileChangedExternally);
        QVERIFY(Test::writeFile(path, "KNOWN"));
        QVERIFY(FileSystem::setModTime(FileSystem::toFilesystemPath(path), time));
        // Before the watcher hands the write over.
        QVERIFY(recordAsOnDisk(folder, relative));
        QTRY_COMPARE(touched.size(), 1);
        QCOMPARE(touched.first().first().toString(), path);

        if (run == u"full"_qs) {
            folder->slotNextSyncFullLocalDiscovery();
            QTest::ignoreMessage(QtInfoMsg, "Forbidding local discovery to read from the database");
        } else if (run == u"after a failure"_qs) {
            QVERIFY(_setup.server->addFault({{"method", "PROPFIND"}, {"path", "^/dav/spaces/"}, {"status", 500}, {"times", 1}}) >= 0);
        }
        // The run the write asked for.
        QSignalSpy finished(folder, &Folder::syncFinished);
        _folderMan->setSyncEnabled(true);
        QVERIFY(finished.wait(60000));
        if (run == u"after a failure"_qs) {
            QCOMPARE(finished.first().first().value<SyncResult>().status(), SyncResult::Error);
            QCOMPARE(Test::readFile(_setup.server->spacePath(personal) + u"/"_qs + relative), QByteArray("known"));
            QCOMPARE(Test::runNow(folder), SyncResult::Success);
        } else {
            QCOMPARE(finished.first().first().value<SyncResult>().status(), SyncResult::Success);
        }
        QCOMPARE(Test::readFile(_setup.server->spacePath(personal) + u"/"_qs + relative), QByteArray("KNOWN"));
    }

    void downloadsAndAttributeChangesAreNoWrites_data()
    {
        QTest::addColumn<bool>("download");
        QTest::newRow("a download over a known file") << true;
        QTest::newRow("attributes changed only") << false;
    }

    // Neither the client's own download over a file (its lock check opens the file for writing, it sets the
    // file's time afterwards) nor a change of attributes is a write in place: the notification is spurious and
    // queues nothing. The run after reads nothing of the download; the chmod-ed file it reads once, and records
    // its new change time.
    void downloadsAndAttributeChangesAreNoWrites()
    {
        QFETCH(bool, download);
        const QString relative = u"p/q/r/known.txt"_qs;
        auto *folder = folderWithSyncedFile(relative, "known");
        QVERIFY(folder);

        const QString path = localRoot() + relative;
        Test::LogRecorder log(u"gui.folder"_qs);
        QSignalSpy touched(folder, &Folder::watchedFileChangedExternally);
        if (download) {
            QVERIFY(!_setup.server->putRemoteFile(personal, relative, "from the server").isEmpty());
            QCOMPARE(Test::runNow(folder), SyncResult::Success);
            QCOMPARE(Test::readFile(path), QByteArray("from the server"));
        } else {
            _folderMan->setSyncEnabled(false);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        }
        QVERIFY(log.waitFor(spuriousNotification(relative)));
        QVERIFY(touched.isEmpty());
        QVERIFY(!_folderMan->scheduler()->isFolderQueued(folder));

        _folderMan->setSyncEnabled(true);
        const qint64 before = RecordedState::contentReads();
        QCOMPARE(Test::runNow(folder), SyncResult::Success);
        QCOMPARE(RecordedState::contentReads() - before, download ? 0 : 1);
        QCOMPARE(folder->journalDb()->getFileRecord(relative).changeTime(), FileSystem::getChangeTime(FileSystem::toFilesystemPath(path)).value_or(-2));
        QCOMPARE(Test::runNow(folder), SyncResult::Success);
        QCOMPARE(RecordedState::contentReads() - before, download ? 0 : 1);
    }

    // A file that another program holds locked: the download over it waits, and the lock watcher's checks, which
    // open the file for writing, start no runs; once the lock is released the download comes.
    void lockChecksOfAHeldFileStartNoRuns()
    {
        const QString relative = u"p/q/r/known.txt"_qs;
        auto *folder = folderWithSyncedFile(relative, "known");
        QVERIFY(folder);

        const QString path = localRoot() + relative;
        int held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held != -1);
        const auto release = qScopeGuard([&held] {
            if (held != -1) {
                ::close(held);
            }
        });
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        _folderMan->lockWatcher()->setCheckInterval(100ms);
        QVERIFY(!_setup.server->putRemoteFile(personal, relative, "from the server").isEmpty());
        Test::runNow(folder);
        QVERIFY(_folderMan->lockWatcher()->contains(path, FileSystem::LockMode::Exclusive));

        Test::LogRecorder log(u"gui.folder"_qs);
        QSignalSpy touched(folder, &Folder::watchedFileChangedExternally);
        QTRY_VERIFY(log.matching(spuriousNotification(relative)).size() >= 3);
        for (const auto &arguments : std::as_const(touched)) {
            QVERIFY(arguments.first().toString() != path);
        }
        QCOMPARE(Test::readFile(path), QByteArray("known"));

        ::close(std::exchange(held, -1));
        QTRY_COMPARE_WITH_TIMEOUT(Test::readFile(path), QByteArray("from the server"), 60000);
    }

    // The program keeps answering on its shell socket while discovery's content check of a file is held: the
    // check runs on the thread pool. The hook holds it until the test had its answers, within a generous limit.
    void shellAnswersWhileAContentCheckIsHeld()
    {
        QVERIFY(_setup.server->reset({{personal, {{u"p/q/large.bin"_qs, "large content"}}}}));
        auto *folder = readyFolder();
        QVERIFY(folder);
        QCOMPARE(firstRun(folder), SyncResult::Success);
        _folderMan->socketApi()->startShellIntegration();
        ShellClient shell;
        QVERIFY(shell.connectTo(SocketApi::socketPath()));

        const QString path = localRoot() + u"p/q/large.bin"_qs;
        std::atomic<bool> held{false};
        std::atomic<bool> answered{false};
        std::atomic<bool> heldUntilAnswered{false};
        PlatformLayer::Files::setBeforeContentOpenForTesting([&, path](const std::filesystem::path &opened) {
            // Other checks of the file (the watcher's) are not discovery's.
            if (QThread::currentThread() == QCoreApplication::instance()->thread() || FileSystem::fromFilesystemPath(opened) != path) {
                return;
            }
            held = true;
            for (int waited = 0; waited < 30000 && !answered; ++waited) {
                std::this_thread::sleep_for(1ms);
            }
            heldUntilAnswered = answered.load();
        });
        const auto noHook = qScopeGuard([] { PlatformLayer::Files::setBeforeContentOpenForTesting({}); });

        // Another change time: the run checks the content.
        QVERIFY(QFile::setPermissions(path, QFile::permissions(path) & ~QFile::ReadOther));
        QSignalSpy finished(folder, &Folder::syncFinished);
        folder->slotNextSyncFullLocalDiscovery();
        _folderMan->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::High);
        QTRY_VERIFY_WITH_TIMEOUT(held.load(), 30000);
        shell.clear();
        shell.send(u"RETRIEVE_FILE_STATUS:"_qs + path);
        shell.send(u"VERSION:"_qs);
        const QStringList lines = shell.takeThrough([](const QString &line) { return line.startsWith(u"VERSION:"_qs); });
        answered = true;
        QVERIFY2(!lines.isEmpty(), "no answer on the shell socket while the check was held");
        QVERIFY2(!lines.filter(QRegularExpression(u"^STATUS:[A-Z_+]+:"_qs + QRegularExpression::escape(path) + u'$')).isEmpty(), qPrintable(lines.join(u'\n')));

        QVERIFY(finished.wait(60000));
        QVERIFY(heldUntilAnswered.load());
        QCOMPARE(finished.first().first().value<SyncResult>().status(), SyncResult::Success);
        QVERIFY(didNothing(finished.first().first().value<SyncResult>()));
        QCOMPARE(Test::readFile(_setup.server->spacePath(personal) + u"/p/q/large.bin"_qs), QByteArray("large content"));
    }

    // A released lock clears the local soft errors of the file and its parents, and the path is never spurious.
    void unlockClearsLocalSoftErrors()
    {
        QVERIFY(_setup.server->reset({{personal, {{u"a/b/c.txt"_qs, "c"}}}}));
        auto *folder = readyFolder();
        QVERIFY(folder);
        QCOMPARE(firstRun(folder), SyncResult::Success);
        _folderMan->setSyncEnabled(false);

        auto *journal = folder->journalDb();
        const auto blacklist = [journal](const QString &path, SyncJournalErrorBlacklistRecord::Category category) {
            SyncJournalErrorBlacklistRecord entry;
            entry._file = path;
            entry._errorCategory = category;
            entry._errorString = u"locked"_qs;
            entry._lastTryEtag = "etag";
            entry._retryCount = 1;
            entry._lastTryTime = QDateTime::currentSecsSinceEpoch();
            entry._ignoreDuration = 3600;
            journal->setErrorBlacklistEntry(entry);
        };
        using Category = SyncJournalErrorBlacklistRecord::Category;
        blacklist(u"a/b/c.txt"_qs, Category::LocalSoftError);
        blacklist(u"a/b"_qs, Category::LocalSoftError);
        blacklist(u"a"_qs, Category::LocalSoftError);
        blacklist(u"a/other.txt"_qs, Category::LocalSoftError);
        blacklist(u"a/b/normal.txt"_qs, Category::Normal);
        QVERIFY(journal->errorBlacklistEntry(u"a/b/c.txt"_qs).isValid());
        QVERIFY(journal->errorBlacklistEntry(u"a/b"_qs).isValid());

        QSignalSpy touched(folder, &Folder::watchedFileChangedExternally);
        folder->slotWatchedPathsChanged({localRoot() + u"a/b/c.txt"_qs}, Folder::ChangeReason::UnLock);
        QCOMPARE(touched.size(), 1);
        QVERIFY(!journal->errorBlacklistEntry(u"a/b/c.txt"_qs).isValid());
        QVERIFY(!journal->errorBlacklistEntry(u"a/b"_qs).isValid());
        QVERIFY(!journal->errorBlacklistEntry(u"a"_qs).isValid());
        QVERIFY(journal->errorBlacklistEntry(u"a/other.txt"_qs).isValid());
        QVERIFY(journal->errorBlacklistEntry(u"a/b/normal.txt"_qs).isValid());
    }

    void newItemInDeselectedFolderWarns()
    {
        QVERIFY(_setup.server->reset({{personal, {{u"kept.txt"_qs, "k"}}}}));
        auto *folder = readyFolder();
        QVERIFY(folder);
        QCOMPARE(firstRun(folder), SyncResult::Success);
        _folderMan->setSyncEnabled(false);
        folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {u"skipped/"_qs, u"skipped.txt/"_qs});
        _setup.notifications->requests.clear();

        QVERIFY(QDir().mkpath(localRoot() + u"skipped"_qs));
        QVERIFY(Test::writeFile(localRoot() + u"skipped.txt"_qs, "s"));
        folder->slotWatchedPathsChanged({localRoot() + u"skipped"_qs, localRoot() + u"kept.txt"_qs}, Folder::ChangeReason::Other);
        folder->slotWatchedPathsChanged({localRoot() + u"skipped.txt"_qs}, Folder::ChangeReason::Other);

        QCOMPARE(_setup.notifications->requests.size(), 2);
        QCOMPARE(_setup.notifications->requests.at(0).title(), u"»skipped« is not synchronized"_qs);
        QCOMPARE(_setup.notifications->requests.at(0).text(),
            u"The folder »%1« was created but was excluded from synchronization previously. Data inside it will not be synchronized."_qs.arg(
                localRoot() + u"skipped"_qs));
        QCOMPARE(_setup.notifications->requests.at(1).title(), u"»skipped.txt« is not synchronized"_qs);
        QCOMPARE(_setup.notifications->requests.at(1).text(),
            u"The file »%1« was created but was excluded from synchronization previously. It will not be synchronized."_qs.arg(localRoot() + u"skipped.txt"_qs));
    }

    // A folder set up through a link to its place on disk: removal finds its journal all the same.
    void wipeThroughALink()
    {
        QVERIFY(QDir().mkpath(localRoot() + u"real"_qs));
        QVERIFY(QFile::link(localRoot() + u"real"_qs, localRoot() + u"link"_qs));
        auto *folder = _folderMan->addFolder(_setup.accountState, definition(localRoot() + u"link/"_qs));
        QVERIFY(folder);
        QVERIFY(Test::waitUntilReady(folder));
        QCOMPARE(folder->path(), localRoot() + u"real/"_qs);
        QVERIFY(QFileInfo::exists(localRoot() + u"real/.sync_journal.db"_qs));
        folder->wipeForRemoval();
        QVERIFY(!QFileInfo::exists(localRoot() + u"real/.sync_journal.db"_qs));
    }

    // A watcher that stops being reliable is reported over the settings window, which comes to the front.
    void unreliableWatcherIsReported()
    {
        auto *folder = readyFolder();
        QVERIFY(folder);
        auto *watcher = folder->findChild<FolderWatcher *>();
        QVERIFY(watcher);
        auto *answerer = Test::DialogAnswerer::instance();
        answerer->clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Folder watcher for .* became unreliable: \"No test notification\""_qs));
        Q_EMIT watcher->becameUnreliable(u"No test notification"_qs);

        auto *box = qobject_cast<QMessageBox *>(answerer->waitForDialog());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), Theme::instance()->appNameGUI());
        QCOMPARE(box->text(),
            u"Changes in synchronized folders could not be tracked reliably.\n\nThis means that the synchronization client might not upload local "
            "changes immediately and will instead only scan for local changes and upload them occasionally (every two hours by default).\n\n"
            "No test notification"_qs);
        QCOMPARE(box->parentWidget(), _setup.environment->application()->settingsDialog());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QVERIFY(_setup.environment->application()->settingsDialog()->isVisible());
        QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
        box->close();

        // Once more, as when a root that was watched afresh goes away again: logged, but no second message.
        answerer->clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Folder watcher for .* became unreliable: \"The watcher stopped"_qs));
        Q_EMIT watcher->becameUnreliable(u"The watcher stopped: gone."_qs);
        QVERIFY(!answerer->waitForDialog(1s));
    }

    // Removal takes the folder's own files and leaves every file of the user, and never reaches outside.
    void wipeLeavesTheUsersFiles()
    {
        QVERIFY(_setup.server->reset({{personal, {{u"doc.txt"_qs, "doc"}, {u"sub/deep.txt"_qs, "deep"}}}}));
        auto *folder = readyFolder();
        QVERIFY(folder);
        QCOMPARE(firstRun(folder), SyncResult::Success);
        _folderMan->setSyncEnabled(false);

        Folder::prepareFolder(folder->path(), u"Personal"_qs, QString(), true);
        QVERIFY(Test::writeFile(localRoot() + u".VeltaroSync.log"_qs, "log"));
        QVERIFY(Test::writeFile(localRoot() + u".sync_journal.db-journal"_qs, "side"));
        QVERIFY(Test::writeFile(localRoot() + u".sync_journal.db.ctmp"_qs, "side"));
        // A download record that points outside the folder, as a damaged journal could hold.
        QTemporaryDir outside;
        const QString victim = Test::writeFile(outside.path(), u"victim.txt"_qs, "keep me");
        SyncJournalDb::DownloadInfo info;
        info._tmpfile = QDir(localRoot()).relativeFilePath(victim);
        info._etag = "x";
        info._valid = true;
        folder->journalDb()->setDownloadInfo(u"doc.txt"_qs, info);
        SyncJournalDb::DownloadInfo inside = info;
        inside._tmpfile = u".doc.txt.~partial"_qs;
        QVERIFY(Test::writeFile(localRoot() + inside._tmpfile, "partial"));
        folder->journalDb()->setDownloadInfo(u"sub/deep.txt"_qs, inside);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Not deleting temporary file outside the folder"_qs));
        folder->wipeForRemoval();
        QVERIFY(!folder->isReady());
        QStringList left = QDir(localRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        left.sort();
        QCOMPARE(left, (QStringList{u"doc.txt"_qs, u"sub"_qs}));
        QCOMPARE(Test::readFile(localRoot() + u"sub/deep.txt"_qs), QByteArray("deep"));
        QCOMPARE(Test::readFile(victim), QByteArray("keep me"));
    }

    // A root or journal on disk that is not the one of the last run, with the same folder and engine for every
    // run as the program keeps them.
    void replacedRootOrJournal_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("folder replaced by an empty one") << u"replace folder"_qs;
        // The user moved the folder away and made a new one in its place, with a file of their own.
        QTest::newRow("folder moved away, a new one in its place") << u"move folder away"_qs;
        QTest::newRow("folder moved away, a new one in its place, journal outside it") << u"move folder away, journal outside"_qs;
        QTest::newRow("journal deleted alone") << u"delete journal"_qs;
        QTest::newRow("drive unmounted lazily, then mounted again") << u"unmount drive"_qs;
        // The folder notices by itself that the drive is back.
        QTest::newRow("drive unmounted lazily, then mounted again, no run asked for") << u"unmount drive, wait"_qs;
        QTest::newRow("drive unmounted lazily, back under another device number") << u"unmount drive, other number"_qs;
    }

    // Nothing is deleted on the server: a new root or journal is a new sync that brings the files back, and an
    // empty mount point is not synced at all until its drive is back.
    void replacedRootOrJournal()
    {
        QFETCH(QString, change);
        QMap<QString, QByteArray> files = {{u"top.txt"_qs, "top"}, {u"a/b.txt"_qs, "b"}, {u"a/deep/c/d.txt"_qs, "d"}};
        QVERIFY(_setup.server->reset({{personal, files}}));
        const QString root = localRoot() + u"Personal"_qs;
        QVERIFY(QDir().mkpath(root));
        std::optional<BoundDrive> drive;
        if (change.startsWith(u"unmount drive"_qs)) {
            if (::geteuid() != 0) {
                QSKIP("mounting a drive needs root");
            }
            drive.emplace(localRoot() + u"drive"_qs, root);
            if (!drive->isMounted()) {
                QSKIP(qPrintable(u"the drive could not be mounted: %1"_qs.arg(QString::fromLocal8Bit(strerror(errno)))));
            }
        }
        const auto filesAreEverywhere = [&] {
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
                const QByteArray onServer = Test::readFile(_setup.server->spacePath(personal) + u"/"_qs + it.key());
                const QByteArray local = Test::readFile(root + u"/"_qs + it.key());
                if (onServer != it.value() || local != it.value()) {
                    qWarning() << it.key() << "on the server:" << onServer << "local:" << local;
                    return false;
                }
            }
            return true;
        };
        ConfigFile::makeQSettings().setValue(u"remotePollInterval"_qs, 5000);
        const auto pollInterval = qScopeGuard([] { ConfigFile::makeQSettings().remove(u"remotePollInterval"_qs); });

        Folder *folder = nullptr;
        QTemporaryDir outside;
        QString journal = root + u"/.sync_journal.db"_qs;
        if (change.endsWith(u"journal outside"_qs)) {
            // As the "journalPath" setting names it.
            auto d = definition(root);
            journal = outside.filePath(u"journal.db"_qs);
            d.journalPath = journal;
            auto settings = ConfigFile::makeQSettings();
            settings.beginWriteArray(u"Folders"_qs);
            settings.setArrayIndex(0);
            FolderDefinition::save(settings, d);
            settings.endArray();
            settings.sync();
            QCOMPARE(_folderMan->loadFolders(), 1);
            folder = _folderMan->folders().first();
        } else {
            folder = _folderMan->addFolder(_setup.accountState, definition(root));
        }
        QVERIFY(folder);
        QVERIFY(Test::waitUntilReady(folder));
        QCOMPARE(firstRun(folder), SyncResult::Success);
        QVERIFY(filesAreEverywhere());
        const SyncEngine *engine = &folder->syncEngine();
        QVERIFY(QFileInfo::exists(journal));

        const bool movedAway = change.startsWith(u"move folder away"_qs);
        const bool otherNumber = change.endsWith(u"other number"_qs);
        const bool waits = change.endsWith(u"wait"_qs);
        const QString oldFolder = root + u".old"_qs;
        // What the user keeps in the folder moved away, without the journal the folder opened there.
        const auto inOldFolder = [&] { return Test::fileTree(oldFolder, {u".sync_journal.db"_qs}); };
        QMap<QString, QByteArray> leftBehind;
        if (change.startsWith(u"replace folder"_qs)) {
            QVERIFY(QDir(root).removeRecursively());
            QVERIFY(QDir().mkdir(root));
        } else if (movedAway) {
            QVERIFY(QDir().rename(root, oldFolder));
            QVERIFY(QDir().mkpath(root + u"/mine"_qs));
            QVERIFY(Test::writeFile(root + u"/mine/new.txt"_qs, "mine"));
            leftBehind = inOldFolder();
        } else if (change == u"delete journal"_qs) {
            QVERIFY(QFile::remove(journal));
            // Used between runs, after a pause, the journal is the one at its path again: no old record is read.
            QTRY_VERIFY_WITH_TIMEOUT(!folder->journalDb()->getFileRecord(u"top.txt"_qs).isValid(), 10000);
            QVERIFY(QFileInfo::exists(journal));
        } else {
            QVERIFY(drive->unmount());
            // No retry of the failed run comes between: the run that follows is the test's or the folder's own.
            const auto retryDelay = std::exchange(Folder::SyncRetryDelay, 1h);
            const auto restoreRetryDelay = qScopeGuard([retryDelay] { Folder::SyncRetryDelay = retryDelay; });
            QSignalSpy finished(folder, &Folder::syncFinished);
            QCOMPARE(Test::runNow(folder), SyncResult::Error);
            const QString error = folder->syncResult().errorString();
            QVERIFY2(error.contains(u"»%1«"_qs.arg(folder->displayName())) && error.contains(u"drive"_qs), qPrintable(error));
            // The space's refresh writes no folder settings there either.
            Q_EMIT _setup.accountState->account()->spacesManager()->spaceChanged(folder->space());
            QCOMPARE(Test::fileTree(root), (QMap<QString, QByteArray>()));
            if (waits) {
                // The folder looks for the drive at the poll interval.
                QVERIFY(drive->mountAgain());
                finished.clear();
                QVERIFY(finished.wait(30000));
                QCOMPARE(finished.first().first().value<SyncResult>().status(), SyncResult::Success);
            } else if (otherNumber) {
                // Edited where the drive was meanwhile: uploaded as an edit of what the drive's journal recorded.
                files[u"a/b.txt"_qs] = "b, edited elsewhere";
                QVERIFY(Test::writeFile(drive->store() + u"/a/b.txt"_qs, files[u"a/b.txt"_qs]));
                // Used between runs, the folder opens the drive's journal before a run does.
                _folderMan->setSyncEnabled(false);
                QVERIFY(drive->mountAgainUnderAnotherNumber(localRoot() + u"other drive"_qs));
                Test::LogRecorder journalLog(u"sync.database"_qs);
                QTRY_VERIFY_WITH_TIMEOUT(
                    folder->journalDb() && !journalLog.matching(QRegularExpression(u"is not the file of the open connection any more"_qs)).isEmpty(), 10000);
                _folderMan->setSyncEnabled(true);
            } else {
                QVERIFY(drive->mountAgain());
            }
        }

        Test::LogRecorder log(u"gui.folder"_qs);
        if (!waits) {
            QCOMPARE(Test::runNow(folder), SyncResult::Success);
        }
        QVERIFY(filesAreEverywhere());
        if (movedAway) {
            // Found by a listing of the whole new folder, which no watcher saw being made.
            QCOMPARE(Test::readFile(_setup.server->spacePath(personal) + u"/mine/new.txt"_qs), QByteArray("mine"));
            QCOMPARE(inOldFolder(), leftBehind);
        }
        if (drive && !otherNumber) {
            QVERIFY(didNothing(folder->syncResult()));
        }
        QVERIFY(QFileInfo::exists(journal));
        if (movedAway || otherNumber) {
            QCOMPARE(log.matching(QRegularExpression(u"is not the folder that was synced"_qs)).size(), 1);
        }
        // The root of that run is the one the folder knows from now on: the next run reads unchanged folders from
        // the journal.
        log.clear();
        QCOMPARE(Test::runNow(folder), SyncResult::Success);
        QVERIFY(didNothing(folder->syncResult()));
        QVERIFY(filesAreEverywhere());
        QCOMPARE(&folder->syncEngine(), engine);
        QVERIFY2(log.matching(QRegularExpression(u"is not the folder that was synced"_qs)).isEmpty(), qPrintable(log.lines().join(u'\n')));
        QVERIFY(!log.matching(QRegularExpression(u"^Allowing local discovery to read from the database$"_qs)).isEmpty());
        QVERIFY2(log.matching(QRegularExpression(u"^Forbidding local discovery"_qs)).isEmpty(), qPrintable(log.lines().join(u'\n')));
    }
};

QTEST_MAIN(TestFolder)
#include "tst_folder.moc"
