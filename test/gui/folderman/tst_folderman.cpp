/*
 * Runs a real FolderMan with real syncs against a local test server and checks its folder list,
 * the files on disk, the server and the stored settings. The environment, the server and two
 * connected accounts are made once and shared; init() gives each test fresh server content, an
 * empty local directory, an empty "Folders" array and a new manager. A test usually writes the
 * array with storeFolders(), lets the manager load it, enables syncing and waits for signals. What
 * the manager saved is read back from the file with storedFolders(), not from its objects. Tests
 * that change a shared account or add server faults have to undo that for the next one.
 */
#include "libsync/common/journal/journaltestutils.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/logrecorder.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "accountmanager/accountmanager.h"
#include "common/journal/syncjournaldb.h"
#include "capabilities/capabilities.h"
#include "configfile/configfile.h"
#include "lockwatcher/lockwatcher.h"
#include "progress/progressdispatcher.h"
#include "dialogs/dialogrunner.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "scheduling/syncscheduler.h"
#include "socketapi/socketapi.h"
#include "syncengine/syncengine.h"
#include "theme/theme.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QSettings>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QMessageBox>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
// The WebDAV URLs in definition() are built from these ids, so they have to be the ones under
// which the test server serves its spaces.
const QString aliceSpace = QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$4c510ada-c86b-4815-8820-42cdf82c3d51");
const QString projectSpace = QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$5f3e2a10-7b7c-4d2e-9f11-3a2b1c0d9e8f");
const QString bobSpace = QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$9d1f3c2e-5b7a-4e60-8c21-7f0e6a4b2d13");

// Relative path to content below a folder, without the client's own files.
QMap<QString, QByteArray> tree(const QString &root)
{
    // The server's directory has no journal or other client files, so without these exceptions a
    // synced folder would not compare equal to its space.
    return Test::fileTree(root, {QStringLiteral(".sync_"), QStringLiteral(".state"), QStringLiteral("Desktop.ini"), QStringLiteral(".VeltaroSync.log")});
}

// The elements of the "Folders" array as the file holds them.
QList<QVariantMap> storedFolders()
{
    QList<QVariantMap> out;
    auto settings = ConfigFile::makeQSettings();
    const int size = settings.beginReadArray(QStringLiteral("Folders"));
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        QVariantMap element;
        // Copies whatever keys the element has, also ones that FolderDefinition doesn't know, so
        // that tests can compare elements as a whole.
        for (const QString &key : settings.childKeys()) {
            element.insert(key, settings.value(key));
        }
        out.append(element);
    }
    return out;
}
}

// The folder manager with three folders of two accounts against the test server.
class TestFolderMan : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    std::unique_ptr<Test::TestServer> _server;
    // Both account states live through the whole run, unlike the manager and the local directory.
    AccountStatePtr _alice;
    AccountStatePtr _bob;
    std::unique_ptr<FolderMan> _folderMan;
    std::unique_ptr<QTemporaryDir> _local;

    // The canonical path resolves symbolic links in the temporary directory, so that comparisons
    // with the manager's paths hold. The result ends in a slash like a stored localPath; callers
    // that need a plain name cut it with chopped(1).
    QString local(const QString &name) const { return QDir(_local->path()).canonicalPath() + QLatin1Char('/') + name + QLatin1Char('/'); }

    // Describes a folder without creating it: storeFolders() makes the directory for the
    // definitions it gets, other callers do it themselves.
    FolderDefinition definition(const AccountStatePtr &account, const QString &spaceId, const QString &name) const
    {
        FolderDefinition d(account->account()->uuid(), _server->davUrl(spaceId), spaceId, name);
        d.setLocalPath(local(name));
        d.journalPath = QStringLiteral(".sync_journal.db");
        return d;
    }

    // Writes the "Folders" array as an earlier run of the program left it.
    void storeFolders(const QList<FolderDefinition> &definitions, const QList<QVariantMap> &raw = {})
    {
        // Both lists share one array and one running index: two definitions and two raw elements
        // end up as 0, 1 and 2, 3. Raw elements are written key by key, for content that
        // FolderDefinition::save() would not produce, and get no directory.
        auto settings = ConfigFile::makeQSettings();
        // Keys of a longer array from before would otherwise stay behind the new elements.
        settings.remove(QStringLiteral("Folders"));
        settings.beginWriteArray(QStringLiteral("Folders"));
        int i = 0;
        for (const auto &d : definitions) {
            QDir().mkpath(d.localPath());
            settings.setArrayIndex(i++);
            FolderDefinition::save(settings, d);
        }
        for (const auto &element : raw) {
            settings.setArrayIndex(i++);
            for (auto it = element.cbegin(); it != element.cend(); ++it) {
                settings.setValue(it.key(), it.value());
            }
        }
        settings.endArray();
    }

    QList<FolderDefinition> threeFolders() const
    {
        // The tests address folders by this order: 0 and 1 belong to alice's account, 2 to bob's.
        return {definition(_alice, aliceSpace, u"alice"_qs), definition(_alice, projectSpace, u"project"_qs), definition(_bob, bobSpace, u"bob"_qs)};
    }

    bool loadAndSyncAll()
    {
        // The three stored folders have to load; a test with another number calls loadFolders()
        // itself.
        if (_folderMan->loadFolders() != 3) {
            return false;
        }
        const auto folders = _folderMan->folders();
        // Held by pointer because a QSignalSpy can't be copied into a list.
        QList<QSharedPointer<QSignalSpy>> finished;
        for (auto *folder : folders) {
            finished.append(QSharedPointer<QSignalSpy>::create(folder, &Folder::syncFinished));
        }
        // Syncing starts after the spies are connected, so that no finished run is missed.
        _folderMan->setSyncEnabled(true);
        return QTest::qWaitFor(
            [&] {
                // One finished run per folder is enough, whatever its result; tests that need
                // success check it themselves.
                return std::all_of(finished.begin(), finished.end(), [](const auto &spy) { return !spy->isEmpty(); });
            },
            60000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
        _server = Test::startTwoUserServer();
        QVERIFY(_server);
        // Tests sync files they have just written, which must not be held back as too recent. The
        // value is static and so holds for the whole run.
        SyncEngine::minimumFileAgeForUpload = 0s;
        _alice = Test::connectedAccountState(*_server, u"alice"_qs);
        QVERIFY(_alice);
        _bob = Test::connectedAccountState(*_server, u"bob"_qs);
        QVERIFY(_bob);
    }

    void init()
    {
        QVERIFY(_server->reset({{u"alice"_qs, {{u"notes.txt"_qs, "alice's notes"}, {u"docs/plan.txt"_qs, "plan"}}},
            {u"project"_qs, {{u"spec.txt"_qs, "the project"}}}, {u"bob"_qs, {{u"bob.txt"_qs, "bob's"}}}}));
        // Assigning the new directory deletes the one of the previous test. By then cleanup() has
        // destroyed the manager whose folders had their journals in it.
        _local = std::make_unique<QTemporaryDir>();
        QVERIFY(_local->isValid());
        // The settings file outlives a test, so the array is emptied before a new manager can read
        // it.
        storeFolders({});
        _folderMan = FolderMan::createInstance();
    }

    void cleanup()
    {
        _folderMan.reset();
        // Objects released with deleteLater() wait for an event loop. Delivering these events by
        // hand destroys them now, before their directory goes and the next manager is made.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A fault that applies "always" would otherwise hit the next test.
        QVERIFY(_server->clearFaults());
    }

    void threeFoldersOfTwoAccounts()
    {
        storeFolders(threeFolders());
        // Connected before the load, so that the announcement made by loading is the first one
        // recorded; its argument list is empty, hence the size of 0 below.
        QSignalSpy listChanged(_folderMan.get(), &FolderMan::folderListChanged);
        QVERIFY(loadAndSyncAll());
        const auto folders = _folderMan->folders();
        // Loading itself announced the list once; each folder announced itself when it got ready.
        QCOMPARE(listChanged.first().size(), 0);
        QCOMPARE(folders.at(0)->path(), local(u"alice"_qs));
        QCOMPARE(folders.at(1)->path(), local(u"project"_qs));
        QCOMPARE(folders.at(2)->path(), local(u"bob"_qs));
        QCOMPARE(folders.at(0)->accountState(), _alice);
        QCOMPARE(folders.at(2)->accountState(), _bob);
        for (auto *folder : folders) {
            QCOMPARE(folder->syncState(), SyncResult::Success);
            QVERIFY(_folderMan->socketApi()->isRegistered(folder));
        }
        // Compares names and content with the directory the server keeps for the space, so a
        // missing, extra or differing file shows up.
        QCOMPARE(tree(local(u"alice"_qs)), tree(_server->spacePath(u"alice"_qs)));
        QCOMPARE(tree(local(u"project"_qs)), tree(_server->spacePath(u"project"_qs)));
        QCOMPARE(tree(local(u"bob"_qs)), tree(_server->spacePath(u"bob"_qs)));

        // The whole array is written again, names and URLs as the spaces say.
        _folderMan->setIgnoreHiddenFiles(true);
        const auto stored = storedFolders();
        QCOMPARE(stored.size(), 3);
        // definition() called this folder "project"; the name of the space has replaced that by
        // the time the array is written.
        QCOMPARE(stored.at(1).value(u"displayString"_qs).toString(), u"Demo Project"_qs);
        QCOMPARE(stored.at(2).value(u"accountUUID"_qs).toUuid(), _bob->account()->uuid());
        QCOMPARE(stored.at(2).value(u"localPath"_qs).toString(), local(u"bob"_qs));
    }

    // An account that goes away takes its running sync with it; when it is back its folders are queued again.
    void accountConnectivity()
    {
        storeFolders(threeFolders());
        QVERIFY(loadAndSyncAll());
        // The test makes this connection itself. Qt::UniqueConnection keeps the slot from running
        // twice per change should the connection exist already.
        connect(_alice.data(), &AccountState::isConnectedChanged, _folderMan.get(), &FolderMan::slotIsConnectedChanged, Qt::UniqueConnection);
        auto *aliceFolder = _folderMan->folders().at(0);

        // One stalled PROPFIND keeps the run busy for three seconds, long enough to take the
        // account away in the middle of it.
        QVERIFY(_server->addFault({{"method", "PROPFIND"}, {"path", "^/dav/spaces/"}, {"stallMs", 3000}, {"times", 1}}) >= 0);
        // Gives the second run something to fetch, which shows at the end that it really synced.
        // The etag in the answer shows that the server took the file.
        QVERIFY(_server->putRemoteFile(u"alice"_qs, u"later.txt"_qs, "later").contains(u"etag"_qs));
        _folderMan->scheduler()->enqueueFolder(aliceFolder, SyncScheduler::Priority::High);
        QVERIFY(QTest::qWaitFor([aliceFolder] { return aliceFolder->isSyncRunning(); }, 10000));

        // Created while the run is in progress, so the first signal it sees is the end of that
        // run.
        QSignalSpy finished(aliceFolder, &Folder::syncFinished);
        // The connectivity check asks for status.php, so a 503 there disconnects the account. It
        // has to last, since a later check would otherwise connect it again.
        QVERIFY(_server->addFault({{"method", "GET"}, {"path", "^/status.php$"}, {"status", 503}, {"times", "always"}}) >= 0);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"disconnected or paused, terminating or descheduling sync folders"_qs));
        _alice->checkConnectivity(true);
        QVERIFY(QTest::qWaitFor([this] { return _alice->state() == AccountState::Disconnected; }, 20000));
        QVERIFY(QTest::qWaitFor([&finished] { return !finished.isEmpty(); }, 10000));
        QVERIFY(finished.first().first().value<SyncResult>().errorStrings().contains(u"Aborted due to: Account disconnected or paused"_qs));
        QVERIFY(!aliceFolder->canSync());

        // The server must answer properly again before the next check, and the spy must forget the
        // aborted run.
        QVERIFY(_server->clearFaults());
        finished.clear();
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"connected, scheduling its folders"_qs));
        _alice->checkConnectivity(true);
        // Nothing is enqueued by the test here: the run can only come from the account being
        // connected again.
        QVERIFY(QTest::qWaitFor([&finished] { return !finished.isEmpty(); }, 30000));
        QCOMPARE(Test::readFile(local(u"alice"_qs) + u"later.txt"_qs), QByteArray("later"));
    }

    void relocateOnDiskKeepsJournalAndRecords()
    {
        storeFolders(threeFolders());
        QVERIFY(loadAndSyncAll());
        auto *old = _folderMan->folders().at(1);
        // Becomes null when the old object is destroyed. The plain pointer is compared below but
        // must not be followed after that.
        QPointer<Folder> oldGuard = old;
        const QString newPath = local(u"moved/here/project"_qs);

        QSignalSpy removed(_folderMan.get(), &FolderMan::folderRemoved);
        auto *moved = _folderMan->relocateFolder(old, newPath, true);
        QVERIFY(moved);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().first().value<Folder *>(), old);
        // The manager lets go of the old folder with a deferred delete, which is delivered here
        // without an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(oldGuard.isNull());
        QCOMPARE(_folderMan->folders().size(), 3);
        // A relocated folder is added at the end, so alice, project, bob turns into alice, bob,
        // project and the stored array follows the same order.
        QCOMPARE(_folderMan->folders().at(2), moved);
        QVERIFY(!QFileInfo::exists(local(u"project"_qs)));
        QCOMPARE(moved->path(), newPath);
        // The journal is reached through the new object, so wait until it has finished setting up.
        QVERIFY(Test::waitUntilReady(moved));
        // The record was written by the first sync at the old path, so finding it here shows that
        // the journal moved with the files.
        QVERIFY(moved->journalDb()->getFileRecord(u"spec.txt"_qs).isValid());
        QCOMPARE(storedFolders().at(2).value(u"localPath"_qs).toString(), newPath);

        // The records came along: the next run transfers nothing.
        QVERIFY(_server->clearRequestLog());
        QCOMPARE(Test::runNow(moved), SyncResult::Success);
        // PROPFIND requests are expected, as the run still looks for changes. A GET, PUT or DELETE
        // would mean that known files were taken for new or missing ones.
        for (const auto &entry : _server->requestLog()) {
            const QString method = entry.toObject().value(u"method"_qs).toString();
            QVERIFY2(method != u"GET"_qs && method != u"PUT"_qs && method != u"DELETE"_qs, qPrintable(entry.toObject().value(u"url"_qs).toString()));
        }
        QCOMPARE(tree(newPath), tree(_server->spacePath(u"project"_qs)));
    }

    void relocateWithoutMoveOrWithAFailingMove()
    {
        storeFolders(threeFolders());
        QVERIFY(loadAndSyncAll());
        const QString elsewhere = local(u"elsewhere"_qs);
        // Without a move on disk nobody else creates the target, and a missing target would leave
        // the relocated folder unable to start.
        QVERIFY(QDir().mkpath(elsewhere));
        auto *relocated = _folderMan->relocateFolder(_folderMan->folders().at(0), elsewhere, false);
        QVERIFY(relocated);
        QCOMPARE(relocated->path(), elsewhere);
        // The disk is left alone.
        QVERIFY(QFileInfo::exists(local(u"alice"_qs) + u"notes.txt"_qs));
        QVERIFY(!QFileInfo::exists(elsewhere + u"notes.txt"_qs));

        // A target below a file cannot be made: the folder comes back where it was.
        QVERIFY(Test::writeFile(local(u"blocker"_qs).chopped(1), "a file"));
        // Alice's folder went to the end of the list when it was relocated, so bob's has moved up
        // from 2 to 1.
        auto *bob = _folderMan->folders().at(1);
        QCOMPARE(bob->path(), local(u"bob"_qs));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Could not move"_qs));
        QVERIFY(!_folderMan->relocateFolder(bob, local(u"blocker/bob"_qs), true));
        QCOMPARE(_folderMan->folders().size(), 3);
        // Even a failed move takes the folder out of the list and adds it again, now last, so it
        // is looked up anew instead of reusing the pointer from before.
        auto *back = _folderMan->folders().last();
        QCOMPARE(back->path(), local(u"bob"_qs));
        QVERIFY(Test::waitUntilReady(back));
        // The journal must survive the failed attempt, or the folder would have to start over
        // without its records.
        QVERIFY(back->journalDb()->getFileRecord(u"bob.txt"_qs).isValid());
    }

    void removedFolderLeavesOnlyTheUsersFiles()
    {
        storeFolders(threeFolders());
        QVERIFY(loadAndSyncAll());
        auto *alice = _folderMan->folders().at(0);
        // Written after the sync, so this file exists nowhere else and its loss could not be made
        // good from the server.
        QVERIFY(Test::writeFile(local(u"alice"_qs) + u"mine.txt"_qs, "only local"));
        const auto filesBefore = tree(local(u"alice"_qs));

        QSignalSpy removed(_folderMan.get(), &FolderMan::folderRemoved);
        _folderMan->removeFolder(alice);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(_folderMan->folders().size(), 2);
        // The array is saved as part of the removal, and project's element moves up to index 0.
        QCOMPARE(storedFolders().size(), 2);
        QCOMPARE(storedFolders().at(0).value(u"spaceId"_qs).toString(), projectSpace);

        // tree() leaves out the client's own files and so can't show whether they are gone. This
        // listing includes hidden and system entries, so a journal left behind would fail the
        // comparison.
        QStringList left = QDir(local(u"alice"_qs)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        left.sort();
        QCOMPARE(left, (QStringList{u"docs"_qs, u"mine.txt"_qs, u"notes.txt"_qs}));
        QCOMPARE(tree(local(u"alice"_qs)), filesBefore);
        // The server keeps its files too.
        QVERIFY(QFileInfo::exists(_server->spacePath(u"alice"_qs) + u"/notes.txt"_qs));
    }

    // A folder that goes while it syncs: its run is aborted with the reason, the user's files stay, and the folder
    // that waited behind it runs, also when the relocated folder cannot start.
    void removeOrRelocateWhileSyncing_data()
    {
        QTest::addColumn<bool>("relocate");
        QTest::addColumn<bool>("moveOnDisk");
        QTest::newRow("remove") << false << false;
        QTest::newRow("relocate on disk") << true << true;
        // The target is neither created nor filled, so the relocated folder is added but can't
        // sync.
        QTest::newRow("relocate to a missing folder") << true << false;
    }

    void removeOrRelocateWhileSyncing()
    {
        QFETCH(bool, relocate);
        QFETCH(bool, moveOnDisk);
        storeFolders(threeFolders());
        QVERIFY(loadAndSyncAll());
        auto *alice = _folderMan->folders().at(0);
        auto *bob = _folderMan->folders().at(2);
        const auto filesBefore = tree(local(u"alice"_qs));

        // Holds alice's run for three seconds, so that it is still going when the folder is
        // removed or relocated.
        QVERIFY(_server->addFault({{"method", "PROPFIND"}, {"path", "^/dav/spaces/"}, {"stallMs", 3000}, {"times", 1}}) >= 0);
        QVERIFY(_server->putRemoteFile(u"bob"_qs, u"later.txt"_qs, "later").contains(u"etag"_qs));
        _folderMan->scheduler()->enqueueFolder(alice, SyncScheduler::Priority::High);
        QVERIFY(QTest::qWaitFor([alice] { return alice->isSyncRunning(); }, 10000));
        QSignalSpy bobFinished(bob, &Folder::syncFinished);
        // Queued behind alice with a low priority; the check that follows makes sure that it
        // hasn't finished before alice goes.
        _folderMan->scheduler()->enqueueFolder(bob, SyncScheduler::Priority::Low);
        QVERIFY(bobFinished.isEmpty());

        QSignalSpy errors(ProgressDispatcher::instance(), &ProgressDispatcher::syncError);
        const QString newPath = local(u"moved/alice"_qs);
        if (relocate) {
            if (!moveOnDisk) {
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"does not exist"_qs));
            }
            // A folder is returned in the missing-target row too: not being able to start is no
            // failure to relocate.
            QVERIFY(_folderMan->relocateFolder(alice, newPath, moveOnDisk));
        } else {
            _folderMan->removeFolder(alice);
        }
        // No event loop has run since the call, so the abort was reported from within it, and
        // once.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(1).toString(),
            relocate ? u"Aborted due to: Folder is about to be moved"_qs : u"Aborted due to: Folder is about to be removed"_qs);
        // The queue goes on at once, not only when something else is queued later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        // Delivering the queued calls was enough to start the next run. Since alice's run is
        // aborted, the current one is that of bob.
        QVERIFY(_folderMan->scheduler()->hasCurrentSync());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY(QTest::qWaitFor([&bobFinished] { return !bobFinished.isEmpty(); }, 30000));
        QCOMPARE(Test::readFile(local(u"bob"_qs) + u"later.txt"_qs), QByteArray("later"));
        // The files are at the new path after a move on disk; in the other two rows they must be
        // untouched at the old one.
        QCOMPARE(tree(moveOnDisk ? newPath : local(u"alice"_qs)), filesBefore);
        QCOMPARE(_folderMan->folders().size(), relocate ? 3 : 2);
    }

    // Elements that can't be loaded now stay in the file, whatever changes are saved later.
    void skippedFoldersAreKept()
    {
        auto folders = threeFolders();
        auto tooNew = definition(_alice, aliceSpace, u"toonew"_qs);
        QVERIFY(QDir().mkpath(tooNew.localPath()));
        {
            // The scope closes the database before the manager opens the same file.
            Test::RawDb raw(tooNew.absoluteJournalPath());
            // A major version of 99 is above the client's own, so the journal counts as written by
            // a newer one.
            QVERIFY(raw.exec("CREATE TABLE version(major, minor, patch, custom); INSERT INTO version VALUES (99, 0, 0, '');"));
        }
        auto unknownMode = definition(_alice, aliceSpace, u"unknownmode"_qs);
        auto unknownAccount = definition(_alice, aliceSpace, u"unknownaccount"_qs);
        QVariantMap unknownModeRaw;
        QVariantMap unknownAccountRaw;
        {
            // FolderDefinition::save() fills a scratch file, one value is replaced there, and the
            // keys are copied out. This gives an element that is complete except for the one value
            // the test is about.
            QSettings scratch(_local->path() + u"/scratch.ini"_qs, QSettings::IniFormat);
            FolderDefinition::save(scratch, unknownMode);
            scratch.setValue(u"virtualFilesMode"_qs, u"teleport"_qs);
            for (const auto &key : scratch.childKeys()) {
                unknownModeRaw.insert(key, scratch.value(key));
            }
            // Without this the "teleport" mode of the first element would still be there for the
            // second, which could then be skipped for the wrong reason.
            scratch.clear();
            FolderDefinition::save(scratch, unknownAccount);
            // A fresh random id belongs to neither account.
            scratch.setValue(u"accountUUID"_qs, QUuid::createUuid());
            for (const auto &key : scratch.childKeys()) {
                unknownAccountRaw.insert(key, scratch.value(key));
            }
        }
        // The loadable folder is at index 0 and the three that get skipped at 1 to 3, which is
        // what mid(1) picks out below.
        storeFolders({folders.at(0), tooNew}, {unknownModeRaw, unknownAccountRaw});
        const auto before = storedFolders();

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Not loading the folder .*toonew/.* its journal was written by a newer client"_qs));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Not loading the folder .*unknownmode/.* its virtual files mode is unknown"_qs));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Not loading the folder .*unknownaccount/.* its account is unknown"_qs));
        QCOMPARE(_folderMan->loadFolders(), 1);

        // Changing this setting writes the whole array again, the moment at which skipped elements
        // could get lost.
        _folderMan->setIgnoreHiddenFiles(false);
        const auto after = storedFolders();
        QCOMPARE(after.size(), 4);
        QCOMPARE(after.at(0).value(u"ignoreHiddenFiles"_qs).toBool(), false);
        // Compares position, keys and values: a skipped element must not even be tidied up or
        // moved.
        QCOMPARE(after.mid(1), before.mid(1));
    }

    // An element written by hand or by a deployment may lack the journal's name: the folder gets the default
    // journal and syncs.
    void elementWithoutJournalPathLoadsAndSyncs()
    {
        const auto alice = definition(_alice, aliceSpace, u"alice"_qs);
        QVERIFY(QDir().mkpath(alice.localPath()));
        QVariantMap element;
        {
            // The scratch file is used to get a complete element from save() and then drop a
            // single key from it.
            QSettings scratch(_local->path() + u"/scratch.ini"_qs, QSettings::IniFormat);
            FolderDefinition::save(scratch, alice);
            scratch.remove(u"journalPath"_qs);
            for (const auto &key : scratch.childKeys()) {
                element.insert(key, scratch.value(key));
            }
        }
        QVERIFY(!element.contains(u"journalPath"_qs));
        storeFolders({}, {element});

        QCOMPARE(_folderMan->loadFolders(), 1);
        auto *folder = _folderMan->folders().first();
        // A journal that can't be opened would show up here as a setup error, with its text in the
        // test's output.
        QVERIFY2(!folder->hasSetupError(), qPrintable(folder->syncResult().errorStrings().join(u"; "_qs)));
        // Connected before syncing is enabled, so the first run is caught.
        QSignalSpy finished(folder, &Folder::syncFinished);
        _folderMan->setSyncEnabled(true);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().value<SyncResult>().status(), SyncResult::Success);
        QCOMPARE(tree(alice.localPath()), tree(_server->spacePath(u"alice"_qs)));
        // The default name is resolved against the local path, so the journal lies inside the
        // folder.
        QCOMPARE(folder->journalDb()->databaseFilePath(), alice.localPath() + u".sync_journal.db"_qs);

        // Written back with it.
        _folderMan->setIgnoreHiddenFiles(true);
        QCOMPARE(storedFolders().first().value(u"journalPath"_qs).toString(), u".sync_journal.db"_qs);
    }

    // The Cloud Files plug-in is installed but can't work here (no NTFS): each folder load asks whether the folder
    // could use it, and that is no error.
    void unavailableVirtualFilesAreNoErrorAtLoad()
    {
        // If the file were missing, the mode would be unavailable for a different reason and the
        // test would prove nothing.
        QVERIFY2(QFileInfo::exists(QCoreApplication::applicationDirPath() + u"/libVeltaro_vfs_cfapi.so"_qs), "the plug-in is built next to the test");
        QVERIFY(!VfsPluginManager::instance().isVfsPluginAvailable(Vfs::Mode::WindowsCfApi));
        storeFolders({definition(_alice, aliceSpace, u"alice"_qs)});

        // Has to exist before the load, as it is the load that asks for the plug-in.
        Test::LogRecorder plugins(u"sync.plugins"_qs);
        QCOMPARE(_folderMan->loadFolders(), 1);
        QVERIFY(Test::waitUntilReady(_folderMan->folders().first()));
        // Comparing with an empty list, rather than checking for emptiness, prints the messages
        // that were found.
        QCOMPARE(plugins.matching(QRegularExpression(u"Could not load plugin"_qs)), QStringList());
    }

    void addFolderResetsAnOldJournal_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("added");
        // There is one answer per expected question. The first "Retry" changes nothing, so the
        // question comes again; the second answer removes the obstacle and then retries.
        QTest::newRow("retry until it is gone") << QStringList{u"Retry"_qs, u"free it, Retry"_qs} << true;
        QTest::newRow("abort") << QStringList{u"Abort"_qs} << false;
    }

    void addFolderResetsAnOldJournal()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, added);
        const auto d = definition(_alice, aliceSpace, u"again"_qs);
        QVERIFY(QDir().mkpath(d.localPath()));
        // A journal that can't be removed: a folder of that name with a file in it.
        const QString journal = d.localPath() + u".sync_journal.db"_qs;
        QVERIFY(QDir().mkpath(journal));
        // With a file inside, removing the directory as if it were the journal file fails, and
        // keeps failing until someone empties it.
        QVERIFY(Test::writeFile(journal + u"/held"_qs, "x"));

        // Answers the blocking question as the user would, freeing the journal first when the answer says so.
        struct Answers : DialogRunner::Handler
        {
            QStringList answers;
            QString journal;
            QStringList asked;
            bool offersRetryAndAbort = true;
            void opened(QDialog *) override { }
            // Takes the place of showing the dialog, so the test gets an answer without blocking
            // on a user.
            int run(QDialog *dialog) override
            {
                auto *box = qobject_cast<QMessageBox *>(dialog);
                asked.append(box->windowTitle() + u'|' + box->text());
                // Stays false once a single dialog has offered other buttons, so one check after
                // the call covers them all.
                offersRetryAndAbort = offersRetryAndAbort && box->standardButtons() == (QMessageBox::Retry | QMessageBox::Abort);
                // asked has already grown, so the first question takes answer 0. A question beyond
                // the list gets "Abort", which ends the retrying instead of looping forever.
                const QString answer = answers.value(asked.size() - 1, u"Abort"_qs);
                // The two ends of the text are read separately: "free it, Retry" first removes the
                // directory and then answers Retry, while a plain "Retry" leaves it in place.
                if (answer.startsWith(u"free it"_qs)) {
                    QDir(journal).removeRecursively();
                }
                return answer.endsWith(u"Retry"_qs) ? QMessageBox::Retry : QMessageBox::Abort;
            }
        } handler;
        handler.answers = answers;
        handler.journal = journal;
        auto *previous = DialogRunner::handler();
        DialogRunner::setHandler(&handler);
        // The handler is a local object, so the previous one is put back on every way out,
        // including a failed check; otherwise DialogRunner would keep a dangling pointer.
        const auto restore = qScopeGuard([previous] { DialogRunner::setHandler(previous); });
        const QStringList &asked = handler.asked;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Could not remove old db file at"_qs));
        auto *folder = _folderMan->addFolder(_alice, d);
        QCOMPARE(asked.size(), answers.size());
        QVERIFY(handler.offersRetryAndAbort);
        QCOMPARE(asked.first(),
            u"Could not reset folder state|An old sync journal %1 was found, but could not be removed. Please make sure that no application is currently using it."_qs
                .arg(journal));
        QCOMPARE(folder != nullptr, added);
        // An aborted folder must not be left in the settings either.
        QCOMPARE(storedFolders().size(), added ? 1 : 0);
        if (added) {
            QVERIFY(Test::waitUntilReady(folder));
            // The journal is now a regular file where the directory used to be.
            QVERIFY(QFileInfo(journal).isFile());
        }
    }

    void folderForPath_data()
    {
        QTest::addColumn<QString>("path");
        // An index into the manager's list, with -1 for a path that no folder holds.
        QTest::addColumn<int>("folder");
        QTest::addColumn<QString>("relative");
        QTest::newRow("a root") << "project" << 1 << "";
        QTest::newRow("a root with a slash") << "project/" << 1 << "";
        QTest::newRow("a file") << "project/a/b.txt" << 1 << "a/b.txt";
        QTest::newRow("uncleaned") << "project/./a//b.txt" << 1 << "a/b.txt";
        // The path lies below folder 0, "alice", and also below folder 2, "alice/inner". The order
        // of the list decides, not the longer match, so the relative path still begins with
        // "inner/".
        QTest::newRow("overlapping roots: the first wins") << "alice/inner/x.txt" << 0 << "inner/x.txt";
        // A folder holds whole path segments: "project-other" starts with the same letters as
        // "project" but isn't below it.
        QTest::newRow("a sibling with the same start") << "project-other/x.txt" << -1 << "";
        QTest::newRow("outside") << "../x.txt" << -1 << "";
    }

    void folderForPath()
    {
        QFETCH(QString, path);
        QFETCH(int, folder);
        QFETCH(QString, relative);
        auto defs = threeFolders();
        auto inner = definition(_alice, projectSpace, u"alice/inner"_qs);
        storeFolders({defs.at(0), defs.at(1), inner});
        QCOMPARE(_folderMan->loadFolders(), 3);

        // Starts with a wrong value, so the comparison also shows that the output is overwritten
        // when no folder is found.
        QString relativePath = u"stale"_qs;
        // local() isn't used here because its trailing slash would change the rows that test a
        // path without one.
        auto *found = _folderMan->folderForPath(QDir(_local->path()).canonicalPath() + u'/' + path, &relativePath);
        QCOMPARE(found, folder < 0 ? nullptr : _folderMan->folders().at(folder));
        QCOMPARE(relativePath, relative);
    }

    void ignoreHiddenFilesIsOneSetting()
    {
        // This is the answer while no folder is loaded.
        QVERIFY(_folderMan->ignoreHiddenFiles());
        auto defs = threeFolders();
        // The stored elements disagree on purpose; with one of them at false the manager as a
        // whole answers false.
        defs[0].ignoreHiddenFiles = false;
        defs[1].ignoreHiddenFiles = true;
        storeFolders(defs);
        QCOMPARE(_folderMan->loadFolders(), 3);
        QVERIFY(!_folderMan->ignoreHiddenFiles());
        _folderMan->setIgnoreHiddenFiles(true);
        // The setter has to reach the loaded folders as well as their stored elements, so that
        // they can't disagree again.
        for (auto *folder : _folderMan->folders()) {
            QVERIFY(folder->ignoreHiddenFiles());
        }
        for (const auto &element : storedFolders()) {
            QVERIFY(element.value(u"ignoreHiddenFiles"_qs).toBool());
        }
    }

    // A released lock hands its path to the folder that holds it, which syncs it again.
    void releasedLockReachesItsFolder()
    {
        storeFolders(threeFolders());
        QVERIFY(loadAndSyncAll());
        auto *bob = _folderMan->folders().at(2);
        const QString path = local(u"bob"_qs) + u"bob.txt"_qs;
        // Registers the path with the lock watcher, as happens for a file that is in use.
        _folderMan->slotSyncOnceFileUnlocks(path, FileSystem::LockMode::Exclusive);
        QVERIFY(_folderMan->lockWatcher()->contains(path, FileSystem::LockMode::Exclusive));

        SyncJournalErrorBlacklistRecord entry;
        entry._file = u"bob.txt"_qs;
        entry._errorCategory = SyncJournalErrorBlacklistRecord::Category::LocalSoftError;
        entry._lastTryEtag = "etag";
        entry._lastTryTime = QDateTime::currentSecsSinceEpoch();
        // Starting from now the entry would keep the file out of syncs for 3600 seconds, so the
        // release of the lock has to remove it for the next run to take the file up.
        entry._ignoreDuration = 3600;
        bob->journalDb()->setErrorBlacklistEntry(entry);
        QVERIFY(bob->journalDb()->errorBlacklistEntry(u"bob.txt"_qs).isValid());

        QSignalSpy touched(bob, &Folder::watchedFileChangedExternally);
        QSignalSpy finished(bob, &Folder::syncFinished);
        // Emitted by hand in place of a real lock being released, so the test neither holds a lock
        // nor waits for the watcher to notice.
        Q_EMIT _folderMan->lockWatcher()->fileUnlocked(path, FileSystem::LockMode::Exclusive);
        // Checked without an event loop in between: the folder is told, and the entry dropped,
        // while the signal is being emitted. The sync itself follows later.
        QCOMPARE(touched.size(), 1);
        QVERIFY(!bob->journalDb()->errorBlacklistEntry(u"bob.txt"_qs).isValid());
        QVERIFY(finished.wait(30000));
        // A path that no folder holds goes nowhere.
        Q_EMIT _folderMan->lockWatcher()->fileUnlocked(local(u"nowhere"_qs) + u"x.txt"_qs, FileSystem::LockMode::Exclusive);
    }

    // An unsupported server pauses the account's folders and no others.
    void unsupportedServerPausesItsFolders()
    {
        storeFolders(threeFolders());
        QCOMPARE(_folderMan->loadFolders(), 3);
        // Syncing isn't enabled in this test; the folders just have to finish their setup before
        // they are paused.
        for (auto *folder : _folderMan->folders()) {
            QVERIFY(Test::waitUntilReady(folder));
        }
        const auto account = _bob->account();
        const Capabilities capabilities = account->capabilities();
        // The account is shared with the other tests and would stay unsupported for them.
        const auto restore = qScopeGuard([&] { account->setCapabilities(capabilities); });
        // toMap() returns copies, so the change is made in the innermost map and each level is put
        // back into the one around it.
        QVariantMap raw = capabilities.raw();
        QVariantMap core = raw.value(u"core"_qs).toMap();
        QVariantMap status = core.value(u"status"_qs).toMap();
        status.insert(u"productversion"_qs, QString());
        core.insert(u"status"_qs, status);
        raw.insert(u"core"_qs, core);
        account->setCapabilities(Capabilities(account->url(), raw));
        QCOMPARE(account->serverSupportLevel(), Account::ServerSupportLevel::Unsupported);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^The server version is unsupported: .* pausing all folders on the account"_qs));
        _folderMan->slotServerVersionChanged(account.data());
        QVERIFY(_folderMan->folders().at(2)->isSyncPaused());
        // Both of these belong to alice's account, which shows that the pause goes by account.
        QVERIFY(!_folderMan->folders().at(0)->isSyncPaused());
        QVERIFY(!_folderMan->folders().at(1)->isSyncPaused());

        // A supported server changes nothing, and a paused folder stays paused.
        _folderMan->slotServerVersionChanged(_alice->account().data());
        // The slot pauses on an unsupported server and doesn't resume on a supported one, so a
        // pause that is already there isn't lifted.
        QVERIFY(!_folderMan->folders().at(0)->isSyncPaused());
        QVERIFY(_folderMan->folders().at(2)->isSyncPaused());
    }

    // The accounts' sync roots get their Explorer settings, named apart once there are several accounts.
    void defaultSyncRootsAreNamedPerAccount()
    {
        // The roots have to be set before a manager is created, so the one from init() goes first
        // and a new one is made below.
        _folderMan.reset();
        const QString aliceRoot = local(u"AliceRoot"_qs).chopped(1);
        const QString bobRoot = local(u"BobRoot"_qs).chopped(1);
        QVERIFY(QDir().mkpath(aliceRoot));
        QVERIFY(QDir().mkpath(bobRoot));
        _alice->account()->setDefaultSyncRoot(aliceRoot);
        _bob->account()->setDefaultSyncRoot(bobRoot);
        // The roots stay with the shared accounts and point into a directory that is deleted after
        // the test.
        const auto clearRoots = qScopeGuard([this] {
            _alice->account()->setDefaultSyncRoot(QString());
            _bob->account()->setDefaultSyncRoot(QString());
        });
        _folderMan = FolderMan::createInstance();

        const auto ini = [](const QString &root) -> QString {
            // The file is UTF-16 little endian with a byte order mark; mid(2) skips the mark's two
            // bytes before decoding.
            const QByteArray data = Test::readFile(root + u"/Desktop.ini"_qs);
            return QStringDecoder(QStringDecoder::Utf16LE)(data.mid(2));
        };
        // The name is asked from the theme, so that the test doesn't depend on one branding.
        const QString app = Theme::instance()->appName();
        // With two accounts the display name of the account follows the program's name, which
        // tells the roots apart in Explorer. On failure the whole file is printed.
        QVERIFY2(ini(aliceRoot).contains(u"LocalizedResourcename=%1 - Alice Hansen\r\n"_qs.arg(app)), qPrintable(ini(aliceRoot)));
        QVERIFY(ini(aliceRoot).contains(u"InfoTip=Alice Hansen\r\n"_qs));
        QVERIFY(ini(bobRoot).contains(u"LocalizedResourcename=%1 - Bob Lindqvist\r\n"_qs.arg(app)));
    }
};

QTEST_MAIN(TestFolderMan)
#include "tst_folderman.moc"
