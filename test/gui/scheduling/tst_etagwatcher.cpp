#include "support/gui/guitestenvironment.h"
#include "support/gui/notificationrecorder.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "common/utility/utility.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"
#include "scheduling/etagwatcher.h"
#include "scheduling/syncscheduler.h"
#include "syncengine/syncengine.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
const QString personal = QStringLiteral("alice");

// Counts the folders that the scheduler is asked to queue, from its own log, while it lives.
class EnqueueCounter
{
public:
    EnqueueCounter()
    {
        _instance = this;
        _previous = qInstallMessageHandler(&EnqueueCounter::handle);
    }
    ~EnqueueCounter()
    {
        qInstallMessageHandler(_previous);
        _instance = nullptr;
    }
    int count() const { return _count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (qstrcmp(context.category, "gui.scheduler.syncscheduler") == 0 && message.startsWith(QLatin1String("Enqueue "))) {
            ++_instance->_count;
        }
        _instance->_previous(type, context, message);
    }

    static inline EnqueueCounter *_instance = nullptr;
    QtMessageHandler _previous = nullptr;
    int _count = 0;
};
}

// The ETag watcher with a folder of the personal space: the spaces manager's listings of the test server queue
// the folder once per new root ETag.
class TestETagWatcher : public QObject
{
    Q_OBJECT

    Test::SyncFolderSetup _setup;
    std::unique_ptr<FolderMan> _folderMan;
    std::unique_ptr<QTemporaryDir> _local;
    Folder *_folder = nullptr;

    ETagWatcher *watcher() const { return _folderMan->scheduler()->findChild<ETagWatcher *>(); }

    // Lists the account's spaces and returns once the folder has heard of its space.
    bool listSpaces()
    {
        QSignalSpy changed(_folder, &Folder::spaceChanged);
        _setup.accountState->account()->spacesManager()->refresh();
        return changed.wait(10000);
    }

    QString serverRootEtag() const { return Utility::normalizeEtag(_folder->space()->drive().getRoot().getETag()); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_setup.start());
    }

    // A folder that has run once, with syncing on.
    void init()
    {
        QVERIFY(_setup.server->reset({{personal, {{u"a.txt"_qs, "a"}}}}));
        _local = std::make_unique<QTemporaryDir>();
        _folderMan = FolderMan::createInstance();
        auto definition = Test::personalFolderDefinition(_setup.accountState, *_setup.server, _local->path());
        _folder = _folderMan->addFolder(_setup.accountState, definition);
        QVERIFY(_folder);
        QVERIFY(Test::waitUntilReady(_folder));
        QVERIFY(watcher()->isWatching(_folder));
        _folderMan->setSyncEnabled(true);
        QCOMPARE(Test::waitForRun(_folder), SyncResult::Success);
    }

    void cleanup()
    {
        _folderMan.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The root ETag that the run saw is known: listing it again queues nothing; a change on the server queues the
    // folder once, and its run brings the change.
    void remoteChangeQueuesOnce()
    {
        QVERIFY(!watcher()->lastETag(_folder).isEmpty());
        EnqueueCounter enqueued;
        QVERIFY(listSpaces());
        QCOMPARE(serverRootEtag(), watcher()->lastETag(_folder));
        QCOMPARE(enqueued.count(), 0);

        QVERIFY(!_setup.server->putRemoteFile(personal, u"new.txt"_qs, "new").isEmpty());
        QSignalSpy finished(_folder, &Folder::syncFinished);
        QVERIFY(listSpaces());
        QCOMPARE(enqueued.count(), 1);
        QCOMPARE(watcher()->lastETag(_folder), serverRootEtag());
        QVERIFY(finished.wait(60000));
        QCOMPARE(Test::readFile(_local->path() + u"/new.txt"_qs), QByteArray("new"));

        QVERIFY(listSpaces());
        QVERIFY(listSpaces());
        QCOMPARE(enqueued.count(), 1);
    }

    // A folder that cannot sync is not queued and keeps the ETag it knew, so the change still counts once it can.
    void pausedFolderWaits()
    {
        const QString known = watcher()->lastETag(_folder);
        _folder->setSyncPaused(true);
        QVERIFY(!_setup.server->putRemoteFile(personal, u"new.txt"_qs, "new").isEmpty());
        EnqueueCounter enqueued;
        QVERIFY(listSpaces());
        QCOMPARE(enqueued.count(), 0);
        QCOMPARE(watcher()->lastETag(_folder), known);

        _folder->setSyncPaused(false);
        QSignalSpy finished(_folder, &Folder::syncFinished);
        QVERIFY(listSpaces());
        QCOMPARE(enqueued.count(), 1);
        QVERIFY(finished.wait(60000));
        QCOMPARE(Test::readFile(_local->path() + u"/new.txt"_qs), QByteArray("new"));
    }

    // A removed folder leaves no entry at once, before its object is gone, so a later folder never inherits it.
    void removedFolderLeavesNoEntry()
    {
        QPointer<Folder> removed = _folder;
        _folderMan->removeFolder(_folder);
        QVERIFY(!watcher()->isWatching(removed));
        QVERIFY(removed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!removed);

        // A new folder starts without an ETag and is queued by the first listing.
        QTemporaryDir other;
        auto definition = Test::personalFolderDefinition(_setup.accountState, *_setup.server, other.path());
        _folder = _folderMan->addFolder(_setup.accountState, definition);
        QVERIFY(_folder);
        QSignalSpy finished(_folder, &Folder::syncFinished);
        QVERIFY(Test::waitUntilReady(_folder));
        QVERIFY(watcher()->isWatching(_folder));
        // Its first run, queued as it got ready, reports the ETag it saw, which the listing then finds.
        QVERIFY(finished.wait(60000));
        EnqueueCounter enqueued;
        QVERIFY(listSpaces());
        QCOMPARE(watcher()->lastETag(_folder), serverRootEtag());
        QCOMPARE(enqueued.count(), 0);
    }
};

QTEST_MAIN(TestETagWatcher)
#include "tst_etagwatcher.moc"
