#include "support/gui/guitestenvironment.h"
#include "support/gui/logrecorder.h"
#include "support/gui/notificationrecorder.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "common/filesystembase/filesystembase.h"
#include "configfile/configfile.h"
#include "filesystem/filesystem.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "folderwatcher/folderwatcher.h"
#include "folderwatcher/folderwatcherprivate.h"
#include "folderwatcher/watcherthread.h"
#include "propagator/download/downloadtmpfilename.h"
#include "scheduling/syncscheduler.h"
#include "syncengine/syncengine.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
const QString personal = QStringLiteral("alice");
constexpr auto delay = 200ms;

// The watcher as the back end drives it, for the rules of gathering alone.
class DrivenWatcher : public FolderWatcher
{
public:
    using FolderWatcher::addChanges;
    using FolderWatcher::FolderWatcher;
};

bool touch(const QString &path)
{
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0) == 0;
}

int systemQueueLimit()
{
    return Test::readFile(u"/proc/sys/fs/inotify/max_queued_events"_qs).trimmed().toInt();
}

// More changes than the system queues for a reader that does not read, even when it read a buffer full before
// it noticed: alternating, so that none merges with the one before it.
bool overflowTheQueue(const QStringList &files)
{
    const int count = 2 * systemQueueLimit();
    for (int i = 0; i < count; ++i) {
        if (!touch(files.at(i % files.size()))) {
            return false;
        }
    }
    return true;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Opens, lets the work have the descriptor, closes; false when any of it failed.
bool withDescriptor(const QString &path, int flags, const std::function<bool(int)> &work)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd == -1) {
        return false;
    }
    const bool done = work(fd);
    return ::close(fd) == 0 && done;
}

bool writeAll(int fd, const QByteArray &data)
{
    return ::write(fd, data.constData(), static_cast<size_t>(data.size())) == data.size();
}

// What a download of the client does to a file it replaces: its temporary file written and given its time,
// the lock check of the file, the temporary file renamed over it and its hidden mark cleared.
bool downloadOver(const QString &path, const QByteArray &data)
{
    const QString tmp = createDownloadTmpFileName(path);
    if (!Test::writeFile(tmp, data) || !FileSystem::setModTime(FileSystem::toFilesystemPath(tmp), 1700000000)
        || FileSystem::isFileLocked(path, FileSystem::LockMode::Exclusive)) {
        return false;
    }
    FileSystem::setFileHidden(tmp, false);
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        return false;
    }
    FileSystem::setFileHidden(path, false);
    return true;
}
}

// The folder watcher over inotify on the real tree of a synchronised folder: which changes arrive, in which
// batches, and what happens when notifications cannot be trusted.
class TestFolderWatcher : public QObject
{
    Q_OBJECT

    Test::SyncFolderSetup _setup;
    std::unique_ptr<FolderMan> _folderMan;
    std::unique_ptr<QTemporaryDir> _base;
    Folder *_folder = nullptr;

    // The folder's root, ending in "/"; its parent holds the places outside the folder.
    QString root() const { return QDir(_base->path()).canonicalPath() + u"/root/"_qs; }
    QString outside(const QString &name) const { return QDir(_base->path()).canonicalPath() + QLatin1Char('/') + name; }

    // A second watcher of the folder's tree, once it watches the given number of folders.
    std::unique_ptr<FolderWatcher> startWatcher(int folders, const QString &path = {})
    {
        auto watcher = std::make_unique<FolderWatcher>(_folder);
        watcher->init(path.isEmpty() ? root() : path);
        if (!QTest::qWaitFor([&] { return watcher->testLinuxWatchCount() == folders; }, 10000)) {
            qWarning() << "the watcher watches" << watcher->testLinuxWatchCount() << "folders, not" << folders;
            return {};
        }
        return watcher;
    }

    // The paths of a delivered batch relative to the root, the root itself as "/".
    QStringList relative(const QSet<QString> &paths) const
    {
        QStringList result;
        for (const QString &path : paths) {
            result.append(path == root() ? u"/"_qs : path.mid(root().size()));
        }
        return sorted(result);
    }

    // The next batch that the spy of pathChanged sees; empty when none came.
    QStringList nextBatch(QSignalSpy &batches) const
    {
        if (batches.isEmpty() && !batches.wait(10000)) {
            return {};
        }
        return relative(batches.takeFirst().first().value<QSet<QString>>());
    }

    // One run, with syncing on only for it.
    SyncResult::Status runNow()
    {
        _folderMan->setSyncEnabled(true);
        const auto status = Test::runNow(_folder);
        _folderMan->setSyncEnabled(false);
        return status;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_setup.start());
        FolderWatcher::NotificationDelay = delay;
        FolderWatcher::TestNotificationTimeout = 2s;
        FolderWatcher::ReadyRetryInterval = 50ms;
        WatcherThread::ErrorPause = 300ms;
    }

    // A folder that has synchronised a small tree: its journal knows every entry.
    void init()
    {
        QVERIFY(_setup.server->reset({{personal, {{u"a.txt"_qs, "a"}, {u"sub/s.txt"_qs, "s"}, {u"sub/deep/d.txt"_qs, "d"}}}}));
        _base = std::make_unique<QTemporaryDir>();
        QVERIFY(_base->isValid());
        QVERIFY(QDir().mkpath(root()));
        _folderMan = FolderMan::createInstance();
        auto definition = Test::personalFolderDefinition(_setup.accountState, *_setup.server, root());
        _folder = _folderMan->addFolder(_setup.accountState, definition);
        QVERIFY(_folder);
        QVERIFY(Test::waitUntilReady(_folder));
        // The folder's own watcher has passed its test before a test mutes the back ends.
        auto *folderWatcher = _folder->findChild<FolderWatcher *>();
        QVERIFY(folderWatcher);
        QTRY_VERIFY(!folderWatcher->isNotificationTestPending());
        QVERIFY(folderWatcher->isReliable());
        QCOMPARE(runNow(), SyncResult::Success);
        QCOMPARE(Test::readFile(root() + u"sub/deep/d.txt"_qs), QByteArray("d"));
    }

    void cleanup()
    {
        FolderWatcherPrivate::mutedForTesting = false;
        FolderWatcherPrivate::watchLimitForTesting = 0;
        _folderMan.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        _base.reset();
    }

    void changesOnDisk_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("folders");

        QTest::newRow("edit") << "edit" << QStringList{u"a.txt"_qs} << 3;
        QTest::newRow("create") << "create" << QStringList{u"new.txt"_qs} << 3;
        QTest::newRow("delete") << "delete" << QStringList{u"a.txt"_qs} << 3;
        QTest::newRow("rename") << "rename" << QStringList{u"a.txt"_qs, u"b.txt"_qs} << 3;
        QTest::newRow("move into a folder") << "move into a folder" << QStringList{u"a.txt"_qs, u"sub/deep/a.txt"_qs} << 3;
        QTest::newRow("edit deep down") << "edit deep down" << QStringList{u"sub/deep/d.txt"_qs} << 3;
        QTest::newRow("nested new folders") << "nested new folders"
                                            << QStringList{u"n1"_qs, u"n1/n2"_qs, u"n1/n2/n3"_qs, u"n1/n2/n3/f.txt"_qs} << 6;
        QTest::newRow("folder renamed, then changed inside")
            << "folder renamed, then changed inside" << QStringList{u"moved"_qs, u"moved/deep/d.txt"_qs, u"sub"_qs} << 3;
        QTest::newRow("new folder renamed at once") << "new folder renamed at once" << QStringList{u"settled"_qs} << 4;
        QTest::newRow("folder moved out, then changed there") << "folder moved out, then changed there" << QStringList{u"sub"_qs} << 1;
        QTest::newRow("folder moved in, then changed inside")
            << "folder moved in, then changed inside"
            << QStringList{u"incoming"_qs, u"incoming/inner"_qs, u"incoming/inner/x.txt"_qs, u"incoming/inner/y.txt"_qs} << 5;
        QTest::newRow("folder deleted") << "folder deleted" << QStringList{u"sub"_qs, u"sub/deep"_qs, u"sub/deep/d.txt"_qs, u"sub/s.txt"_qs}
                                        << 1;
    }

    // Each change arrives as the paths the folder syncs, in one batch a delay after the first of them, and the
    // watches follow the folders.
    void changesOnDisk()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, expected);
        QFETCH(int, folders);

        const QString r = root();
        QVERIFY(QDir().mkpath(outside(u"incoming/inner"_qs)));
        QVERIFY(Test::writeFile(outside(u"incoming/inner/x.txt"_qs), "x"));
        const QHash<QString, std::function<bool()>> operations{
            {u"edit"_qs, [&] { return Test::writeFile(r + u"a.txt"_qs, "edited"); }},
            {u"create"_qs, [&] { return Test::writeFile(r + u"new.txt"_qs, "new"); }},
            {u"delete"_qs, [&] { return QFile::remove(r + u"a.txt"_qs); }},
            {u"rename"_qs, [&] { return QFile::rename(r + u"a.txt"_qs, r + u"b.txt"_qs); }},
            {u"move into a folder"_qs, [&] { return QFile::rename(r + u"a.txt"_qs, r + u"sub/deep/a.txt"_qs); }},
            {u"edit deep down"_qs, [&] { return Test::writeFile(r + u"sub/deep/d.txt"_qs, "edited"); }},
            {u"nested new folders"_qs, [&] { return QDir().mkpath(r + u"n1/n2/n3"_qs) && Test::writeFile(r + u"n1/n2/n3/f.txt"_qs, "f"); }},
            {u"folder renamed, then changed inside"_qs,
                [&] { return QDir().rename(r + u"sub"_qs, r + u"moved"_qs) && Test::writeFile(r + u"moved/deep/d.txt"_qs, "edited"); }},
            {u"new folder renamed at once"_qs, [&] { return QDir().mkdir(r + u"fresh"_qs) && QDir().rename(r + u"fresh"_qs, r + u"settled"_qs); }},
            {u"folder moved out, then changed there"_qs,
                [&] { return QDir().rename(r + u"sub"_qs, outside(u"away"_qs)) && Test::writeFile(outside(u"away/deep/d.txt"_qs), "edited"); }},
            {u"folder moved in, then changed inside"_qs,
                [&] {
                    return QDir().rename(outside(u"incoming"_qs), r + u"incoming"_qs) && Test::writeFile(r + u"incoming/inner/y.txt"_qs, "y");
                }},
            {u"folder deleted"_qs, [&] { return QDir(r + u"sub"_qs).removeRecursively(); }},
        };

        const auto watcher = startWatcher(3);
        QVERIFY(watcher);
        QSignalSpy batches(watcher.get(), &FolderWatcher::pathChanged);
        QSignalSpy detected(watcher.get(), &FolderWatcher::changesDetected);
        QElapsedTimer sinceFirst;
        connect(watcher.get(), &FolderWatcher::changesDetected, this, [&sinceFirst] { sinceFirst.start(); });
        qint64 waited = -1;
        connect(watcher.get(), &FolderWatcher::pathChanged, this, [&] { waited = sinceFirst.elapsed(); });

        QVERIFY(operations.value(operation)());
        QCOMPARE(nextBatch(batches), sorted(expected));
        QCOMPARE(detected.size(), 1);
        // Qt's coarse timers may fire up to 5% early.
        QVERIFY2(waited >= delay.count() * 9 / 10, qPrintable(QString::number(waited)));
        QVERIFY(!batches.wait(3 * delay.count()));
        QTRY_COMPARE(watcher->testLinuxWatchCount(), folders);
    }

    // The run log and its rotated copies, the journal, downloads' temporary files, excluded files and files that
    // came and went never reach the folder; excluded conflict files and removed known files do.
    void onlySyncedPathsAreDelivered()
    {
        const QString r = root();
        const auto watcher = startWatcher(3);
        QVERIFY(watcher);
        QSignalSpy batches(watcher.get(), &FolderWatcher::pathChanged);

        const QString conflict = u"draft (conflicted copy 2024-01-02 030405).txt~"_qs;
        QVERIFY(Test::writeFile(r + u".VeltaroSync.log"_qs, "run"));
        QVERIFY(Test::writeFile(r + u".VeltaroSync.log.1"_qs, "older run"));
        _folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {u"nothing/"_qs});
        QVERIFY(Test::writeFile(r + createDownloadTmpFileName(u"sub/s.txt"_qs), "part"));
        QVERIFY(Test::writeFile(r + u"notes.txt~"_qs, "excluded"));
        QVERIFY(Test::writeFile(r + conflict, "conflict"));
        QVERIFY(Test::writeFile(r + u"gone.txt"_qs, "briefly"));
        QVERIFY(QFile::remove(r + u"gone.txt"_qs));
        QVERIFY(QFile::remove(r + u"a.txt"_qs));
        QVERIFY(Test::writeFile(r + u"plain.txt"_qs, "plain"));

        QCOMPARE(nextBatch(batches), (QStringList{u"a.txt"_qs, conflict, u"plain.txt"_qs}));
        QVERIFY(!batches.wait(3 * delay.count()));
    }

    void writesInPlace_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("placedByDownload");

        QTest::newRow("rewritten three levels down, time put back") << "rewrite" << QStringList{u"sub/deep/d.txt"_qs} << QStringList{};
        QTest::newRow("appended to two levels down") << "append" << QStringList{u"sub/s.txt"_qs} << QStringList{};
        // A log a program keeps open: the write counts before the close.
        QTest::newRow("written, still open") << "write, held open" << QStringList{u"sub/s.txt"_qs} << QStringList{};
        QTest::newRow("opened for writing and closed") << "open for writing" << QStringList{u"a.txt"_qs} << QStringList{};
        QTest::newRow("written through a map") << "map" << QStringList{u"a.txt"_qs} << QStringList{};
        QTest::newRow("new file") << "new file" << QStringList{u"new.txt"_qs} << QStringList{};
        // The client sets a file's time too.
        QTest::newRow("attributes and times only") << "attributes" << QStringList{} << QStringList{};
        QTest::newRow("saved by rename") << "save by rename" << QStringList{} << QStringList{};
        QTest::newRow("put in place by a download") << "download" << QStringList{} << QStringList{u"sub/deep/d.txt"_qs};
        QTest::newRow("written after a download") << "download, then append" << QStringList{u"sub/deep/d.txt"_qs} << QStringList{};
    }

    // Which of the changed paths the back end reports as written in place: writes to the file itself (through
    // a call or a map, or an open for writing), not a change of its attributes, not a file put there by a
    // rename, and not a file that the client's download put in place after its own check opened it.
    void writesInPlace()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, written);
        QFETCH(QStringList, placedByDownload);

        const QString r = root();
        const QString d = r + u"sub/deep/d.txt"_qs;
        const auto append = [](const QString &path) {
            return withDescriptor(path, O_WRONLY | O_APPEND, [](int fd) { return writeAll(fd, "+"); });
        };
        // Closed only once the checks are done.
        int held = -1;
        const auto closeHeld = qScopeGuard([&held] {
            if (held != -1) {
                ::close(held);
            }
        });
        const QHash<QString, std::function<bool()>> operations{
            {u"rewrite"_qs,
                [&] {
                    const auto time = FileSystem::getModTime(FileSystem::toFilesystemPath(d));
                    return withDescriptor(d, O_WRONLY | O_TRUNC, [](int fd) { return writeAll(fd, "D"); })
                        && FileSystem::setModTime(FileSystem::toFilesystemPath(d), time);
                }},
            {u"append"_qs, [&] { return append(r + u"sub/s.txt"_qs); }},
            {u"write, held open"_qs,
                [&] {
                    held = ::open(QFile::encodeName(r + u"sub/s.txt"_qs).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                    return held != -1 && writeAll(held, "+");
                }},
            {u"open for writing"_qs, [&] { return withDescriptor(r + u"a.txt"_qs, O_WRONLY, [](int) { return true; }); }},
            {u"map"_qs,
                [&] {
                    return withDescriptor(r + u"a.txt"_qs, O_RDWR, [](int fd) {
                        void *map = ::mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                        if (map == MAP_FAILED) {
                            return false;
                        }
                        *static_cast<char *>(map) = 'A';
                        return ::msync(map, 1, MS_SYNC) == 0 && ::munmap(map, 1) == 0;
                    });
                }},
            {u"new file"_qs, [&] { return Test::writeFile(r + u"new.txt"_qs, "new"); }},
            {u"attributes"_qs,
                [&] {
                    const QString a = r + u"a.txt"_qs;
                    return ::chmod(QFile::encodeName(a).constData(), 0600) == 0 && FileSystem::setModTime(FileSystem::toFilesystemPath(a), 1700000000)
                        && touch(a);
                }},
            {u"save by rename"_qs,
                [&] { return Test::writeFile(outside(u"saved.txt"_qs), "s") && QFile::rename(outside(u"saved.txt"_qs), r + u"a.txt.new"_qs)
                          && ::rename(QFile::encodeName(r + u"a.txt.new"_qs).constData(), QFile::encodeName(r + u"a.txt"_qs).constData()) == 0; }},
            {u"download"_qs, [&] { return append(d) && downloadOver(d, "from the server"); }},
            {u"download, then append"_qs, [&] { return downloadOver(d, "from the server") && append(d); }},
        };

        const auto watcher = startWatcher(3);
        QVERIFY(watcher);
        QSignalSpy batches(watcher.get(), &FolderWatcher::pathChanged);
        QSignalSpy writes(watcher.get(), &FolderWatcher::pathsWritten);
        QVERIFY(operations.value(operation)());
        QVERIFY(!nextBatch(batches).isEmpty());
        QVERIFY(!batches.wait(3 * delay.count()));

        QSet<QString> reportedWritten;
        QSet<QString> reportedPlaced;
        for (const auto &delivery : std::as_const(writes)) {
            reportedWritten.unite(delivery.at(0).value<QSet<QString>>());
            reportedPlaced.unite(delivery.at(1).value<QSet<QString>>());
        }
        QCOMPARE(relative(reportedWritten), sorted(written));
        QCOMPARE(relative(reportedPlaced), sorted(placedByDownload));
    }

    // What is seen of writes is gathered in the order seen, whatever the reads the back end split it into: a
    // download after a write leaves none, a write after a download counts; a write to a dropped path is dropped.
    void writesAreGatheredInOrder()
    {
        DrivenWatcher watcher(_folder);
        QSignalSpy writes(&watcher, &FolderWatcher::pathsWritten);
        QSignalSpy batches(&watcher, &FolderWatcher::pathChanged);
        const QString a = root() + u"a.txt"_qs;
        const QString s = root() + u"sub/s.txt"_qs;
        const QString excluded = root() + u"notes.txt~"_qs;
        QVERIFY(Test::writeFile(excluded, "excluded"));

        watcher.addChanges({a, s, excluded}, {a, s, excluded});
        watcher.addChanges({a}, {}, {a});
        QVERIFY(batches.wait());
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.first().at(0).value<QSet<QString>>(), QSet<QString>{s});
        QCOMPARE(writes.first().at(1).value<QSet<QString>>(), QSet<QString>{a});

        watcher.addChanges({a}, {}, {a});
        watcher.addChanges({a}, {a});
        const auto taken = watcher.popWrites();
        QCOMPARE(taken.written, QSet<QString>{a});
        QVERIFY(taken.placedByDownload.isEmpty());
        QVERIFY(watcher.popWrites().written.isEmpty());
    }

    // The timer of a batch starts with its first kept path and is not pushed back by later ones.
    void gathering()
    {
        const auto longer = std::exchange(FolderWatcher::NotificationDelay, 1s);
        const auto restore = qScopeGuard([longer] { FolderWatcher::NotificationDelay = longer; });
        DrivenWatcher watcher(_folder);
        QSignalSpy batches(&watcher, &FolderWatcher::pathChanged);
        QSignalSpy detected(&watcher, &FolderWatcher::changesDetected);
        const QString r = root();

        // Nothing kept: no batch starts.
        QVERIFY(Test::writeFile(r + u"notes.txt~"_qs, "excluded"));
        watcher.addChanges({r + u"notes.txt~"_qs, r + u"never-there.txt"_qs});
        QCOMPARE(detected.size(), 0);

        QElapsedTimer sinceFirst;
        sinceFirst.start();
        watcher.addChanges({r + u"a.txt"_qs});
        QTest::qWait(100);
        watcher.addChanges({r + u"sub/s.txt"_qs, r + u"notes.txt~"_qs});
        QTest::qWait(100);
        watcher.addChanges({r + u"sub/deep/d.txt"_qs});
        QCOMPARE(detected.size(), 1);
        QCOMPARE(nextBatch(batches), (QStringList{u"a.txt"_qs, u"sub/deep/d.txt"_qs, u"sub/s.txt"_qs}));
        QVERIFY(sinceFirst.elapsed() >= 900);
        QCOMPARE(detected.size(), 1);

        // A run that takes the gathered paths stops the batch.
        watcher.addChanges({r + u"a.txt"_qs});
        QCOMPARE(watcher.popChangeSet(), QSet<QString>{r + u"a.txt"_qs});
        QVERIFY(!batches.wait(1500));
        QCOMPARE(detected.size(), 2);
    }

    void notificationTest_data()
    {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("fileExists");

        QTest::newRow("notification arrives") << false << true;
        QTest::newRow("test file missing") << false << false;
        QTest::newRow("back end muted") << true << true;
    }

    // The watcher touches its test file once it watches and calls itself unreliable when the change does not
    // come back in time.
    void notificationTest()
    {
        QFETCH(bool, muted);
        QFETCH(bool, fileExists);

        const QString testFile = root() + u".VeltaroSync.log"_qs;
        QVERIFY(Test::writeFile(testFile, "log"));
        const auto fsPath = FileSystem::toFilesystemPath(testFile);
        QVERIFY(FileSystem::setModTime(fsPath, 1700000000));
        if (!fileExists) {
            QVERIFY(QFile::remove(testFile));
        }
        // A test file still to be made is what every first start has: nothing to report.
        Test::LogRecorder assertions(u"default"_qs);
        FolderWatcherPrivate::mutedForTesting = muted;
        const auto timeout = std::exchange(FolderWatcher::TestNotificationTimeout, muted ? 300ms : 2s);
        const auto restore = qScopeGuard([timeout] { FolderWatcher::TestNotificationTimeout = timeout; });
        const auto watcher = startWatcher(3);
        QVERIFY(watcher);
        QSignalSpy unreliable(watcher.get(), &FolderWatcher::becameUnreliable);
        QVERIFY(watcher->isReliable());
        watcher->startNotificatonTest(testFile);

        QVERIFY(QFile::exists(testFile));
        if (fileExists) {
            QCOMPARE(FileSystem::getModTime(fsPath), 1700000001);
        }
        QCOMPARE(assertions.matching(QRegularExpression(u"^(ENSURE|ASSERT)"_qs)), QStringList());
        if (muted) {
            QVERIFY(unreliable.wait());
            QCOMPARE(unreliable.size(), 1);
            QCOMPARE(unreliable.first().first().toString(), u"The watcher did not receive a test notification."_qs);
            QVERIFY(!watcher->isReliable());
        } else {
            QTRY_VERIFY(!watcher->isNotificationTestPending());
            QVERIFY(watcher->isReliable());
            QCOMPARE(unreliable.size(), 0);
        }
    }

    // Changes the system dropped are reported as lost, with the root among the changed paths; the tree is then
    // watched afresh, with the folders that came meanwhile.
    void overflowLosesChanges()
    {
        if (systemQueueLimit() > 200000) {
            QSKIP("the system queues too many changes to overflow quickly");
        }
        const QString r = root();
        const auto watcher = startWatcher(3);
        QVERIFY(watcher);
        QSignalSpy lost(watcher.get(), &FolderWatcher::lostChanges);
        QSignalSpy batches(watcher.get(), &FolderWatcher::pathChanged);

        FolderWatcherPrivate::mutedForTesting = true;
        QVERIFY(QDir().mkdir(r + u"meanwhile"_qs));
        QVERIFY(overflowTheQueue({r + u"a.txt"_qs, r + u"sub/s.txt"_qs}));
        QTest::ignoreMessage(QtWarningMsg, "The queue of changes overflowed! Triggering a generic change and watching anew");
        FolderWatcherPrivate::mutedForTesting = false;

        QVERIFY(lost.wait());
        QVERIFY(nextBatch(batches).contains(u"/"_qs));
        QTRY_COMPARE(watcher->testLinuxWatchCount(), 4);
        QVERIFY(watcher->isReliable());
        QVERIFY(Test::writeFile(r + u"meanwhile/new.txt"_qs, "new"));
        QCOMPARE(nextBatch(batches), QStringList{u"meanwhile/new.txt"_qs});
    }

    // Lost changes make the folder's next run list the whole tree; the run after it reads the journal again.
    void lostChangesMakeOneFullRun()
    {
        if (systemQueueLimit() > 200000) {
            QSKIP("the system queues too many changes to overflow quickly");
        }
        auto *watcher = _folder->findChild<FolderWatcher *>();
        QVERIFY(watcher);
        QTest::ignoreMessage(QtInfoMsg, "Allowing local discovery to read from the database");
        QCOMPARE(runNow(), SyncResult::Success);

        QSignalSpy lost(watcher, &FolderWatcher::lostChanges);
        FolderWatcherPrivate::mutedForTesting = true;
        QVERIFY(overflowTheQueue({root() + u"a.txt"_qs, root() + u"sub/s.txt"_qs}));
        QTest::ignoreMessage(QtWarningMsg, "The queue of changes overflowed! Triggering a generic change and watching anew");
        FolderWatcherPrivate::mutedForTesting = false;
        QVERIFY(lost.wait());

        QTest::ignoreMessage(QtInfoMsg, "Forbidding local discovery to read from the database");
        QCOMPARE(runNow(), SyncResult::Success);
        QTest::ignoreMessage(QtInfoMsg, "Allowing local discovery to read from the database");
        QCOMPARE(runNow(), SyncResult::Success);
    }

    // An edit that a run finds too young to upload is put off; the follow-up run, which reads the rest of the
    // tree from the journal, still lists it and uploads it.
    void youngEditIsUploadedByTheFollowUp()
    {
        const auto minimumAge = std::exchange(SyncEngine::minimumFileAgeForUpload, 2s);
        const auto retryDelay = std::exchange(Folder::SyncRetryDelay, 3s);
        const auto restore = qScopeGuard([minimumAge, retryDelay] {
            SyncEngine::minimumFileAgeForUpload = minimumAge;
            Folder::SyncRetryDelay = retryDelay;
        });
        QSignalSpy reported(_folder, &Folder::watchedFileChangedExternally);
        QVERIFY(Test::writeFile(root() + u"a.txt"_qs, "edited just now"));
        QVERIFY(reported.wait());
        QCOMPARE(reported.first().first().toString(), root() + u"a.txt"_qs);

        QSignalSpy finished(_folder, &Folder::syncFinished);
        QTest::ignoreMessage(QtInfoMsg, "Allowing local discovery to read from the database");
        QTest::ignoreMessage(QtInfoMsg, "another sync was requested by the finished sync, this has happened 1 times");
        _folderMan->setSyncEnabled(true);
        QVERIFY(finished.wait());
        QCOMPARE(Test::readFile(_setup.server->spacePath(personal) + u"/a.txt"_qs), QByteArray("a"));

        QTest::ignoreMessage(QtInfoMsg, "Allowing local discovery to read from the database");
        QVERIFY(finished.wait(10000));
        QCOMPARE(Test::readFile(_setup.server->spacePath(personal) + u"/a.txt"_qs), QByteArray("edited just now"));
    }

    void rootGoes_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("removed") << false;
        QTest::newRow("replaced by a new folder") << true;
    }

    // A root that goes loses changes; one put back in its place is watched again, one that stays away ends the
    // watching, and the watcher says it is unreliable.
    void rootGoes()
    {
        QFETCH(bool, replaced);

        const auto watcher = startWatcher(3);
        QVERIFY(watcher);
        QSignalSpy lost(watcher.get(), &FolderWatcher::lostChanges);
        QSignalSpy unreliable(watcher.get(), &FolderWatcher::becameUnreliable);
        QSignalSpy batches(watcher.get(), &FolderWatcher::pathChanged);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^The watched folder .* was removed or moved away$"_qs));
        QVERIFY(QDir().rename(root(), outside(u"away"_qs)));
        if (replaced) {
            QVERIFY(QDir().mkdir(root()));
        } else {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Stopped watching .*"_qs));
        }
        QVERIFY(lost.wait());

        if (replaced) {
            QTRY_COMPARE(watcher->testLinuxWatchCount(), 1);
            QVERIFY(Test::writeFile(root() + u"fresh.txt"_qs, "fresh"));
            QVERIFY(nextBatch(batches).contains(u"fresh.txt"_qs));
            QVERIFY(watcher->isReliable());
            QCOMPARE(unreliable.size(), 0);
        } else {
            QVERIFY(unreliable.wait());
            QCOMPARE(unreliable.first().first().toString(), u"The watcher stopped: the folder was removed or moved away."_qs);
            QVERIFY(!watcher->isReliable());
        }
    }

    // A root put back after the watcher gave up on it is watched again at the folder's next poll, with a run that
    // lists the whole tree; what is written there then reaches the server.
    void rootBackAfterTheWatcherGaveUp()
    {
        ConfigFile::makeQSettings().setValue(u"remotePollInterval"_qs, 5000);
        const auto restore = qScopeGuard([] { ConfigFile::makeQSettings().remove(u"remotePollInterval"_qs); });
        auto *watcher = _folder->findChild<FolderWatcher *>();
        QVERIFY(watcher);
        QSignalSpy unreliable(watcher, &FolderWatcher::becameUnreliable);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^The watched folder .* was removed or moved away$"_qs));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Stopped watching .*"_qs));
        _folderMan->setSyncEnabled(true);
        QVERIFY(QDir().rename(root(), outside(u"away"_qs)));
        QVERIFY(unreliable.wait());
        QVERIFY(watcher->hasStopped());
        QVERIFY(QDir().rename(outside(u"away"_qs), root()));

        QSignalSpy finished(_folder, &Folder::syncFinished);
        QTest::ignoreMessage(QtInfoMsg, "Forbidding local discovery to read from the database");
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isReliable(), 30000);
        QTRY_COMPARE(watcher->testLinuxWatchCount(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && !_folder->isSyncRunning(), 60000);
        QCOMPARE(finished.first().first().value<SyncResult>().status(), SyncResult::Success);

        QSignalSpy reported(_folder, &Folder::watchedFileChangedExternally);
        QVERIFY(Test::writeFile(root() + u"back.txt"_qs, "back"));
        QVERIFY(reported.wait());
        QCOMPARE(reported.first().first().toString(), root() + u"back.txt"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(Test::readFile(_setup.server->spacePath(personal) + u"/back.txt"_qs), QByteArray("back"), 60000);
    }

    // At the system's limit of watches the watcher still reports what it watches, and says that the rest is only
    // found by listing the whole tree.
    void watchLimitReached()
    {
        FolderWatcherPrivate::watchLimitForTesting = 2;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^The system's limit of watches is reached"_qs));
        auto watcher = std::make_unique<FolderWatcher>(_folder);
        QSignalSpy unreliable(watcher.get(), &FolderWatcher::becameUnreliable);
        QSignalSpy batches(watcher.get(), &FolderWatcher::pathChanged);
        watcher->init(root());
        QVERIFY(unreliable.wait());
        QCOMPARE(unreliable.first().first().toString(),
            u"The system's limit of watched folders was reached after 2 folders: changes in the other folders are only found by scanning the "
            "whole folder."_qs);
        QVERIFY(!watcher->isReliable());
        QCOMPARE(watcher->testLinuxWatchCount(), 2);

        QVERIFY(Test::writeFile(root() + u"sub/deep/d.txt"_qs, "unseen"));
        QVERIFY(Test::writeFile(root() + u"a.txt"_qs, "seen"));
        QCOMPARE(nextBatch(batches), QStringList{u"a.txt"_qs});
    }

    // A root that is not there: the thread ends after its pause, the test file is never touched.
    void missingRoot()
    {
        const QString missing = outside(u"missing/"_qs);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Failed to create handle for .*missing"_qs));
        FolderWatcher watcher(_folder);
        QSignalSpy unreliable(&watcher, &FolderWatcher::becameUnreliable);
        watcher.init(missing);
        watcher.startNotificatonTest(missing + u".VeltaroSync.log"_qs);
        QVERIFY(unreliable.wait());
        QCOMPARE(unreliable.first().first().toString(), u"The watcher stopped: No such file or directory."_qs);
        QVERIFY(!QFileInfo::exists(missing));
    }

    // Watchers destroyed at once, before or while their threads start, and a second start on the same watcher.
    void startAndStop()
    {
        for (int i = 0; i < 20; ++i) {
            FolderWatcher watcher(_folder);
            watcher.init(root());
        }
        const auto watcher = startWatcher(3);
        QVERIFY(watcher);
        watcher->init(root());
        QTRY_COMPARE(watcher->testLinuxWatchCount(), 3);
        QSignalSpy batches(watcher.get(), &FolderWatcher::pathChanged);
        QVERIFY(Test::writeFile(root() + u"a.txt"_qs, "edited"));
        QCOMPARE(nextBatch(batches), QStringList{u"a.txt"_qs});
    }
};

QTEST_MAIN(TestFolderWatcher)
#include "tst_folderwatcher.moc"
