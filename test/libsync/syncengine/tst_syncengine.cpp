#include "accessmanager/accessmanager.h"
#include "account/account.h"
#include "common/checksums/computechecksum.h"
#include "common/filesystembase/filesystembase.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "discovery/movedfoldercheck.h"
#include "filestatustracker/syncfilestatustracker.h"
#include "filesystem/filesystem.h"
#include "filesystem/recordedstate.h"
#include "networkjobs/jsonjob/jsonapijob.h"
#include "networktestsupport/testaccount.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "progress/progressinfo.h"
#include "propagator/bandwidth/bandwidthmanager.h"
#include "propagator/download/disksyncqueue.h"
#include "propagator/download/downloadtmpfilename.h"
#include "propagator/halviopropagator.h"
#include "support/contentopenrecorder.h"
#include "support/testserver.h"
#include "support/testutils.h"
#include "syncengine/syncengine.h"
#include "syncresult/syncresult.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QJsonArray>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace HVX;

namespace {
const QString personal = QStringLiteral("alice");

// Counts the critical messages (failed checks among them) logged while it lives.
class CriticalCount
{
public:
    CriticalCount()
    {
        _seen = 0;
        _previous = qInstallMessageHandler(&CriticalCount::handle);
    }
    ~CriticalCount() { qInstallMessageHandler(_previous); }
    int seen() const { return _seen; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtCriticalMsg) {
            ++_seen;
        }
        _previous(type, context, message);
    }
    static inline int _seen = 0;
    static inline QtMessageHandler _previous = nullptr;
};

// Keeps the warnings logged while it lives.
class LoggedWarnings
{
public:
    LoggedWarnings()
    {
        _seen.clear();
        _previous = qInstallMessageHandler(&LoggedWarnings::handle);
    }
    ~LoggedWarnings() { qInstallMessageHandler(_previous); }
    QStringList containing(const QString &text) const { return _seen.filter(text); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg) {
            _seen.append(message);
        }
        _previous(type, context, message);
    }
    static inline QStringList _seen;
    static inline QtMessageHandler _previous = nullptr;
};

// Counts the contents opened by a run's discovery (until the engine is about to propagate), by thread, while it
// lives; and does what the test asks before each of those opens, on the opening thread.
class DiscoveryOpens
{
public:
    explicit DiscoveryOpens(SyncEngine &engine, std::function<void(const QString &)> before = {})
    {
        _connection = QObject::connect(&engine, &SyncEngine::aboutToPropagate, [this] { _discovering = false; });
        PlatformLayer::Files::setBeforeContentOpenForTesting([this, before = std::move(before)](const std::filesystem::path &path) {
            if (!_discovering) {
                return;
            }
            ++(QThread::currentThread() == QCoreApplication::instance()->thread() ? _onMain : _onPool);
            if (before) {
                before(FileSystem::fromFilesystemPath(path));
            }
        });
    }
    ~DiscoveryOpens()
    {
        PlatformLayer::Files::setBeforeContentOpenForTesting({});
        QObject::disconnect(_connection);
    }
    int onMain() const { return _onMain; }
    int onPool() const { return _onPool; }

private:
    QMetaObject::Connection _connection;
    std::atomic<bool> _discovering{true};
    std::atomic<int> _onMain{0};
    std::atomic<int> _onPool{0};
};

// Relative path to content of every file below a folder; folders end in "/".
QMap<QString, QByteArray> tree(const QString &root)
{
    return Test::fileTree(root, {QStringLiteral(".sync_"), QStringLiteral(".state")});
}
}

// One folder synchronised against the personal space of the test server, run after run.
class TestSyncEngine : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    AccountPtr _account;
    std::unique_ptr<QTemporaryDir> _local;
    std::unique_ptr<SyncJournalDb> _journal;
    std::unique_ptr<SyncEngine> _engine;
    QSharedPointer<Vfs> _vfs;
    QVariantMap _capabilities;

    // What one run reported.
    struct Run
    {
        bool success = false;
        QStringList signalOrder;
        QList<SyncFileItemPtr> completed;
        QStringList errors;
        QList<ProgressInfo::Status> phases;
        qint64 totalFiles = 0;
        qint64 completedFiles = 0;
        qint64 totalSize = 0;
        qint64 completedSize = 0;
        int aboutToPropagateCount = -1;
        SyncResult result;

        SyncFileItemPtr item(const QString &destination) const
        {
            for (const auto &i : completed) {
                if (i->destination() == destination) {
                    return i;
                }
            }
            return {};
        }
    };

    QString localRoot() const { return _local->path() + QLatin1Char('/'); }

    void makeEngine()
    {
        _engine = std::make_unique<SyncEngine>(_account, _server.davUrl(Test::TestServer::personalSpaceId), localRoot(), QString(), _journal.get());
        SyncOptions options(_vfs);
        _engine->setSyncOptions(options);
    }

    // An empty local folder with a journal of its own, and its engine.
    void makeDevice()
    {
        _local = std::make_unique<QTemporaryDir>();
        _journal = std::make_unique<SyncJournalDb>(_local->filePath(u".sync_journal.db"_qs));
        makeEngine();
        QVERIFY(_engine->loadDefaultExcludes());
    }

    Run runSync()
    {
        Run run;
        QList<QMetaObject::Connection> connections;
        connections << connect(_engine.get(), &SyncEngine::started, this, [&run] { run.signalOrder << u"started"_qs; });
        connections << connect(_engine.get(), &SyncEngine::aboutToPropagate, this, [&run](const SyncFileItemSet &items) {
            run.signalOrder << u"aboutToPropagate"_qs;
            run.aboutToPropagateCount = int(items.size());
        });
        connections << connect(_engine.get(), &SyncEngine::itemCompleted, this, [&run](const SyncFileItemPtr &item) {
            if (run.signalOrder.isEmpty() || run.signalOrder.last() != u"itemCompleted"_qs) {
                run.signalOrder << u"itemCompleted"_qs;
            }
            run.completed << item;
            run.result.processCompletedItem(item);
        });
        connections << connect(_engine.get(), &SyncEngine::syncError, this, [&run](const QString &message) { run.errors << message; });
        connections << connect(_engine.get(), &SyncEngine::transmissionProgress, this, [&run](const ProgressInfo &progress) {
            if (run.phases.isEmpty() || run.phases.last() != progress.status()) {
                run.phases << progress.status();
            }
            run.totalFiles = progress.totalFiles();
            run.completedFiles = progress.completedFiles();
            run.totalSize = progress.totalSize();
            run.completedSize = progress.completedSize();
        });
        QSignalSpy finished(_engine.get(), &SyncEngine::finished);
        _engine->startSync();
        if (finished.isEmpty() && !finished.wait(60000)) {
            // A run that never ends would read as a failed one.
            QTest::qFail("the sync run did not finish", __FILE__, __LINE__);
        }
        for (const auto &c : connections) {
            disconnect(c);
        }
        if (!finished.isEmpty()) {
            run.signalOrder << u"finished"_qs;
            run.success = finished.first().first().toBool();
        }
        return run;
    }

    QString serverFolder() const { return _server.spacePath(personal); }

    // Makes a local entry whose path below the root is given as bytes, so that it may be anything Linux allows:
    // "file", "folder" (holding a file), "pipe" or "socket".
    QByteArray nativePath(const QByteArray &path) const { return QFile::encodeName(localRoot()) + path; }

    bool makeLocalEntry(const QByteArray &path, const QString &kind)
    {
        const QByteArray full = nativePath(path);
        if (kind == u"pipe"_qs) {
            return ::mkfifo(full.constData(), 0600) == 0;
        }
        if (kind == u"socket"_qs) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (size_t(full.size()) >= sizeof(address.sun_path)) {
                return false;
            }
            std::memcpy(address.sun_path, full.constData(), size_t(full.size()));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
            if (fd >= 0) {
                ::close(fd);
            }
            return bound;
        }
        const QByteArray file = kind == u"folder"_qs ? QByteArray(full + "/inner.txt") : full;
        if (kind == u"folder"_qs && ::mkdir(full.constData(), 0700) != 0) {
            return false;
        }
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        const bool written = fd >= 0 && ::write(fd, "mine", 4) == 4;
        if (fd >= 0) {
            ::close(fd);
        }
        return written;
    }

    // The file type bits of a local entry given as bytes, 0 when there is none.
    mode_t localEntryType(const QByteArray &path)
    {
        struct stat status{};
        return ::lstat(nativePath(path).constData(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
    }

    SyncFileStatus::SyncFileStatusTag statusOf(const QString &path) { return _engine->syncFileStatusTracker().fileStatus(path).tag(); }

    // The modification time of a local file in whole seconds, read past what std::filesystem holds.
    qint64 localMtime(const QString &path) const
    {
        struct stat st{};
        return ::stat(QFile::encodeName(localRoot() + path).constData(), &st) == 0 ? qint64(st.st_mtim.tv_sec) : -1;
    }
    bool setLocalMtime(const QString &path, qint64 mtime) const
    {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(mtime), 0}};
        return ::utimensat(AT_FDCWD, QFile::encodeName(localRoot() + path).constData(), times, 0) == 0;
    }
    // Saves a local file as most editors do: a new file renamed over the old one, so that it has a new inode.
    bool saveByRename(const QString &path, const QByteArray &content) const
    {
        const QString saving = localRoot() + path + u".saving"_qs;
        return Test::writeFile(saving, content) && ::rename(QFile::encodeName(saving).constData(), QFile::encodeName(localRoot() + path).constData()) == 0;
    }

    QStringList requestsOfRun()
    {
        QStringList requests;
        for (const auto &entry : _server.requestLog()) {
            requests << entry[u"method"_qs].toString() + u' ' + QUrl(entry[u"url"_qs].toString()).path().section(u'/', 4);
        }
        return requests;
    }

    // After local changes the folders they touched may have new server ETags: one run lists those (at most
    // the given ones) and stores their ETags, transferring nothing.
    void expectSettlingRun(const QStringList &changedFolders)
    {
        QVERIFY(_server.clearRequestLog());
        Run settle = runSync();
        QVERIFY(settle.success);
        QStringList folders;
        for (const auto &item : std::as_const(settle.completed)) {
            QCOMPARE(item->instruction(), CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA);
            QVERIFY(item->isDirectory());
            folders << item->destination();
        }
        folders.sort();
        for (const QString &folder : std::as_const(folders)) {
            QVERIFY2(changedFolders.contains(folder), qPrintable(folder));
        }
        QStringList expected{u"PROPFIND "_qs};
        for (const QString &folder : std::as_const(folders)) {
            expected << u"PROPFIND "_qs + folder;
        }
        QStringList requests = requestsOfRun();
        requests.sort();
        expected.sort();
        QCOMPARE(requests, expected);
    }

    // Any folder of the server's tree may have a new ETag: one run takes them, the run after it has nothing to do.
    void expectSettledFolders(const QMap<QString, QByteArray> &serverTree)
    {
        QStringList folders;
        for (const QString &path : serverTree.keys()) {
            if (path.endsWith(u'/')) {
                folders << path.chopped(1);
            }
        }
        expectSettlingRun(folders);
        expectIdleRun();
    }

    // Uploads as a server without TUS takes them: one PUT each. The capabilities come back in cleanup().
    void uploadWithoutTus()
    {
        QVariantMap capabilities = _capabilities;
        QVariantMap files = capabilities[u"files"_qs].toMap();
        files.remove(u"tus_support"_qs);
        capabilities[u"files"_qs] = files;
        _account->setCapabilities(Capabilities(_account->url(), capabilities));
    }

    // Nothing left to do: one listing of the root and nothing else.
    void expectIdleRun()
    {
        QVERIFY(_server.clearRequestLog());
        Run idle = runSync();
        QVERIFY(idle.success);
        QCOMPARE(idle.signalOrder, (QStringList{u"aboutToPropagate"_qs, u"finished"_qs}));
        QCOMPARE(idle.aboutToPropagateCount, 0);
        QCOMPARE(idle.totalFiles, 0);
        QStringList requests;
        for (const auto &entry : _server.requestLog()) {
            requests << entry[u"method"_qs].toString() + u' ' + QUrl(entry[u"url"_qs].toString()).path();
        }
        QCOMPARE(requests, QStringList{u"PROPFIND /dav/spaces/"_qs + Test::TestServer::personalSpaceId + u'/'});
    }

    // Nothing left to do but to pass over the local conflict copies again: one listing of the root.
    void expectNoTransfers()
    {
        QVERIFY(_server.clearRequestLog());
        Run later = runSync();
        QVERIFY2(later.success, qPrintable(later.errors.join(u'\n')));
        QCOMPARE(later.totalFiles, 0);
        for (const auto &item : std::as_const(later.completed)) {
            QCOMPARE(item->instruction(), CSyncEnums::CSYNC_INSTRUCTION_IGNORE);
            QVERIFY2(Utility::isConflictFile(item->localName()), qPrintable(item->localName()));
        }
        QCOMPARE(requestsOfRun(), QStringList{u"PROPFIND "_qs});
    }

    // Conflict copies uploaded under the user's name while the returned guard lives.
    auto conflictUploads(bool on, const QString &user)
    {
        const auto capabilitiesBefore = _account->capabilities().raw();
        const QString userBefore = _account->davDisplayName();
        if (on) {
            auto capabilities = capabilitiesBefore;
            capabilities[u"uploadConflictFiles"_qs] = true;
            _account->setCapabilities(Capabilities(_account->url(), capabilities));
            _account->setDavDisplayName(user);
        }
        return qScopeGuard([this, capabilitiesBefore, userBefore] {
            _account->setCapabilities(Capabilities(_account->url(), capabilitiesBefore));
            _account->setDavDisplayName(userBefore);
        });
    }

    // TUS uploads in chunks of this size, on the server and in the account, while the returned guard lives.
    auto tusChunkSize(qint64 size)
    {
        const auto capabilitiesBefore = _account->capabilities().raw();
        const auto serverChunks = [this](qint64 chunk) {
            return _server.configure(
                {{u"capabilities"_qs, QJsonObject{{u"files"_qs, QJsonObject{{u"tus_support"_qs, QJsonObject{{u"max_chunk_size"_qs, chunk}}}}}}}});
        };
        const bool configured = serverChunks(size);
        auto capabilities = capabilitiesBefore;
        auto files = capabilities[u"files"_qs].toMap();
        auto tus = files[u"tus_support"_qs].toMap();
        tus[u"max_chunk_size"_qs] = size;
        files[u"tus_support"_qs] = tus;
        capabilities[u"files"_qs] = files;
        _account->setCapabilities(Capabilities(_account->url(), capabilities));
        return qScopeGuard([this, capabilitiesBefore, serverChunks, configured] {
            QVERIFY(configured);
            QVERIFY(serverChunks(10000000));
            _account->setCapabilities(Capabilities(_account->url(), capabilitiesBefore));
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Files written by the test are complete at once.
        SyncEngine::minimumFileAgeForUpload = std::chrono::seconds(0);
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        _account = Test::makeTestAccount(_server.url());
        auto *job = new JsonApiJob(_account, QStringLiteral("ocs/v2.php/cloud/capabilities"), {}, {}, this);
        QSignalSpy done(job, &AbstractNetworkJob::finishedSignal);
        QVariantMap capabilities;
        connect(job, &AbstractNetworkJob::finishedSignal, this, [&] {
            capabilities = job->data()[u"ocs"_qs][u"data"_qs][u"capabilities"_qs].toObject().toVariantMap();
        });
        job->start();
        QVERIFY(done.wait(20000));
        _capabilities = capabilities;
        _account->setCapabilities(Capabilities(_account->url(), capabilities));
        QVERIFY(_account->hasCapabilities());

        auto vfs = VfsPluginManager::instance().createVfsFromPlugin(Vfs::Mode::Off);
        QVERIFY(vfs);
        _vfs = QSharedPointer<Vfs>(vfs.release());
    }

    void init()
    {
        QVERIFY(_server.reset({{personal, {{u"a.txt"_qs, "alpha"}, {u"dir/b.txt"_qs, "beta"}, {u"dir/sub/c.txt"_qs, "gamma"}, {u"empty/"_qs, {}}}}}));
        makeDevice();
    }

    void cleanup()
    {
        _engine.reset();
        _journal.reset();
        _local.reset();
        _account->setCapabilities(Capabilities(_account->url(), _capabilities));
    }

    void downloadCycles()
    {
        QSignalSpy rootEtag(_engine.get(), &SyncEngine::rootEtag);
        QList<QPair<QString, SyncFileStatus::SyncFileStatusTag>> pushes;
        connect(&_engine->syncFileStatusTracker(), &SyncFileStatusTracker::fileStatusChanged, this,
            [&](const QString &path, SyncFileStatus status) { pushes.append({path, status.tag()}); });

        // First run: everything comes down.
        Run first = runSync();
        QVERIFY2(first.success, qPrintable(first.errors.join(u'\n')));
        QCOMPARE(first.signalOrder, (QStringList{u"aboutToPropagate"_qs, u"started"_qs, u"itemCompleted"_qs, u"finished"_qs}));
        QCOMPARE(first.phases, (QList<ProgressInfo::Status>{ProgressInfo::Discovery, ProgressInfo::Reconcile, ProgressInfo::Propagation, ProgressInfo::Done}));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        // a.txt, dir, dir/b.txt, dir/sub, dir/sub/c.txt, empty
        QCOMPARE(first.aboutToPropagateCount, 6);
        QCOMPARE(first.totalFiles, 6);
        QCOMPARE(first.completedFiles, 6);
        QCOMPARE(first.totalSize, 5 + 4 + 5);
        QCOMPARE(first.completedSize, first.totalSize);
        QCOMPARE(first.result.numNewItems(), 6);
        QVERIFY(first.result.folderStructureWasChanged());
        QVERIFY(first.result.firstItemNew());
        QCOMPARE(rootEtag.count(), 1);
        QCOMPARE(_engine->lastLocalDiscoveryStyle(), SyncEngine::Full);

        // While propagating the file and all its parents reported syncing, then up to date.
        const QString cPath = localRoot() + u"dir/sub/c.txt"_qs;
        QVERIFY(pushes.contains(qMakePair(cPath, SyncFileStatus::StatusSync)));
        QVERIFY(pushes.contains(qMakePair(QString(localRoot() + u"dir/sub"_qs), SyncFileStatus::StatusSync)));
        QVERIFY(pushes.contains(qMakePair(_local->path(), SyncFileStatus::StatusSync)));
        for (const QString &path : QStringList{cPath, localRoot() + u"dir"_qs, _local->path()}) {
            auto last = std::find_if(pushes.crbegin(), pushes.crend(), [&path](const auto &push) { return push.first == path; });
            QVERIFY(last != pushes.crend());
            QCOMPARE(last->second, SyncFileStatus::StatusUpToDate);
        }
        QCOMPARE(statusOf(u"dir/sub/c.txt"_qs), SyncFileStatus::StatusUpToDate);
        QCOMPARE(statusOf(QString()), SyncFileStatus::StatusUpToDate);
        QCOMPARE(statusOf(u"nothing-here"_qs), SyncFileStatus::StatusNone);

        // Changes on the server: an edit, a new file, a deletion and a move.
        QVERIFY(!_server.putRemoteFile(personal, u"a.txt"_qs, "alpha, second edition").isEmpty());
        QVERIFY(!_server.putRemoteFile(personal, u"dir/new.txt"_qs, "new").isEmpty());
        QVERIFY(_server.deleteRemote(personal, u"dir/sub/c.txt"_qs));
        QVERIFY(!_server.moveRemote(personal, u"dir/b.txt"_qs, u"moved.txt"_qs).isEmpty());
        Run second = runSync();
        QVERIFY2(second.success, qPrintable(second.errors.join(u'\n')));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QCOMPARE(second.result.numUpdatedItems(), 1);
        QCOMPARE(second.result.numRemovedItems(), 1);
        QCOMPARE(second.result.numRenamedItems(), 1);
        QCOMPARE(second.result.numNewItems(), 1);
        QCOMPARE(second.result.firstItemRenamed()->_renameTarget, u"moved.txt"_qs);
        QCOMPARE(second.totalFiles, 4);
        QCOMPARE(second.completedFiles, 4);
        QCOMPARE(rootEtag.count(), 1);

        expectIdleRun();
    }

    void stoppedDownloadFollowsItsRenamedFolder_data()
    {
        QTest::addColumn<QString>("file");
        // Folder renames, "from:to" done here or "from:to:server" on the server, each before a run of its own.
        QTest::addColumn<QStringList>("renames");
        // What the server has of the file by the last run: the same, another version, or nothing.
        QTest::addColumn<QString>("onTheServer");
        // How the tries before the last one end: cut off again, or refused before a byte came.
        QTest::addColumn<bool>("refusedAgain");
        const QStringList once{u"dir:moved"_qs};
        const QStringList twice{u"dir:moved"_qs, u"moved:again"_qs};
        const QStringList serverThenHere{u"dir:moved:server"_qs, u"moved:again"_qs};
        const QStringList hereThenServer{u"dir:moved"_qs, u"moved:again:server"_qs};
        for (const QString &file : {u"dir/big.bin"_qs, u"dir/sub/big.bin"_qs, u"dir/sub/deep/big.bin"_qs}) {
            const int depth = int(file.count(u'/'));
            QTest::addRow("%d down, renamed once", depth) << file << once << u"same"_qs << false;
            QTest::addRow("%d down, renamed twice", depth) << file << twice << u"same"_qs << false;
            QTest::addRow("%d down, renamed twice, a new version", depth) << file << twice << u"new version"_qs << false;
            QTest::addRow("%d down, renamed twice, removed on the server", depth) << file << twice << u"removed"_qs << false;
            // The run that follows one side's rename fails again below the folder; then the other side renames it.
            QTest::addRow("%d down, renamed on the server, then here", depth) << file << serverThenHere << u"same"_qs << false;
            QTest::addRow("%d down, renamed on the server, refused, then renamed here", depth)
                << file << serverThenHere << u"same"_qs << true;
            QTest::addRow("%d down, renamed here, then on the server", depth) << file << hereThenServer << u"same"_qs << false;
            QTest::addRow("%d down, renamed here, refused, then renamed on the server", depth)
                << file << hereThenServer << u"same"_qs << true;
        }
        QTest::newRow("3 down, the folder right above renamed twice")
            << u"dir/sub/deep/big.bin"_qs << QStringList{u"dir/sub/deep:dir/sub/d2"_qs, u"dir/sub/d2:dir/sub/d3"_qs} << u"same"_qs << false;
        QTest::newRow("3 down, the folder above and then its parent renamed")
            << u"dir/sub/deep/big.bin"_qs << QStringList{u"dir/sub/deep:dir/sub/d2"_qs, u"dir:moved"_qs} << u"same"_qs << false;
        QTest::newRow("1 down, renamed once, removed on the server") << u"dir/big.bin"_qs << once << u"removed"_qs << false;
        QTest::newRow("2 down, renamed on the server") << u"dir/sub/big.bin"_qs << QStringList{u"dir:moved:server"_qs} << u"same"_qs << false;
        QTest::newRow("2 down, renamed twice, refused") << u"dir/sub/big.bin"_qs << twice << u"same"_qs << true;
    }

    // A download cut off half way keeps its temporary file to resume from; the user then renames a folder
    // above it, once or twice, a run after each. The resume follows the folder, or its file goes: at the end
    // the file is complete, and no temporary file is left anywhere, nor looked for where it no longer is.
    void stoppedDownloadFollowsItsRenamedFolder()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, renames);
        QFETCH(QString, onTheServer);
        QFETCH(bool, refusedAgain);
        const bool newVersion = onTheServer == u"new version"_qs;
        const bool removed = onTheServer == u"removed"_qs;
        LoggedWarnings warnings;
        const QString folder = file.section(u'/', 0, -2);
        QVERIFY(!_server.putRemoteFile(personal, folder + u"/keep.txt"_qs, "keep").isEmpty());
        QVERIFY(runSync().success);
        QByteArray content(2500 * 1000, 'b');
        QVERIFY(!_server.putRemoteFile(personal, file, content).isEmpty());
        const auto cutOff = [this] {
            return _server.addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u"/big\\.bin$"_qs}, {u"dropAfterBytes"_qs, 1200 * 1000}}) > 0;
        };
        const auto tmpFiles = [this] {
            QStringList found;
            QDirIterator it(localRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                if (isDownloadTmpFileName(it.fileName())) {
                    found << it.filePath().mid(localRoot().size());
                }
            }
            return found;
        };
        QVERIFY(cutOff());
        QVERIFY(!runSync().success);
        QCOMPARE(tmpFiles().size(), 1);
        QCOMPARE(_journal->downloadInfoCount(), 1);

        QVERIFY(_server.clearRequestLog());
        QString current = file;
        for (qsizetype i = 0; i < renames.size(); ++i) {
            const QString from = renames[i].section(u':', 0, 0);
            const QString to = renames[i].section(u':', 1, 1);
            if (renames[i].endsWith(u":server"_qs)) {
                QVERIFY(!_server.moveRemote(personal, from, to).isEmpty());
            } else {
                QVERIFY(QDir(localRoot()).rename(from, to));
            }
            // The server has it where the last run left it.
            const QString serverPath = current;
            current = to + current.mid(from.size());
            const bool last = i == renames.size() - 1;
            if (last && newVersion) {
                content.fill('B');
                QVERIFY(!_server.putRemoteFile(personal, serverPath, content).isEmpty());
            }
            if (last && removed) {
                QVERIFY(_server.deleteRemote(personal, serverPath));
            }
            QVERIFY(_server.clearFaults());
            if (!last && refusedAgain) {
                // The server answers the try with an error: the part is all there is of the file.
                QVERIFY(_server.addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u"/big\\.bin$"_qs}, {u"status"_qs, 503}}) > 0);
            } else if (!last) {
                // Cut off again, the rest of the file still to come.
                QVERIFY(cutOff());
            }
            _journal->wipeErrorBlacklist();
            const Run run = runSync();
            QVERIFY2(run.success == last, qPrintable(run.errors.join(u'\n')));
            QVERIFY2(run.item(current) || (last && removed), qPrintable(current));
            if (!last) {
                // The part stays for the next try, at the folder's new place.
                QCOMPARE(tmpFiles().size(), 1);
                QVERIFY2(tmpFiles().first().startsWith(current.section(u'/', 0, -2) + u'/'), qPrintable(tmpFiles().first()));
                // The records went with the folder, none dropped on the way: the folders down to the file and the
                // file beside it are recorded at their new place only.
                const QString fileFolder = current.section(u'/', 0, -2);
                for (QString path = fileFolder; path.size() >= to.size(); path = path.section(u'/', 0, -2)) {
                    QVERIFY2(_journal->getFileRecord(path).isValid(), qPrintable(path));
                }
                QVERIFY(_journal->getFileRecord(fileFolder + u"/keep.txt"_qs).isValid());
                QVERIFY(!_journal->getFileRecord(from).isValid());
            }
        }
        QCOMPARE(Test::readFile(localRoot() + current), removed ? QByteArray() : content);
        QCOMPARE(QFileInfo::exists(localRoot() + current), !removed);
        // Each try after a rename went on from the part: only another version starts over.
        QStringList ranges;
        for (const auto &entry : _server.requestLog()) {
            if (entry[u"method"_qs].toString() == u"GET"_qs && entry[u"url"_qs].toString().endsWith(u"/big.bin"_qs)) {
                ranges << entry[u"headers"_qs][u"range"_qs].toString();
            }
        }
        QCOMPARE(ranges.size(), renames.size() - (removed ? 1 : 0));
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            if (newVersion && i == ranges.size() - 1) {
                QCOMPARE(ranges[i], QString());
            } else {
                QVERIFY2(ranges[i].startsWith(u"bytes="_qs) && ranges[i] != u"bytes=0-"_qs, qPrintable(ranges[i]));
            }
        }
        QCOMPARE(tmpFiles(), QStringList());
        QCOMPARE(_journal->downloadTmpFiles().value_or(QStringList{u"unreadable"_qs}), QStringList());
        QCOMPARE(_journal->downloadInfoCount(), 0);
        QCOMPARE(warnings.containing(u"could not open temporary file"_qs), QStringList());
        QCOMPARE(warnings.containing(u"Failed to delete"_qs), QStringList());
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        // The folders' records settle; nothing is transferred again.
        const Run settle = runSync();
        QVERIFY(settle.success);
        QCOMPARE(settle.totalFiles, 0);
        expectIdleRun();
        QCOMPARE(tmpFiles(), QStringList());
    }

    void failedRemovalBelowAFolderIsListedAgain_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("in a folder of the root") << u"dir"_qs;
        QTest::newRow("two levels down") << u"dir/sub"_qs;
        QTest::newRow("three levels down") << u"dir/sub/deep"_qs;
    }

    // Another device removes three folders in one folder; here the last of them holds a file in use. The
    // removals that succeed first do not make the folder's record final: the next run lists the folder again
    // and removes the one that failed.
    void failedRemovalBelowAFolderIsListedAgain()
    {
        QFETCH(QString, folder);
        const QStringList removed{folder + u"/s1"_qs, folder + u"/s2"_qs, folder + u"/s3"_qs};
        for (const QString &path : removed) {
            QVERIFY(!_server.putRemoteFile(personal, path + u"/f.txt"_qs, "f").isEmpty());
        }
        QVERIFY(runSync().success);
        for (const QString &path : removed) {
            QVERIFY(_server.deleteRemote(personal, path));
        }
        const QString inUse = localRoot() + removed.last() + u"/f.txt"_qs;
        std::optional<int> held = PlatformLayer::Files::open(FileSystem::toFilesystemPath(inUse), PlatformLayer::Files::Access::GenericRead,
            PlatformLayer::Files::Share::None, PlatformLayer::Files::Disposition::OpenExisting, true, false)
                                      .handle;
        const auto release = [&held] {
            if (held) {
                PlatformLayer::Files::close(*held);
                held.reset();
            }
        };
        const auto releaseAtEnd = qScopeGuard(release);
        QVERIFY(FileSystem::isFileLocked(inUse, FileSystem::LockMode::Exclusive));

        const Run run = runSync();
        QVERIFY(!run.success);
        for (const QString &path : removed.first(2)) {
            QVERIFY2(run.item(path) && run.item(path)->_status == SyncFileItem::Success, qPrintable(path));
            QVERIFY(!QFileInfo::exists(localRoot() + path));
        }
        QVERIFY(run.item(removed.last()));
        QCOMPARE(run.item(removed.last())->_status, SyncFileItem::SoftError);
        QVERIFY(QFileInfo::exists(inUse));

        release();
        _journal->wipeErrorBlacklist();
        const Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        QVERIFY(next.item(removed.last()));
        QVERIFY(!QFileInfo::exists(localRoot() + removed.last()));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    void twoWayCycles()
    {
        // First sync both ways: local files go up while the server's come down.
        QVERIFY(QDir().mkpath(localRoot() + u"ldir"_qs));
        QVERIFY(Test::writeFile(localRoot() + u"local.txt"_qs, "from here"));
        QVERIFY(Test::writeFile(localRoot() + u"ldir/l.txt"_qs, "l"));
        Run first = runSync();
        QVERIFY2(first.success, qPrintable(first.errors.join(u'\n')));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QVERIFY(tree(serverFolder()).contains(u"ldir/l.txt"_qs));
        // Downloads count as new; uploads are never counted.
        QCOMPARE(first.result.numNewItems(), 6);
        QCOMPARE(first.totalFiles, 9);
        QCOMPARE(first.completedFiles, 9);
        QCOMPARE(first.totalSize, 5 + 4 + 5 + 9 + 1);
        QCOMPARE(first.completedSize, first.totalSize);
        QCOMPARE(statusOf(u"ldir/l.txt"_qs), SyncFileStatus::StatusUpToDate);
        QCOMPARE(statusOf(u"local.txt"_qs), SyncFileStatus::StatusUpToDate);

        // Changes on each side: edits, a new file, deletions and a move, locally and on the server.
        QVERIFY(Test::writeFile(localRoot() + u"a.txt"_qs, "alpha, edited here"));
        QVERIFY(Test::writeFile(localRoot() + u"ldir/new.txt"_qs, "new here"));
        QVERIFY(QFile::remove(localRoot() + u"dir/sub/c.txt"_qs));
        QVERIFY(QFile::rename(localRoot() + u"dir/b.txt"_qs, localRoot() + u"ldir/b.txt"_qs));
        QVERIFY(!_server.putRemoteFile(personal, u"local.txt"_qs, "edited on the server").isEmpty());
        QVERIFY(!_server.makeRemoteFolder(personal, u"srv"_qs).isEmpty());
        QVERIFY(!_server.putRemoteFile(personal, u"srv/s.txt"_qs, "s").isEmpty());
        QVERIFY(_server.deleteRemote(personal, u"empty"_qs));
        QVERIFY(_server.clearRequestLog());
        Run second = runSync();
        QVERIFY2(second.success, qPrintable(second.errors.join(u'\n')));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QCOMPARE(Test::readFile(serverFolder() + u"/a.txt"_qs), QByteArray("alpha, edited here"));
        QCOMPARE(Test::readFile(localRoot() + u"local.txt"_qs), QByteArray("edited on the server"));
        QVERIFY(!QFileInfo::exists(serverFolder() + u"/dir/sub/c.txt"_qs));
        QVERIFY(!QFileInfo::exists(localRoot() + u"empty"_qs));
        QCOMPARE(second.result.numUpdatedItems(), 1);
        QCOMPARE(second.result.numRemovedItems(), 1);
        QVERIFY(second.result.folderStructureWasChanged());
        // The move went to the server as a move, not as a new upload.
        const QStringList verbs = requestsOfRun();
        QVERIFY2(verbs.contains(u"MOVE dir/b.txt"_qs), qPrintable(verbs.join(u", "_qs)));
        QVERIFY(!verbs.contains(u"PUT ldir/b.txt"_qs));
        QVERIFY(verbs.contains(u"DELETE dir/sub/c.txt"_qs));

        expectSettlingRun({u"dir"_qs, u"dir/sub"_qs, u"ldir"_qs});
        expectIdleRun();
        if (QTest::currentTestFailed()) {
            return;
        }

        // A folder moved locally moves on the server with its content.
        QVERIFY(QDir(localRoot()).rename(u"ldir"_qs, u"moved-dir"_qs));
        Run third = runSync();
        QVERIFY2(third.success, qPrintable(third.errors.join(u'\n')));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QVERIFY(QFileInfo::exists(serverFolder() + u"/moved-dir/new.txt"_qs));
        expectSettlingRun({u"moved-dir"_qs});
        expectIdleRun();
        QCOMPARE(statusOf(u"moved-dir/new.txt"_qs), SyncFileStatus::StatusUpToDate);
        QCOMPARE(statusOf(QString()), SyncFileStatus::StatusUpToDate);
    }

    void serverChangeOfALocallyChangedFileIsAConflict()
    {
        QVERIFY(runSync().success);
        QVERIFY(Test::writeFile(localRoot() + u"a.txt"_qs, "local edit"));
        QVERIFY(!_server.putRemoteFile(personal, u"a.txt"_qs, "remote edit").isEmpty());
        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + u"a.txt"_qs), QByteArray("remote edit"));
        QCOMPARE(run.result.numNewConflictItems(), 1);
        QVERIFY(run.result.hasUnresolvedConflicts());
        // The local version survives as a conflict copy, with a conflict record, and is not uploaded.
        const QStringList conflicts = QDir(_local->path()).entryList({u"a (conflicted copy*"_qs}, QDir::Files);
        QCOMPARE(conflicts.size(), 1);
        QCOMPARE(Test::readFile(_local->filePath(conflicts.first())), QByteArray("local edit"));
        QVERIFY(!QFileInfo::exists(serverFolder() + u'/' + conflicts.first()));

        const QByteArray conflictPath = conflicts.first().toUtf8();
        QCOMPARE(_journal->conflictRecordPaths(), QByteArrayList{conflictPath});

        // A copy met without a record gets one; a deleted copy loses its record.
        _journal->deleteConflictRecord(conflictPath);
        QVERIFY(runSync().success);
        QCOMPARE(_journal->conflictRecordPaths(), QByteArrayList{conflictPath});
        QCOMPARE(_journal->conflictRecord(conflictPath).basePath, QByteArray("a.txt"));
        QCOMPARE(_journal->conflictRecord(conflictPath).baseFileId, _journal->getFileRecord(u"a.txt"_qs).fileId());
        QCOMPARE(_journal->conflictRecord(conflictPath).baseModtime, -1);
        QVERIFY(QFile::remove(_local->filePath(conflicts.first())));
        QVERIFY(runSync().success);
        QVERIFY(_journal->conflictRecordPaths().isEmpty());
    }

    // New content of the old size under the old modification time, as tools write it: tar (the file made anew),
    // an editor's save by rename with the time kept (touch -r), a rewrite in place with the time put back.
    void rewriteWithSizeAndTimeKeptGoesUp_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("folder");
        for (const QString &how : {u"unpacked"_qs, u"saved by rename"_qs, u"rewritten in place"_qs}) {
            QTest::newRow(qPrintable(how)) << how << QString();
            QTest::newRow(qPrintable(how + u", two levels down"_qs)) << how << u"p/"_qs;
            QTest::newRow(qPrintable(how + u", three levels down"_qs)) << how << u"p/q/"_qs;
        }
    }

    void rewriteWithSizeAndTimeKeptGoesUp()
    {
        QFETCH(QString, how);
        QFETCH(QString, folder);
        // An archive's fixed time.
        const qint64 mtime = 499132800;
        const QStringList names{u"VERSION"_qs, u"lib/app.so"_qs};
        for (const QString &name : names) {
            QVERIFY(!_server.putRemoteFile(personal, folder + name, "version 1.0.1", mtime).isEmpty());
        }
        QVERIFY(runSync().success);

        for (const QString &name : names) {
            const QString path = localRoot() + folder + name;
            if (how == u"unpacked"_qs) {
                QVERIFY(QFile::remove(path));
                QVERIFY(Test::writeFile(path, "version 1.0.2"));
            } else if (how == u"saved by rename"_qs) {
                QVERIFY(Test::writeFile(path + u".tmp"_qs, "version 1.0.2"));
                QVERIFY(setLocalMtime(folder + name + u".tmp"_qs, localMtime(folder + name)));
                QCOMPARE(::rename(QFile::encodeName(path + u".tmp"_qs).constData(), QFile::encodeName(path).constData()), 0);
            } else {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadWrite));
                QCOMPARE(file.write("version 1.0.2"), 13);
            }
            QVERIFY(setLocalMtime(folder + name, mtime));
            QCOMPARE(_journal->getFileRecord(folder + name).size(), 13);
        }

        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        for (const QString &name : names) {
            QCOMPARE(Test::readFile(serverFolder() + u'/' + folder + name), QByteArray("version 1.0.2"));
        }
        // The runs after read nothing.
        const qint64 reads = RecordedState::contentReads();
        expectSettledFolders(tree(serverFolder()));
        QCOMPARE(RecordedState::contentReads(), reads);
    }

    // Two writes of one size in one second, a run between them: the second goes up too.
    void twoWritesOfOneSizeInOneSecondAroundARun()
    {
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        QVERIFY(QDir().mkpath(localRoot() + u"p/q"_qs));
        QVERIFY(Test::writeFile(localRoot() + u"p/q/note.txt"_qs, "first"));
        QVERIFY(setLocalMtime(u"p/q/note.txt"_qs, second));
        QVERIFY(runSync().success);
        QCOMPARE(Test::readFile(serverFolder() + u"/p/q/note.txt"_qs), QByteArray("first"));
        QFile file(localRoot() + u"p/q/note.txt"_qs);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write("again"), 5);
        file.close();
        QVERIFY(setLocalMtime(u"p/q/note.txt"_qs, second));
        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(Test::readFile(serverFolder() + u"/p/q/note.txt"_qs), QByteArray("again"));
    }

    // ----- File systems that keep change times in whole seconds -----
private:
    // While it lives, every change time the platform layer reports is cut to whole seconds (when on).
    struct WholeSecondChangeTimes
    {
        explicit WholeSecondChangeTimes(bool on = true)
        {
            if (on) {
                PlatformLayer::Faults::inject(PlatformLayer::Faults::Point::WholeSecondChangeTimes, 1, 0, -1);
            }
        }
        ~WholeSecondChangeTimes() { PlatformLayer::Faults::clear(); }
    };

    // Sleeps into the next second of the clock the file system takes its times from.
    static void waitForNextSecond()
    {
        constexpr qint64 second = 1000000000;
        const qint64 next = (RecordedState::now() / second + 1) * second;
        while (RecordedState::now() < next) {
            QThread::msleep(5);
        }
    }

    // The whole second of a local file's change time, -1 when it has none.
    qint64 localChangeSecond(const QString &path) const
    {
        struct stat st{};
        return ::lstat(QFile::encodeName(localRoot() + path).constData(), &st) == 0 ? qint64(st.st_ctim.tv_sec) : -1;
    }

    // Writes the content over the file where it stands and puts its modification time back: of the file's size,
    // nothing but the content and the change time tells the write.
    bool rewriteInPlace(const QString &path, const QByteArray &content) const
    {
        const qint64 mtime = localMtime(path);
        QFile file(localRoot() + path);
        if (mtime < 0 || !file.open(QIODevice::ReadWrite) || file.write(content) != content.size()) {
            return false;
        }
        file.close();
        return setLocalMtime(path, mtime);
    }

    // The record of the path as a journal from before change times were kept holds it.
    void forgetChangeTime(const QString &path)
    {
        const auto record = _journal->getFileRecord(path);
        QVERIFY(record.isValid());
        auto item = SyncFileItem::fromSyncJournalFileRecord(record);
        item->_changeTime = RecordedState::ChangeTimeUnknown;
        QVERIFY(_journal->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(*item)));
        _journal->commit(u"test"_qs);
        QCOMPARE(_journal->getFileRecord(path).changeTime(), RecordedState::ChangeTimeUnknown);
    }

    // Syncs, and once the second of the downloads has passed syncs again: the records then hold the files'
    // change times, none asks for a look at the content.
    void syncAndSettle()
    {
        QVERIFY(runSync().success);
        waitForNextSecond();
        QVERIFY(runSync().success);
        for (const auto &[path, content] : tree(_local->path()).asKeyValueRange()) {
            if (!path.endsWith(u'/')) {
                QVERIFY2(_journal->getFileRecord(path).changeTime() > 0, qPrintable(path));
            }
        }
    }

    // A change of mode: the change time moves, nothing else.
    bool chmodLocal(const QString &path) const
    {
        return QFile::setPermissions(localRoot() + path, QFile::permissions(localRoot() + path) ^ QFile::ReadGroup);
    }

    // The next run sends the file's content; after it nothing is left to read or send.
    void expectSentByTheNextRun(const QString &path, const QByteArray &content)
    {
        const Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        QCOMPARE(Test::readFile(serverFolder() + u'/' + path), content);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        expectNothingMoreToRead();
    }

    // Nothing left to take: after a run that may list folders and look at files once more, a run that reads
    // no file and sends no change.
    void expectNothingMoreToRead()
    {
        waitForNextSecond();
        const Run settle = runSync();
        QVERIFY2(settle.success, qPrintable(settle.errors.join(u'\n')));
        QVERIFY(_server.clearRequestLog());
        const qint64 reads = RecordedState::contentReads();
        const Run quiet = runSync();
        QVERIFY2(quiet.success, qPrintable(quiet.errors.join(u'\n')));
        QCOMPARE(RecordedState::contentReads(), reads);
        for (const QString &request : requestsOfRun()) {
            QVERIFY2(request.startsWith(u"PROPFIND"_qs), qPrintable(request));
        }
    }

    // Runs the scenario again from a fresh start while its write did not fall into the second it needs.
    void whileTheSecondPassed(const std::function<void(bool *)> &scenario)
    {
        for (int attempt = 1;; ++attempt) {
            bool inOneSecond = false;
            scenario(&inOneSecond);
            if (QTest::currentTestFailed() || inOneSecond) {
                return;
            }
            QVERIFY2(attempt < 3, "the write never fell into the second it needs");
            qWarning() << "The write fell into the next second, once more";
            cleanup();
            init();
        }
    }

    // A record made by one of its makers, then a write of equal size and time in the second of the file's
    // change time, which shows in nothing but the content.
    void writeInTheSecondOfItsRecord(const QString &maker, bool *inOneSecond)
    {
        const qint64 mtime = 1700000000;
        QVERIFY(!_server.putRemoteFile(personal, u"p/q/one.txt"_qs, "first", mtime).isEmpty());
        syncAndSettle();
        // The file the user writes right after the run, and what the server is to hold at the end.
        QString written = u"p/q/one.txt"_qs;
        QByteArray content = "FIRST";
        if (maker == u"download, cp -p"_qs || maker == u"download"_qs) {
            QVERIFY(!_server.putRemoteFile(personal, u"p/q/two.txt"_qs, "other", mtime).isEmpty());
            written = u"p/q/two.txt"_qs;
            content = maker == u"download"_qs ? "OTHER" : "first";
        } else if (maker == u"download, folder moved"_qs) {
            QVERIFY(!_server.putRemoteFile(personal, u"m/s/t/deep.txt"_qs, "deep!", mtime).isEmpty());
            written = u"n/s/t/deep.txt"_qs;
            content = "DEEP!";
        } else if (maker == u"local rename"_qs) {
            QVERIFY(!_server.moveRemote(personal, u"p/q/one.txt"_qs, u"p/q/renamed.txt"_qs).isEmpty());
            written = u"p/q/renamed.txt"_qs;
        } else if (maker == u"remote move"_qs) {
            written = u"p/q/moved.txt"_qs;
        } else if (maker == u"upload"_qs) {
            written = u"p/q/new.txt"_qs;
            content = "NEWLY";
        } else if (maker == u"chmod, journal from before"_qs) {
            forgetChangeTime(u"p/q/one.txt"_qs);
        }
        waitForNextSecond();
        if (maker == u"remote move"_qs) {
            QVERIFY(QFile::rename(localRoot() + u"p/q/one.txt"_qs, localRoot() + written));
        } else if (maker == u"upload"_qs) {
            QVERIFY(Test::writeFile(localRoot() + written, "newly"));
        } else if (maker.startsWith(u"chmod"_qs)) {
            QVERIFY(chmodLocal(written));
        }
        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));

        if (maker == u"download, folder moved"_qs) {
            QVERIFY(QDir(localRoot()).rename(u"m"_qs, u"n"_qs));
        }
        const qint64 second = localChangeSecond(written);
        if (maker == u"download, cp -p"_qs) {
            QCOMPARE(QProcess::execute(u"cp"_qs, {u"-p"_qs, localRoot() + u"p/q/one.txt"_qs, localRoot() + written}), 0);
        } else {
            QVERIFY(rewriteInPlace(written, content));
        }
        *inOneSecond = localChangeSecond(written) == second;
        if (!*inOneSecond) {
            return;
        }
        QCOMPARE(Test::readFile(localRoot() + written), content);

        expectSentByTheNextRun(written, content);
    }

    // A write of equal size and time between the moment a file's state was taken and the moment it is recorded.
    // With whole-second change times it falls into the second of that state, and the record is made in a later
    // second.
    void writeBeforeItsRecord(const QString &maker, bool wholeSeconds, bool *inOneSecond)
    {
        const WholeSecondChangeTimes faults(wholeSeconds);
        QVERIFY(!_server.putRemoteFile(personal, u"p/q/one.txt"_qs, "first", 1700000000).isEmpty());
        syncAndSettle();
        QString written = u"p/q/one.txt"_qs;
        QString atTheEnd = written;
        QByteArray content = "FIRST";
        if (maker == u"server rename"_qs) {
            QVERIFY(!_server.moveRemote(personal, written, u"p/q/renamed.txt"_qs).isEmpty());
            atTheEnd = u"p/q/renamed.txt"_qs;
        } else if (maker == u"chmod, journal from before"_qs) {
            forgetChangeTime(written);
        } else if (maker == u"download"_qs) {
            QVERIFY(!_server.putRemoteFile(personal, u"p/q/two.txt"_qs, "other", 1700000000).isEmpty());
            written = atTheEnd = u"p/q/two.txt"_qs;
            content = "OTHER";
        } else if (maker == u"upload"_qs) {
            uploadWithoutTus();
            written = atTheEnd = u"p/q/new.txt"_qs;
            content = "NEWLY";
        }
        if (wholeSeconds) {
            waitForNextSecond();
        }
        if (maker.startsWith(u"chmod"_qs)) {
            QVERIFY(chmodLocal(written));
        } else if (maker == u"restored copy"_qs) {
            QTemporaryDir backup;
            const QString copy = backup.filePath(u"one.txt"_qs);
            QCOMPARE(QProcess::execute(u"cp"_qs, {u"-a"_qs, localRoot() + written, copy}), 0);
            QVERIFY(QFile::remove(localRoot() + written));
            QCOMPARE(QProcess::execute(u"cp"_qs, {u"-a"_qs, copy, localRoot() + written}), 0);
        } else if (maker == u"remote move"_qs) {
            atTheEnd = written = u"p/q/moved.txt"_qs;
            QVERIFY(QFile::rename(localRoot() + u"p/q/one.txt"_qs, localRoot() + written));
        } else if (maker == u"upload"_qs) {
            QVERIFY(Test::writeFile(localRoot() + written, "newly"));
        }

        bool wrote = false;
        *inOneSecond = !wholeSeconds;
        const auto write = [&] {
            const qint64 second = localChangeSecond(written);
            wrote = rewriteInPlace(written, content);
            if (wholeSeconds) {
                *inOneSecond = localChangeSecond(written) == second;
                waitForNextSecond();
            }
        };
        QList<QMetaObject::Connection> hooks;
        if (maker == u"download"_qs) {
            // Once the file is in place and before its record is written.
            hooks << connect(_engine.get(), &SyncEngine::started, this, [&] {
                auto &queue = const_cast<HalvioPropagator *>(_engine->propagator())->diskSyncQueue();
                hooks << connect(&queue, &DiskSyncQueue::batchWritten, this, [&] {
                    if (!wrote && QFileInfo::exists(localRoot() + written)) {
                        write();
                    }
                });
            });
        } else if (maker == u"upload"_qs) {
            // Once the body has gone and before the record is written.
            hooks << connect(_engine.get(), &SyncEngine::transmissionProgress, this, [&](const ProgressInfo &progress) {
                if (!wrote && progress.status() == ProgressInfo::Propagation && progress.totalSize() > 0
                    && progress.completedSize() == progress.totalSize() && !_journal->getFileRecord(written).isValid()) {
                    write();
                }
            });
        } else {
            beforePropagation(write);
        }
        const Run run = runSync();
        for (const auto &hook : std::as_const(hooks)) {
            disconnect(hook);
        }
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QVERIFY(wrote);
        if (!*inOneSecond) {
            return;
        }
        QVERIFY(_server.metadata(personal, atTheEnd)[u"size"_qs].toInt() == content.size());
        QVERIFY(Test::readFile(serverFolder() + u'/' + atTheEnd) != content);

        expectSentByTheNextRun(atTheEnd, content);
    }

private Q_SLOTS:
    // On a file system that keeps change times in whole seconds, a write in the second of a file's change time
    // does not move it: a record made in that second has the next run look at the content, whatever made the
    // record. A cp -p of a file of the same size and time right after the download, a rewrite with the time put
    // back, the same in a folder moved meanwhile: each goes up in the next run.
    void writeInTheSecondOfItsRecordGoesUp_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::newRow("download, then cp -p of a file of its size and time over it") << u"download, cp -p"_qs;
        QTest::newRow("download, then rewritten in place, its time put back") << u"download"_qs;
        QTest::newRow("download, then its folder moved and the file rewritten in place") << u"download, folder moved"_qs;
        QTest::newRow("upload") << u"upload"_qs;
        QTest::newRow("rename here of a move on the server") << u"local rename"_qs;
        QTest::newRow("move here sent to the server") << u"remote move"_qs;
        QTest::newRow("metadata update after a chmod") << u"chmod"_qs;
        QTest::newRow("metadata update after a chmod, over a journal from before") << u"chmod, journal from before"_qs;
    }

    void writeInTheSecondOfItsRecordGoesUp()
    {
        QFETCH(QString, maker);
        const WholeSecondChangeTimes faults;
        whileTheSecondPassed([&](bool *inOneSecond) { writeInTheSecondOfItsRecord(maker, inOneSecond); });
    }

    // The files the runs after a download read: on a file system of whole-second change times each downloaded
    // file once, as its write could hide in the second of its download; where change times are finer, none.
    void runsAfterADownloadRead_data()
    {
        QTest::addColumn<bool>("wholeSeconds");
        QTest::addColumn<int>("readByTheRunAfter");
        QTest::newRow("fine change times") << false << 0;
        QTest::newRow("whole-second change times") << true << 3;
    }

    void runsAfterADownloadRead()
    {
        QFETCH(bool, wholeSeconds);
        QFETCH(int, readByTheRunAfter);
        const WholeSecondChangeTimes faults(wholeSeconds);
        QVERIFY(runSync().success);
        const QStringList files{u"n1.txt"_qs, u"p/n2.txt"_qs, u"p/q/n3.txt"_qs};
        for (const QString &file : files) {
            QVERIFY(!_server.putRemoteFile(personal, file, file.toUtf8()).isEmpty());
        }
        waitForNextSecond();
        const Run download = runSync();
        QVERIFY2(download.success, qPrintable(download.errors.join(u'\n')));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));

        waitForNextSecond();
        QVERIFY(_server.clearRequestLog());
        qint64 reads = RecordedState::contentReads();
        const Run after = runSync();
        QVERIFY2(after.success, qPrintable(after.errors.join(u'\n')));
        QCOMPARE(RecordedState::contentReads() - reads, readByTheRunAfter);
        for (const QString &request : requestsOfRun()) {
            QVERIFY2(request.startsWith(u"PROPFIND"_qs), qPrintable(request));
        }
        reads = RecordedState::contentReads();
        QVERIFY(runSync().success);
        QCOMPARE(RecordedState::contentReads(), reads);
    }

    // A write of equal size and time after discovery took a file's state and before the run records it: the
    // record keeps what shows the write, and the next run sends it. Where change times are in whole seconds
    // the write falls into the second of that state and the record is made in a later second: the mark of
    // what was taken in the second of its change time holds it, whoever took it (discovery reading or
    // listing the file, the download placing it, the upload reading it).
    void writeBeforeItsRecordGoesUpNext_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<bool>("wholeSeconds");
        QTest::newRow("a file the server renamed, rewritten before the rename here") << u"server rename"_qs << false;
        QTest::newRow("a file restored from a copy, rewritten before its record") << u"restored copy"_qs << false;
        QTest::newRow("whole seconds: a file restored from a copy") << u"restored copy"_qs << true;
        QTest::newRow("whole seconds: a chmod read by discovery") << u"chmod"_qs << true;
        QTest::newRow("whole seconds: a chmod over a journal from before") << u"chmod, journal from before"_qs << true;
        QTest::newRow("whole seconds: a move here before it is sent") << u"remote move"_qs << true;
        QTest::newRow("whole seconds: a download in place before its record") << u"download"_qs << true;
        QTest::newRow("whole seconds: an upload whose body has gone") << u"upload"_qs << true;
    }

    void writeBeforeItsRecordGoesUpNext()
    {
        QFETCH(QString, maker);
        QFETCH(bool, wholeSeconds);
        whileTheSecondPassed([&](bool *inOneSecond) { writeBeforeItsRecord(maker, wholeSeconds, inOneSecond); });
    }

    void rewriteInADeselectedFolderAfterDiscoveryStays_data()
    {
        QTest::addColumn<QString>("rewritten");
        // The records were made before records kept change times: only the change time listed tells the write.
        QTest::addColumn<bool>("journalFromBefore");
        QTest::newRow("one level down") << u"dir/b.txt"_qs << false;
        QTest::newRow("one level down, over a journal from before") << u"dir/b.txt"_qs << true;
        QTest::newRow("two levels down, over a journal from before") << u"dir/sub/c.txt"_qs << true;
        QTest::newRow("three levels down, over a journal from before") << u"dir/sub/deep/d.txt"_qs << true;
    }

    // A folder deselected here: its local copy goes, but for a file rewritten after discovery with its size and
    // time kept, which stays as the user left it.
    void rewriteInADeselectedFolderAfterDiscoveryStays()
    {
        QFETCH(QString, rewritten);
        QFETCH(bool, journalFromBefore);
        QVERIFY(!_server.putRemoteFile(personal, u"dir/sub/deep/d.txt"_qs, "delta").isEmpty());
        QVERIFY(runSync().success);
        const QStringList files = filesBelow(_local->path(), u"dir"_qs);
        if (journalFromBefore) {
            for (const QString &file : files) {
                forgetChangeTime(file);
            }
        }
        _journal->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {u"dir/"_qs});
        const QByteArray content = Test::readFile(localRoot() + rewritten).toUpper();
        bool wrote = false;
        beforePropagation([&] { wrote = rewriteInPlace(rewritten, content); });
        runSync();
        QVERIFY(wrote);
        QCOMPARE(Test::readFile(localRoot() + rewritten), content);
        QCOMPARE(filesBelow(_local->path(), u"dir"_qs), QStringList{rewritten});
        // Deselected: it does not go up either, in this run or the next.
        QVERIFY(runSync().success);
        QCOMPARE(Test::readFile(localRoot() + rewritten), content);
        QCOMPARE(Test::readFile(serverFolder() + u'/' + rewritten), content.toLower());
        QCOMPARE(filesBelow(serverFolder(), u"dir"_qs), files);
    }

    void saveByRenameAgainstAnEditOnAnotherDeviceKeepsBoth_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("in the root") << QString();
        QTest::newRow("three levels down") << u"p/q/"_qs;
    }

    // This device saves by rename with the time kept, the other device then edits the file: the edit comes
    // down and the save stays beside it as a conflict copy.
    void saveByRenameAgainstAnEditOnAnotherDeviceKeepsBoth()
    {
        QFETCH(QString, folder);
        const QString name = folder + u"report.txt"_qs;
        QVERIFY(!_server.putRemoteFile(personal, name, "draft", 1700000000).isEmpty());
        QVERIFY(runSync().success);
        const QString path = localRoot() + name;
        QVERIFY(Test::writeFile(path + u".tmp"_qs, "saved"));
        QVERIFY(setLocalMtime(name + u".tmp"_qs, 1700000000));
        QCOMPARE(::rename(QFile::encodeName(path + u".tmp"_qs).constData(), QFile::encodeName(path).constData()), 0);

        OtherDevice other;
        asOtherDevice(other, [&] {
            QVERIFY(runSync().success);
            QVERIFY(Test::writeFile(localRoot() + name, "edited on the other device"));
            QVERIFY(runSync().success);
        });
        QCOMPARE(Test::readFile(serverFolder() + u'/' + name), QByteArray("edited on the other device"));

        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(Test::readFile(path), QByteArray("edited on the other device"));
        const QStringList copies = QDir(localRoot() + folder).entryList({u"report (conflicted copy*"_qs}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(Test::readFile(localRoot() + folder + copies.first()), QByteArray("saved"));
    }

    // The synced files restored from a copy (cp -a): new inodes and change times, the content as recorded.
    // Nothing is sent or fetched, each file is read once and the run after reads nothing.
    void restoreFromACopyTransfersNothing()
    {
        QVERIFY(!_server.putRemoteFile(personal, u"p/q/r/deep.txt"_qs, "deep").isEmpty());
        QVERIFY(runSync().success);
        expectIdleRun();
        QTemporaryDir backup;
        QCOMPARE(QProcess::execute(u"cp"_qs, {u"-a"_qs, localRoot() + u"."_qs, backup.path()}), 0);
        QStringList files;
        for (QDirIterator it(localRoot(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString file = it.next().mid(localRoot().size());
            if (!file.startsWith(u".sync_"_qs)) {
                files << file;
                QVERIFY(QFile::remove(localRoot() + file));
            }
        }
        QVERIFY(files.size() >= 4);
        for (const QString &file : std::as_const(files)) {
            QCOMPARE(QProcess::execute(u"cp"_qs, {u"-a"_qs, backup.path() + u'/' + file, localRoot() + file}), 0);
        }
        const auto before = tree(serverFolder());

        QVERIFY(_server.clearRequestLog());
        const qint64 reads = RecordedState::contentReads();
        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        for (const QString &request : requestsOfRun()) {
            QVERIFY2(request.startsWith(u"PROPFIND"_qs), qPrintable(request));
        }
        QCOMPARE(RecordedState::contentReads() - reads, files.size());
        for (const QString &file : std::as_const(files)) {
            QVERIFY2(run.item(file), qPrintable(file));
            QCOMPARE(run.item(file)->instruction(), CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA);
        }
        QCOMPARE(tree(serverFolder()), before);
        const qint64 afterRestore = RecordedState::contentReads();
        expectIdleRun();
        QCOMPARE(RecordedState::contentReads(), afterRestore);
    }

    void editInsideALocallyMovedFolderGoesUp()
    {
        QVERIFY(!_server.putRemoteFile(personal, u"other/h.bin"_qs, "h").isEmpty());
        QVERIFY(runSync().success);
        // While no run goes: an edit in the folder, a file moved into it, then the folder renamed.
        QVERIFY(Test::writeFile(localRoot() + u"dir/b.txt"_qs, "beta, edited here"));
        QVERIFY(QFile::rename(localRoot() + u"other/h.bin"_qs, localRoot() + u"dir/h.bin"_qs));
        QVERIFY(QDir(localRoot()).rename(u"dir"_qs, u"dir2"_qs));

        // The edit is too fresh for this run: its upload is put off while the folder moves on the server.
        SyncEngine::minimumFileAgeForUpload = std::chrono::hours(1);
        Run first = runSync();
        SyncEngine::minimumFileAgeForUpload = std::chrono::seconds(0);
        QVERIFY2(first.success, qPrintable(first.errors.join(u'\n')));
        QVERIFY(first.item(u"dir2/b.txt"_qs));
        QCOMPARE(first.item(u"dir2/b.txt"_qs)->_status, SyncFileItem::Message);
        QCOMPARE(Test::readFile(serverFolder() + u"/dir2/b.txt"_qs), QByteArray("beta"));
        QCOMPARE(Test::readFile(serverFolder() + u"/dir2/h.bin"_qs), QByteArray("h"));
        QVERIFY(_journal->getFileRecord(u"dir2/b.txt"_qs).isValid());

        Run second = runSync();
        QVERIFY2(second.success, qPrintable(second.errors.join(u'\n')));
        QCOMPARE(second.result.numNewConflictItems(), 0);
        QCOMPARE(Test::readFile(serverFolder() + u"/dir2/b.txt"_qs), QByteArray("beta, edited here"));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QVERIFY(!tree(_local->path()).contains(u"dir"_qs + u'/'));
    }

    // A run stopped between a folder's move and the commit of the journal leaves the folder at its new place
    // on both sides and the journal at the old one, whichever side the move came from.
    void folderMovedOnBothSidesKeepsItsHistory_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("serverChanges");
        QTest::newRow("server changes inside") << u"dir2"_qs << true;
        QTest::newRow("server changes inside, name sorting first") << u"a-dir"_qs << true;
        QTest::newRow("server changes inside, into another folder") << u"empty/moved"_qs << true;
        QTest::newRow("local edit inside") << u"dir2"_qs << false;
        QTest::newRow("local edit inside, name sorting first") << u"a-dir"_qs << false;
    }

    void folderMovedOnBothSidesKeepsItsHistory()
    {
        QFETCH(QString, target);
        QFETCH(bool, serverChanges);
        QVERIFY(!_server.putRemoteFile(personal, u"dir/sub/d.txt"_qs, "delta").isEmpty());
        QVERIFY(runSync().success);
        QVERIFY(_journal->getFileRecord(u"dir/sub/c.txt"_qs).isValid());

        QVERIFY(!_server.moveRemote(personal, u"dir"_qs, target).isEmpty());
        QVERIFY(QDir(localRoot()).rename(u"dir"_qs, target));
        if (serverChanges) {
            QVERIFY(!_server.putRemoteFile(personal, target + u"/b.txt"_qs, "beta, edited on the server").isEmpty());
            QVERIFY(_server.deleteRemote(personal, target + u"/sub"_qs));
            QVERIFY(!_server.putRemoteFile(personal, target + u"/n.txt"_qs, "new on the server").isEmpty());
        } else {
            QVERIFY(Test::writeFile(localRoot() + target + u"/b.txt"_qs, "beta, edited here"));
        }

        QVERIFY(_server.clearRequestLog());
        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(run.result.numNewConflictItems(), 0);
        const auto local = tree(_local->path());
        QCOMPARE(local, tree(serverFolder()));
        for (auto it = local.cbegin(); it != local.cend(); ++it) {
            QVERIFY2(!it.key().contains(u"conflicted copy"_qs), qPrintable(it.key()));
        }
        QVERIFY(!local.contains(u"dir/"_qs));
        if (serverChanges) {
            QCOMPARE(local.value(target + u"/b.txt"_qs), QByteArray("beta, edited on the server"));
            QCOMPARE(local.value(target + u"/n.txt"_qs), QByteArray("new on the server"));
            // What the server deleted stays deleted: nothing of it goes up again.
            QVERIFY(!local.contains(target + u"/sub/"_qs));
            const QStringList requests = requestsOfRun();
            for (const QString &request : requests) {
                QVERIFY2(!request.startsWith(u"MKCOL"_qs) && !request.startsWith(u"PUT"_qs), qPrintable(request));
            }
        } else {
            QCOMPARE(Test::readFile(serverFolder() + u'/' + target + u"/b.txt"_qs), QByteArray("beta, edited here"));
            QCOMPARE(local.value(target + u"/sub/c.txt"_qs), QByteArray("gamma"));
        }
        QVERIFY(_journal->getFileRecord(target + u"/b.txt"_qs).isValid());
        QVERIFY(!_journal->getFileRecord(u"dir/b.txt"_qs).isValid());
    }

private:
    // The records written while it lives, by path, from the journal's own account of each write.
    class RecordWrites
    {
    public:
        RecordWrites()
        {
            _paths.clear();
            _previous = qInstallMessageHandler(&RecordWrites::handle);
        }
        ~RecordWrites() { qInstallMessageHandler(_previous); }
        const QStringList &paths() const { return _paths; }

    private:
        static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
        {
            static const QRegularExpression written(u"^Updating file record: SyncJournalFileRecord\\(path: \"([^\"]*)\""_qs);
            if (context.category && qstrcmp(context.category, "sync.database") == 0) {
                const auto match = written.match(message);
                if (match.hasMatch()) {
                    _paths << match.captured(1);
                }
            }
            _previous(type, context, message);
        }
        static inline QStringList _paths;
        static inline QtMessageHandler _previous = nullptr;
    };

    // A table of a side (true, false) by the folder one, two and three levels down.
    static void sideAndDepthRows(const char *sideColumn, const char *yes, const char *no)
    {
        QTest::addColumn<bool>(sideColumn);
        QTest::addColumn<QString>("folder");
        for (const bool side : {true, false}) {
            for (const QString &folder : {u"X"_qs, u"P/X"_qs, u"P/Q/X"_qs}) {
                QTest::addRow("%s, %s", side ? yes : no, qPrintable(folder)) << side << folder;
            }
        }
    }

    // Every field of a record but its path.
    static QString recordState(const SyncJournalFileRecord &record)
    {
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
            .arg(record.inode())
            .arg(record.modtime())
            .arg(int(record.type()))
            .arg(record.etag(), QString::fromUtf8(record.fileId()))
            .arg(record.size())
            .arg(record.remotePerm().toString(), QString::fromUtf8(record.checksumHeader()));
    }

private Q_SLOTS:
    void folderMovedAsideTakesItsRecordsAlong_data() { sideAndDepthRows("movedAsideHere", "made a file on the other device", "made a file here"); }

    // One device turns a synced folder into a file while the other adds a file to the folder. The device with
    // the new file moves its folder aside and takes the server's file, and none of the folder's records stay
    // below the file. When the user there undoes it (removes the file, renames the copy back), every file of
    // the folder reaches the server, and no device removes any of them.
    void folderMovedAsideTakesItsRecordsAlong()
    {
        QFETCH(bool, movedAsideHere);
        QFETCH(QString, folder);
        QStringList files = syncedFolder(folder);
        QVERIFY(!files.isEmpty());
        OtherDevice other;
        asOtherDevice(other, [&] { QVERIFY(runSync().success); });
        const auto keeper = [&](const std::function<void()> &work) { movedAsideHere ? work() : asOtherDevice(other, work); };
        const auto changer = [&](const std::function<void()> &work) { movedAsideHere ? asOtherDevice(other, work) : work(); };

        const QString added = folder + u"/new.txt"_qs;
        keeper([&] { QVERIFY(Test::writeFile(localRoot() + added, added.toUtf8())); });
        changer([&] {
            QVERIFY(QDir(localRoot() + folder).removeRecursively());
            QVERIFY(Test::writeFile(localRoot() + folder, "the file"));
            const Run run = runSync();
            QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        });
        QCOMPARE(Test::readFile(serverFolder() + u'/' + folder), QByteArray("the file"));
        files << added;

        keeper([&] {
            const Run run = runSync();
            QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
            QCOMPARE(Test::readFile(localRoot() + folder), QByteArray("the file"));
            const QStringList copies = conflictCopiesOf(folder);
            QCOMPARE(copies.size(), 1);
            QCOMPARE(Test::readFile(localRoot() + copies.first() + u"/new.txt"_qs), added.toUtf8());
            QVERIFY(!_journal->getFileRecord(folder).isDirectory());
            QCOMPARE(recordsBelow(folder), QStringList());

            QVERIFY(QFile::remove(localRoot() + folder));
            QVERIFY(QDir().rename(localRoot() + copies.first(), localRoot() + folder));
            for (int i = 0; i < 3; ++i) {
                const Run undo = runSync();
                QVERIFY2(undo.success, qPrintable(undo.errors.join(u'\n')));
                for (const QString &file : std::as_const(files)) {
                    QVERIFY2(QFileInfo::exists(localRoot() + file), qPrintable(file));
                }
            }
        });
        for (const QString &file : std::as_const(files)) {
            QCOMPARE(Test::readFile(serverFolder() + u'/' + file), file.toUtf8());
        }
        for (int i = 0; i < 2; ++i) {
            keeper([&] {
                QVERIFY(runSync().success);
                QCOMPARE(localTreeWithoutConflictCopies(), tree(serverFolder()));
            });
            changer([&] {
                QVERIFY(runSync().success);
                QCOMPARE(tree(_local->path()), tree(serverFolder()));
            });
        }
        for (const QString &file : std::as_const(files)) {
            QCOMPARE(Test::readFile(serverFolder() + u'/' + file), file.toUtf8());
        }
    }

    void entryMovedDuringTheRunKeepsItsRecord_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("the folder above renamed") << false;
        QTest::newRow("the folder above removed") << true;
    }

    // P/Q renamed to P/Q2 here; while the server holds that MOVE, the user renames (or removes) P. Each entry's
    // record stays, at its new place, as the last synced state: the next run follows the user. An edit made
    // after the rename goes up on condition of that state, with no conflict copy.
    void entryMovedDuringTheRunKeepsItsRecord()
    {
        QFETCH(bool, removed);
        const QStringList files{u"f1.txt"_qs, u"f2.txt"_qs, u"S/f3.txt"_qs};
        for (const QString &file : files) {
            QVERIFY(!_server.putRemoteFile(personal, u"P/Q/"_qs + file, file.toUtf8()).isEmpty());
        }
        QVERIFY(runSync().success);
        uploadWithoutTus();
        QVERIFY(QDir(localRoot() + u"P"_qs).rename(u"Q"_qs, u"Q2"_qs));

        QVERIFY(_server.addFault({{u"method"_qs, u"MOVE"_qs}, {u"path"_qs, u"/P/Q$"_qs}, {u"stallMs"_qs, 1500}}) > 0);
        bool changed = false;
        beforePropagation([&] {
            QTimer::singleShot(500, this, [&] {
                changed = removed ? QDir(localRoot() + u"P"_qs).removeRecursively() : QDir(localRoot()).rename(u"P"_qs, u"P2"_qs);
            });
        });
        runSync();
        QVERIFY(changed);
        QCOMPARE(Test::readFile(serverFolder() + u"/P/Q2/f1.txt"_qs), QByteArray("f1.txt"));
        QVERIFY(_journal->getFileRecord(u"P/Q2"_qs).isDirectory());
        for (const QString &file : files) {
            QVERIFY2(_journal->getFileRecord(u"P/Q2/"_qs + file).isValid(), qPrintable(file));
        }

        const QByteArray edit("f1.txt, edited after the move");
        if (!removed) {
            QVERIFY(Test::writeFile(localRoot() + u"P2/Q2/f1.txt"_qs, edit));
        }
        QVERIFY(_server.clearRequestLog());
        const Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        QCOMPARE(next.result.numNewConflictItems(), 0);
        const auto server = tree(serverFolder());
        if (removed) {
            QVERIFY(!server.contains(u"P/"_qs));
            QVERIFY(!QFileInfo::exists(localRoot() + u"P"_qs));
        } else {
            bool conditional = false;
            for (const auto &entry : _server.requestLog()) {
                if (entry[u"method"_qs].toString() == u"PUT"_qs && entry[u"url"_qs].toString().endsWith(u"/P2/Q2/f1.txt"_qs)) {
                    conditional = !entry[u"headers"_qs][u"if-match"_qs].toString().isEmpty();
                }
            }
            QVERIFY(conditional);
            QCOMPARE(server.value(u"P2/Q2/f1.txt"_qs), edit);
            QVERIFY(!server.contains(u"P/"_qs));
            QCOMPARE(tree(_local->path()), server);
        }
        expectSettledFolders(server);
    }

    // A new file renamed here the moment its upload is done, in the same run: the next run moves it on the
    // server, nothing more.
    void fileRenamedRightAfterItsUploadIsMovedNext()
    {
        QVERIFY(runSync().success);
        uploadWithoutTus();
        QVERIFY(Test::writeFile(localRoot() + u"dir/up.txt"_qs, "uploaded, then renamed"));
        bool renamed = false;
        const auto connection = connect(_engine.get(), &SyncEngine::itemCompleted, this, [&](const SyncFileItemPtr &item) {
            if (item->destination() == u"dir/up.txt"_qs) {
                renamed = QFile::rename(localRoot() + u"dir/up.txt"_qs, localRoot() + u"dir/up2.txt"_qs);
            }
        });
        const Run run = runSync();
        disconnect(connection);
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QVERIFY(renamed);
        QCOMPARE(Test::readFile(serverFolder() + u"/dir/up.txt"_qs), QByteArray("uploaded, then renamed"));

        QVERIFY(_server.clearRequestLog());
        const Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        QStringList changes = requestsOfRun();
        changes.removeIf([](const QString &request) { return request.startsWith(u"PROPFIND"_qs); });
        QCOMPARE(changes, QStringList{u"MOVE dir/up.txt"_qs});
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        expectSettledFolders(tree(serverFolder()));
    }

    void entriesBelowAMovedFolderKeepTheirRecords_data()
    {
        QTest::addColumn<bool>("movedHere");
        QTest::newRow("moved here") << true;
        QTest::newRow("moved on the server") << false;
    }

    // A folder moved with all below it, one file edited too: every entry is reported and has its record at
    // the new place, the untouched ones with every field as before, written by nobody but the folder's move.
    void entriesBelowAMovedFolderKeepTheirRecords()
    {
        QFETCH(bool, movedHere);
        const QStringList untouched{u"a.txt"_qs, u"s"_qs, u"s/c.txt"_qs, u"s/t"_qs, u"s/t/d.txt"_qs};
        for (const QString &file : {u"a.txt"_qs, u"b.txt"_qs, u"s/c.txt"_qs, u"s/t/d.txt"_qs, u"s/e.txt"_qs}) {
            QVERIFY(!_server.putRemoteFile(personal, u"M/"_qs + file, file.toUtf8()).isEmpty());
        }
        QVERIFY(runSync().success);
        QMap<QString, QString> before;
        for (const QString &entry : untouched) {
            const auto record = _journal->getFileRecord(u"M/"_qs + entry);
            QVERIFY2(record.isValid(), qPrintable(entry));
            before.insert(entry, recordState(record));
        }
        const auto editedBefore = _journal->getFileRecord(u"M/b.txt"_qs);
        const QByteArray edit("b.txt, edited as it moved");
        const auto copiedBefore = _journal->getFileRecord(u"M/s/e.txt"_qs);
        if (movedHere) {
            QVERIFY(QDir(localRoot()).rename(u"M"_qs, u"N"_qs));
            QVERIFY(Test::writeFile(localRoot() + u"N/b.txt"_qs, edit));
            // The same bytes and time in a new file put in its place: the record takes the new inode.
            QVERIFY(Test::writeFile(localRoot() + u"N/s/e.new"_qs, "s/e.txt"));
            QVERIFY(setLocalMtime(u"N/s/e.new"_qs, copiedBefore.modtime()));
            QVERIFY(::rename(QFile::encodeName(localRoot() + u"N/s/e.new"_qs).constData(), QFile::encodeName(localRoot() + u"N/s/e.txt"_qs).constData()) == 0);
        } else {
            QVERIFY(!_server.moveRemote(personal, u"M"_qs, u"N"_qs).isEmpty());
            QVERIFY(!_server.putRemoteFile(personal, u"N/b.txt"_qs, edit).isEmpty());
        }

        QVERIFY(_server.clearRequestLog());
        Run run;
        QStringList written;
        {
            const RecordWrites writes;
            run = runSync();
            written = writes.paths();
        }
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QCOMPARE(tree(serverFolder()).value(u"N/b.txt"_qs), edit);
        QCOMPARE(requestsFor(u"M"_qs), movedHere ? QStringList{u"MOVE M"_qs} : QStringList());
        for (const QString &entry : untouched) {
            const QString path = u"N/"_qs + entry;
            const auto item = run.item(path);
            QVERIFY2(item, qPrintable(path));
            QCOMPARE(item->instruction(), CSyncEnums::CSYNC_INSTRUCTION_RENAME);
            QCOMPARE(item->_status, SyncFileItem::Success);
            QCOMPARE(recordState(_journal->getFileRecord(path)), before.value(entry));
            if (!item->isDirectory()) {
                QVERIFY2(!written.contains(path), qPrintable(path));
            }
        }
        if (movedHere) {
            const auto copied = _journal->getFileRecord(u"N/s/e.txt"_qs);
            QVERIFY(copied.inode() != copiedBefore.inode());
            QCOMPARE(copied.inode(), *FileSystem::getInode(FileSystem::toFilesystemPath(localRoot() + u"N/s/e.txt"_qs)));
        }
        const auto edited = _journal->getFileRecord(u"N/b.txt"_qs);
        QCOMPARE(edited.size(), qint64(edit.size()));
        QVERIFY(edited.etag() != editedBefore.etag());
        QCOMPARE(edited.fileId(), editedBefore.fileId());
        QCOMPARE(recordsBelow(u"M"_qs), QStringList());
        QVERIFY(!_journal->getFileRecord(u"M"_qs).isValid());
        QCOMPARE(run.totalFiles, run.completedFiles);
        expectSettledFolders(tree(serverFolder()));
    }

    // The server moved dir to dir2 while here dir went and another dir2 came. Even when the new folder holds
    // the old one's inode number it is not the moved folder: the server's files come down and the new ones go
    // up, as with any other inode, and nothing on the server is deleted.
    void newFolderAtTheServersNewPlaceIsNoMovedFolder_data()
    {
        QTest::addColumn<bool>("keepFolderInode");
        QTest::addColumn<bool>("keepFileInode");
        // All the journal's paths below the old folder are there again, the file's name as a folder.
        QTest::addColumn<bool>("fileNameNowFolder");
        QTest::newRow("new folder takes the old inode") << true << false << false;
        QTest::newRow("new folder and a new file take the old inodes") << true << true << false;
        QTest::newRow("new folder made before the old one goes") << false << false << false;
        QTest::newRow("new folder takes the old inode, a folder has the file's name") << true << false << true;
    }

    void newFolderAtTheServersNewPlaceIsNoMovedFolder()
    {
        QFETCH(bool, keepFolderInode);
        QFETCH(bool, keepFileInode);
        QFETCH(bool, fileNameNowFolder);
        QVERIFY(runSync().success);
        QVERIFY(!_server.moveRemote(personal, u"dir"_qs, u"dir2"_qs).isEmpty());

        const QByteArray fresh("made here, in a new folder");
        if (fileNameNowFolder) {
            QVERIFY(QFile::remove(localRoot() + u"dir/b.txt"_qs));
            QVERIFY(makeLocalEntry("dir/b.txt", u"folder"_qs));
            QVERIFY(Test::writeFile(localRoot() + u"dir/x.txt"_qs, fresh));
            QVERIFY(QDir(localRoot()).rename(u"dir"_qs, u"dir2"_qs));
        } else if (keepFolderInode) {
            // Deleting dir and making dir2 anew, with the file system handing out the freed numbers again.
            QVERIFY(QDir(localRoot() + u"dir/sub"_qs).removeRecursively());
            if (keepFileInode) {
                QVERIFY(Test::writeFile(localRoot() + u"dir/b.txt"_qs, fresh));
                QVERIFY(QFile::rename(localRoot() + u"dir/b.txt"_qs, localRoot() + u"dir/x.txt"_qs));
            } else {
                QVERIFY(QFile::remove(localRoot() + u"dir/b.txt"_qs));
                QVERIFY(Test::writeFile(localRoot() + u"dir/x.txt"_qs, fresh));
            }
            QVERIFY(QDir(localRoot()).rename(u"dir"_qs, u"dir2"_qs));
        } else {
            QVERIFY(QDir(localRoot()).mkdir(u"dir2"_qs));
            QVERIFY(Test::writeFile(localRoot() + u"dir2/x.txt"_qs, fresh));
            QVERIFY(QDir(localRoot() + u"dir"_qs).removeRecursively());
        }

        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        const auto server = tree(serverFolder());
        QCOMPARE(server.value(u"dir2/b.txt"_qs), QByteArray("beta"));
        QCOMPARE(server.value(u"dir2/sub/c.txt"_qs), QByteArray("gamma"));
        QCOMPARE(server.value(u"dir2/x.txt"_qs), fresh);
        QVERIFY(!server.contains(u"dir/"_qs));
        QCOMPARE(run.result.numNewConflictItems(), fileNameNowFolder ? 1 : 0);
        auto local = tree(_local->path());
        if (fileNameNowFolder) {
            // The folder here gives way to the server's file and stays, with what it holds, as a conflicted copy.
            QStringList copy;
            for (auto it = local.cbegin(); it != local.cend(); ++it) {
                if (it.key().startsWith(u"dir2/b (conflicted copy "_qs)) {
                    copy << it.key().section(u'/', 2) + u'=' + QString::fromUtf8(it.value());
                }
            }
            QCOMPARE(copy, (QStringList{u"="_qs, u"inner.txt=mine"_qs}));
            local.removeIf([](const auto &entry) { return entry.key().startsWith(u"dir2/b (conflicted copy "_qs); });
        }
        QCOMPARE(local, server);
        QVERIFY(!_journal->getFileRecord(u"dir/b.txt"_qs).isValid());
        QVERIFY(_journal->getFileRecord(u"dir2/sub/c.txt"_qs).isValid());
    }

    // A folder deleted here while the server edited a file below it, and a new folder made elsewhere that the
    // file system gave the deleted one's inode number: nothing the journal knew below the old folder is in the
    // new one, so it is no moved folder. The edited file comes back at its own place, the new folder goes up
    // with only what it holds, and nothing of the deleted folder turns up in it. That holds too when the server
    // moved the old folder beside the new one, when the new folder holds a folder named like an old subfolder,
    // and when it holds a file moved in as recorded from a sibling whose name begins like the old folder's.
    void newFolderWithAFreedFolderInodeIsNoMove_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("edited");
        // Where the new folder is made: "keep" stays on the server, "gone" is deleted there.
        QTest::addColumn<QString>("parent");
        // "server move": the server moved the old folder into the new one's parent, as "<name>2"; "subfolder":
        // the new folder holds a folder of an old subfolder's name; another text: the folder whose recorded
        // s.txt is moved into the new one.
        QTest::addColumn<QString>("also");
        QTest::newRow("edit inside") << u"A"_qs << u"A/x.txt"_qs << u"keep"_qs << QString();
        QTest::newRow("edit two levels down") << u"A"_qs << u"A/B/y.txt"_qs << u"keep"_qs << QString();
        QTest::newRow("edit three levels down") << u"A"_qs << u"A/B/C/z.txt"_qs << u"keep"_qs << QString();
        QTest::newRow("inner folder, edit inside") << u"A/B"_qs << u"A/B/y.txt"_qs << u"keep"_qs << QString();
        QTest::newRow("inner folder, edit two levels down") << u"A/B"_qs << u"A/B/C/z.txt"_qs << u"keep"_qs << QString();
        QTest::newRow("new folder in one deleted on the server") << u"A"_qs << u"A/B/y.txt"_qs << u"gone"_qs << QString();
        QTest::newRow("inner folder, new folder in one deleted on the server") << u"A/B"_qs << u"A/B/C/z.txt"_qs << u"gone"_qs << QString();
        QTest::newRow("the server moved the old folder beside the new one") << u"A"_qs << u"A/x.txt"_qs << u"keep"_qs << u"server move"_qs;
        QTest::newRow("inner folder, the server moved it beside the new one") << u"A/B"_qs << u"A/B/C/z.txt"_qs << u"keep"_qs << u"server move"_qs;
        QTest::newRow("the new folder holds one named like an old subfolder") << u"A"_qs << u"A/x.txt"_qs << u"keep"_qs << u"subfolder"_qs;
        QTest::newRow("inner folder, the new one holds one named like an old subfolder") << u"A/B"_qs << u"A/B/y.txt"_qs << u"keep"_qs << u"subfolder"_qs;
        QTest::newRow("a file moved in as recorded from A0") << u"A"_qs << u"A/x.txt"_qs << u"keep"_qs << u"A0"_qs;
        QTest::newRow("a file moved in as recorded from \"A b\"") << u"A"_qs << u"A/x.txt"_qs << u"keep"_qs << u"A b"_qs;
        QTest::newRow("inner folder, a file moved in as recorded from A/B0") << u"A/B"_qs << u"A/B/y.txt"_qs << u"keep"_qs << u"A/B0"_qs;
        // The new folder holds only A's x.txt under another name, rewritten with its size and time kept, and its
        // record has no checksum: nothing shows that it is the recorded file.
        QTest::newRow("only a file of the old folder, renamed and rewritten, its record without a checksum")
            << u"A"_qs << u"A/B/y.txt"_qs << u"keep"_qs << u"no checksum"_qs;
    }

    void newFolderWithAFreedFolderInodeIsNoMove()
    {
        QFETCH(QString, deleted);
        QFETCH(QString, edited);
        QFETCH(QString, parent);
        QFETCH(QString, also);
        const QMap<QString, QByteArray> files{{u"A/x.txt"_qs, "x"}, {u"A/B/y.txt"_qs, "y"}, {u"A/B/C/z.txt"_qs, "z"},
            {u"keep/k.txt"_qs, "k"}, {u"gone/g.txt"_qs, "g"}, {u"A0/s.txt"_qs, "s0"}, {u"A b/s.txt"_qs, "sb"}, {u"A/B0/s.txt"_qs, "s1"}};
        QVERIFY(_server.reset({{personal, files}}));
        QVERIFY(runSync().success);

        const QByteArray edit("edited on the server");
        QVERIFY(!_server.putRemoteFile(personal, edited, edit).isEmpty());
        if (parent == u"gone"_qs) {
            QVERIFY(_server.deleteRemote(personal, parent));
        }
        const QString serverMoved = parent + u'/' + deleted.section(u'/', -1) + u'2';
        if (also == u"server move"_qs) {
            QVERIFY(!_server.moveRemote(personal, deleted, serverMoved).isEmpty());
        }
        // What the server holds now; the run takes the local changes to it.
        auto expected = tree(serverFolder());
        // Deleting the folder and making the new one, with the file system handing out the freed number again.
        const QString newFolder = parent + u"/n"_qs;
        const QString aside = u"x.txt.aside"_qs;
        if (also == u"no checksum"_qs) {
            auto item = SyncFileItem::fromSyncJournalFileRecord(_journal->getFileRecord(u"A/x.txt"_qs));
            item->_checksumHeader.clear();
            QVERIFY(_journal->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(*item)));
            _journal->commit(u"test"_qs);
            QVERIFY(_journal->getFileRecord(u"A/x.txt"_qs).checksumHeader().isEmpty());
            QVERIFY(QFile::rename(localRoot() + u"A/x.txt"_qs, localRoot() + aside));
        }
        QDir folder(localRoot() + deleted);
        for (const QFileInfo &entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            QVERIFY(entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath()));
        }
        QVERIFY(QDir(localRoot()).rename(deleted, newFolder));
        QVERIFY(Test::writeFile(localRoot() + newFolder + u"/new.txt"_qs, "new here"));
        expected.insert(newFolder + u"/new.txt"_qs, "new here");
        if (also == u"subfolder"_qs) {
            const QString named = newFolder + u'/' + (deleted == u"A"_qs ? u"B"_qs : u"C"_qs);
            QVERIFY(QDir().mkpath(localRoot() + named));
            QVERIFY(Test::writeFile(localRoot() + named + u"/inner.txt"_qs, "inner"));
            expected.insert(named + u'/', {});
            expected.insert(named + u"/inner.txt"_qs, "inner");
        } else if (also == u"no checksum"_qs) {
            const QString renamed = newFolder + u"/w.txt"_qs;
            QVERIFY(QFile::rename(localRoot() + aside, localRoot() + renamed));
            QVERIFY(rewriteInPlace(renamed, "X"));
            QCOMPARE(_journal->getFileRecordByInode(FileSystem::getInode(FileSystem::toFilesystemPath(localRoot() + renamed)).value_or(0)).path(),
                u"A/x.txt"_qs);
            expected.insert(renamed, "X");
        } else if (!also.isEmpty() && also != u"server move"_qs) {
            // Moved as it is: its inode, size, time and content are as recorded below the sibling.
            QVERIFY(QFile::rename(localRoot() + also + u"/s.txt"_qs, localRoot() + newFolder + u"/s.txt"_qs));
            expected.insert(newFolder + u"/s.txt"_qs, expected.take(also + u"/s.txt"_qs));
        }
        if (also != u"server move"_qs) {
            expected.removeIf([&deleted](const auto &entry) { return entry.key().startsWith(deleted + u'/'); });
            expected.insert(edited, edit);
        }
        expected.insert(newFolder + u'/', {});
        for (const QString &file : expected.keys()) {
            for (qsizetype slash = file.indexOf(u'/'); slash > 0; slash = file.indexOf(u'/', slash + 1)) {
                expected.insert(file.left(slash + 1), {});
            }
        }

        QVERIFY(_server.clearRequestLog());
        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(run.result.numNewConflictItems(), 0);
        QVERIFY(!requestsOfRun().contains(u"MOVE "_qs + deleted));
        if (also == u"no checksum"_qs) {
            // The file is taken for x.txt moved, which nothing but its size and time tells: the next run sends it.
            QVERIFY(runSync().success);
        }
        QCOMPARE(tree(serverFolder()), expected);
        QCOMPARE(tree(_local->path()), expected);
    }

    // A folder moved while the client was not running, its files edited meanwhile: in place, each edited file
    // still carries its record's inode; saved by rename (a new file renamed over the old one, as most editors
    // do), it has a new one. Either way it stands at its own place below the folder, which shows the folder
    // moved. The run sends one MOVE and uploads the edits on their condition, the folder and the files keep
    // their ids on the server, and one pass does it all. A folder that holds only empty folders is moved too.
    void movedFolderWithEditedFilesIsAMove_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Below the folder, every file edited; a name ending in "/" is an empty folder.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("savedByRename");
        const auto numbered = [](const QString &prefix, int count) {
            QStringList names;
            for (int i = 0; i < count; ++i) {
                names << prefix + u"f%1.txt"_qs.arg(i, 2, 10, QLatin1Char('0'));
            }
            return names;
        };
        for (const bool byRename : {false, true}) {
            const char *how = byRename ? "saved by rename" : "edited";
            QTest::addRow("one file, %s", how) << u"M"_qs << u"N"_qs << QStringList{u"a.txt"_qs} << byRename;
            QTest::addRow("one file two levels down, %s", how) << u"M"_qs << u"N"_qs << QStringList{u"s/a.txt"_qs} << byRename;
            QTest::addRow("one file three levels down, %s", how) << u"M"_qs << u"N"_qs << QStringList{u"s/t/a.txt"_qs} << byRename;
            QTest::addRow("50 files, all %s", how) << u"M"_qs << u"N"_qs << numbered(QString(), 50) << byRename;
            QTest::addRow("50 files two and three levels down, all %s", how)
                << u"M"_qs << u"N"_qs << numbered(u"s/"_qs, 25) + numbered(u"s/t/"_qs, 25) << byRename;
            QTest::addRow("folder two levels down into another, %s", how)
                << u"P/Q/M"_qs << u"R/N"_qs << QStringList{u"a.txt"_qs, u"s/b.txt"_qs, u"s/t/c.txt"_qs} << byRename;
        }
        QTest::newRow("only empty folders") << u"M"_qs << u"N"_qs << QStringList{u"e/"_qs, u"s/t/"_qs} << false;
        QTest::newRow("only empty folders, two levels down into another")
            << u"P/Q/M"_qs << u"R/N"_qs << QStringList{u"e/"_qs, u"s/t/"_qs} << false;
    }

    void movedFolderWithEditedFilesIsAMove()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, entries);
        QFETCH(bool, savedByRename);
        QMap<QString, QByteArray> files{{u"keep/k.txt"_qs, "k"}, {u"R/r.txt"_qs, "r"}, {u"P/p.txt"_qs, "p"}};
        for (const QString &entry : std::as_const(entries)) {
            files.insert(from + u'/' + entry, entry.endsWith(u'/') ? QByteArray() : entry.toUtf8());
        }
        QVERIFY(_server.reset({{personal, files}}));
        uploadWithoutTus();
        QVERIFY(runSync().success);
        QMap<QString, QString> fileIds;
        for (const QString &entry : std::as_const(entries)) {
            fileIds.insert(entry, _server.metadata(personal, from + u'/' + entry)[u"fileId"_qs].toString());
            QVERIFY(!fileIds.value(entry).isEmpty());
        }
        const QString folderId = _server.metadata(personal, from)[u"fileId"_qs].toString();
        QVERIFY(!folderId.isEmpty());

        QVERIFY(QDir().mkpath(localRoot() + to.section(u'/', 0, -2)));
        QVERIFY(QDir(localRoot()).rename(from, to));
        QMap<QString, QByteArray> expected = tree(serverFolder());
        expected.removeIf([&from](const auto &entry) { return entry.key().startsWith(from + u'/'); });
        for (const QString &entry : std::as_const(entries)) {
            const QString path = to + u'/' + entry;
            if (entry.endsWith(u'/')) {
                continue;
            }
            // In place the file keeps its inode, by rename it gets a new one; a later time and another size.
            const QByteArray content = "edited " + entry.toUtf8();
            if (savedByRename) {
                QVERIFY(saveByRename(path, content));
                const auto inode = FileSystem::getInode(FileSystem::toFilesystemPath(localRoot() + path));
                QVERIFY(inode && *inode != _journal->getFileRecord(from + u'/' + entry).inode());
            } else {
                QVERIFY(Test::writeFile(localRoot() + path, content));
            }
            QVERIFY(setLocalMtime(path, localMtime(path) + 100));
        }
        for (qsizetype slash = to.indexOf(u'/'); slash > 0; slash = to.indexOf(u'/', slash + 1)) {
            expected.insert(to.left(slash + 1), {});
        }
        for (const QString &entry : std::as_const(entries)) {
            const QString path = to + u'/' + entry;
            expected.insert(path, entry.endsWith(u'/') ? QByteArray() : "edited " + entry.toUtf8());
            for (qsizetype slash = path.indexOf(u'/'); slash > 0; slash = path.indexOf(u'/', slash + 1)) {
                expected.insert(path.left(slash + 1), {});
            }
        }

        QVERIFY(_server.clearRequestLog());
        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QVERIFY(!_engine->isAnotherSyncNeeded());
        QCOMPARE(tree(serverFolder()), expected);
        QCOMPARE(tree(_local->path()), expected);
        QStringList changes;
        QStringList listings;
        for (const auto &entry : _server.requestLog()) {
            const QString method = entry[u"method"_qs].toString();
            const QString path = QUrl(entry[u"url"_qs].toString()).path().section(u'/', 4);
            if (method == u"PROPFIND"_qs) {
                // Each folder is listed once.
                QVERIFY2(!listings.contains(path), qPrintable(path));
                listings << path;
                continue;
            }
            changes << method + u' ' + path;
            if (method == u"PUT"_qs) {
                QVERIFY2(!entry[u"headers"_qs][u"if-match"_qs].toString().isEmpty(), qPrintable(path));
            }
        }
        QStringList expectedChanges{u"MOVE "_qs + from};
        for (const QString &entry : std::as_const(entries)) {
            if (!entry.endsWith(u'/')) {
                expectedChanges << u"PUT "_qs + to + u'/' + entry;
            }
        }
        changes.sort();
        expectedChanges.sort();
        QCOMPARE(changes, expectedChanges);
        QCOMPARE(_server.metadata(personal, to)[u"fileId"_qs].toString(), folderId);
        for (const QString &entry : std::as_const(entries)) {
            QCOMPARE(_server.metadata(personal, to + u'/' + entry)[u"fileId"_qs].toString(), fileIds.value(entry));
        }
        // The folders the run changed on the server, with their new ETags.
        QStringList changed;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString folder = it.key().chopped(1);
            if (it.key().endsWith(u'/') && (from.startsWith(folder + u'/') || to.startsWith(folder + u'/') || to == folder || folder.startsWith(to + u'/'))) {
                changed << folder;
            }
        }
        expectSettlingRun(changed);
        expectIdleRun();
    }

    // Two devices rename one folder to two names while one of them edits files in it. The rename that reaches
    // the server first stands: the device that comes second follows it by the folder's id, its own folder
    // taking the server's name, and its edits go up into it on their condition. One folder at the end, on the
    // server and on both devices, with every edit in it, its id kept, and no copy of anything.
    void folderRenamedOnTwoDevicesEndsAsOne_data()
    {
        // The names this device and the other one give the folder; this device edits files in it.
        QTest::addColumn<QString>("hereName");
        QTest::addColumn<QString>("otherName");
        // Whether this device's run reaches the server first.
        QTest::addColumn<bool>("hereFirst");
        // "held": the first request here for the folder's old path is held, so that the check of the server's
        // move answers first; "upload fails": one upload of an edit here fails once.
        QTest::addColumn<QString>("fault");
        QTest::newRow("the other device first, this name sorting before") << u"DA"_qs << u"DB"_qs << false << QString();
        QTest::newRow("the other device first, this name sorting after") << u"DZ"_qs << u"DB"_qs << false << QString();
        QTest::newRow("this device first, its name sorting before") << u"DA"_qs << u"DB"_qs << true << QString();
        QTest::newRow("this device first, its name sorting after") << u"DZ"_qs << u"DB"_qs << true << QString();
        QTest::newRow("the other device first, two levels down") << u"P/DA"_qs << u"P/DB"_qs << false << QString();
        QTest::newRow("this device first, two levels down") << u"P/DZ"_qs << u"P/DB"_qs << true << QString();
        QTest::newRow("the other device first, the first request for the old path held") << u"DA"_qs << u"DB"_qs << false << u"held"_qs;
        QTest::newRow("the other device first, the first request for the old path held, two levels down")
            << u"P/DA"_qs << u"P/DB"_qs << false << u"held"_qs;
        QTest::newRow("the other device first, an upload below fails once") << u"DA"_qs << u"DB"_qs << false << u"upload fails"_qs;
        // The server lists the old path still, a new folder made there after the move: its removal here is
        // found before the move, and the folder here follows the move all the same.
        QTest::newRow("the other device first, a new folder at the old path") << u"DZ"_qs << u"DB"_qs << false << u"new at the old path"_qs;
        QTest::newRow("the other device first, a new folder at the old path, two levels down")
            << u"P/DZ"_qs << u"P/DB"_qs << false << u"new at the old path"_qs;
        QTest::newRow("the other device first, an upload below fails once, two levels down")
            << u"P/DZ"_qs << u"P/DB"_qs << false << u"upload fails"_qs;
        // The other device makes a new folder at the old path, with files of its own, before it syncs. Here
        // the names sort D < DA < DB: the server's new folder is met before the folder moved here, and it is not
        // the folder the journal knew by that path (another id).
        for (const QString &parent : {QString(), u"P/"_qs, u"P/Q/"_qs}) {
            const QString where = parent.isEmpty() ? u"in the root"_qs : parent.count(u'/') == 1 ? u"two levels down"_qs : u"three levels down"_qs;
            QTest::addRow("the other device first, a new folder with files at the old path, this name sorting before, %s", qPrintable(where))
                << parent + u"DA"_qs << parent + u"DB"_qs << false << u"new with files at the old path"_qs;
            QTest::addRow("the other device first, a new folder with files at the old path, this name sorting after, %s", qPrintable(where))
                << parent + u"DZ"_qs << parent + u"DB"_qs << false << u"new with files at the old path"_qs;
            QTest::addRow("the other device first, a new empty folder at the old path, this name sorting before, %s", qPrintable(where))
                << parent + u"DA"_qs << parent + u"DB"_qs << false << u"new at the old path"_qs;
        }
    }

    void folderRenamedOnTwoDevicesEndsAsOne()
    {
        QFETCH(QString, hereName);
        QFETCH(QString, otherName);
        QFETCH(bool, hereFirst);
        QFETCH(QString, fault);
        const QString parent = hereName.contains(u'/') ? hereName.section(u'/', 0, -2) + u'/' : QString();
        const QString folder = parent + u"D"_qs;
        QVERIFY(_server.reset({{personal, {{folder + u"/f.txt"_qs, "f"}, {folder + u"/g.txt"_qs, "g"}, {folder + u"/s/h.txt"_qs, "h"},
            {folder + u"/s/t/i.txt"_qs, "i"}, {u"keep/k.txt"_qs, "k"}}}}));
        uploadWithoutTus();
        const QString folderId = _server.metadata(personal, folder)[u"fileId"_qs].toString();
        QVERIFY(!folderId.isEmpty());
        QVERIFY(runSync().success);
        OtherDevice other;
        asOtherDevice(other, [&] { QVERIFY(runSync().success); });

        // Here the folder is renamed and files in it edited, two and three levels down too; there it is renamed.
        QVERIFY(QDir(localRoot()).rename(folder, hereName));
        const QStringList edited{u"f.txt"_qs, u"s/h.txt"_qs, u"s/t/i.txt"_qs};
        for (const QString &file : edited) {
            const QString path = hereName + u'/' + file;
            QVERIFY(Test::writeFile(localRoot() + path, "edited " + file.toUtf8()));
            QVERIFY(setLocalMtime(path, localMtime(path) + 100));
        }
        // What the other device puts into its new folder at the old path: a file named like one of the old folder,
        // and one in a subfolder named like the old folder's.
        const QMap<QString, QByteArray> madeThere{{u"n.txt"_qs, "n there"}, {u"g.txt"_qs, "g there"}, {u"s/m.txt"_qs, "m there"}};
        asOtherDevice(other, [&] {
            QVERIFY(QDir(localRoot()).rename(folder, otherName));
            if (fault == u"new with files at the old path"_qs) {
                // The rename goes up first, so that the new folder gets an id of its own.
                QVERIFY(runSync().success);
                for (auto it = madeThere.cbegin(); it != madeThere.cend(); ++it) {
                    QVERIFY(QDir().mkpath(QFileInfo(localRoot() + folder + u'/' + it.key()).path()));
                    QVERIFY(Test::writeFile(localRoot() + folder + u'/' + it.key(), it.value()));
                }
            }
        });

        const QString name = hereFirst ? hereName : otherName;
        // The id of a folder made at the old path on the server.
        QString newFolderId;
        bool faulty = false;
        const auto syncHere = [&] {
            const Run run = runSync();
            if (faulty) {
                faulty = false;
                QVERIFY(_server.clearFaults());
                // The failed upload waits for the next run, which is not to wait for its blacklist entry.
                QVERIFY(!run.success || fault == u"held"_qs);
                _journal->wipeErrorBlacklist();
            } else {
                QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
            }
            QCOMPARE(run.result.numNewConflictItems(), 0);
        };
        const auto syncThere = [&] { asOtherDevice(other, syncHere); };
        const auto faultHere = [&] {
            if (fault == u"held"_qs) {
                QVERIFY(_server.addFault({{u"method"_qs, u"PROPFIND"_qs}, {u"path"_qs, QString(u'/' + QRegularExpression::escape(folder) + u"/?$"_qs)},
                            {u"stallMs"_qs, 1500}})
                    > 0);
            } else if (fault == u"upload fails"_qs) {
                QVERIFY(_server.addFault({{u"method"_qs, u"PUT"_qs}, {u"path"_qs, QString(u'/' + QRegularExpression::escape(name) + u"/s/h\\.txt$"_qs)},
                            {u"status"_qs, 502}})
                    > 0);
            }
            if (fault == u"new at the old path"_qs) {
                QVERIFY(!_server.makeRemoteFolder(personal, folder).isEmpty());
            }
            faulty = fault == u"held"_qs || fault == u"upload fails"_qs;
        };
        if (hereFirst) {
            faultHere();
            syncHere();
            syncThere();
        } else {
            syncThere();
            faultHere();
            if (fault.startsWith(u"new "_qs)) {
                newFolderId = _server.metadata(personal, folder)[u"fileId"_qs].toString();
                QVERIFY(!newFolderId.isEmpty() && newFolderId != folderId);
            }
            QVERIFY(_server.clearRequestLog());
            syncHere();
            // The server's move is followed here by a local rename: nothing is moved, made or removed on the
            // server, and the edits go up into the server's folder on their condition.
            for (const auto &entry : _server.requestLog()) {
                const QString method = entry[u"method"_qs].toString();
                const QString path = QUrl(entry[u"url"_qs].toString()).path().section(u'/', 4);
                QVERIFY2(method == u"PROPFIND"_qs || method == u"PUT"_qs, qPrintable(method + u' ' + path));
                if (method == u"PUT"_qs) {
                    QVERIFY2(path.startsWith(otherName + u'/'), qPrintable(path));
                    QVERIFY2(!entry[u"headers"_qs][u"if-match"_qs].toString().isEmpty(), qPrintable(path));
                }
            }
        }
        // Each device once more, to take what the other sent.
        syncThere();
        syncHere();
        syncThere();

        QMap<QString, QByteArray> expected{{u"keep/"_qs, {}}, {u"keep/k.txt"_qs, "k"}, {name + u'/', {}}, {name + u"/s/"_qs, {}},
            {name + u"/s/t/"_qs, {}}, {name + u"/g.txt"_qs, "g"}};
        for (qsizetype slash = parent.indexOf(u'/'); slash > 0; slash = parent.indexOf(u'/', slash + 1)) {
            expected.insert(parent.left(slash + 1), {});
        }
        if (fault == u"new at the old path"_qs || fault == u"new with files at the old path"_qs) {
            expected.insert(folder + u'/', {});
        }
        if (fault == u"new with files at the old path"_qs) {
            expected.insert(folder + u"/s/"_qs, {});
            for (auto it = madeThere.cbegin(); it != madeThere.cend(); ++it) {
                expected.insert(folder + u'/' + it.key(), it.value());
            }
        }
        for (const QString &file : edited) {
            expected.insert(name + u'/' + file, "edited " + file.toUtf8());
        }
        QCOMPARE(tree(serverFolder()), expected);
        QCOMPARE(tree(_local->path()), expected);
        asOtherDevice(other, [&] { QCOMPARE(tree(_local->path()), expected); });
        QCOMPARE(_server.metadata(personal, name)[u"fileId"_qs].toString(), folderId);
        if (!newFolderId.isEmpty()) {
            QCOMPARE(_server.metadata(personal, folder)[u"fileId"_qs].toString(), newFolderId);
        }
    }

    // A folder renamed here to a name the client leaves out stays the user's own, untouched: the server's move of
    // the same folder to another name is not followed into it, and that folder comes down beside it.
    void folderLeftOutHereFollowsNoServerMove()
    {
        QVERIFY(_server.reset({{personal, {{u"D/f.txt"_qs, "f"}, {u"D/s/h.txt"_qs, "h"}}}}));
        QVERIFY(runSync().success);
        OtherDevice other;
        asOtherDevice(other, [&] { QVERIFY(runSync().success); });
        // Sorting after the server's new name, so that the server's move is found first.
        const QString excluded = u"DZ~"_qs;
        QVERIFY(QDir(localRoot()).rename(u"D"_qs, excluded));
        QVERIFY(Test::writeFile(localRoot() + excluded + u"/f.txt"_qs, "edited here"));
        asOtherDevice(other, [&] {
            QVERIFY(QDir(localRoot()).rename(u"D"_qs, u"DB"_qs));
            QVERIFY(runSync().success);
        });

        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        const QMap<QString, QByteArray> server{{u"DB/"_qs, {}}, {u"DB/f.txt"_qs, "f"}, {u"DB/s/"_qs, {}}, {u"DB/s/h.txt"_qs, "h"}};
        QCOMPARE(tree(serverFolder()), server);
        auto local = server;
        local.insert({{excluded + u'/', {}}, {excluded + u"/f.txt"_qs, "edited here"}, {excluded + u"/s/"_qs, {}}, {excluded + u"/s/h.txt"_qs, "h"}});
        QCOMPARE(tree(_local->path()), local);
    }

    // A folder moved into a moved folder, the files of the outer one moved into it too: the outer folder shows
    // its move by the first of them, before the walk has seen the inner folder's own files, and the inner
    // folder is still a move of its own. Both go up as MOVEs, keeping the ids, and nothing is made anew.
    void folderMovedIntoAMovedFolderIsAMoveToo_data()
    {
        // Where the inner folder goes in the moved folder.
        QTest::addColumn<QString>("movedIn");
        // The inner folder's own files saved by rename meanwhile.
        QTest::addColumn<bool>("savedByRename");
        for (const bool byRename : {false, true}) {
            const char *how = byRename ? "its files saved by rename" : "its files as recorded";
            QTest::addRow("one level down, %s", how) << u"S"_qs << byRename;
            QTest::addRow("two levels down, %s", how) << u"B/S"_qs << byRename;
            QTest::addRow("three levels down, %s", how) << u"B/C/S"_qs << byRename;
        }
    }

    void folderMovedIntoAMovedFolderIsAMoveToo()
    {
        QFETCH(QString, movedIn);
        QFETCH(bool, savedByRename);
        const QStringList outerFiles{u"a1.txt"_qs, u"a2.txt"_qs, u"a3.txt"_qs, u"a4.txt"_qs};
        const QStringList innerFiles{u"s1.txt"_qs, u"s2.txt"_qs, u"s3.txt"_qs};
        QMap<QString, QByteArray> remote{{u"A/B/C/"_qs, {}}, {u"X/x.txt"_qs, "x"}};
        for (const QString &file : outerFiles) {
            remote.insert(u"A/"_qs + file, file.toUtf8());
        }
        for (const QString &file : innerFiles) {
            remote.insert(u"X/S/"_qs + file, file.toUtf8());
        }
        QVERIFY(_server.reset({{personal, remote}}));
        uploadWithoutTus();
        QVERIFY(runSync().success);
        const QString innerId = _server.metadata(personal, u"X/S"_qs)[u"fileId"_qs].toString();
        QMap<QString, QString> fileIds;
        for (const QString &file : innerFiles) {
            fileIds.insert(file, _server.metadata(personal, u"X/S/"_qs + file)[u"fileId"_qs].toString());
        }

        QVERIFY(QDir(localRoot()).rename(u"A"_qs, u"N"_qs));
        const QString inner = u"N/"_qs + movedIn;
        QVERIFY(QDir(localRoot()).rename(u"X/S"_qs, inner));
        for (const QString &file : innerFiles) {
            if (savedByRename) {
                const QString path = inner + u'/' + file;
                QVERIFY(saveByRename(path, "saved " + file.toUtf8()));
                QVERIFY(setLocalMtime(path, localMtime(path) + 100));
            }
        }
        // The outer folder's files go into the inner one, under names that the listing gives before the inner
        // folder's own files: renamed until one of them comes first, whether the folder lists by name hash or
        // by the order of arrival.
        QStringList moved = outerFiles;
        const auto firstListed = [&] {
            std::error_code ec;
            const std::filesystem::directory_iterator it(FileSystem::toFilesystemPath(localRoot() + inner), ec);
            return ec || it == std::filesystem::directory_iterator() ? QString() : FileSystem::fromFilesystemPath(it->path().filename());
        };
        const auto renameIn = [&](const QString &from, const QString &to) {
            return QFile::rename(localRoot() + from, localRoot() + inner + u'/' + to);
        };
        for (int i = 0; i < outerFiles.size(); ++i) {
            QVERIFY(QFile::rename(localRoot() + u"N/"_qs + outerFiles[i], localRoot() + inner + u'/' + outerFiles[i]));
        }
        for (int attempt = 1; attempt < 64 && !moved.contains(firstListed()); ++attempt) {
            const auto renameOuter = [&] {
                for (QString &name : moved) {
                    const QString next = u"%1-%2.txt"_qs.arg(name.left(2)).arg(attempt);
                    QVERIFY(QFile::rename(localRoot() + inner + u'/' + name, localRoot() + inner + u'/' + next));
                    name = next;
                }
            };
            const auto renameOwnOutAndBack = [&] {
                for (const QString &file : innerFiles) {
                    QVERIFY(QFile::rename(localRoot() + inner + u'/' + file, localRoot() + u"X/"_qs + file));
                    QVERIFY(renameIn(u"X/"_qs + file, file));
                }
            };
            if (attempt % 2) {
                renameOuter();
                renameOwnOutAndBack();
            } else {
                renameOwnOutAndBack();
                renameOuter();
            }
        }
        QVERIFY2(moved.contains(firstListed()), qPrintable(firstListed()));

        QVERIFY(_server.clearRequestLog());
        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        const auto local = tree(_local->path());
        QCOMPARE(tree(serverFolder()), local);
        for (const QString &file : innerFiles) {
            QCOMPARE(local.value(inner + u'/' + file), savedByRename ? "saved " + file.toUtf8() : file.toUtf8());
            QCOMPARE(_server.metadata(personal, inner + u'/' + file)[u"fileId"_qs].toString(), fileIds.value(file));
        }
        for (int i = 0; i < outerFiles.size(); ++i) {
            QCOMPARE(local.value(inner + u'/' + moved[i]), outerFiles[i].toUtf8());
        }
        QCOMPARE(_server.metadata(personal, inner)[u"fileId"_qs].toString(), innerId);
        QStringList changes;
        for (const auto &entry : _server.requestLog()) {
            const QString method = entry[u"method"_qs].toString();
            const QString path = QUrl(entry[u"url"_qs].toString()).path().section(u'/', 4);
            QVERIFY2(method != u"MKCOL"_qs && method != u"DELETE"_qs, qPrintable(method + u' ' + path));
            if (method == u"PUT"_qs) {
                QVERIFY2(savedByRename && !entry[u"headers"_qs][u"if-match"_qs].toString().isEmpty(), qPrintable(path));
            }
            changes << method + u' ' + path;
        }
        QVERIFY2(changes.contains(u"MOVE A"_qs) && changes.contains(u"MOVE X/S"_qs), qPrintable(changes.join(u", "_qs)));
    }

    // A folder removed on one side below a folder that changed on the server: the folder above keeps its
    // metadata update, its record waiting for the removal, and the run needs no other pass.
    void removalBelowAChangedFolderTakesOnePass_data()
    {
        QTest::addColumn<bool>("removedHere");
        QTest::addColumn<QString>("removed");
        for (const bool here : {true, false}) {
            const QString side = here ? u"removed here"_qs : u"removed on the server"_qs;
            QTest::addRow("%s, one level down", qPrintable(side)) << here << u"P/M"_qs;
            QTest::addRow("%s, two levels down", qPrintable(side)) << here << u"P/Q/M"_qs;
            QTest::addRow("%s, three levels down", qPrintable(side)) << here << u"P/Q/R/M"_qs;
        }
    }

    void removalBelowAChangedFolderTakesOnePass()
    {
        QFETCH(bool, removedHere);
        QFETCH(QString, removed);
        QVERIFY(_server.reset({{personal, {{u"P/p.txt"_qs, "p"}, {removed + u"/a.txt"_qs, "a"}, {removed + u"/s/b.txt"_qs, "b"}}}}));
        QVERIFY(runSync().success);

        QVERIFY(!_server.putRemoteFile(personal, u"P/new.txt"_qs, "new").isEmpty());
        QVERIFY(removedHere ? QDir(localRoot() + removed).removeRecursively() : _server.deleteRemote(personal, removed));
        QVERIFY(_server.clearRequestLog());
        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QVERIFY(!_engine->isAnotherSyncNeeded());
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QVERIFY(!QFileInfo::exists(localRoot() + removed));
        QCOMPARE(Test::readFile(localRoot() + u"P/new.txt"_qs), QByteArray("new"));
        QStringList listings;
        for (const QString &request : requestsOfRun()) {
            if (request.startsWith(u"PROPFIND "_qs)) {
                QVERIFY2(!listings.contains(request), qPrintable(request));
                listings << request;
            }
        }
        QVERIFY2(listings.contains(u"PROPFIND P"_qs), qPrintable(listings.join(u", "_qs)));
        if (removedHere) {
            // The DELETE gave the folders above new ETags.
            QStringList above;
            for (qsizetype slash = removed.indexOf(u'/'); slash > 0; slash = removed.indexOf(u'/', slash + 1)) {
                above << removed.left(slash);
            }
            expectSettlingRun(above);
        }
        expectIdleRun();
    }

    // The check of a folder that carries a recorded folder's inode walks it once: the folders in it that carry
    // one too are answered by that walk, so each file is read once however deep they lie.
    void movedFolderCheckReadsEachFileOnce_data()
    {
        // Where the inner folder of X goes in the new folder, if anywhere.
        QTest::addColumn<QString>("movedIn");
        QTest::newRow("nothing of the old folder in the new one") << QString();
        QTest::newRow("a folder moved in one level down") << u"S"_qs;
        QTest::newRow("a folder moved in three levels down") << u"B/C/S"_qs;
    }

    void movedFolderCheckReadsEachFileOnce()
    {
        QFETCH(QString, movedIn);
        const QStringList files{u"x.txt"_qs, u"B/y.txt"_qs, u"B/C/z.txt"_qs, u"B/C/D/w.txt"_qs};
        QMap<QString, QByteArray> remote{{u"X/S/s.txt"_qs, "s"}};
        for (const QString &file : files) {
            remote.insert(u"A/"_qs + file, file.toUtf8());
        }
        QVERIFY(_server.reset({{personal, remote}}));
        QVERIFY(runSync().success);

        // The folder moved, every file in it replaced by a new one of another inode and name.
        QVERIFY(QDir(localRoot()).rename(u"A"_qs, u"N"_qs));
        for (const QString &file : files) {
            const QString path = localRoot() + u"N/"_qs + file;
            QVERIFY(Test::writeFile(path + u".new"_qs, "replaced"));
            QVERIFY(QFile::remove(path));
        }
        if (!movedIn.isEmpty()) {
            QVERIFY(QDir(localRoot()).rename(u"X/S"_qs, u"N/"_qs + movedIn));
        }

        MovedFolderCheck check;
        QVERIFY(!check.holdsRecordedFile(*_journal, localRoot(), u"N"_qs, u"A"_qs));
        const qint64 fileCount = files.size() + (movedIn.isEmpty() ? 0 : 1);
        QCOMPARE(check.filesVisited(), fileCount);
        for (const QString &inner : {u"B"_qs, u"B/C"_qs, u"B/C/D"_qs}) {
            QVERIFY2(!check.holdsRecordedFile(*_journal, localRoot(), u"N/"_qs + inner, u"A/"_qs + inner), qPrintable(inner));
        }
        if (!movedIn.isEmpty()) {
            QVERIFY(check.holdsRecordedFile(*_journal, localRoot(), u"N/"_qs + movedIn, u"X/S"_qs));
        }
        QCOMPARE(check.filesVisited(), fileCount);
    }

    // A chmod -R on one device, with the server's checksums of every type or only ADLER32: its discovery reads each
    // file once, off the main thread, and finds each as recorded; nothing is sent, the records take the new change
    // times, and the run after reads nothing. Another device's edit that was not synchronised yet then goes up
    // as an ordinary upload.
    void permissionsChangedOnOneDeviceSendNothing_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("listedChecksums");
        for (const bool adler : {false, true}) {
            const QStringList listed = adler ? QStringList{u"ADLER32"_qs} : QStringList();
            const char *which = adler ? "only ADLER32 listed" : "all checksums listed";
            QTest::addRow("%s, two levels down", which) << u"p/"_qs << listed;
            QTest::addRow("%s, three levels down", which) << u"p/q/"_qs << listed;
        }
    }

    void permissionsChangedOnOneDeviceSendNothing()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, listedChecksums);
        QVERIFY(listChecksums(listedChecksums));
        const auto allListed = qScopeGuard([this] { QVERIFY(listChecksums({})); });
        const QString edited = folder + u"b.txt"_qs;
        QVERIFY(_server.reset({{personal, {{u"top.txt"_qs, "top"}, {folder + u"a.txt"_qs, "alpha"}, {edited, "beta"}}}}));
        QVERIFY(runSync().success);
        OtherDevice other;
        asOtherDevice(other, [&] {
            QVERIFY(runSync().success);
            QVERIFY(Test::writeFile(localRoot() + edited, "beta, edited on the other device"));
        });

        QCOMPARE(QProcess::execute(u"chmod"_qs, {u"-R"_qs, u"o-r"_qs, localRoot() + u"top.txt"_qs, localRoot() + u"p"_qs}), 0);
        QVERIFY(_server.clearRequestLog());
        const qint64 readsBefore = RecordedState::contentReads();
        {
            const DiscoveryOpens opens(*_engine);
            const Run run = runSync();
            QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
            QCOMPARE(opens.onMain(), 0);
            QCOMPARE(opens.onPool(), 3);
            for (const auto &item : run.completed) {
                QVERIFY2(item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA, qPrintable(item->localName()));
            }
        }
        QCOMPARE(RecordedState::contentReads() - readsBefore, 3);
        for (const QString &request : requestsOfRun()) {
            QVERIFY2(request.startsWith(u"PROPFIND"_qs), qPrintable(request));
        }
        const qint64 readsAfter = RecordedState::contentReads();
        expectIdleRun();
        QCOMPARE(RecordedState::contentReads(), readsAfter);

        asOtherDevice(other, [&] {
            QVERIFY(_server.clearRequestLog());
            const Run run = runSync();
            QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
            QCOMPARE(run.result.numNewConflictItems(), 0);
            QVERIFY(conflictCopiesOf(edited).isEmpty());
            QVERIFY(run.item(edited));
            QCOMPARE(run.item(edited)->instruction(), CSyncEnums::CSYNC_INSTRUCTION_SYNC);
            QCOMPARE(run.item(edited)->_direction, SyncFileItem::Up);
        });
        QCOMPARE(Test::readFile(serverFolder() + u'/' + edited), QByteArray("beta, edited on the other device"));
        const Run back = runSync();
        QVERIFY2(back.success, qPrintable(back.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + edited), QByteArray("beta, edited on the other device"));
        QVERIFY(conflictCopiesOf(edited).isEmpty());
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    // The file is swapped for something that is not the file listed right before discovery reads it: the run
    // transfers nothing for it and keeps its record; the next one, asked for at once, takes the user's later
    // regular file. A server edit meanwhile is not lost with the ETags of the folders above, at any depth.
    void entryNoLongerListedAtItsContentCheck_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("serverEdit");
        for (const QString &kind : Test::swapKinds()) {
            QTest::addRow("%s", qPrintable(kind)) << kind << QString() << false;
        }
        for (const QString &kind : {u"fifo"_qs, u"link outside"_qs}) {
            QTest::addRow("%s, server edit, two levels down", qPrintable(kind)) << kind << u"p/"_qs << true;
            QTest::addRow("%s, server edit, three levels down", qPrintable(kind)) << kind << u"p/q/"_qs << true;
        }
    }

    void entryNoLongerListedAtItsContentCheck()
    {
        QFETCH(QString, kind);
        QFETCH(QString, folder);
        QFETCH(bool, serverEdit);
        const QString name = folder + u"b.txt"_qs;
        QVERIFY(_server.reset({{personal, {{u"a.txt"_qs, "alpha"}, {name, "beta"}}}}));
        QVERIFY(runSync().success);
        const QByteArray serverContent = serverEdit ? "beta, edited on the server" : "beta";
        if (serverEdit) {
            QVERIFY(!_server.putRemoteFile(personal, name, serverContent).isEmpty());
        }
        // Another change time: its content is read.
        QCOMPARE(QProcess::execute(u"chmod"_qs, {u"o-r"_qs, localRoot() + name}), 0);
        const auto record = _journal->getFileRecord(name);
        QTemporaryDir outside;
        const QString outsideFile = outside.filePath(u"outside"_qs);
        QVERIFY(Test::writeFile(outsideFile, "beta"));

        QVERIFY(_server.clearRequestLog());
        std::atomic<int> swaps{0};
        std::atomic<bool> swapFailed{false};
        {
            const DiscoveryOpens opens(*_engine, [&, target = QString(localRoot() + name)](const QString &path) {
                if (path == target && swaps++ == 0 && !Test::swapEntry(path, kind, outsideFile)) {
                    swapFailed = true;
                }
            });
            const Run first = runSync();
            QVERIFY2(first.success, qPrintable(first.errors.join(u'\n')));
            QCOMPARE(opens.onMain(), 0);
        }
        QCOMPARE(swaps.load(), 1);
        QVERIFY(!swapFailed);
        QVERIFY(_engine->isAnotherSyncNeeded());
        QCOMPARE(requestsFor(name), QStringList());
        QCOMPARE(Test::readFile(serverFolder() + u'/' + name), serverContent);
        const auto kept = _journal->getFileRecord(name);
        QCOMPARE(kept.etag(), record.etag());
        QCOMPARE(kept.inode(), record.inode());
        QCOMPARE(kept.changeTime(), record.changeTime());

        // The user puts a regular file there.
        const QByteArray later("beta, written later here");
        QVERIFY(kind == u"folder"_qs ? QDir().rmdir(localRoot() + name) : (kind == u"removed"_qs || QFile::remove(localRoot() + name)));
        QVERIFY(Test::writeFile(localRoot() + name, later));
        if (serverEdit) {
            expectBothVersionsAfterTheNextRun(name, serverContent, later);
            return;
        }
        QVERIFY(_server.clearRequestLog());
        const Run second = runSync();
        QVERIFY2(second.success, qPrintable(second.errors.join(u'\n')));
        QVERIFY(second.item(name));
        QCOMPARE(second.item(name)->_direction, SyncFileItem::Up);
        QCOMPARE(Test::readFile(serverFolder() + u'/' + name), later);
        QVERIFY(conflictCopiesOf(name).isEmpty());
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    // A run aborted while discovery's read of a file is held: the read ends, the run ends as aborted, the engine
    // and the journal may go at once, and a new engine on the folder runs whole.
    void abortWhileDiscoveryReadsAreHeld()
    {
        QVERIFY(runSync().success);
        QCOMPARE(QProcess::execute(u"chmod"_qs, {u"-R"_qs, u"o-r"_qs, localRoot() + u"a.txt"_qs, localRoot() + u"dir"_qs}), 0);
        std::atomic<bool> held{false};
        std::atomic<bool> aborting{false};
        std::atomic<bool> endedByTheAbort{false};
        {
            const DiscoveryOpens opens(*_engine, [&, target = QString(localRoot() + u"dir/sub/c.txt"_qs)](const QString &path) {
                if (path != target) {
                    return;
                }
                held = true;
                // A generous limit: the test aborts as soon as it sees the read held.
                for (int waited = 0; waited < 30000 && !aborting; ++waited) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                endedByTheAbort = aborting.load();
            });
            QSignalSpy finished(_engine.get(), &SyncEngine::finished);
            _engine->startSync();
            QTRY_VERIFY_WITH_TIMEOUT(held.load(), 30000);
            aborting = true;
            _engine->abort(u"test"_qs);
            QVERIFY(endedByTheAbort.load());
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.first().first().toBool(), false);
            QCOMPARE(opens.onMain(), 0);
        }
        _engine.reset();
        _journal.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();

        _journal = std::make_unique<SyncJournalDb>(_local->filePath(u".sync_journal.db"_qs));
        makeEngine();
        QVERIFY(_engine->loadDefaultExcludes());
        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(run.totalFiles, 0);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    // In a folder that carries a moved one's inode, a recorded file at another place below shows the move only
    // as recorded: edited, its inode may be a freed number too, and the folder goes up as a new one.
    void recordedFileElsewhereBelowAMovedFolder_data()
    {
        QTest::addColumn<QString>("file");
        // Where it is in the folder now.
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("edited");
        QTest::newRow("edited, from two levels down") << u"B/y.txt"_qs << u"y.txt"_qs << true;
        QTest::newRow("edited, within three levels down") << u"B/C/z.txt"_qs << u"B/z.txt"_qs << true;
        QTest::newRow("as recorded, from two levels down") << u"B/y.txt"_qs << u"y.txt"_qs << false;
        QTest::newRow("as recorded, within three levels down") << u"B/C/z.txt"_qs << u"B/z.txt"_qs << false;
    }

    void recordedFileElsewhereBelowAMovedFolder()
    {
        QFETCH(QString, file);
        QFETCH(QString, now);
        QFETCH(bool, edited);
        QVERIFY(_server.reset({{personal, {{u"A/x.txt"_qs, "x"}, {u"A/B/y.txt"_qs, "y"}, {u"A/B/C/z.txt"_qs, "z"}}}}));
        QVERIFY(runSync().success);
        const QString fileId = _server.metadata(personal, u"A/"_qs + file)[u"fileId"_qs].toString();

        // Only the one file stays, at another place below the moved folder.
        QVERIFY(QDir(localRoot()).rename(u"A"_qs, u"N"_qs));
        QVERIFY(QDir().mkpath(localRoot() + u"N/"_qs + now.section(u'/', 0, -2)));
        QVERIFY(QFile::rename(localRoot() + u"N/"_qs + file, localRoot() + u"N/"_qs + now));
        for (const QString &other : {u"x.txt"_qs, u"B/y.txt"_qs, u"B/C/z.txt"_qs}) {
            QVERIFY(other == file || QFile::remove(localRoot() + u"N/"_qs + other));
        }
        QVERIFY(QDir(localRoot() + u"N/B/C"_qs).removeRecursively());
        QVERIFY(now.contains(u'/') || QDir(localRoot() + u"N/B"_qs).removeRecursively());
        if (edited) {
            QVERIFY(Test::writeFile(localRoot() + u"N/"_qs + now, "edited"));
            QVERIFY(setLocalMtime(u"N/"_qs + now, localMtime(u"N/"_qs + now) + 100));
        }

        QVERIFY(_server.clearRequestLog());
        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(tree(serverFolder()), tree(_local->path()));
        QCOMPARE(Test::readFile(serverFolder() + u"/N/"_qs + now), edited ? QByteArray("edited") : file.section(u'/', -1).left(1).toUtf8());
        const QStringList requests = requestsOfRun();
        QCOMPARE(requests.contains(u"MOVE A"_qs), !edited);
        QCOMPARE(requests.contains(u"DELETE A"_qs), edited);
        QCOMPARE(_server.metadata(personal, u"N/"_qs + now)[u"fileId"_qs].toString() == fileId, !edited);
    }

    // A folder moved on one side into a folder that the other side deleted, while the other side moved a file
    // into the folder at its old place: both moves are carried out, the file ending up in the moved folder, and
    // nothing is transferred or left at the file's old place.
    void fileMovedIntoAFolderMovedIntoADeletedOne_data()
    {
        QTest::addColumn<bool>("folderMovedHere");
        // Where in the folder the file is moved to.
        QTest::addColumn<QString>("into");
        QTest::newRow("folder moved here, file moved in on the server") << true << u""_qs;
        QTest::newRow("folder moved here, file moved two levels down on the server") << true << u"d/"_qs;
        QTest::newRow("folder moved here, file moved three levels down on the server") << true << u"d/e/"_qs;
        QTest::newRow("folder moved on the server, file moved in here") << false << u""_qs;
        QTest::newRow("folder moved on the server, file moved two levels down here") << false << u"d/"_qs;
        QTest::newRow("folder moved on the server, file moved three levels down here") << false << u"d/e/"_qs;
    }

    void fileMovedIntoAFolderMovedIntoADeletedOne()
    {
        QFETCH(bool, folderMovedHere);
        QFETCH(QString, into);
        const QMap<QString, QByteArray> files{
            {u"p/x.txt"_qs, "x"}, {u"p/d/y.txt"_qs, "y"}, {u"p/d/e/z.txt"_qs, "z"}, {u"q/g.txt"_qs, "g"}, {u"m/s.txt"_qs, "s"}};
        QVERIFY(_server.reset({{personal, files}}));
        QVERIFY(runSync().success);

        // The folder goes into q, which the side moving the file deletes: the folder's move is found in the
        // discovery of q, after that of the folder's old place.
        if (folderMovedHere) {
            QVERIFY(_server.deleteRemote(personal, u"q"_qs));
            QVERIFY(!_server.moveRemote(personal, u"m/s.txt"_qs, u"p/"_qs + into + u"moved.txt"_qs).isEmpty());
            QVERIFY(QDir(localRoot()).rename(u"p"_qs, u"q/n"_qs));
        } else {
            QVERIFY(!_server.moveRemote(personal, u"p"_qs, u"q/n"_qs).isEmpty());
            QVERIFY(QDir(localRoot() + u"q"_qs).removeRecursively());
            QVERIFY(QFile::rename(localRoot() + u"m/s.txt"_qs, localRoot() + u"p/"_qs + into + u"moved.txt"_qs));
        }

        QVERIFY(_server.clearRequestLog());
        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        for (const auto &item : std::as_const(run.completed)) {
            QVERIFY2(item->_errorString.isEmpty(), qPrintable(item->localName() + u": "_qs + item->_errorString));
        }
        const QMap<QString, QByteArray> expected{{u"m/"_qs, {}}, {u"q/"_qs, {}}, {u"q/n/"_qs, {}}, {u"q/n/d/"_qs, {}}, {u"q/n/d/e/"_qs, {}},
            {u"q/n/x.txt"_qs, "x"}, {u"q/n/d/y.txt"_qs, "y"}, {u"q/n/d/e/z.txt"_qs, "z"}, {u"q/n/"_qs + into + u"moved.txt"_qs, "s"}};
        QCOMPARE(tree(serverFolder()), expected);
        QCOMPARE(tree(_local->path()), expected);
        for (const QString &request : requestsOfRun()) {
            QVERIFY2(!request.startsWith(u"GET"_qs) && !request.startsWith(u"PUT"_qs) && !request.startsWith(u"POST"_qs), qPrintable(request));
        }
        QVERIFY(!_journal->getFileRecord(u"m/s.txt"_qs).isValid());
        QVERIFY(_journal->getFileRecord(u"q/n/"_qs + into + u"moved.txt"_qs).isValid());
    }

    // With the client stopped dirA went and dirB came with a new file of the old one's size and modification
    // second, and the file system handed out the old inode numbers again: the bytes, read where the file is
    // now, tell a new file from a moved one.
    void fileWithAnOldInodeBelowAFolderWithAnOldInode_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("other bytes: a new file") << QByteArray(3000, 'g');
        QTest::newRow("the same bytes: a move") << QByteArray(3000, 'f');
    }

    void fileWithAnOldInodeBelowAFolderWithAnOldInode()
    {
        QFETCH(QByteArray, content);
        const QByteArray old(3000, 'f');
        QVERIFY(!_server.putRemoteFile(personal, u"dirA/f1.txt"_qs, old).isEmpty());
        QVERIFY(runSync().success);
        QVERIFY(!_journal->getFileRecord(u"dirA/f1.txt"_qs).checksumHeader().isEmpty());

        const QString f1 = localRoot() + u"dirA/f1.txt"_qs;
        const QDateTime modified = QFileInfo(f1).lastModified();
        {
            // Written in place, so the inode stays. The bytes reach the file before its time is set back:
            // written at the close they would give it the time of the close.
            QFile file(f1);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        QCOMPARE(QFileInfo(f1).lastModified(), modified);
        QVERIFY(QFile::rename(f1, localRoot() + u"dirA/g1.txt"_qs));
        QVERIFY(QDir(localRoot()).rename(u"dirA"_qs, u"dirB"_qs));

        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        const auto server = tree(serverFolder());
        QCOMPARE(server.value(u"dirB/g1.txt"_qs), content);
        QVERIFY(!server.contains(u"dirA/"_qs));
        QVERIFY(!server.contains(u"dirB/f1.txt"_qs));
        QCOMPARE(tree(_local->path()), server);
        const SyncFileItemPtr item = run.item(u"dirB/g1.txt"_qs);
        QVERIFY(item);
        QCOMPARE(item->instruction(), content == old ? CSyncEnums::CSYNC_INSTRUCTION_RENAME : CSyncEnums::CSYNC_INSTRUCTION_NEW);
    }

    // Two files of one size and modification second whose names were swapped here, or one moved over the
    // other: each inode is another record's, so the content is compared with the record, and what differs goes
    // up as an edit (a conflict where the server edited too, a new file where it removed the name). Without a
    // checksum that tells contents apart the file counts as changed.
    void contentUnderAnotherRecordsInodeFollowsTheName_data()
    {
        QTest::addColumn<QString>("folder");
        // Else b.txt is moved over a.txt.
        QTest::addColumn<bool>("swapped");
        // What the server did to a.txt meanwhile: "edit" or "remove"; empty for nothing.
        QTest::addColumn<QString>("serverChange");
        QTest::addColumn<QStringList>("listedChecksums");
        for (const QString &folder : {u""_qs, u"d/e/"_qs, u"d/e/f/"_qs}) {
            QTest::addRow("names swapped in '%s'", qPrintable(folder)) << folder << true << QString() << QStringList();
            QTest::addRow("moved over the other in '%s'", qPrintable(folder)) << folder << false << QString() << QStringList();
        }
        QTest::newRow("names swapped, only ADLER32 listed") << u""_qs << true << QString() << QStringList{u"ADLER32"_qs};
        QTest::newRow("moved over the other, only ADLER32 listed") << u"d/e/"_qs << false << QString() << QStringList{u"ADLER32"_qs};
        QTest::newRow("names swapped, the server edited a.txt") << u""_qs << true << u"edit"_qs << QStringList();
        QTest::newRow("moved over the other, the server edited a.txt") << u""_qs << false << u"edit"_qs << QStringList();
        QTest::newRow("names swapped, the server removed a.txt") << u"d/e/"_qs << true << u"remove"_qs << QStringList();
        QTest::newRow("moved over the other, the server removed a.txt") << u"d/e/"_qs << false << u"remove"_qs << QStringList();
    }

    void contentUnderAnotherRecordsInodeFollowsTheName()
    {
        QFETCH(QString, folder);
        QFETCH(bool, swapped);
        QFETCH(QString, serverChange);
        QFETCH(QStringList, listedChecksums);
        QVERIFY(listChecksums(listedChecksums));
        const auto allListed = qScopeGuard([this] { QVERIFY(listChecksums({})); });
        const bool serverEdit = serverChange == u"edit"_qs;
        const QString a = folder + u"a.txt"_qs;
        const QString b = folder + u"b.txt"_qs;
        const QByteArray alpha("alpha, one"), bravo("bravo, two"), edit("edited on the server");
        const qint64 mtime = 1700000000;
        QVERIFY(!_server.putRemoteFile(personal, a, alpha, mtime).isEmpty());
        QVERIFY(!_server.putRemoteFile(personal, b, bravo, mtime).isEmpty());
        QVERIFY(runSync().success);
        QCOMPARE(localMtime(a), mtime);
        QCOMPARE(localMtime(b), mtime);

        if (swapped) {
            QVERIFY(QFile::rename(localRoot() + a, localRoot() + folder + u"tmp"_qs));
            QVERIFY(QFile::rename(localRoot() + b, localRoot() + a));
            QVERIFY(QFile::rename(localRoot() + folder + u"tmp"_qs, localRoot() + b));
        } else {
            QCOMPARE(::rename(QFile::encodeName(localRoot() + b).constData(), QFile::encodeName(localRoot() + a).constData()), 0);
        }
        if (serverEdit) {
            QVERIFY(!_server.putRemoteFile(personal, a, edit).isEmpty());
        } else if (serverChange == u"remove"_qs) {
            QVERIFY(_server.deleteRemote(personal, a));
        }

        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        auto local = tree(_local->path());
        const auto server = tree(serverFolder());
        QCOMPARE(server.value(a), serverEdit ? edit : bravo);
        QCOMPARE(server.contains(b), swapped);
        QCOMPARE(server.value(b), swapped ? alpha : QByteArray());
        QCOMPARE(run.result.numNewConflictItems(), serverEdit ? 1 : 0);
        if (serverEdit) {
            // The local content under a.txt is kept beside the server's.
            const QStringList copies = QDir(localRoot() + folder).entryList({u"a (conflicted copy*"_qs}, QDir::Files);
            QCOMPARE(copies.size(), 1);
            QCOMPARE(local.take(folder + copies.first()), bravo);
        }
        QCOMPARE(local, server);
        if (serverEdit) {
            expectNoTransfers();
            return;
        }
        QStringList folders;
        for (qsizetype slash = folder.indexOf(u'/'); slash > 0; slash = folder.indexOf(u'/', slash + 1)) {
            folders << folder.left(slash);
        }
        expectSettlingRun(folders);
        expectIdleRun();
    }

    // The folders F1 and F2 swapped their names here, each holding a file of the same name, size and time:
    // that file goes up under each name, what only one folder holds is moved.
    void foldersSwappedWithACommonFile_data()
    {
        // Where the two folders are.
        QTest::addColumn<QString>("parent");
        // Where in each folder the common file is.
        QTest::addColumn<QString>("below");
        QTest::newRow("common file in each folder") << u""_qs << u""_qs;
        QTest::newRow("common file two levels down") << u""_qs << u"s/"_qs;
        QTest::newRow("common file three levels down") << u""_qs << u"s/t/"_qs;
        QTest::newRow("folders two levels down") << u"p/"_qs << u""_qs;
        QTest::newRow("folders three levels down, common file below") << u"p/q/"_qs << u"s/"_qs;
    }

    void foldersSwappedWithACommonFile()
    {
        QFETCH(QString, parent);
        QFETCH(QString, below);
        const QString f1 = parent + u"F1/"_qs;
        const QString f2 = parent + u"F2/"_qs;
        const QByteArray one("common, one"), two("common, two");
        const qint64 mtime = 1700000000;
        QVERIFY(!_server.putRemoteFile(personal, f1 + below + u"common.txt"_qs, one, mtime).isEmpty());
        QVERIFY(!_server.putRemoteFile(personal, f2 + below + u"common.txt"_qs, two, mtime).isEmpty());
        QVERIFY(!_server.putRemoteFile(personal, f1 + u"only1.txt"_qs, "only in one").isEmpty());
        QVERIFY(!_server.putRemoteFile(personal, f2 + u"only2.txt"_qs, "only in two").isEmpty());
        QVERIFY(runSync().success);

        QDir root(localRoot());
        QVERIFY(root.rename(f1.chopped(1), parent + u"tmp"_qs));
        QVERIFY(root.rename(f2.chopped(1), f1.chopped(1)));
        QVERIFY(root.rename(parent + u"tmp"_qs, f2.chopped(1)));

        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(run.result.numNewConflictItems(), 0);
        const auto server = tree(serverFolder());
        QCOMPARE(server.value(f1 + below + u"common.txt"_qs), two);
        QCOMPARE(server.value(f2 + below + u"common.txt"_qs), one);
        QCOMPARE(server.value(f1 + u"only2.txt"_qs), QByteArray("only in two"));
        QCOMPARE(server.value(f2 + u"only1.txt"_qs), QByteArray("only in one"));
        QVERIFY(!server.contains(f1 + u"only1.txt"_qs));
        QVERIFY(!server.contains(f2 + u"only2.txt"_qs));
        QCOMPARE(tree(_local->path()), server);
        expectSettledFolders(server);
    }

    // A file at its recorded path with a new inode, its size and time as recorded: copied over itself (an inode
    // of no other record), or made a hard link of another file of the same content (another record's inode).
    // The content is as recorded: only the record changes.
    void fileWithANewInodeOfItsOwnContentIsOnlyRecorded_data()
    {
        // Else a.txt becomes a hard link of b.txt.
        QTest::addColumn<bool>("copiedOverItself");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("listedChecksums");
        QTest::newRow("copied over itself") << true << u""_qs << QStringList();
        QTest::newRow("copied over itself two levels down") << true << u"d/e/"_qs << QStringList();
        QTest::newRow("hard link of a file of the same content") << false << u""_qs << QStringList();
        QTest::newRow("hard link of a file of the same content, three levels down") << false << u"d/e/f/"_qs << QStringList();
    }

    void fileWithANewInodeOfItsOwnContentIsOnlyRecorded()
    {
        QFETCH(bool, copiedOverItself);
        QFETCH(QString, folder);
        QFETCH(QStringList, listedChecksums);
        QVERIFY(listChecksums(listedChecksums));
        const auto allListed = qScopeGuard([this] { QVERIFY(listChecksums({})); });
        const QString a = folder + u"a.txt"_qs;
        const QString b = folder + u"b.txt"_qs;
        const QByteArray content("the same bytes");
        const qint64 mtime = 1700000000;
        QVERIFY(!_server.putRemoteFile(personal, a, content, mtime).isEmpty());
        QVERIFY(!_server.putRemoteFile(personal, b, content, mtime).isEmpty());
        QVERIFY(runSync().success);
        const auto before = tree(serverFolder());
        const quint64 oldInode = _journal->getFileRecord(a).inode();

        const QByteArray aPath = QFile::encodeName(localRoot() + a);
        if (copiedOverItself) {
            const QString copy = localRoot() + folder + u"copy"_qs;
            QVERIFY(QFile::copy(localRoot() + a, copy));
            QVERIFY(setLocalMtime(folder + u"copy"_qs, mtime));
            QCOMPARE(::rename(QFile::encodeName(copy).constData(), aPath.constData()), 0);
        } else {
            QCOMPARE(::unlink(aPath.constData()), 0);
            QCOMPARE(::link(QFile::encodeName(localRoot() + b).constData(), aPath.constData()), 0);
        }
        const auto inode = FileSystem::getInode(FileSystem::toFilesystemPath(localRoot() + a));
        QVERIFY(inode && *inode != oldInode);
        QVERIFY(_journal->getFileRecordByInode(*inode).isValid() != copiedOverItself);
        QCOMPARE(localMtime(a), mtime);

        QVERIFY(_server.clearRequestLog());
        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        const QStringList requests = requestsOfRun();
        for (const QString &request : requests) {
            QVERIFY2(request.startsWith(u"PROPFIND"_qs), qPrintable(requests.join(u", "_qs)));
        }
        QVERIFY(run.item(a));
        QCOMPARE(run.item(a)->instruction(), CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA);
        QCOMPARE(_journal->getFileRecord(a).inode(), *inode);
        QCOMPARE(tree(serverFolder()), before);
        QCOMPARE(tree(_local->path()), before);
        expectIdleRun();
    }

    // A folder moved here that holds a hard link to one of its own files: the file stays where it is in the
    // moved folder, with its id, and the link goes up as a new file.
    void hardLinkInAMovedFolderIsNoMove_data()
    {
        // Both below the folder H.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");
        QTest::newRow("link beside the file") << u"h.txt"_qs << u"hlink.txt"_qs << u"H2"_qs;
        QTest::newRow("link beside the file two levels down") << u"x/h.txt"_qs << u"x/hlink.txt"_qs << u"H2"_qs;
        QTest::newRow("link beside the file three levels down") << u"x/y/h.txt"_qs << u"x/y/hlink.txt"_qs << u"H2"_qs;
        QTest::newRow("link two levels below the file") << u"h.txt"_qs << u"x/y/hlink.txt"_qs << u"H2"_qs;
        QTest::newRow("link above the file") << u"x/h.txt"_qs << u"hlink.txt"_qs << u"H2"_qs;
        QTest::newRow("folder moved into another") << u"x/h.txt"_qs << u"x/hlink.txt"_qs << u"dir/H2"_qs;
    }

    void hardLinkInAMovedFolderIsNoMove()
    {
        QFETCH(QString, file);
        QFETCH(QString, link);
        QFETCH(QString, target);
        const QByteArray content("linked content");
        QVERIFY(!_server.putRemoteFile(personal, u"H/"_qs + file, content).isEmpty());
        QVERIFY(runSync().success);
        const QString fileId = _server.metadata(personal, u"H/"_qs + file)[u"fileId"_qs].toString();
        QVERIFY(!fileId.isEmpty());

        QVERIFY(QDir().mkpath(QFileInfo(localRoot() + u"H/"_qs + link).path()));
        QCOMPARE(::link(QFile::encodeName(localRoot() + u"H/"_qs + file).constData(), QFile::encodeName(localRoot() + u"H/"_qs + link).constData()), 0);
        QVERIFY(QDir(localRoot()).rename(u"H"_qs, target));

        QVERIFY(_server.clearRequestLog());
        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QStringList moves = requestsOfRun().filter(QRegularExpression(u"^MOVE "_qs));
        QCOMPARE(moves, QStringList{u"MOVE H"_qs});
        QCOMPARE(_server.metadata(personal, target + u'/' + file)[u"fileId"_qs].toString(), fileId);
        const auto server = tree(serverFolder());
        QCOMPARE(server.value(target + u'/' + file), content);
        QCOMPARE(server.value(target + u'/' + link), content);
        QVERIFY(!server.contains(u"H/"_qs));
        QCOMPARE(tree(_local->path()), server);
        QVERIFY(run.item(target + u'/' + link));
        QCOMPARE(run.item(target + u'/' + link)->instruction(), CSyncEnums::CSYNC_INSTRUCTION_NEW);
        expectSettledFolders(server);
    }

    // A run stopped once a folder's contents are done, before the removals and type changes that wait for the
    // end of the run: the next complete run carries out what the server did below the folder, and the run
    // after it finds nothing to do.
    void runStoppedBeforeDeferredChanges_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<bool>("becomesFile");
        // The item whose completion marks the moment of the stop: the folder's own, when it has one.
        QTest::addColumn<QString>("moment");
        QTest::newRow("renamed folder lost a sub-folder") << u"dir2"_qs << true << false << u"dir2"_qs;
        QTest::newRow("changed folder lost a sub-folder") << u"dir"_qs << false << false << u"dir/b.txt"_qs;
        QTest::newRow("sub-folder of a changed folder became a file") << u"dir"_qs << false << true << u"dir"_qs;
        QTest::newRow("sub-folder of a renamed folder became a file") << u"dir2"_qs << true << true << u"dir2"_qs;
    }

    void runStoppedBeforeDeferredChanges()
    {
        QFETCH(QString, folder);
        QFETCH(bool, moved);
        QFETCH(bool, becomesFile);
        QFETCH(QString, moment);
        // A download in a folder that comes later holds the run before its deferred part.
        QVERIFY(!_server.putRemoteFile(personal, u"z/late.txt"_qs, "late").isEmpty());
        if (becomesFile) {
            // Empty, the folder gives way to the file; one with contents would be moved aside as a conflict.
            QVERIFY(_server.deleteRemote(personal, u"dir/sub/c.txt"_qs));
        }
        QVERIFY(runSync().success);

        if (moved) {
            QVERIFY(!_server.moveRemote(personal, u"dir"_qs, folder).isEmpty());
        }
        QVERIFY(_server.deleteRemote(personal, folder + u"/sub"_qs));
        if (becomesFile) {
            QVERIFY(!_server.putRemoteFile(personal, folder + u"/sub"_qs, "now a file").isEmpty());
        }
        QVERIFY(!_server.putRemoteFile(personal, folder + u"/b.txt"_qs, "beta, edited on the server").isEmpty());
        QVERIFY(!_server.putRemoteFile(personal, u"z/late.txt"_qs, "late, edited").isEmpty());
        QVERIFY(_server.addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u".*late\\.txt$"_qs}, {u"stall"_qs, true}}) >= 0);

        QSignalSpy finished(_engine.get(), &SyncEngine::finished);
        bool stopAsked = false;
        auto stop = connect(_engine.get(), &SyncEngine::itemCompleted, this, [&](const SyncFileItemPtr &item) {
            if (item->destination() == moment && !stopAsked) {
                stopAsked = true;
                QMetaObject::invokeMethod(this, [this] { _engine->abort(u"stopped"_qs); }, Qt::QueuedConnection);
            }
        });
        _engine->startSync();
        QVERIFY(finished.wait(30000));
        disconnect(stop);
        QVERIFY(stopAsked);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(_server.clearFaults());
        // The cancelled download would wait a few seconds on the error blacklist; a killed run leaves no entry.
        _journal->wipeErrorBlacklistEntry(u"z/late.txt"_qs);

        Run complete = runSync();
        QVERIFY2(complete.success, qPrintable(complete.errors.join(u'\n')));
        // As the console client and the folder do it.
        if (_engine->isAnotherSyncNeeded()) {
            complete = runSync();
            QVERIFY2(complete.success, qPrintable(complete.errors.join(u'\n')));
        }
        const auto local = tree(_local->path());
        QCOMPARE(local, tree(serverFolder()));
        QVERIFY(!local.contains(folder + u"/sub/c.txt"_qs));
        QCOMPARE(local.value(folder + u"/sub"_qs), becomesFile ? QByteArray("now a file") : QByteArray());
        QCOMPARE(local.value(folder + u"/b.txt"_qs), QByteArray("beta, edited on the server"));
        expectIdleRun();
    }

    // A conflict copy that another client put on the server is not one of ours: nothing was renamed here.
    void conflictCopyOnlyOnTheServerIsReportedAsSuch()
    {
        const QString name = u"x_conflict-20240101-000000.txt"_qs;
        QVERIFY(!_server.putRemoteFile(personal, name, "theirs").isEmpty());
        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        const auto item = run.item(name);
        QVERIFY(item);
        QCOMPARE(item->instruction(), CSyncEnums::CSYNC_INSTRUCTION_IGNORE);
        QCOMPARE(item->_status, SyncFileItem::Conflict);
        QCOMPARE(item->_errorString, u"Conflict copy uploaded to the server by another client, not downloaded."_qs);
        QVERIFY(!QFileInfo::exists(localRoot() + name));
        QCOMPARE(Test::readFile(serverFolder() + u'/' + name), QByteArray("theirs"));
    }

    void blacklistedDownloadIsSkipped()
    {
        const QString etag = _server.metadata(personal, u"a.txt"_qs)[u"etag"_qs].toString();
        QVERIFY(!etag.isEmpty());
        SyncJournalErrorBlacklistRecord entry;
        entry._file = u"a.txt"_qs;
        entry._lastTryEtag = etag.toUtf8();
        entry._lastTryTime = QDateTime::currentSecsSinceEpoch();
        entry._ignoreDuration = 3600;
        entry._retryCount = 1;
        entry._errorString = u"earlier failure"_qs;
        QVERIFY(_journal->open());
        _journal->setErrorBlacklistEntry(entry);

        Run run = runSync();
        QCOMPARE(run.signalOrder.last(), u"finished"_qs);
        const auto item = run.item(u"a.txt"_qs);
        QVERIFY(item);
        QCOMPARE(item->_status, SyncFileItem::BlacklistedError);
        QVERIFY2(item->_errorString.startsWith(u"earlier failure (skipped due to earlier error, trying again in "_qs), qPrintable(item->_errorString));
        QVERIFY(!QFileInfo::exists(localRoot() + u"a.txt"_qs));
        QCOMPARE(run.result.numBlacklistErrors(), 1);
        QVERIFY(run.result.foundFilesNotSynced());
        // The error shows as a warning on the folder; the row survives the stale cleanup.
        QCOMPARE(statusOf(QString()), SyncFileStatus::StatusWarning);
        QVERIFY(_journal->errorBlacklistEntry(u"a.txt"_qs).isValid());

        // Once the file changes on the server, it comes down and the row goes with the next run.
        QVERIFY(!_server.putRemoteFile(personal, u"a.txt"_qs, "fixed").isEmpty());
        Run fixed = runSync();
        QVERIFY2(fixed.success, qPrintable(fixed.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + u"a.txt"_qs), QByteArray("fixed"));
        QVERIFY(runSync().success);
        QVERIFY(!_journal->errorBlacklistEntry(u"a.txt"_qs).isValid());
    }

    void blacklistRows_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("local");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("etag");
        QTest::addColumn<qint64>("modtimeShift");
        QTest::addColumn<qint64>("age");
        QTest::addColumn<int>("status");
        const int normal = int(SyncJournalErrorBlacklistRecord::Category::Normal);
        const int soft = int(SyncJournalErrorBlacklistRecord::Category::LocalSoftError);
        const int blacklisted = SyncFileItem::BlacklistedError;
        const int success = SyncFileItem::Success;
        QTest::newRow("download, same ETag") << u"a.txt"_qs << false << normal << QString() << qint64(0) << qint64(0) << blacklisted;
        QTest::newRow("download, other ETag") << u"a.txt"_qs << false << normal << u"other"_qs << qint64(0) << qint64(0) << success;
        QTest::newRow("download, expired") << u"a.txt"_qs << false << normal << QString() << qint64(0) << qint64(7200) << success;
        QTest::newRow("local soft error") << u"a.txt"_qs << false << soft << QString() << qint64(0) << qint64(0) << int(SyncFileItem::SoftError);
        QTest::newRow("upload, same modification time") << u"up.txt"_qs << true << normal << QString() << qint64(0) << qint64(0) << blacklisted;
        QTest::newRow("upload, changed modification time") << u"up.txt"_qs << true << normal << QString() << qint64(-100) << qint64(0) << success;
    }

    void blacklistRows()
    {
        QFETCH(QString, path);
        QFETCH(bool, local);
        QFETCH(int, category);
        QFETCH(QString, etag);
        QFETCH(qint64, modtimeShift);
        QFETCH(qint64, age);
        QFETCH(int, status);
        qint64 modtime = 0;
        if (local) {
            QVERIFY(Test::writeFile(localRoot() + path, "up"));
            modtime = QFileInfo(localRoot() + path).lastModified().toSecsSinceEpoch();
        }
        SyncJournalErrorBlacklistRecord entry;
        entry._file = path;
        entry._lastTryEtag = local ? QByteArray() : (etag.isEmpty() ? _server.metadata(personal, path)[u"etag"_qs].toString() : etag).toUtf8();
        entry._lastTryModtime = local ? modtime + modtimeShift : 0;
        entry._lastTryTime = QDateTime::currentSecsSinceEpoch() - age;
        entry._ignoreDuration = 3600;
        entry._retryCount = 1;
        entry._errorString = u"stored error"_qs;
        entry._errorCategory = SyncJournalErrorBlacklistRecord::Category(category);
        QVERIFY(_journal->open());
        _journal->setErrorBlacklistEntry(entry);

        Run run = runSync();
        const auto item = run.item(path);
        QVERIFY(item);
        QCOMPARE(int(item->_status), status);
        const bool skipped = status != SyncFileItem::Success;
        QCOMPARE(item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_IGNORE, skipped);
        QVERIFY(item->_hasBlacklistEntry);
        if (status == SyncFileItem::SoftError) {
            QCOMPARE(item->_errorString, u"stored error"_qs);
        } else if (skipped) {
            QVERIFY(item->_errorString.startsWith(u"stored error (skipped due to earlier error, trying again in "_qs));
        }
        const QString other = local ? QString(serverFolder() + u'/' + path) : QString(localRoot() + path);
        QCOMPARE(QFileInfo::exists(other), !skipped);

        // Skipping an item is no new failure: however many runs skip it, its row stays as it was.
        if (skipped) {
            QVERIFY(runSync().item(path));
            const auto row = _journal->errorBlacklistEntry(path);
            QCOMPARE(row._retryCount, 1);
            QCOMPARE(row._ignoreDuration, 3600);
            QCOMPARE(row._lastTryTime, entry._lastTryTime);
        }
    }

    void quotaErrorIsReportedOnce()
    {
        for (const QString &path : {u"a.txt"_qs, u"dir/b.txt"_qs}) {
            SyncJournalErrorBlacklistRecord entry;
            entry._file = path;
            entry._lastTryEtag = _server.metadata(personal, path)[u"etag"_qs].toString().toUtf8();
            entry._lastTryTime = QDateTime::currentSecsSinceEpoch();
            entry._ignoreDuration = 3600;
            entry._errorString = u"quota"_qs;
            entry._errorCategory = SyncJournalErrorBlacklistRecord::Category::InsufficientRemoteStorage;
            QVERIFY(_journal->open());
            _journal->setErrorBlacklistEntry(entry);
        }
        QList<ErrorCategoryPrivate::ErrorCategory> categories;
        QStringList messages;
        connect(_engine.get(), &SyncEngine::syncError, this, [&](const QString &message, ErrorCategoryPrivate::ErrorCategory category) {
            messages << message;
            categories << category;
        });
        runSync();
        QCOMPARE(messages, QStringList{u"Space quota exceeded. Please contact the Administrator of this space."_qs});
        QCOMPARE(categories, QList<ErrorCategoryPrivate::ErrorCategory>{ErrorCategoryPrivate::ErrorCategory::InsufficientRemoteStorage});
    }

    void staleResumeRecordsGo()
    {
        QVERIFY(_journal->open());
        const QString tmp = u".ghost.txt.~1234"_qs;
        QVERIFY(Test::writeFile(localRoot() + tmp, "partial"));
        SyncJournalDb::DownloadInfo download;
        download._tmpfile = tmp;
        download._etag = "e";
        download._valid = true;
        _journal->setDownloadInfo(u"ghost.txt"_qs, download);
        SyncJournalDb::UploadInfo upload;
        upload._valid = true;
        upload._size = 3;
        upload._path = u"ghost-up.txt"_qs;
        _journal->setUploadInfo(u"ghost-up.txt"_qs, upload);

        QVERIFY(runSync().success);
        QVERIFY(!_journal->getDownloadInfo(u"ghost.txt"_qs)._valid);
        QVERIFY(!QFileInfo::exists(localRoot() + tmp));
        QVERIFY(!_journal->getUploadInfo(u"ghost-up.txt"_qs)._valid);
    }

    // Temporary download files that the journal names as made but no download record names (the record went
    // before the file) are removed; one a record names is resumed; files the journal does not name stay,
    // whatever their shape.
    void leftoverDownloadTmpFilesGo()
    {
        QVERIFY(_journal->open());
        const QStringList unknown{u".ghost.txt.~1f2e"_qs, u"dir/.b.txt.~abcdef12"_qs};
        for (const QString &path : unknown) {
            QVERIFY(QDir().mkpath(QFileInfo(localRoot() + path).absolutePath()));
            QVERIFY(Test::writeFile(localRoot() + path, "partial"));
            _journal->recordDownloadTmpFile(path);
        }
        const QStringList kept{u".notes.~draft"_qs, u"notes.~1f"_qs, u"dir/.c.txt.~12345678x"_qs, u".d.txt.~1f2e"_qs};
        for (const QString &path : kept) {
            QVERIFY(Test::writeFile(localRoot() + path, "mine"));
        }
        // A partial download of a.txt that the run resumes from its record.
        const QString resumed = u".a.txt.~99"_qs;
        QVERIFY(Test::writeFile(localRoot() + resumed, "al"));
        SyncJournalDb::DownloadInfo download;
        download._tmpfile = resumed;
        download._etag = Utility::normalizeEtag(_server.metadata(personal, u"a.txt"_qs)[u"etag"_qs].toString()).toUtf8();
        download._valid = true;
        _journal->setDownloadInfo(u"a.txt"_qs, download);
        _journal->commit(u"test"_qs, false);
        QVERIFY(_server.clearRequestLog());

        QVERIFY(runSync().success);
        for (const QString &path : unknown) {
            QVERIFY2(!QFileInfo::exists(localRoot() + path), qPrintable(path));
        }
        for (const QString &path : kept) {
            QCOMPARE(Test::readFile(localRoot() + path), QByteArray("mine"));
        }
        QCOMPARE(Test::readFile(localRoot() + u"a.txt"_qs), QByteArray("alpha"));
        QVERIFY(!QFileInfo::exists(localRoot() + resumed));
        bool ranged = false;
        for (const auto &entry : _server.requestLog()) {
            if (entry[u"url"_qs].toString().endsWith(u"/a.txt"_qs)) {
                ranged = entry[u"headers"_qs][u"range"_qs].toString() == u"bytes=2-"_qs;
            }
        }
        QVERIFY(ranged);
    }

    static QString renameForbidden() { return u"before the run, the server forbids the folder's rename"_qs; }

    // A stopped download's temporary file in a folder that then moves, on either side, by itself or with its
    // parent, is still found and removed where the folder went, also when the move is seen or carried out only
    // a run later. A folder that stays is where the download resumes. Moves are "here" or "server", from, to.
    void leftoverDownloadTmpFileMovesWithItsFolder_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<QString>("when");
        const QString before = u"before the run"_qs;
        const QString refused = u"before the run, the server refuses the move once"_qs;
        const QString forbidden = renameForbidden();
        const QString during = u"after the run's discovery"_qs;
        const QString duringNewVersion = u"after the run's discovery, with a new version on the server"_qs;
        QTest::newRow("folder moved here") << false << QStringList{u"here:dir:moved"_qs} << before;
        QTest::newRow("folder moved on the server") << false << QStringList{u"server:dir:moved"_qs} << before;
        QTest::newRow("stopped download, folder stays: it resumes") << true << QStringList() << before;
        const QStringList folder{u"here:dir/sub:dir/renamed"_qs};
        const QStringList folderAndParent{u"here:dir/sub:dir/renamed"_qs, u"here:dir:top"_qs};
        QTest::newRow("stopped download, user renames the folder") << true << folder << before;
        QTest::newRow("stopped download, user renames the folder and its parent") << true << folderAndParent << before;
        QTest::newRow("stopped download, user renames the folder, its move refused once") << true << folder << refused;
        QTest::newRow("stopped download, user renames the folder, which the server forbids: it goes up as new")
            << true << folder << forbidden;
        QTest::newRow("stopped download, user renames the folder and its parent, the moves refused once") << true << folderAndParent << refused;
        QTest::newRow("stopped download, user renames the folder during the run") << true << folder << during;
        QTest::newRow("stopped download, user renames the folder and its parent during the run") << true << folderAndParent << during;
        QTest::newRow("stopped download, user renames the folder during the run, a new version to download")
            << true << folder << duringNewVersion;
        QTest::newRow("stopped download, user renames the folder and its parent during the run, a new version to download")
            << true << folderAndParent << duringNewVersion;
        QTest::newRow("stopped download, server renames the folder") << true << QStringList{u"server:dir/sub:dir/renamed"_qs} << before;
        QTest::newRow("stopped download, server renames the parent") << true << QStringList{u"server:dir:top"_qs} << before;
        QTest::newRow("stopped download, server renames the folder, user the parent")
            << true << QStringList{u"server:dir/sub:dir/renamed"_qs, u"here:dir:top"_qs} << before;
    }

    void leftoverDownloadTmpFileMovesWithItsFolder()
    {
        QFETCH(bool, stopped);
        QFETCH(QStringList, moves);
        QFETCH(QString, when);
        const bool forbidden = when == renameForbidden();
        if (forbidden) {
            // Folders may be deleted, moved and added to, not renamed.
            for (const QString &m : std::as_const(moves)) {
                QVERIFY(_server.setPermissions(personal, m.section(u':', 1, 1), u"RDVCK"_qs));
            }
        }
        QVERIFY(runSync().success);
        QString leftover = u"dir/sub/.c.txt.~5eed1e55"_qs;
        qint64 partialSize = 0;
        if (stopped) {
            // The server cuts the download of a new file off half way.
            QVERIFY(!_server.putRemoteFile(personal, u"dir/sub/big.bin"_qs, QByteArray(2500 * 1000, 'b')).isEmpty());
            QVERIFY(_server.addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u"/big\\.bin$"_qs}, {u"dropAfterBytes"_qs, 1200 * 1000}}) > 0);
            QVERIFY(!runSync().success);
            const QStringList left = QDir(localRoot() + u"dir/sub"_qs).entryList({u".big.bin.~*"_qs}, QDir::Files | QDir::Hidden);
            QCOMPARE(left.size(), 1);
            leftover = u"dir/sub/"_qs + left.first();
            partialSize = QFileInfo(localRoot() + leftover).size();
            QVERIFY(partialSize > 0);
            QCOMPARE(_journal->downloadTmpFiles().value_or(QStringList()), QStringList{leftover});
            // The wait before the next try is over.
            QCOMPARE(_journal->wipeErrorBlacklist(), 1);
        } else {
            QVERIFY(_journal->open());
            QVERIFY(Test::writeFile(localRoot() + leftover, "partial"));
            _journal->recordDownloadTmpFile(leftover);
            _journal->commit(u"test"_qs, false);
        }
        bool moved = true;
        const auto move = [&] {
            for (const QString &m : std::as_const(moves)) {
                const QStringList parts = m.split(u':');
                moved = moved
                    && (parts[0] == u"server"_qs ? !_server.moveRemote(personal, parts[1], parts[2]).isEmpty()
                                                 : QDir(localRoot()).rename(parts[1], parts[2]));
            }
        };
        if (when.startsWith(u"after the run's discovery"_qs)) {
            // The new version's download starts over under a new name.
            if (when.endsWith(u"new version on the server"_qs)) {
                QVERIFY(!_server.putRemoteFile(personal, u"dir/sub/big.bin"_qs, QByteArray(2500 * 1000, 'B')).isEmpty());
            }
            connect(_engine.get(), &SyncEngine::aboutToPropagate, this, move, Qt::SingleShotConnection);
        } else {
            move();
        }
        if (when == u"before the run, the server refuses the move once"_qs) {
            QVERIFY(_server.addFault({{u"method"_qs, u"MOVE"_qs}, {u"path"_qs, u"."_qs}, {u"status"_qs, 500}, {u"times"_qs, u"always"_qs}}) > 0);
        }
        QVERIFY(_server.clearRequestLog());

        Run run = runSync();
        QVERIFY(moved);
        if (when != u"before the run"_qs && !forbidden) {
            QVERIFY(!run.success);
            QVERIFY(_server.clearFaults());
            QVERIFY(_journal->wipeErrorBlacklist() > 0);
            run = runSync();
        }
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        for (qsizetype i = 0; i < moves.size(); ++i) {
            // Where the moved folder ends up, after the later moves of its parents.
            QString destination = moves[i].section(u':', 2);
            for (qsizetype later = i + 1; later < moves.size(); ++later) {
                const QString from = moves[later].section(u':', 1, 1);
                if (destination.startsWith(from + u'/')) {
                    destination = moves[later].section(u':', 2) + destination.mid(from.size());
                }
            }
            QVERIFY2(run.item(destination), qPrintable(destination));
            QCOMPARE(run.item(destination)->instruction(), forbidden ? CSyncEnums::CSYNC_INSTRUCTION_NEW : CSyncEnums::CSYNC_INSTRUCTION_RENAME);
        }
        QDirIterator it(localRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            QVERIFY2(!isDownloadTmpFileName(it.fileName()), qPrintable(it.filePath()));
        }
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QCOMPARE(_journal->downloadTmpFiles().value_or(QStringList{u"unreadable"_qs}), QStringList());
        if (stopped && moves.isEmpty()) {
            QStringList ranges;
            for (const auto &entry : _server.requestLog()) {
                if (entry[u"method"_qs].toString() == u"GET"_qs && entry[u"url"_qs].toString().endsWith(u"/big.bin"_qs)) {
                    ranges << entry[u"headers"_qs][u"range"_qs].toString();
                }
            }
            QCOMPARE(ranges, QStringList{u"bytes=%1-"_qs.arg(partialSize)});
        }
    }

    // A download stopped after moving its hidden temporary file over the target left the user's file
    // hidden; the next run clears that mark, so the file is synchronised again from then on.
    void hiddenMarkOfAStoppedDownloadIsCleared()
    {
        _engine->setIgnoreHiddenFiles(true);
        QVERIFY(runSync().success);
        QVERIFY(_journal->open());
        SyncJournalDb::DownloadInfo download;
        download._tmpfile = u"dir/.b.txt.~5a"_qs;
        download._etag = "e";
        download._valid = true;
        _journal->setDownloadInfo(u"dir/b.txt"_qs, download);
        _journal->commit(u"test"_qs, false);
        const QString target = localRoot() + u"dir/b.txt"_qs;
        FileSystem::setFileHidden(target, true);
        // A file the user hid without any download record keeps its mark.
        const QString userHidden = localRoot() + u"dir/sub/c.txt"_qs;
        FileSystem::setFileHidden(userHidden, true);

        QVERIFY(runSync().success);
        QVERIFY(!FileSystem::isFileHidden(target));
        QVERIFY(FileSystem::isFileHidden(userHidden));
        QVERIFY(!_journal->getDownloadInfo(u"dir/b.txt"_qs)._valid);

        // Changes on either side reach the other again.
        QTest::qSleep(1100);
        QVERIFY(!_server.putRemoteFile(personal, u"dir/b.txt"_qs, "beta, changed on the server").isEmpty());
        QVERIFY(runSync().success);
        QCOMPARE(Test::readFile(target), QByteArray("beta, changed on the server"));
        QTest::qSleep(1100);
        QVERIFY(Test::writeFile(target, "beta, changed here"));
        QVERIFY(runSync().success);
        QCOMPARE(Test::readFile(serverFolder() + u"/dir/b.txt"_qs), QByteArray("beta, changed here"));
    }

    // Local entries that cannot be synchronised: names that are not UTF-8 (a folder, a file, one beside the
    // server's file of the decoded name) and special files in place of a synced file or of a server file. Each is
    // reported with its reason once in every run, which still succeeds; it stays as it is on both sides, no
    // temporary file is left, and everything else syncs in both directions.
    void unsyncableLocalEntriesAreLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("afterFirstSync");
        QTest::addColumn<QString>("serverFile");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("reason");

        const auto notUtf8 = [](const QString &path) { return u"»%1« cannot be synchronised: its name is not valid UTF-8."_qs.arg(path); };
        const QString special = u"Special files (named pipes, sockets, devices) are not supported in syncing."_qs;
        QTest::newRow("folder") << QByteArray("dir\xfe") << u"folder"_qs << false << QString() << u"dir\\xFE"_qs << notUtf8(u"dir\\xFE"_qs);
        QTest::newRow("file") << QByteArray("f\xff.txt") << u"file"_qs << false << QString() << u"f\\xFF.txt"_qs << notUtf8(u"f\\xFF.txt"_qs);
        QTest::newRow("file in a folder") << QByteArray("dir/caf\xe9") << u"file"_qs << true << QString() << u"dir/caf\\xE9"_qs
                                          << notUtf8(u"dir/caf\\xE9"_qs);
        QTest::newRow("beside the decoded name") << QByteArray("clash\xff.txt") << u"file"_qs << false << u"clash\ufffd.txt"_qs
                                                 << u"clash\\xFF.txt"_qs << notUtf8(u"clash\\xFF.txt"_qs);
        QTest::newRow("pipe in place of a synced file") << QByteArray("a.txt") << u"pipe"_qs << true << QString() << u"a.txt"_qs << special;
        QTest::newRow("socket in place of a synced file") << QByteArray("dir/b.txt") << u"socket"_qs << true << QString() << u"dir/b.txt"_qs << special;
        QTest::newRow("pipe at the path of a server file") << QByteArray("a.txt") << u"pipe"_qs << false << QString() << u"a.txt"_qs << special;
    }
    void unsyncableLocalEntriesAreLeftAlone()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, kind);
        QFETCH(bool, afterFirstSync);
        QFETCH(QString, serverFile);
        QFETCH(QString, reported);
        QFETCH(QString, reason);

        if (!serverFile.isEmpty()) {
            QVERIFY(!_server.putRemoteFile(personal, serverFile, "server").isEmpty());
        }
        if (afterFirstSync) {
            QVERIFY(runSync().success);
            // In place of the synced file.
            QVERIFY(localEntryType(path) == 0 || QFile::remove(localRoot() + QFile::decodeName(path)));
        }
        // The temporary folder's removal reaches no name that is not UTF-8.
        const auto removeEntry = qScopeGuard([&] {
            std::error_code ec;
            std::filesystem::remove_all(nativePath(path).toStdString(), ec);
        });
        QVERIFY(makeLocalEntry(path, kind));
        const mode_t type = localEntryType(path);
        QVERIFY(Test::writeFile(localRoot() + u"new.txt"_qs, "new"));
        auto expectedServer = tree(serverFolder());
        expectedServer.insert(u"new.txt"_qs, "new");

        for (int round = 0; round < 2; ++round) {
            Run run = runSync();
            QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
            QStringList reports;
            for (const auto &item : std::as_const(run.completed)) {
                if (!item->_errorString.isEmpty()) {
                    reports << item->destination() + u": "_qs + item->_errorString;
                }
            }
            QCOMPARE(reports, QStringList{reported + u": "_qs + reason});
            QCOMPARE(run.item(reported)->instruction(), CSyncEnums::CSYNC_INSTRUCTION_IGNORE);
            QCOMPARE(run.item(reported)->_status, SyncFileItem::FileIgnored);

            QCOMPARE(localEntryType(path), type);
            if (kind == u"file"_qs) {
                struct stat status{};
                QVERIFY(::lstat(nativePath(path).constData(), &status) == 0 && status.st_size == 4);
            }
            QCOMPARE(tree(serverFolder()), expectedServer);
            // Everything on the server but the entry's own path is here, and no temporary file of a download.
            for (auto it = expectedServer.cbegin(); it != expectedServer.cend(); ++it) {
                if (it.key() != reported && !it.key().endsWith(u'/')) {
                    QCOMPARE(Test::readFile(localRoot() + it.key()), it.value());
                }
            }
            QDirIterator files(_local->path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString name = files.next();
                QVERIFY2(!QFileInfo(name).fileName().contains(u".~"_qs), qPrintable(name));
            }
        }
    }

    void pathFilterLimitsTheRun()
    {
        SyncOptions options(_vfs);
        options.setFilePattern(u"c.txt"_qs);
        _engine->setSyncOptions(options);
        Run run = runSync();
        QVERIFY(run.success);
        QCOMPARE(tree(_local->path()).keys(), (QStringList{u"dir/"_qs, u"dir/sub/"_qs, u"dir/sub/c.txt"_qs}));
    }

    void startFailures()
    {
        // A missing folder.
        const QString missing = _local->filePath(u"gone/"_qs);
        SyncEngine engine(_account, _server.davUrl(Test::TestServer::personalSpaceId), missing, QString(), _journal.get());
        engine.setSyncOptions(SyncOptions(_vfs));
        QSignalSpy errors(&engine, &SyncEngine::syncError);
        QSignalSpy finished(&engine, &SyncEngine::finished);
        engine.startSync();
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), u"Unable to find local sync folder."_qs);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!engine.isSyncRunning());
        QVERIFY(!QFileInfo::exists(_journal->databaseFilePath()));

        // No virtual-files object: a clear error, not a crash in discovery.
        SyncEngine withoutVfs(_account, _server.davUrl(Test::TestServer::personalSpaceId), localRoot(), QString(), _journal.get());
        withoutVfs.setSyncOptions(SyncOptions(nullptr));
        QSignalSpy vfsErrors(&withoutVfs, &SyncEngine::syncError);
        QSignalSpy vfsFinished(&withoutVfs, &SyncEngine::finished);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"No virtual-files object"_qs));
        withoutVfs.startSync();
        QCOMPARE(vfsErrors.count(), 1);
        QCOMPARE(vfsFinished.count(), 1);
    }

    void secondStartWhileRunningDoesNothing()
    {
        QSignalSpy finished(_engine.get(), &SyncEngine::finished);
        _engine->startSync();
        QVERIFY(_engine->isSyncRunning());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"ASSERT: \"false\""_qs));
        _engine->startSync();
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.count(), 1);
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    void abortDuringDiscovery()
    {
        QVERIFY(_server.addFault({{u"method"_qs, u"PROPFIND"_qs}, {u"path"_qs, u".*"_qs}, {u"stall"_qs, true}}) >= 0);
        QSignalSpy errors(_engine.get(), &SyncEngine::syncError);
        QSignalSpy finished(_engine.get(), &SyncEngine::finished);
        QSignalSpy about(_engine.get(), &SyncEngine::aboutToPropagate);
        _engine->startSync();
        QTest::qWait(100);
        _engine->abort(u"user request"_qs);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), u"Aborted due to: user request"_qs);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(_server.clearFaults());
        QTest::qWait(200);
        QCOMPARE(about.count(), 0);
        QCOMPARE(finished.count(), 1);
        // The engine runs again afterwards.
        QVERIFY(runSync().success);
    }

    void startAfterAbortWaitsForTheStoppingRun()
    {
        // A download that never answers keeps the aborted propagation busy until its job has stopped.
        QVERIFY(_server.addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u".*a\\.txt$"_qs}, {u"stall"_qs, true}}) >= 0);
        QSignalSpy finished(_engine.get(), &SyncEngine::finished);
        _engine->startSync();
        const auto downloadAsked = [this] {
            const auto log = _server.requestLog();
            return std::any_of(log.begin(), log.end(), [](const QJsonValue &entry) {
                return entry[u"method"_qs].toString() == u"GET"_qs && entry[u"url"_qs].toString().endsWith(u"a.txt"_qs);
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(downloadAsked(), 30000);
        _engine->abort(u"restart"_qs);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), false);

        // Asked for at once, the new run waits for the old propagation and then runs whole.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"The previous run is still stopping"_qs));
        _engine->startSync();
        QVERIFY(!_engine->isSyncRunning());
        QVERIFY(_server.clearFaults());
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.count(), 2);
        // The cancelled download is held back for a moment by the error blacklist; the rest arrived.
        auto expected = tree(serverFolder());
        expected.remove(u"a.txt"_qs);
        QCOMPARE(tree(_local->path()), expected);
        QVERIFY(_journal->errorBlacklistEntry(u"a.txt"_qs).isValid());
    }

    void localDiscoveryPlan_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("unfinishedUploads");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("notListed");
        const QStringList none;
        QTest::newRow("nested") << QStringList{u"a/b"_qs, u"a"_qs, u"c"_qs} << none << QStringList{u"a"_qs, u"c"_qs}
                                << QStringList{u"a"_qs, u"a/x"_qs, u"c"_qs} << QStringList{u"b"_qs};
        QTest::newRow("dot counts as a separator") << QStringList{u"foo"_qs, u"foo.bar"_qs} << none << QStringList{u"foo"_qs} << QStringList{u"foo"_qs}
                                                   << QStringList{u"fooz"_qs};
        QTest::newRow("one deep path") << QStringList{u"a/b"_qs} << none << QStringList{u"a/b"_qs} << QStringList{QString(), u"a"_qs, u"a/b"_qs, u"a/b/c"_qs}
                                       << QStringList{u"a/c"_qs, u"d"_qs};
        QTest::newRow("folder with a dot") << QStringList{u"a"_qs} << none << QStringList{u"a"_qs} << QStringList{u"a.d"_qs, u"a/x"_qs} << QStringList{u"ab"_qs};
        // Files with an unfinished upload are always listed locally, even when the plan names nothing.
        QTest::newRow("unfinished uploads") << QStringList{u"a"_qs} << QStringList{u"up/x.bin"_qs, u"a/inside.bin"_qs} << QStringList{u"a"_qs, u"up/x.bin"_qs}
                                            << QStringList{u"up"_qs, u"up/x.bin"_qs, u"a/inside.bin"_qs} << QStringList{u"down"_qs, u"upper"_qs};
        QTest::newRow("only unfinished uploads") << none << QStringList{u"u.bin"_qs} << QStringList{u"u.bin"_qs} << QStringList{QString(), u"u.bin"_qs}
                                                 << QStringList{u"v.bin"_qs};
    }

    void localDiscoveryPlan()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, unfinishedUploads);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, notListed);
        QVERIFY(_journal->open());
        for (const QString &path : unfinishedUploads) {
            SyncJournalDb::UploadInfo info;
            info._valid = true;
            info._size = 10;
            info._modtime = 1700000000;
            info._url = QUrl(u"http://127.0.0.1/tus/uploads/1"_qs);
            _journal->setUploadInfo(path, info);
        }
        _engine->setLocalDiscoveryOptions(SyncEngine::Partial, std::set<QString>(paths.cbegin(), paths.cend()));
        QCOMPARE(_engine->localDiscoveryPaths(), std::set<QString>(kept.cbegin(), kept.cend()));
        for (const QString &path : listed) {
            QVERIFY2(_engine->shouldDiscoverLocally(path), qPrintable(path));
        }
        for (const QString &path : notListed) {
            QVERIFY2(!_engine->shouldDiscoverLocally(path), qPrintable(path));
        }
        // Every run ends with a full plan again.
        QVERIFY(runSync().success);
        QCOMPARE(_engine->lastLocalDiscoveryStyle(), SyncEngine::Partial);
        QVERIFY(_engine->shouldDiscoverLocally(u"anything"_qs));
    }

    // The limits reach the bandwidth manager of the run: those set before it, and a change while it runs.
    void networkLimitsReachThePropagation_data()
    {
        QTest::addColumn<int>("upload");
        QTest::addColumn<int>("download");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("relative upload, absolute download") << -50 << 10000000;
        QTest::newRow("absolute upload only") << 20000000 << 0;
    }

    void networkLimitsReachThePropagation()
    {
        QFETCH(int, upload);
        QFETCH(int, download);
        _engine->setNetworkLimits(upload, download);
        struct Seen
        {
            bool started = false;
            bool managed = false;
            qint64 upload = -1;
            qint64 download = -1;
            bool changedDuringRun = false;
        } seen;
        const auto managerOf = [this]() -> BandwidthManager * { return _engine->propagator() ? _engine->propagator()->_bandwidthManager.data() : nullptr; };
        connect(_engine.get(), &SyncEngine::started, this, [&] {
            seen.started = true;
            if (auto *manager = managerOf()) {
                seen.managed = true;
                seen.upload = manager->currentUploadLimit();
                seen.download = manager->currentDownloadLimit();
            }
        });
        connect(_engine.get(), &SyncEngine::itemCompleted, this, [&] {
            if (seen.changedDuringRun) {
                return;
            }
            _engine->setNetworkLimits(7000000, 9000000);
            auto *manager = managerOf();
            seen.changedDuringRun = manager && manager->currentUploadLimit() == 7000000 && manager->currentDownloadLimit() == 9000000;
        });
        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QVERIFY(seen.started);
        QCOMPARE(seen.managed, upload != 0 || download != 0);
        if (seen.managed) {
            QCOMPARE(seen.upload, upload);
            QCOMPARE(seen.download, download);
        }
        QVERIFY(seen.changedDuringRun);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    // ---- Names and times at the file system's limits, files shaped like temporary downloads, odd listings ----

    // Names near the limit of 255 bytes that Linux counts in bytes: their temporary download names must fit
    // too, on the first download and on every update from the server.
    void longNonAsciiNamesDownloadAndUpdate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("é x127, 254 bytes") << QString(127, QChar(0xE9));
        QTest::newRow("ü x123, 246 bytes") << QString(123, QChar(0xFC));
        QTest::newRow("日 x85, 255 bytes") << QString(85, QChar(0x65E5));
        QTest::newRow("in a folder") << u"dir/"_qs + QString(127, QChar(0xE9));
    }
    void longNonAsciiNamesDownloadAndUpdate()
    {
        QFETCH(QString, name);
        QVERIFY(QFileInfo(name).fileName().toUtf8().size() >= 245);
        QVERIFY(!_server.putRemoteFile(personal, name, "first").isEmpty());
        Run first = runSync();
        QVERIFY2(first.success, qPrintable(first.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + name), QByteArray("first"));

        QTest::qSleep(1100);
        QVERIFY(!_server.putRemoteFile(personal, name, "second, longer").isEmpty());
        Run second = runSync();
        QVERIFY2(second.success, qPrintable(second.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + name), QByteArray("second, longer"));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QVERIFY(!_journal->errorBlacklistEntry(name).isValid());
        expectIdleRun();
    }

    // A conflict on a name whose conflict copy would pass the limit: the copy gets a shorter name before the
    // extension, both versions stay, and later runs have nothing to do.
    void conflictOnALongNameResolves_data()
    {
        QTest::addColumn<QString>("base");
        // With conflict uploads the copy's name holds the user's.
        QTest::addColumn<bool>("uploads");
        QTest::addColumn<QString>("user");
        QTest::newRow("ASCII, 240 bytes") << QString(236, u'c') << false << QString();
        QTest::newRow("ö x118, 240 bytes") << QString(118, QChar(0xF6)) << false << QString();
        QTest::newRow("ASCII, 254 bytes, in a folder") << u"dir/"_qs + QString(250, u'd') << false << QString();
        // The longest name that syncs; its copy's name is cut to the limit exactly.
        QTest::newRow("ASCII, 254 bytes, non-ASCII user, conflict uploads") << QString(250, u'c') << true << u"J\u00F8rg \u00C5s\u00E9"_qs;
    }
    void conflictOnALongNameResolves()
    {
        QFETCH(QString, base);
        QFETCH(bool, uploads);
        QFETCH(QString, user);
        const auto restore = conflictUploads(uploads, user);
        const QString name = base + u".txt"_qs;
        QVERIFY(QFileInfo(name).fileName().toUtf8().size() >= 240);
        QVERIFY(!_server.putRemoteFile(personal, name, "original").isEmpty());
        QVERIFY(runSync().success);

        QVERIFY(Test::writeFile(localRoot() + name, "local edit"));
        QVERIFY(!_server.putRemoteFile(personal, name, "remote edit").isEmpty());
        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(run.result.numNewConflictItems(), 1);
        QCOMPARE(Test::readFile(localRoot() + name), QByteArray("remote edit"));

        const QString folder = QFileInfo(localRoot() + name).absolutePath();
        const QString fileName = QFileInfo(name).fileName();
        const QStringList copies = QDir(folder).entryList({u"*(conflicted copy*"_qs}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        const QString copy = copies.first();
        QVERIFY(copy.toUtf8().size() <= 255);
        QVERIFY(copy.endsWith(u").txt"_qs));
        QVERIFY(fileName.startsWith(copy.left(copy.indexOf(u" (conflicted copy"_qs))));
        QVERIFY(copy.contains(user));
        QCOMPARE(Test::readFile(folder + u'/' + copy), QByteArray("local edit"));
        const QString copyPath = QDir(_local->path()).relativeFilePath(folder + u'/' + copy);
        QCOMPARE(_journal->conflictRecord(copyPath.toUtf8()).basePath, name.toUtf8());
        QCOMPARE(QFileInfo::exists(serverFolder() + u'/' + copyPath), uploads);
        // No temporary file is left beside them.
        QCOMPARE(QDir(folder).entryList({u".*.~*"_qs}, QDir::Files | QDir::Hidden), QStringList());

        QVERIFY(_server.clearRequestLog());
        Run later = runSync();
        QVERIFY2(later.success, qPrintable(later.errors.join(u'\n')));
        QCOMPARE(later.totalFiles, 0);
        QCOMPARE(Test::readFile(folder + u'/' + copy), QByteArray("local edit"));
        QCOMPARE(Test::readFile(serverFolder() + u'/' + name), QByteArray("remote edit"));
    }

    // A conflict copy takes a free name whatever holds the one it would get: another copy of the same run cut to
    // the same name, a user's file of that name, an earlier copy of the same second. Nothing is replaced, every
    // version stays, and the folder settles.
    void conflictCopyTakesAFreeName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("uploads");
        for (const bool uploads : {false, true}) {
            const QString suffix = uploads ? u", conflict uploads"_qs : QString();
            for (const QString &kind :
                {u"two long names cut to one copy name"_qs, u"a user's file of the copy's name"_qs, u"an earlier copy of the same second"_qs}) {
                QTest::newRow(qPrintable(kind + suffix)) << kind << uploads;
            }
        }
    }
    void conflictCopyTakesAFreeName()
    {
        QFETCH(QString, kind);
        QFETCH(bool, uploads);
        const QString user = uploads ? u"\u00C5sa"_qs : QString();
        const auto restore = conflictUploads(uploads, user);
        // Names of 254 bytes that differ only in their last letter before the extension.
        const QStringList names = kind.startsWith(u"two long names"_qs)
            ? QStringList{QString(249, u'n') + u"1.txt"_qs, QString(249, u'n') + u"2.txt"_qs}
            : QStringList{u"dup.txt"_qs};
        const auto content = [](const char *what, const QString &name) -> QByteArray { return QByteArray(what) + ' ' + name.right(5).toUtf8(); };
        for (const QString &name : names) {
            QVERIFY(!_server.putRemoteFile(personal, name, content("original", name)).isEmpty());
        }
        QVERIFY(runSync().success);

        // The local edits are of one second, so their copies' names are computed alike.
        const qint64 editTime = QDateTime::currentSecsSinceEpoch() - 3600;
        const QString firstCopy = Utility::makeConflictFileName(names.first(), Utility::qDateTimeFromTime_t(editTime), user);
        if (kind.startsWith(u"a user's file"_qs)) {
            QVERIFY(Test::writeFile(localRoot() + firstCopy, "the user's own"));
        }
        for (const QString &name : names) {
            QVERIFY(Test::writeFile(localRoot() + name, content("local edit", name)));
            QVERIFY(FileSystem::setModTime(FileSystem::toFilesystemPath(localRoot() + name), editTime));
            QVERIFY(!_server.putRemoteFile(personal, name, content("remote edit", name)).isEmpty());
        }
        QByteArray serverContent = content("remote edit", names.first());
        if (kind.startsWith(u"an earlier copy"_qs)) {
            Run first = runSync();
            QVERIFY2(first.success, qPrintable(first.errors.join(u'\n')));
            QCOMPARE(Test::readFile(localRoot() + firstCopy), content("local edit", names.first()));
            // The copy put back in place of the file, as cp -p does, and another edit on the server.
            QVERIFY(QFile::remove(localRoot() + names.first()));
            QVERIFY(QFile::copy(localRoot() + firstCopy, localRoot() + names.first()));
            QVERIFY(FileSystem::setModTime(FileSystem::toFilesystemPath(localRoot() + names.first()), editTime));
            serverContent = content("second remote edit", names.first());
            QVERIFY(!_server.putRemoteFile(personal, names.first(), serverContent).isEmpty());
        }
        const auto conflictNamed = [this] {
            auto entries = tree(_local->path());
            entries.removeIf([](const auto &entry) { return !Utility::isConflictFile(entry.key()); });
            return entries;
        };
        const auto before = conflictNamed();

        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(run.result.numNewConflictItems(), names.size());
        for (const QString &name : names) {
            const QByteArray expected = name == names.first() ? serverContent : content("remote edit", name);
            QCOMPARE(Test::readFile(localRoot() + name), expected);
            QCOMPARE(Test::readFile(serverFolder() + u'/' + name), expected);
        }
        // What held a copy's name still holds what it did; each new copy took a name of its own, within the
        // limit, and its record names the file it came from.
        auto copies = conflictNamed();
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QCOMPARE(copies.take(it.key()), it.value());
        }
        QCOMPARE(copies.size(), names.size());
        QSet<QString> bases;
        for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
            QVERIFY(it.key().toUtf8().size() <= 255);
            const QString base = QString::fromUtf8(_journal->conflictRecord(it.key().toUtf8()).basePath);
            QVERIFY2(names.contains(base), qPrintable(it.key()));
            QCOMPARE(it.value(), content("local edit", base));
            bases.insert(base);
            QCOMPARE(QFileInfo::exists(serverFolder() + u'/' + it.key()), uploads);
        }
        QCOMPARE(bases.size(), names.size());
        if (uploads) {
            QCOMPARE(tree(_local->path()), tree(serverFolder()));
        }
        expectNoTransfers();
    }

    // Modification times past the end of signed 64-bit nanoseconds (2262-04-11): a file syncs once in
    // either direction with its time, and the next run finds nothing to do.
    void farFutureModificationTimes_data()
    {
        QTest::addColumn<qint64>("mtime");
        QTest::newRow("2261") << qint64(9183110400);
        QTest::newRow("2263") << qint64(9246182400);
        QTest::newRow("2264") << qint64(9277718400);
        QTest::newRow("2300") << qint64(10413792000);
    }
    void farFutureModificationTimes()
    {
        QFETCH(qint64, mtime);

        // Down.
        QVERIFY(!_server.putRemoteFile(personal, u"down.txt"_qs, "from the server", mtime).isEmpty());
        Run down = runSync();
        QVERIFY2(down.success, qPrintable(down.errors.join(u'\n')));
        QCOMPARE(localMtime(u"down.txt"_qs), mtime);
        QCOMPARE(_journal->getFileRecord(u"down.txt"_qs).modtime(), mtime);
        expectIdleRun();

        // Moved on the server, it is moved here too, not fetched again.
        QVERIFY(!_server.moveRemote(personal, u"down.txt"_qs, u"moved.txt"_qs).isEmpty());
        QVERIFY(_server.clearRequestLog());
        Run moved = runSync();
        QVERIFY2(moved.success, qPrintable(moved.errors.join(u'\n')));
        QCOMPARE(moved.result.numRenamedItems(), 1);
        QVERIFY(!requestsOfRun().join(u'\n').contains(u"GET"_qs));
        QCOMPARE(localMtime(u"moved.txt"_qs), mtime);
        expectIdleRun();

        // Up.
        QVERIFY(Test::writeFile(localRoot() + u"up.txt"_qs, "from here"));
        QVERIFY(setLocalMtime(u"up.txt"_qs, mtime));
        Run up = runSync();
        QVERIFY2(up.success, qPrintable(up.errors.join(u'\n')));
        QCOMPARE(Test::readFile(serverFolder() + u"/up.txt"_qs), QByteArray("from here"));
        QCOMPARE(_server.metadata(personal, u"up.txt"_qs)[u"mtime"_qs].toInteger(), mtime);
        QCOMPARE(localMtime(u"up.txt"_qs), mtime);
        QCOMPARE(_journal->getFileRecord(u"up.txt"_qs).modtime(), mtime);
        expectSettlingRun({});
        expectIdleRun();
    }

    // Modification times before 1970 (archives unpacked west of UTC give them): a file syncs once with its time,
    // down, up with PUT and with TUS, and the next run finds nothing to do. A server that takes no time before
    // 1970 still gets the content, with the nearest time it takes; the local file keeps its own.
    void modificationTimesBefore1970_data()
    {
        QTest::addColumn<qint64>("mtime");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("refused");
        const QList<QPair<const char *, qint64>> times{{"-1", -1}, {"1969", -14182940}, {"1901", -2147472000}};
        for (const auto &[name, mtime] : times) {
            QTest::addRow("down %s", name) << mtime << u"down"_qs << false;
            for (const QString &way : {u"put"_qs, u"tus"_qs}) {
                QTest::addRow("%s %s", qPrintable(way), name) << mtime << way << false;
                QTest::addRow("%s %s, refused by the server", qPrintable(way), name) << mtime << way << true;
            }
        }
    }
    void modificationTimesBefore1970()
    {
        QFETCH(qint64, mtime);
        QFETCH(QString, way);
        QFETCH(bool, refused);

        if (way == u"down"_qs) {
            QVERIFY(!_server.putRemoteFile(personal, u"old.txt"_qs, "from the server", mtime).isEmpty());
            Run down = runSync();
            QVERIFY2(down.success, qPrintable(down.errors.join(u'\n')));
            QCOMPARE(Test::readFile(localRoot() + u"old.txt"_qs), QByteArray("from the server"));
            QCOMPARE(localMtime(u"old.txt"_qs), mtime);
            QCOMPARE(_journal->getFileRecord(u"old.txt"_qs).modtime(), mtime);
            expectIdleRun();
            return;
        }

        if (way == u"put"_qs) {
            uploadWithoutTus();
        }
        const auto restore = qScopeGuard([this] { QVERIFY(_server.configure({{u"earliestMtime"_qs, QJsonValue::Null}})); });
        if (refused) {
            QVERIFY(_server.configure({{u"earliestMtime"_qs, 0}}));
        }
        QVERIFY(Test::writeFile(localRoot() + u"old.txt"_qs, "from here"));
        QVERIFY(setLocalMtime(u"old.txt"_qs, mtime));
        QVERIFY(_server.clearRequestLog());
        Run up = runSync();
        QVERIFY2(up.success, qPrintable(up.errors.join(u'\n')));
        QCOMPARE(up.item(u"old.txt"_qs)->_status, SyncFileItem::Success);

        // Each upload request of the run, with its answer: a refused time is sent once more as 1970.
        const QString upload = way == u"put"_qs ? u"PUT"_qs : u"POST"_qs;
        QStringList uploads;
        for (const auto &entry : _server.requestLog()) {
            const QString method = entry[u"method"_qs].toString();
            if (method == u"PUT"_qs || method == u"POST"_qs || method == u"PATCH"_qs) {
                uploads << method + u' ' + QString::number(entry[u"status"_qs].toInt());
            }
        }
        const QStringList expected = refused ? QStringList{upload + u" 400"_qs, upload + u" 201"_qs} : QStringList{upload + u" 201"_qs};
        QCOMPARE(uploads, expected);

        QCOMPARE(Test::readFile(serverFolder() + u"/old.txt"_qs), QByteArray("from here"));
        QCOMPARE(_server.metadata(personal, u"old.txt"_qs)[u"mtime"_qs].toInteger(), refused ? 0 : mtime);
        QCOMPARE(localMtime(u"old.txt"_qs), mtime);
        const auto record = _journal->getFileRecord(u"old.txt"_qs);
        QCOMPARE(record.modtime(), mtime);
        QCOMPARE(record.etag(), _server.metadata(personal, u"old.txt"_qs)[u"etag"_qs].toString());
        expectSettlingRun({});
        expectIdleRun();
    }

    // Only temporary files that the journal names as made by a download are removed as left over; a user's
    // files of the same shape stay, also one that was a synced file renamed to such a name.
    void leftoverDownloadTmpFilesGoUsersFilesOfTheShapeStay()
    {
        _engine->setIgnoreHiddenFiles(false);
        QVERIFY(runSync().success);
        // A download stopped half way, of a file the server then deletes.
        QVERIFY(!_server.putRemoteFile(personal, u"dir/big.bin"_qs, QByteArray(3 * 1000 * 1000, 'b')).isEmpty());
        QVERIFY(_server.addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u"/big\\.bin$"_qs}, {u"stallAfterBytes"_qs, 200000}}) > 0);
        const auto stoppedTmpFiles = [this] { return QDir(localRoot() + u"dir"_qs).entryList({u".big.bin.~*"_qs}, QDir::Files | QDir::Hidden); };
        QSignalSpy finished(_engine.get(), &SyncEngine::finished);
        _engine->startSync();
        QTRY_COMPARE_WITH_TIMEOUT(stoppedTmpFiles().size(), 1, 30000);
        const QString stopped = u"dir/"_qs + stoppedTmpFiles().first();
        _engine->abort(u"stopped"_qs);
        QCOMPARE(finished.count(), 1);
        QVERIFY(_server.clearFaults());
        QVERIFY(_server.deleteRemote(personal, u"dir/big.bin"_qs));
        // Files the user named so, never seen by the journal.
        const QStringList users{u".budget.xlsx.~1f"_qs, u"dir/.letter.odt.~deadbeef"_qs, u"dir/sub/.deep.txt.~abc"_qs};
        for (const QString &path : users) {
            QVERIFY(Test::writeFile(localRoot() + path, "mine"));
        }
        // A synced file renamed to the shape: the server's copy goes as for any rename to an excluded name, the
        // local one stays.
        QVERIFY(QFile::rename(localRoot() + u"dir/b.txt"_qs, localRoot() + u"dir/.b.txt.~1"_qs));
        // Temporary files of stopped downloads whose records are gone: the journal still names them.
        QVERIFY(_journal->open());
        const QStringList made{u".ghost.txt.~1f2e"_qs, u"dir/sub/.c2.txt.~abcdef12"_qs};
        for (const QString &path : made) {
            QVERIFY(Test::writeFile(localRoot() + path, "partial"));
            _journal->recordDownloadTmpFile(path);
        }
        _journal->commit(u"test"_qs, false);

        Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QVERIFY(!QFileInfo::exists(localRoot() + stopped));
        QVERIFY(!QFileInfo::exists(localRoot() + u"dir/big.bin"_qs));
        for (const QString &path : made) {
            QVERIFY2(!QFileInfo::exists(localRoot() + path), qPrintable(path));
        }
        for (const QString &path : users) {
            QCOMPARE(Test::readFile(localRoot() + path), QByteArray("mine"));
        }
        QCOMPARE(Test::readFile(localRoot() + u"dir/.b.txt.~1"_qs), QByteArray("beta"));
        QVERIFY(!QFileInfo::exists(serverFolder() + u"/dir/b.txt"_qs));

        // Nor later, with hidden files left out.
        _engine->setIgnoreHiddenFiles(true);
        QVERIFY(runSync().success);
        for (const QString &path : users) {
            QCOMPARE(Test::readFile(localRoot() + path), QByteArray("mine"));
        }
        QCOMPARE(Test::readFile(localRoot() + u"dir/.b.txt.~1"_qs), QByteArray("beta"));
        QCOMPARE(_journal->downloadTmpFiles().value_or(QStringList{u"unreadable"_qs}), QStringList());
    }

    void stoppedDownloadInAFolderMovedOnBothSides_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("movedOnTheServer");
        QTest::newRow("moved here, gone from its place on the server") << u"dir"_qs << true;
        QTest::newRow("the same, two levels down") << u"dir/sub"_qs << true;
        QTest::newRow("moved here only") << u"dir/sub"_qs << false;
    }

    // A download stops half way; then the user moves its folder while the server moves it elsewhere, so the
    // folder goes up as new: the temporary file it holds is removed all the same, at its new place.
    void stoppedDownloadInAFolderMovedOnBothSides()
    {
        QFETCH(QString, folder);
        QFETCH(bool, movedOnTheServer);
        QVERIFY(runSync().success);
        QVERIFY(!_server.putRemoteFile(personal, folder + u"/big.bin"_qs, QByteArray(3 * 1000 * 1000, 'b')).isEmpty());
        QVERIFY(_server.addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u"/big\\.bin$"_qs}, {u"stallAfterBytes"_qs, 200000}}) > 0);
        const auto tmpFilesBelow = [this](const QString &top) {
            QStringList found;
            QDirIterator it(localRoot() + top, {u".big.bin.~*"_qs}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                found << it.next();
            }
            return found;
        };
        QSignalSpy finished(_engine.get(), &SyncEngine::finished);
        _engine->startSync();
        QTRY_COMPARE_WITH_TIMEOUT(tmpFilesBelow(folder).size(), 1, 30000);
        _engine->abort(u"stopped"_qs);
        QCOMPARE(finished.count(), 1);
        QVERIFY(_server.clearFaults());

        QVERIFY(QDir(localRoot()).rename(u"dir"_qs, u"moved"_qs));
        if (movedOnTheServer) {
            QVERIFY(!_server.moveRemote(personal, u"dir"_qs, u"elsewhere"_qs).isEmpty());
        }
        for (int i = 0; i < 3; ++i) {
            _journal->wipeErrorBlacklist();
            runSync();
        }
        QCOMPARE(tmpFilesBelow(QString()), QStringList());
        QCOMPARE(_journal->downloadTmpFiles().value_or(QStringList{u"unreadable"_qs}), QStringList());
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    // An entry of a listing whose href has a "." or ".." segment (also encoded) names nothing in the folder: it
    // is left out, nothing is written outside the folder, and everything else syncs.
    void oddListingEntryIsSkipped_data()
    {
        QTest::addColumn<QString>("entry");
        for (const char *entry : {".", "..", "./", "../", "%2E%2E/", "sub%2F..%2F..%2Fescape.txt", "../elsewhere.txt", "%2e/../../x.txt"}) {
            QTest::newRow(entry) << QString::fromLatin1(entry);
        }
    }
    void oddListingEntryIsSkipped()
    {
        QFETCH(QString, entry);
        QVERIFY(!_server.putRemoteFile(personal, u"dir/odd/real.txt"_qs, "real").isEmpty());
        QVERIFY(_server.addFault({{u"method"_qs, u"PROPFIND"_qs}, {u"path"_qs, u"/dir/odd/?$"_qs}, {u"times"_qs, u"always"_qs},
                    {u"extraEntries"_qs, QJsonArray{entry}}})
            > 0);
        // Where the odd names would land, resolved from the folder: inside the root and beside it.
        const QString outside = QFileInfo(_local->path()).absolutePath() + u'/';
        const QStringList escapes{localRoot() + u"escape.txt"_qs, localRoot() + u"dir/escape.txt"_qs, localRoot() + u"dir/elsewhere.txt"_qs,
            localRoot() + u"dir/x.txt"_qs, outside + u"escape.txt"_qs, outside + u"elsewhere.txt"_qs};
        const auto nothingEscaped = [&escapes] {
            return std::none_of(escapes.cbegin(), escapes.cend(), [](const QString &path) { return QFileInfo::exists(path); });
        };

        Run first = runSync();
        QVERIFY2(first.success, qPrintable(first.errors.join(u'\n')));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QCOMPARE(Test::readFile(localRoot() + u"dir/odd/real.txt"_qs), QByteArray("real"));
        QVERIFY(nothingEscaped());

        // Changes below and beside the folder still go both ways.
        QTest::qSleep(1100);
        QVERIFY(!_server.putRemoteFile(personal, u"dir/odd/real.txt"_qs, "real, changed").isEmpty());
        QVERIFY(Test::writeFile(localRoot() + u"dir/odd/new.txt"_qs, "new here"));
        Run second = runSync();
        QVERIFY2(second.success, qPrintable(second.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + u"dir/odd/real.txt"_qs), QByteArray("real, changed"));
        QCOMPARE(Test::readFile(serverFolder() + u"/dir/odd/new.txt"_qs), QByteArray("new here"));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QVERIFY(nothingEscaped());
    }

    // An href whose dot segments lead to an entry below the folder may stand for a real one: the listing is
    // refused as before, and nothing is deleted on either side.
    void listingEntryLeadingBelowTheFolderIsRefused()
    {
        QVERIFY(!_server.putRemoteFile(personal, u"dir/odd/real.txt"_qs, "real").isEmpty());
        QVERIFY(runSync().success);
        QVERIFY(_server.addFault({{u"method"_qs, u"PROPFIND"_qs}, {u"path"_qs, u"/dir/odd/?$"_qs}, {u"times"_qs, u"always"_qs},
                    {u"extraEntries"_qs, QJsonArray{u"./real.txt"_qs}}})
            > 0);
        QVERIFY(!_server.putRemoteFile(personal, u"dir/odd/new.txt"_qs, "new").isEmpty());
        Run refused = runSync();
        QVERIFY(!refused.success);
        QVERIFY2(refused.errors.join(u'\n').contains(u"which is not below the requested path"_qs), qPrintable(refused.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + u"dir/odd/real.txt"_qs), QByteArray("real"));
        QCOMPARE(Test::readFile(serverFolder() + u"/dir/odd/real.txt"_qs), QByteArray("real"));

        QVERIFY(_server.clearFaults());
        QVERIFY(runSync().success);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    // ---- A folder deleted on one side while the other side changes something below it

    // The folder X, its chain of sub-folders and, beside the way down on every level, what nobody changed; Y
    // holds what the other side moves in.
    static QString folderAtDepth(int depth)
    {
        const QStringList names{u"X"_qs, u"sub"_qs, u"deep"_qs, u"more"_qs};
        return names.mid(0, depth).join(u'/');
    }

    bool resetForDeletedFolder()
    {
        return _server.reset({{personal,
            {{u"X/keep.txt"_qs, "x"}, {u"X/other/o.txt"_qs, "o"}, {u"X/sub/keep.txt"_qs, "sub"}, {u"X/sub/deep/keep.txt"_qs, "deep"},
                {u"X/sub/deep/more/keep.txt"_qs, "more"}, {u"X/edit.txt"_qs, "original"}, {u"X/sub/edit.txt"_qs, "original"},
                {u"X/sub/deep/edit.txt"_qs, "original"}, {u"Y/src.txt"_qs, "moved content"}, {u"Y/srcdir/inner.txt"_qs, "inner content"},
                {u"Y/stay.txt"_qs, "stay"}, {u"A/srcdir/inner.txt"_qs, "inner content"}, {u"A/stay.txt"_qs, "stay"}}}});
    }

    // Uploads and downloads leave folders with new ETags: a run may list them; then nothing is left to do.
    void expectNothingLeftAfter(const QStringList &changedFolders)
    {
        expectSettlingRun(changedFolders);
        expectIdleRun();
    }

    // An entry the client leaves alone is reported again by every run, which does nothing else.
    void expectOnlyIgnoredAfter(const QString &ignored)
    {
        const auto local = tree(_local->path());
        const auto remote = tree(serverFolder());
        for (int i = 0; i < 2; ++i) {
            QVERIFY(_server.clearRequestLog());
            const Run again = runSync();
            QVERIFY2(again.success, qPrintable(again.errors.join(u'\n')));
            for (const auto &item : std::as_const(again.completed)) {
                QVERIFY2(item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_IGNORE && item->destination() == ignored,
                    qPrintable(item->destination()));
            }
            for (const QString &request : requestsOfRun()) {
                QVERIFY2(request.startsWith(u"PROPFIND "_qs), qPrintable(request));
            }
            QCOMPARE(tree(_local->path()), local);
            QCOMPARE(tree(serverFolder()), remote);
        }
    }

    void changeBelowADeletedFolderIsKept_data()
    {
        QTest::addColumn<bool>("deletedLocally");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("kind");
        const QStringList bothSides{u"new file"_qs, u"edited file"_qs, u"new folder"_qs, u"file moved in"_qs, u"folder moved in"_qs,
            u"folder moved in from a folder sorting first"_qs};
        for (const bool deletedLocally : {true, false}) {
            QStringList kinds = bothSides;
            if (!deletedLocally) {
                kinds << u"conflict copy"_qs << u"excluded file"_qs;
            }
            for (int depth = 1; depth <= 3; ++depth) {
                for (const QString &kind : std::as_const(kinds)) {
                    QTest::addRow("deleted %s, %s at depth %d", deletedLocally ? "here" : "on the server", qPrintable(kind), depth)
                        << deletedLocally << depth << kind;
                }
            }
        }
    }

    void changeBelowADeletedFolderIsKept()
    {
        QFETCH(bool, deletedLocally);
        QFETCH(int, depth);
        QFETCH(QString, kind);
        QVERIFY(resetForDeletedFolder());
        QVERIFY(runSync().success);
        const auto before = tree(serverFolder());
        QCOMPARE(tree(_local->path()), before);

        // What both sides hold afterwards: X only along the way to the change, and the change itself.
        const QString folder = folderAtDepth(depth);
        QMap<QString, QByteArray> expected;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!it.key().startsWith(u"X/"_qs)) {
                expected.insert(it.key(), it.value());
            }
        }
        QStringList path;
        for (int level = 1; level <= depth; ++level) {
            expected.insert(folderAtDepth(level) + u'/', {});
            path << folderAtDepth(level);
        }
        const bool ignoredEntry = kind == u"conflict copy"_qs || kind == u"excluded file"_qs;
        QString changed;
        QByteArray content;
        const auto otherSideWrites = [&](const QString &file, const QByteArray &data) {
            return deletedLocally ? !_server.putRemoteFile(personal, file, data).isEmpty() : Test::writeFile(localRoot() + file, data);
        };
        const auto otherSideMoves = [&](const QString &from, const QString &to) {
            return deletedLocally ? !_server.moveRemote(personal, from, to).isEmpty() : QDir(localRoot()).rename(from, to);
        };

        if (deletedLocally) {
            QVERIFY(QDir(localRoot() + u"X"_qs).removeRecursively());
        } else {
            QVERIFY(_server.deleteRemote(personal, u"X"_qs));
        }
        if (kind == u"new file"_qs) {
            changed = folder + u"/new.txt"_qs;
            content = "new content";
            QVERIFY(otherSideWrites(changed, content));
        } else if (kind == u"edited file"_qs) {
            changed = folder + u"/edit.txt"_qs;
            content = "edited content";
            QVERIFY(otherSideWrites(changed, content));
        } else if (kind == u"new folder"_qs) {
            changed = folder + u"/newdir/inner.txt"_qs;
            content = "new content";
            if (deletedLocally) {
                QVERIFY(!_server.makeRemoteFolder(personal, folder + u"/newdir"_qs).isEmpty());
            } else {
                QVERIFY(QDir().mkpath(localRoot() + folder + u"/newdir"_qs));
            }
            QVERIFY(otherSideWrites(changed, content));
            expected.insert(folder + u"/newdir/"_qs, {});
            path << folder + u"/newdir"_qs;
        } else if (kind == u"file moved in"_qs) {
            changed = folder + u"/moved.txt"_qs;
            content = "moved content";
            QVERIFY(otherSideMoves(u"Y/src.txt"_qs, changed));
            expected.remove(u"Y/src.txt"_qs);
        } else if (kind.startsWith(u"folder moved in"_qs)) {
            // The source's folder is walked before or after the deleted one.
            const QString source = kind == u"folder moved in"_qs ? u"Y/srcdir"_qs : u"A/srcdir"_qs;
            changed = folder + u"/moveddir/inner.txt"_qs;
            content = "inner content";
            QVERIFY(otherSideMoves(source, folder + u"/moveddir"_qs));
            expected.remove(source + u'/');
            expected.remove(source + u"/inner.txt"_qs);
            expected.insert(folder + u"/moveddir/"_qs, {});
            path << folder + u"/moveddir"_qs;
        } else if (kind == u"conflict copy"_qs) {
            changed = folder + u"/edit (conflicted copy 2026-12-01 101010).txt"_qs;
            content = "the version a conflict kept";
            QVERIFY(Test::writeFile(localRoot() + changed, content));
        } else {
            changed = folder + u"/notes.txt~"_qs;
            content = "excluded";
            QVERIFY(Test::writeFile(localRoot() + changed, content));
        }
        expected.insert(changed, content);

        QVERIFY(_server.clearRequestLog());
        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(tree(_local->path()), expected);
        if (ignoredEntry) {
            // The entry stays here with the folders that hold it; the server's deletion stands for the rest.
            for (const QString &folderOnTheWay : std::as_const(path)) {
                expected.remove(folderOnTheWay + u'/');
            }
            expected.remove(changed);
            QCOMPARE(tree(serverFolder()), expected);
        } else {
            QCOMPARE(tree(serverFolder()), expected);
        }
        if (kind.contains(u"moved in"_qs)) {
            // Carried out as a move on the side that did not make it, not as a copy.
            const QStringList requests = requestsOfRun();
            if (deletedLocally) {
                QVERIFY2(!requests.contains(u"GET "_qs + changed), qPrintable(requests.join(u", "_qs)));
            } else {
                QVERIFY2(!requests.contains(u"PUT "_qs + changed), qPrintable(requests.join(u", "_qs)));
            }
        }
        path << u"Y"_qs << u"A"_qs;
        if (ignoredEntry) {
            expectOnlyIgnoredAfter(changed);
        } else {
            expectNothingLeftAfter(path);
        }
        QCOMPARE(Test::readFile(localRoot() + changed), content);
    }

    // A folder deleted on one side and kept on the other only for what stays there (a conflict copy, an excluded
    // file, an entry that cannot be synchronised) is known to be gone from the side that deleted it: a file put
    // into it later makes it again there, and nothing held back elsewhere in the same top-level folder waits for it.
    void folderKeptForWhatStaysIsMadeAgainForANewFile_data()
    {
        QTest::addColumn<bool>("deletedOnServer");
        QTest::addColumn<QString>("kind");
        // The folder one side deletes, and the one below it that holds what stays.
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("holder");
        // The same side deletes the folder above the deleted one in a later run.
        QTest::addColumn<bool>("parentToo");
        const QString top = u"P/A/X"_qs;
        const QString deep = u"P/A/X/S/T"_qs;
        const QString lower = u"P/K/A/X"_qs;
        QTest::newRow("deleted on the server, conflict copy here") << true << u"conflict copy"_qs << top << top << false;
        QTest::newRow("deleted on the server, conflict copy here two levels down") << true << u"conflict copy"_qs << top << deep << false;
        QTest::newRow("deleted on the server, conflict copy here two levels down, then its parent")
            << true << u"conflict copy"_qs << lower << lower + u"/S/T"_qs << true;
        QTest::newRow("deleted on the server, excluded file here") << true << u"excluded file"_qs << top << top << false;
        QTest::newRow("deleted on the server, excluded file here two levels down") << true << u"excluded file"_qs << top << deep << false;
        QTest::newRow("deleted on the server, socket here") << true << u"socket"_qs << top << top << false;
        QTest::newRow("deleted here, conflict copy on the server") << false << u"conflict copy"_qs << top << top << false;
        QTest::newRow("deleted here, conflict copy on the server, then its parent") << false << u"conflict copy"_qs << lower << lower << true;
        QTest::newRow("deleted here, conflict copy on the server two levels down") << false << u"conflict copy"_qs << top << deep << false;
        QTest::newRow("deleted here, excluded file on the server") << false << u"excluded file"_qs << top << top << false;
    }

    void folderKeptForWhatStaysIsMadeAgainForANewFile()
    {
        QFETCH(bool, deletedOnServer);
        QFETCH(QString, kind);
        QFETCH(QString, deleted);
        QFETCH(QString, holder);
        QFETCH(bool, parentToo);
        const QString parent = deleted.section(u'/', 0, -2);
        const QString edited = holder + u"/f.txt"_qs;
        QVERIFY(_server.reset({{personal, {{edited, "base"}, {u"P/B/Y/g.txt"_qs, "g"}, {u"P/B/h.txt"_qs, "h"}}}}));
        QVERIFY(runSync().success);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));

        // What stays on the side that keeps the folder.
        QString kept;
        if (kind == u"conflict copy"_qs && deletedOnServer) {
            QVERIFY(Test::writeFile(localRoot() + edited, "edited here"));
            QVERIFY(!_server.putRemoteFile(personal, edited, "edited on the server").isEmpty());
            QVERIFY(runSync().success);
            const QStringList copies = QDir(localRoot() + holder).entryList(QDir::Files);
            for (const QString &name : copies) {
                if (Utility::isConflictFile(name)) {
                    kept = holder + u'/' + name;
                }
            }
            QVERIFY2(!kept.isEmpty(), qPrintable(copies.join(u", "_qs)));
            QCOMPARE(Test::readFile(localRoot() + kept), QByteArray("edited here"));
        } else if (kind == u"socket"_qs) {
            kept = holder + u"/sock"_qs;
            QVERIFY(makeLocalEntry(QFile::encodeName(kept), kind));
        } else {
            kept = holder + (kind == u"conflict copy"_qs ? u"/f (conflicted copy 2026-12-01 101010).txt"_qs : u"/notes.txt~"_qs);
            QVERIFY(deletedOnServer ? Test::writeFile(localRoot() + kept, "stays") : !_server.putRemoteFile(personal, kept, "stays").isEmpty());
        }

        // One side deletes the folder; the other keeps it with what stays, and nothing else.
        const auto deleteOnOneSide = [&](const QString &folder) {
            return deletedOnServer ? _server.deleteRemote(personal, folder) : QDir(localRoot() + folder).removeRecursively();
        };
        QVERIFY(deleteOnOneSide(deleted));
        Run keep = runSync();
        QVERIFY2(keep.success, qPrintable(keep.errors.join(u'\n')));
        const QString keeper = deletedOnServer ? localRoot() : serverFolder() + u'/';
        const QString other = deletedOnServer ? serverFolder() + u'/' : localRoot();
        QVERIFY(QFileInfo::exists(keeper + kept));
        QVERIFY(!QFileInfo::exists(keeper + edited));
        QVERIFY(!QFileInfo::exists(other + deleted));
        if (parentToo) {
            // The kept folder holds nothing to sync: it does not bring its parent back either.
            QVERIFY(deleteOnOneSide(parent));
            Run again = runSync();
            QVERIFY2(again.success, qPrintable(again.errors.join(u'\n')));
            QVERIFY(QFileInfo::exists(keeper + kept));
            QVERIFY(!QFileInfo::exists(other + parent));
        }

        // A new file in the kept folder, and a deletion elsewhere in the same top-level folder.
        const QString added = holder + u"/new.txt"_qs;
        if (deletedOnServer) {
            QVERIFY(Test::writeFile(localRoot() + added, "new"));
            QVERIFY(_server.deleteRemote(personal, u"P/B/Y"_qs));
        } else {
            QVERIFY(!_server.putRemoteFile(personal, added, "new").isEmpty());
            QVERIFY(QDir(localRoot() + u"P/B/Y"_qs).removeRecursively());
            // As the desktop program runs after its watcher saw only that deletion.
            _engine->setLocalDiscoveryOptions(SyncEngine::Partial, {u"P/B/Y"_qs});
        }
        QVERIFY(_server.clearRequestLog());
        Run run = runSync();
        // Nothing failed in P: its folder deletion is not held back.
        QVERIFY(!QFileInfo::exists(localRoot() + u"P/B/Y"_qs));
        QVERIFY(!QFileInfo::exists(serverFolder() + u"/P/B/Y"_qs));
        QCOMPARE(Test::readFile(localRoot() + added), QByteArray("new"));
        QCOMPARE(Test::readFile(serverFolder() + u'/' + added), QByteArray("new"));
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        if (deletedOnServer) {
            // Made again from the deleted folder down to the new file, and nothing above.
            const QStringList requests = requestsOfRun();
            for (QString folder = holder; folder != u"P"_qs; folder = folder.section(u'/', 0, -2)) {
                const bool made = requests.contains(u"MKCOL "_qs + folder) || requests.contains(u"MKCOL "_qs + folder + u'/');
                QVERIFY2(made == (folder.startsWith(deleted) || (parentToo && folder == parent)), qPrintable(requests.join(u", "_qs)));
            }
        }
        // Both sides alike but for what stays on one of them.
        auto local = tree(_local->path());
        auto remote = tree(serverFolder());
        (deletedOnServer ? local : remote).remove(kept);
        QCOMPARE(local, remote);
        QVERIFY(local.contains(added));
        QVERIFY(!local.contains(edited));

        // The folders that the run changed may be listed once; then nothing is left to do.
        QVERIFY(_server.clearRequestLog());
        Run settle = runSync();
        QVERIFY2(settle.success, qPrintable(settle.errors.join(u'\n')));
        for (const auto &item : std::as_const(settle.completed)) {
            QVERIFY2(item->destination() == kept || (item->isDirectory() && item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA),
                qPrintable(item->destination()));
        }
        for (const QString &request : requestsOfRun()) {
            QVERIFY2(request.startsWith(u"PROPFIND "_qs), qPrintable(request));
        }
        expectOnlyIgnoredAfter(kept);
    }

    // A folder moved out of a folder that is then deleted, on either side, is moved, not copied.
    void folderMovedOutOfADeletedFolderIsMoved_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<int>("depth");
        for (const bool onServer : {false, true}) {
            for (int depth = 1; depth <= 3; ++depth) {
                QTest::addRow("%s, depth %d", onServer ? "on the server" : "here", depth) << onServer << depth;
            }
        }
    }

    void folderMovedOutOfADeletedFolderIsMoved()
    {
        QFETCH(bool, onServer);
        QFETCH(int, depth);
        QVERIFY(resetForDeletedFolder());
        QVERIFY(runSync().success);

        const QString from = folderAtDepth(depth + 1);
        const QString to = u"Z/"_qs + from.section(u'/', -1);
        auto expected = tree(serverFolder());
        for (const QString &key : expected.keys()) {
            if (key.startsWith(from + u'/')) {
                expected.insert(u"Z/"_qs + key.mid(from.size() - from.section(u'/', -1).size()), expected.value(key));
            }
        }
        for (const QString &key : expected.keys()) {
            if (key.startsWith(u"X/"_qs)) {
                expected.remove(key);
            }
        }
        expected.insert(u"Z/"_qs, {});
        if (onServer) {
            QVERIFY(!_server.makeRemoteFolder(personal, u"Z"_qs).isEmpty());
            QVERIFY(!_server.moveRemote(personal, from, to).isEmpty());
            QVERIFY(_server.deleteRemote(personal, u"X"_qs));
        } else {
            QVERIFY(QDir().mkpath(localRoot() + u"Z"_qs));
            QVERIFY(QDir(localRoot()).rename(from, to));
            QVERIFY(QDir(localRoot() + u"X"_qs).removeRecursively());
        }

        QVERIFY(_server.clearRequestLog());
        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(tree(_local->path()), expected);
        QCOMPARE(tree(serverFolder()), expected);
        const QStringList requests = requestsOfRun();
        if (onServer) {
            QVERIFY2(!requests.contains(u"GET "_qs + to + u"/keep.txt"_qs), qPrintable(requests.join(u", "_qs)));
            const auto moved = run.item(to);
            QVERIFY(moved);
            QCOMPARE(moved->instruction(), CSyncEnums::CSYNC_INSTRUCTION_RENAME);
        } else {
            QVERIFY2(requests.contains(u"MOVE "_qs + from), qPrintable(requests.join(u", "_qs)));
            QVERIFY2(!requests.contains(u"PUT "_qs + to + u"/keep.txt"_qs), qPrintable(requests.join(u", "_qs)));
        }
        expectNothingLeftAfter({u"Z"_qs, to});
    }

private:
    // The server lists only these checksum types; none given, all it knows.
    bool listChecksums(const QStringList &types)
    {
        const QStringList all{u"SHA1"_qs, u"MD5"_qs, u"ADLER32"_qs};
        return _server.configure({{u"listedChecksums"_qs, QJsonArray::fromStringList(types.isEmpty() ? all : types)}});
    }

private Q_SLOTS:
    // Both sides look changed, but here only the modification time moved: the server's edit is no conflict.
    // A sum too weak to tell contents apart cannot show that: "bkoia" has the size and ADLER32 sum of "alpha".
    void touchedFileAgainstAServerEdit_data()
    {
        QTest::addColumn<QByteArray>("localContent");
        QTest::addColumn<bool>("conflict");
        QTest::addColumn<QByteArray>("serverEdit");
        QTest::addColumn<QStringList>("listedChecksums");
        const QByteArray edit("alpha, edited on the server");
        QTest::newRow("touched only") << QByteArray("alpha") << false << edit << QStringList();
        QTest::newRow("edited, same size") << QByteArray("ALPHA") << true << edit << QStringList();
        QTest::newRow("touched only, only ADLER32 listed, the server's edit of equal size and sum")
            << QByteArray("alpha") << true << QByteArray("bkoia") << QStringList{u"ADLER32"_qs};
    }

    void touchedFileAgainstAServerEdit()
    {
        QFETCH(QByteArray, localContent);
        QFETCH(bool, conflict);
        QFETCH(QByteArray, serverEdit);
        QFETCH(QStringList, listedChecksums);
        QVERIFY(listChecksums(listedChecksums));
        const auto allListed = qScopeGuard([this] { QVERIFY(listChecksums({})); });
        QVERIFY(runSync().success);
        const QString local = localRoot() + u"a.txt"_qs;
        const qint64 mtime = _journal->getFileRecord(u"a.txt"_qs).modtime();
        QVERIFY(Test::writeFile(local, localContent));
        QVERIFY(FileSystem::setModTime(FileSystem::toFilesystemPath(local), mtime - 3600));
        QVERIFY(!_server.putRemoteFile(personal, u"a.txt"_qs, serverEdit).isEmpty());

        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(Test::readFile(local), serverEdit);
        QCOMPARE(Test::readFile(serverFolder() + u"/a.txt"_qs), serverEdit);
        const QStringList copies = QDir(_local->path()).entryList({u"a (conflicted copy*"_qs}, QDir::Files);
        QCOMPARE(run.result.numNewConflictItems(), conflict ? 1 : 0);
        QCOMPARE(run.result.hasUnresolvedConflicts(), conflict);
        QCOMPARE(copies.size(), conflict ? 1 : 0);
        if (conflict) {
            QCOMPARE(Test::readFile(_local->filePath(copies.first())), localContent);
        } else {
            QCOMPARE(tree(_local->path()), tree(serverFolder()));
            expectIdleRun();
        }
    }

private:
    // Another device changes the server's entry: "put" writes the same bytes again with another time, "time"
    // only moves the time of the server's file, "edit" writes other bytes. Its ETag changes in each case.
    void changeOnTheServer(const QString &change, const QString &name, const QByteArray &content, qint64 mtime)
    {
        if (change == u"time"_qs) {
            QVERIFY(FileSystem::setModTime(FileSystem::toFilesystemPath(serverFolder() + u'/' + name), mtime));
            QVERIFY(_server.control("POST", u"rescan"_qs).value(u"ok"_qs).toBool());
        } else {
            QVERIFY(!_server.putRemoteFile(personal, name, content, mtime).isEmpty());
        }
    }

private Q_SLOTS:
    // The server's content is what was last synchronised, only its time and ETag changed: the local edit is an
    // ordinary upload. A real edit on the server against it stays a conflict.
    void serverTouchAgainstALocalEdit_data()
    {
        QTest::addColumn<QString>("serverChange");
        QTest::addColumn<bool>("conflict");
        QTest::addColumn<QByteArray>("localEdit");
        QTest::addColumn<QStringList>("listedChecksums");
        const QByteArray edit("beta, edited here");
        QTest::newRow("same bytes put again") << u"put"_qs << false << edit << QStringList();
        QTest::newRow("only the time changed") << u"time"_qs << false << edit << QStringList();
        QTest::newRow("real edit of the local edit's size") << u"edit"_qs << true << edit << QStringList();
        // "cdsb" has the size and the ADLER32 sum of "beta": a sum that weak tells nothing of the content.
        QTest::newRow("only the time changed, only ADLER32 listed, an edit of equal size and sum")
            << u"time"_qs << true << QByteArray("cdsb") << QStringList{u"ADLER32"_qs};
    }

    void serverTouchAgainstALocalEdit()
    {
        QFETCH(QString, serverChange);
        QFETCH(bool, conflict);
        QFETCH(QByteArray, localEdit);
        QFETCH(QStringList, listedChecksums);
        QVERIFY(listChecksums(listedChecksums));
        const auto allListed = qScopeGuard([this] { QVERIFY(listChecksums({})); });
        QVERIFY(runSync().success);
        const QString name = u"dir/b.txt"_qs;
        const QString local = localRoot() + name;
        const qint64 mtime = _journal->getFileRecord(name).modtime();
        const QByteArray serverContent = serverChange == u"edit"_qs ? "beta, edited away" : "beta";
        QVERIFY(Test::writeFile(local, localEdit));
        // An edit of the same size within the second of the download would look unchanged.
        QVERIFY(FileSystem::setModTime(FileSystem::toFilesystemPath(local), mtime - 3600));
        changeOnTheServer(serverChange, name, serverContent, mtime - 7200);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(_server.clearRequestLog());

        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        const QStringList copies = QDir(localRoot() + u"dir"_qs).entryList({u"b (conflicted copy*"_qs}, QDir::Files);
        QCOMPARE(run.result.numNewConflictItems(), conflict ? 1 : 0);
        QCOMPARE(copies.size(), conflict ? 1 : 0);
        if (conflict) {
            QCOMPARE(Test::readFile(localRoot() + u"dir/"_qs + copies.first()), localEdit);
            QCOMPARE(Test::readFile(local), serverContent);
            QCOMPARE(Test::readFile(serverFolder() + u'/' + name), serverContent);
            return;
        }
        const QStringList requests = requestsOfRun();
        QVERIFY2(!requests.contains(u"GET "_qs + name), qPrintable(requests.join(u", "_qs)));
        QCOMPARE(Test::readFile(local), localEdit);
        QCOMPARE(Test::readFile(serverFolder() + u'/' + name), localEdit);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        expectSettlingRun({u"dir"_qs});
        expectIdleRun();
    }

    // A mail file whose content is as recorded is not uploaded again; an edit of the same size goes up, also when
    // the record holds only a sum too weak to tell the edit from the recorded content.
    void mailFileEditOfEqualSize_data()
    {
        QTest::addColumn<QByteArray>("localContent");
        QTest::addColumn<QStringList>("listedChecksums");
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("only touched") << QByteArray("beta") << QStringList() << false;
        QTest::newRow("edited") << QByteArray("BETA") << QStringList() << true;
        QTest::newRow("edited to equal size and sum, only ADLER32 listed") << QByteArray("cdsb") << QStringList{u"ADLER32"_qs} << true;
    }

    void mailFileEditOfEqualSize()
    {
        QFETCH(QByteArray, localContent);
        QFETCH(QStringList, listedChecksums);
        QFETCH(bool, uploaded);
        QVERIFY(listChecksums(listedChecksums));
        const auto allListed = qScopeGuard([this] { QVERIFY(listChecksums({})); });
        const QString name = u"dir/mail.eml"_qs;
        QVERIFY(!_server.putRemoteFile(personal, name, "beta").isEmpty());
        QVERIFY(runSync().success);
        const QString local = localRoot() + name;
        const qint64 mtime = _journal->getFileRecord(name).modtime();
        QVERIFY(Test::writeFile(local, localContent));
        QVERIFY(FileSystem::setModTime(FileSystem::toFilesystemPath(local), mtime - 3600));

        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QVERIFY(run.item(name));
        QCOMPARE(run.item(name)->instruction() == CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA, !uploaded);
        QCOMPARE(Test::readFile(serverFolder() + u'/' + name), uploaded ? localContent : QByteArray("beta"));
        QCOMPARE(Test::readFile(local), localContent);
    }

    // Both sides only touched, the contents equal: no download, the records take the new ETags and the local
    // times, and the next run has nothing to do. The journal may hold another checksum type than the server lists.
    void equalContentsTouchedOnBothSides_data()
    {
        QTest::addColumn<QString>("serverChange");
        QTest::addColumn<bool>("md5Records");
        QTest::newRow("same bytes put again") << u"put"_qs << false;
        QTest::newRow("only the time changed") << u"time"_qs << false;
        QTest::newRow("records of another checksum type") << u"put"_qs << true;
    }

    void equalContentsTouchedOnBothSides()
    {
        QFETCH(QString, serverChange);
        QFETCH(bool, md5Records);
        QVERIFY(runSync().success);
        const QStringList names{u"a.txt"_qs, u"dir/b.txt"_qs, u"dir/sub/c.txt"_qs};
        QMap<QString, QString> oldEtags;
        for (const QString &name : names) {
            const QString local = localRoot() + name;
            auto record = _journal->getFileRecord(name);
            QVERIFY(record.isValid());
            QVERIFY(record.checksumHeader().startsWith("SHA1:"));
            if (md5Records) {
                const auto item = SyncFileItem::fromSyncJournalFileRecord(record);
                item->_checksumHeader = "MD5:" + ComputeChecksum::computeNowOnFile(local, CheckSums::Algorithm::MD5);
                record = SyncJournalFileRecord::fromSyncFileItem(*item);
                QVERIFY(_journal->setFileRecord(record));
            }
            oldEtags.insert(name, record.etag());
            QVERIFY(FileSystem::setModTime(FileSystem::toFilesystemPath(local), record.modtime() - 3600));
            changeOnTheServer(serverChange, name, Test::readFile(local), record.modtime() - 7200);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        const auto before = tree(_local->path());
        QVERIFY(_server.clearRequestLog());

        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        const QStringList requests = requestsOfRun();
        for (const QString &request : requests) {
            QVERIFY2(request.startsWith(u"PROPFIND"_qs), qPrintable(requests.join(u", "_qs)));
        }
        QCOMPARE(run.result.numNewConflictItems(), 0);
        QCOMPARE(tree(_local->path()), before);
        QCOMPARE(tree(serverFolder()), before);
        for (const QString &name : names) {
            const auto record = _journal->getFileRecord(name);
            QVERIFY2(record.etag() != oldEtags.value(name), qPrintable(name));
            QCOMPARE(record.modtime(), FileSystem::getModTime(FileSystem::toFilesystemPath(localRoot() + name)));
        }
        expectIdleRun();
    }

    // ----- Changes made while a run goes: each decision is checked again when it is carried out -----
private:
    // Runs the change once, after discovery and before the first job starts.
    void beforePropagation(const std::function<void()> &change)
    {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(_engine.get(), &SyncEngine::aboutToPropagate, this, [connection, change] {
            disconnect(*connection);
            change();
        });
    }

    // Every file below the root by path, without the journal.
    QStringList filesBelow(const QString &root, const QString &folder)
    {
        QStringList files;
        const auto all = tree(root);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (!it.key().endsWith(u'/') && (it.key() == folder || it.key().startsWith(folder + u'/'))) {
                files << it.key();
            }
        }
        return files;
    }

private Q_SLOTS:
    void folderMovedAwayAfterDiscoveryIsNotMadeAgain_data()
    {
        QTest::addColumn<QString>("newFolder");
        QTest::addColumn<QString>("moved");
        QTest::newRow("one level below") << u"N/sub"_qs << u"N"_qs;
        QTest::newRow("two levels below") << u"N/A/sub"_qs << u"N"_qs;
        QTest::newRow("three levels below, a middle folder moved") << u"N/A/B/sub"_qs << u"N/A"_qs;
    }

    // The user moves a folder away after discovery while the run makes a new folder from the server below it:
    // the moved folder is not made again at its old place, and the next runs bring the tree in step.
    void folderMovedAwayAfterDiscoveryIsNotMadeAgain()
    {
        QFETCH(QString, newFolder);
        QFETCH(QString, moved);
        QVERIFY(!_server.putRemoteFile(personal, newFolder.section(u'/', 0, -2) + u"/kept.txt"_qs, "kept").isEmpty());
        QVERIFY(runSync().success);
        QVERIFY(!_server.putRemoteFile(personal, newFolder + u"/f.txt"_qs, "phi").isEmpty());
        const QString target = u"M"_qs;
        bool movedAway = false;
        beforePropagation([&] { movedAway = QDir(localRoot()).rename(moved, target); });
        const Run first = runSync();
        QVERIFY(movedAway);
        QVERIFY2(!QFileInfo::exists(localRoot() + moved), qPrintable(moved + u" was made again"_qs));
        // Not a failure of the folder: it waits for the next run, which the engine asks for at once.
        const auto made = first.item(newFolder);
        QVERIFY(made);
        QCOMPARE(made->_status, SyncFileItem::SoftError);
        QVERIFY(_engine->isAnotherSyncNeeded());
        for (int i = 0; i < 4; ++i) {
            _journal->wipeErrorBlacklist();
            runSync();
        }
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QVERIFY(!QFileInfo::exists(serverFolder() + u"/"_qs + moved));
        const QString movedFile = target + newFolder.mid(moved.size()) + u"/f.txt"_qs;
        QCOMPARE(Test::readFile(localRoot() + movedFile), QByteArray("phi"));
        QVERIFY(runSync().success);
        QVERIFY(_server.clearRequestLog());
        const Run idle = runSync();
        QVERIFY(idle.success);
        QVERIFY(idle.completed.isEmpty());
    }

    void moveIntoAFolderTheOtherSideRemoved_data()
    {
        QTest::addColumn<bool>("movedHere");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("newInSource");
        QTest::addColumn<QString>("alsoRemoved");
        // The moved folder's removal is discovered before the folder it went into; with a new file in it, the
        // removal is one of its entries each.
        for (const bool newInSource : {false, true}) {
            const QString with = newInSource ? u", a new file in the moved folder on the other side"_qs : QString();
            QTest::addRow("moved here, the server removed the target%s", qPrintable(with)) << true << u"P/b-target/moved"_qs << newInSource << QString();
            QTest::addRow("moved here, two levels into the removed folder%s", qPrintable(with))
                << true << u"P/b-target/sub/moved"_qs << newInSource << QString();
            QTest::addRow("moved on the server, removed here%s", qPrintable(with)) << false << u"P/b-target/moved"_qs << newInSource << QString();
            QTest::addRow("moved on the server, two levels into the folder removed here%s", qPrintable(with))
                << false << u"P/b-target/sub/moved"_qs << newInSource << QString();
        }
        // A removed folder whose name starts the moved one's, discovered before it, holds nothing of it.
        QTest::newRow("moved here, the server removed the target and P/a, a new file in the moved folder there")
            << true << u"P/b-target/moved"_qs << true << u"P/a"_qs;
        QTest::newRow("moved on the server, the target and P/a removed here, a new file in the moved folder here")
            << false << u"P/b-target/moved"_qs << true << u"P/a"_qs;
    }

    // One side moves a folder into a folder that the other side removed meanwhile: the move goes through on
    // the other side, with every entry it holds at every depth, and the removed folder comes back for it.
    void moveIntoAFolderTheOtherSideRemoved()
    {
        QFETCH(bool, movedHere);
        QFETCH(QString, target);
        QFETCH(bool, newInSource);
        QFETCH(QString, alsoRemoved);
        const QStringList moved{u"f1.txt"_qs, u"sub/f2.txt"_qs, u"sub/deep/f3.txt"_qs};
        for (const QString &file : moved) {
            QVERIFY(!_server.putRemoteFile(personal, u"P/a-source/"_qs + file, file.toUtf8()).isEmpty());
        }
        QVERIFY(!_server.putRemoteFile(personal, u"P/b-target/sub/kept.txt"_qs, "kept").isEmpty());
        if (!alsoRemoved.isEmpty()) {
            QVERIFY(!_server.putRemoteFile(personal, alsoRemoved + u"/x.txt"_qs, "x").isEmpty());
        }
        QVERIFY(runSync().success);
        QMap<QString, QString> fileIds;
        for (const QString &file : moved) {
            fileIds.insert(file, _server.metadata(personal, u"P/a-source/"_qs + file)[u"fileId"_qs].toString());
        }

        if (newInSource) {
            // Written on the other side before the move: it goes along.
            if (movedHere) {
                QVERIFY(!_server.putRemoteFile(personal, u"P/a-source/new.txt"_qs, "new").isEmpty());
            } else {
                QVERIFY(Test::writeFile(localRoot() + u"P/a-source/new.txt"_qs, "new"));
            }
        }
        if (movedHere) {
            QVERIFY(_server.deleteRemote(personal, u"P/b-target"_qs));
            QVERIFY(alsoRemoved.isEmpty() || _server.deleteRemote(personal, alsoRemoved));
            QVERIFY(QDir().mkpath(localRoot() + target.section(u'/', 0, -2)));
            QVERIFY(QDir(localRoot()).rename(u"P/a-source"_qs, target));
        } else {
            QVERIFY(QDir(localRoot() + u"P/b-target"_qs).removeRecursively());
            QVERIFY(alsoRemoved.isEmpty() || QDir(localRoot() + alsoRemoved).removeRecursively());
            QVERIFY(!_server.makeRemoteFolder(personal, target.section(u'/', 0, -2)).isEmpty());
            QVERIFY(!_server.moveRemote(personal, u"P/a-source"_qs, target).isEmpty());
        }
        QVERIFY(_server.clearRequestLog());
        runSync();
        QStringList refetched;
        for (const auto &entry : _server.requestLog()) {
            const QString method = entry[u"method"_qs].toString();
            const QString path = QUrl(entry[u"url"_qs].toString()).path();
            const bool ofMoved = std::any_of(moved.cbegin(), moved.cend(), [&](const QString &file) { return path.endsWith(u'/' + file); });
            if ((method == u"DELETE"_qs || method == u"GET"_qs || method == u"PUT"_qs || method == u"POST"_qs) && ofMoved) {
                refetched << method + u' ' + path.section(u'/', 4);
            }
        }
        QVERIFY2(refetched.isEmpty(), qPrintable(refetched.join(u", "_qs)));
        for (int i = 0; i < 2; ++i) {
            runSync();
        }
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        for (const QString &file : moved) {
            const QString path = target + u'/' + file;
            QCOMPARE(Test::readFile(localRoot() + path), file.toUtf8());
            // Moved, not deleted and made again.
            QCOMPARE(_server.metadata(personal, path)[u"fileId"_qs].toString(), fileIds.value(file));
        }
        if (newInSource) {
            QCOMPARE(Test::readFile(localRoot() + target + u"/new.txt"_qs), QByteArray("new"));
        }
        QVERIFY(!QFileInfo::exists(localRoot() + u"P/a-source"_qs));
        QVERIFY(alsoRemoved.isEmpty() || !QFileInfo::exists(localRoot() + alsoRemoved));
        expectIdleRun();
    }

    // The user moves a folder the run made while its last file comes down: the run ends without a failed
    // check, and the next run takes the move to the server.
    void newFolderMovedAsItsFilesArrive()
    {
        QVERIFY(!_server.putRemoteFile(personal, u"N/sub/f.txt"_qs, "phi").isEmpty());
        const CriticalCount criticals;
        bool moved = false;
        auto moveAway = connect(_engine.get(), &SyncEngine::itemCompleted, this, [&](const SyncFileItemPtr &item) {
            if (item->destination() == u"N/sub/f.txt"_qs) {
                moved = QDir(localRoot()).rename(u"N"_qs, u"M"_qs);
            }
        });
        runSync();
        disconnect(moveAway);
        QVERIFY(moved);
        QCOMPARE(criticals.seen(), 0);
        QVERIFY(runSync().success);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QCOMPARE(Test::readFile(serverFolder() + u"/M/sub/f.txt"_qs), QByteArray("phi"));
        expectSettlingRun({u"M"_qs});
        expectIdleRun();
    }

    void newFileMeetsAFileMadeSinceDiscovery_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("path");
        QTest::newRow("TUS") << u"tus"_qs << u"new.txt"_qs;
        QTest::newRow("TUS, two levels down") << u"tus"_qs << u"dir/sub/new.txt"_qs;
        QTest::newRow("PUT") << u"put"_qs << u"new.txt"_qs;
        QTest::newRow("PUT, three levels down") << u"put"_qs << u"dir/sub/deep/new.txt"_qs;
    }

    // Two devices make a file of the same name at once: the upload of one does not replace the other's, which
    // reached the server after discovery. Both versions stay.
    void newFileMeetsAFileMadeSinceDiscovery()
    {
        QFETCH(QString, way);
        QFETCH(QString, path);
        if (way == u"put"_qs) {
            uploadWithoutTus();
        }
        QVERIFY(runSync().success);
        QVERIFY(QDir().mkpath(localRoot() + path.section(u'/', 0, -2)));
        QVERIFY(Test::writeFile(localRoot() + path, "made here"));
        QVERIFY(setLocalMtime(path, QDateTime::currentSecsSinceEpoch() - 60));
        // The other device's file arrives as the upload is asked for.
        const QJsonObject change{{u"space"_qs, personal}, {u"path"_qs, path}, {u"content"_qs, u"made on the other device"_qs}};
        const QString upload = way == u"put"_qs ? u"PUT"_qs : u"POST"_qs;
        QVERIFY(_server.addFault({{u"method"_qs, upload}, {u"path"_qs, u".*"_qs}, {u"change"_qs, change}}) > 0);
        runSync();
        QVERIFY(_server.clearFaults());
        QCOMPARE(Test::readFile(serverFolder() + u'/' + path), QByteArray("made on the other device"));
        for (int i = 0; i < 3; ++i) {
            runSync();
        }
        QCOMPARE(Test::readFile(localRoot() + path), QByteArray("made on the other device"));
        const QString folder = localRoot() + path.section(u'/', 0, -2, QString::SectionIncludeTrailingSep);
        const QStringList copies = QDir(folder).entryList({u"new (conflicted copy*"_qs}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(Test::readFile(folder + copies.first()), QByteArray("made here"));
    }

    void localSaveAfterDiscoveryOutlivesTheServersRemoval_data()
    {
        QTest::addColumn<QString>("removedOnServer");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("kept");
        QTest::newRow("file edited") << u"a.txt"_qs << u"a.txt"_qs << u"edit"_qs << true;
        QTest::newRow("file replaced, same size and time") << u"a.txt"_qs << u"a.txt"_qs << u"replace"_qs << true;
        QTest::newRow("folder, file edited one level down") << u"dir"_qs << u"dir/b.txt"_qs << u"edit"_qs << true;
        QTest::newRow("folder, file replaced one level down") << u"dir"_qs << u"dir/b.txt"_qs << u"replace"_qs << true;
        QTest::newRow("folder, file edited two levels down") << u"dir"_qs << u"dir/sub/c.txt"_qs << u"edit"_qs << true;
        QTest::newRow("folder, file edited three levels down") << u"dir"_qs << u"dir/sub/deep/d.txt"_qs << u"edit"_qs << true;
        QTest::newRow("folder, new file one level down") << u"dir"_qs << u"dir/new.txt"_qs << u"new"_qs << true;
        QTest::newRow("folder, new file two levels down") << u"dir"_qs << u"dir/sub/new.txt"_qs << u"new"_qs << true;
        QTest::newRow("folder, new file three levels down") << u"dir"_qs << u"dir/sub/deep/new.txt"_qs << u"new"_qs << true;
        QTest::newRow("folder, new folder two levels down") << u"dir"_qs << u"dir/sub/fresh/new.txt"_qs << u"new"_qs << true;
        // The user's new entry in the folder's place.
        QTest::newRow("folder replaced by a file since discovery") << u"dir"_qs << u"dir"_qs << u"file"_qs << true;
        QTest::newRow("folder replaced by a link to a folder since discovery") << u"dir"_qs << u"dir"_qs << u"link"_qs << true;
        // What discovery passes over without a word goes with the folder.
        QTest::newRow("folder, new silently excluded file") << u"dir"_qs << u"dir/sub/Thumbs.db"_qs << u"new"_qs << false;
        QTest::newRow("folder, nothing changed") << u"dir"_qs << QString() << QString() << false;
    }

    void localSaveAfterDiscoveryOutlivesTheServersRemoval()
    {
        QFETCH(QString, removedOnServer);
        QFETCH(QString, changed);
        QFETCH(QString, how);
        QFETCH(bool, kept);
        QVERIFY(!_server.putRemoteFile(personal, u"dir/sub/deep/d.txt"_qs, "delta").isEmpty());
        QVERIFY(runSync().success);
        const QStringList before = filesBelow(_local->path(), removedOnServer);
        QVERIFY(!before.isEmpty());

        QVERIFY(_server.deleteRemote(personal, removedOnServer));
        const QByteArray saved = "saved while the sync ran";
        // Where the user moves the folder to, putting a link to it in its place.
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString movedTo = elsewhere.filePath(removedOnServer);
        bool changeMade = changed.isEmpty();
        beforePropagation([&] {
            const QString path = localRoot() + changed;
            if (how == u"file"_qs) {
                changeMade = QDir(path).removeRecursively() && Test::writeFile(path, saved);
            } else if (how == u"link"_qs) {
                changeMade = QDir().rename(path, movedTo) && QFile::link(movedTo, path);
            } else if (how == u"replace"_qs) {
                // Same size and modification time, another file: only the inode tells.
                const QByteArray old = Test::readFile(path);
                const qint64 mtime = FileSystem::getModTime(FileSystem::toFilesystemPath(path));
                const QString other = path + u".replacement"_qs;
                changeMade = Test::writeFile(other, old.toUpper()) && FileSystem::setModTime(FileSystem::toFilesystemPath(other), mtime)
                    && ::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0;
            } else if (how == u"edit"_qs || how == u"new"_qs) {
                changeMade = QDir().mkpath(QFileInfo(path).path()) && Test::writeFile(path, saved);
            }
        });
        const QByteArray content = how == u"replace"_qs ? Test::readFile(localRoot() + changed).toUpper() : saved;
        Run first = runSync();
        QVERIFY(changeMade);
        const auto item = first.item(removedOnServer);
        QVERIFY(item);
        if (!kept) {
            QVERIFY2(first.success, qPrintable(first.errors.join(u'\n')));
            QVERIFY(!QFileInfo::exists(localRoot() + removedOnServer));
            QCOMPARE(tree(_local->path()), tree(serverFolder()));
            return;
        }
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        // The message names the entry kept: the file, or the new folder that holds it.
        QVERIFY2(item->_errorString.contains(localRoot() + changed + u'«') || item->_errorString.contains(localRoot() + QFileInfo(changed).path() + u'«'),
            qPrintable(item->_errorString));
        if (how == u"link"_qs) {
            // Links are not synced: the link and the folder it points to stay whole, and the folder stays gone on
            // the server.
            for (int run = 0; run < 2; ++run) {
                QCOMPARE(QFileInfo(localRoot() + changed).symLinkTarget(), movedTo);
                QCOMPARE(filesBelow(elsewhere.path(), removedOnServer), before);
                const Run next = runSync();
                QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
                QVERIFY(!QFileInfo::exists(serverFolder() + u'/' + changed));
            }
            return;
        }
        // The late save stays; what was as discovery saw it went.
        QCOMPARE(Test::readFile(localRoot() + changed), content);
        for (const QString &file : before) {
            QCOMPARE(QFileInfo::exists(localRoot() + file), file == changed);
        }

        // The next run takes it up as a new entry and uploads it.
        Run second = runSync();
        QVERIFY2(second.success, qPrintable(second.errors.join(u'\n')));
        QCOMPARE(Test::readFile(serverFolder() + u'/' + changed), content);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QCOMPARE(filesBelow(serverFolder(), removedOnServer), QStringList{changed});
    }

private:
    // Changes a local file with its size and modification time kept: saved by rename (another inode) or
    // rewritten in place (another change time), to the content given, of the same size.
    bool changeKeepingSizeAndTime(const QString &path, const QByteArray &content, bool byRename) const
    {
        const qint64 mtime = localMtime(path);
        if (QFileInfo(localRoot() + path).size() != content.size()) {
            return false;
        }
        const bool written = byRename ? saveByRename(path, content) : Test::writeFile(localRoot() + path, content);
        return written && setLocalMtime(path, mtime) && localMtime(path) == mtime;
    }

    // The server's change that makes the propagator check the local entry again before it acts: "overwrite"
    // (an edit of the file), "removal" (of the file or of the folder above), "replaced" (the folder above
    // becomes a file), "conflict" (an edit of the same size as the local edit made before the run).
    bool serverChangeFor(const QString &check, const QString &path)
    {
        const QString top = path.section(u'/', 0, 0);
        if (check == u"overwrite"_qs) {
            return !_server.putRemoteFile(personal, path, "the server's edit").isEmpty();
        }
        if (check == u"removal"_qs) {
            return _server.deleteRemote(personal, top);
        }
        if (check == u"replaced"_qs) {
            return replaceByAFileOnTheServer(top, "the server's file");
        }
        return Test::writeFile(localRoot() + path, "local") && setLocalMtime(path, 1700000000)
            && !_server.putRemoteFile(personal, path, "serve").isEmpty();
    }

    // The tree synced with a file three levels down, then the server's change for the check.
    bool syncedThenChangedOnTheServer(const QString &check, const QString &path)
    {
        return !_server.putRemoteFile(personal, u"dir/sub/deep/d.txt"_qs, "delta").isEmpty() && runSync().success && serverChangeFor(check, path);
    }

private Q_SLOTS:
    void checksMadeAgainReadOffTheMainThread_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("byRename");
        // The content the check compares with: as synced, or for a conflict the server's.
        QTest::addColumn<bool>("sameContent");
        // "kept", "removed", "no download", "conflict copy".
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("read");
        const struct
        {
            const char *name;
            QString check;
            QString path;
            QString ifSame;
            QString ifOther;
            // Discovery's item holds no checksum of the local content: there only the metadata decides.
            bool read;
        } checks[] = {
            {"before an overwrite", u"overwrite"_qs, u"a.txt"_qs, u"kept"_qs, u"kept"_qs, false},
            {"before the removal of a file", u"removal"_qs, u"a.txt"_qs, u"kept"_qs, u"kept"_qs, false},
            {"before the removal of a folder, two levels down", u"removal"_qs, u"dir/sub/c.txt"_qs, u"kept"_qs, u"kept"_qs, false},
            {"before the removal of a folder, three levels down", u"removal"_qs, u"dir/sub/deep/d.txt"_qs, u"kept"_qs, u"kept"_qs, false},
            {"folder replaced by a file, two levels down", u"replaced"_qs, u"dir/sub/c.txt"_qs, u"removed"_qs, u"conflict copy"_qs, true},
            {"folder replaced by a file, three levels down", u"replaced"_qs, u"dir/sub/deep/d.txt"_qs, u"removed"_qs, u"conflict copy"_qs, true},
            {"conflict shortcut", u"conflict"_qs, u"a.txt"_qs, u"no download"_qs, u"conflict copy"_qs, true},
        };
        for (const auto &c : checks) {
            for (const bool byRename : {true, false}) {
                for (const bool same : {true, false}) {
                    const QString row = QStringLiteral("%1, %2, %3")
                                            .arg(QLatin1String(c.name), byRename ? u"saved by rename"_qs : u"rewritten in place"_qs,
                                                same ? u"same content"_qs : u"other content"_qs);
                    QTest::newRow(qPrintable(row)) << c.check << c.path << byRename << same << (same ? c.ifSame : c.ifOther) << c.read;
                }
            }
        }
    }

    // After discovery the user changes a file that the propagator checks again before it acts, keeping its size
    // and modification time (only the inode or the change time tells). Where the content decides, it is read on
    // the thread pool through the file's handle, never on the main thread, and each check ends as it always did.
    void checksMadeAgainReadOffTheMainThread()
    {
        QFETCH(QString, check);
        QFETCH(QString, path);
        QFETCH(bool, byRename);
        QFETCH(bool, sameContent);
        QFETCH(QString, outcome);
        QFETCH(bool, read);
        QVERIFY(syncedThenChangedOnTheServer(check, path));
        QVERIFY(_server.clearRequestLog());

        const QByteArray before = Test::readFile(localRoot() + path);
        const QByteArray compared = check == u"conflict"_qs ? QByteArray("serve") : before;
        const QByteArray content = sameContent ? compared : QByteArray("other");
        QCOMPARE(content.size(), before.size());
        bool changed = false;
        std::optional<Test::ContentOpenRecorder> opens;
        beforePropagation([&] {
            changed = changeKeepingSizeAndTime(path, content, byRename);
            opens.emplace();
        });
        const Run run = runSync();
        QVERIFY(changed);
        QVERIFY(opens);
        QCOMPARE(opens->openedOnTheMainThread(), QStringList());
        QCOMPARE(opens->opened().contains(localRoot() + path), read);
        if (check == u"conflict"_qs && !sameContent) {
            // The download's comparison with the local file reads it through its handle too.
            QCOMPARE(opens->opened().count(localRoot() + path), 2);
        }
        opens.reset();

        const QString top = path.section(u'/', 0, 0);
        if (outcome == u"kept"_qs) {
            const auto item = run.item(check == u"overwrite"_qs ? path : top);
            QVERIFY(item);
            QCOMPARE(item->_status, SyncFileItem::SoftError);
            QCOMPARE(Test::readFile(localRoot() + path), content);
        } else if (outcome == u"removed"_qs) {
            QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
            QCOMPARE(Test::readFile(localRoot() + top), QByteArray("the server's file"));
            QCOMPARE(conflictCopiesOf(top), QStringList());
        } else if (outcome == u"no download"_qs) {
            QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
            QCOMPARE(run.item(path)->_status, SyncFileItem::Success);
            QCOMPARE(Test::readFile(localRoot() + path), content);
            QCOMPARE(requestsOfRun().filter(u"GET "_qs), QStringList());
            QCOMPARE(conflictCopiesOf(path), QStringList());
        } else {
            const QStringList copies = conflictCopiesOf(top);
            QCOMPARE(copies.size(), 1);
            if (check == u"conflict"_qs) {
                QCOMPARE(Test::readFile(localRoot() + path), QByteArray("serve"));
                QCOMPARE(Test::readFile(localRoot() + copies.first()), content);
            } else {
                QCOMPARE(Test::readFile(localRoot() + top), QByteArray("the server's file"));
                QCOMPARE(Test::readFile(localRoot() + copies.first() + path.mid(top.size())), content);
            }
        }
    }

    void entrySwappedForAFifoAtItsReadIsKept_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("path");
        QTest::newRow("folder replaced by a file, two levels down") << u"replaced"_qs << u"dir/sub/c.txt"_qs;
        QTest::newRow("folder replaced by a file, three levels down") << u"replaced"_qs << u"dir/sub/deep/d.txt"_qs;
        QTest::newRow("conflict shortcut") << u"conflict"_qs << u"a.txt"_qs;
    }

    // A file whose content a check reads again is replaced by a FIFO the moment it is opened. Nothing waits for
    // a peer of the FIFO, nothing is read on the main thread, and the FIFO stays: in the folder moved aside, or
    // in the file's place, which the download does not take.
    void entrySwappedForAFifoAtItsReadIsKept()
    {
        QFETCH(QString, check);
        QFETCH(QString, path);
        QVERIFY(syncedThenChangedOnTheServer(check, path));
        const QByteArray content = check == u"conflict"_qs ? QByteArray("serve") : Test::readFile(localRoot() + path);
        const QString local = localRoot() + path;
        bool changed = false;
        std::atomic<bool> swapped{false};
        std::optional<Test::ContentOpenRecorder> opens;
        beforePropagation([&] {
            changed = changeKeepingSizeAndTime(path, content, true);
            opens.emplace([&](const QString &opened) {
                if (opened == local && !swapped.exchange(true)) {
                    QFile::remove(opened);
                    ::mkfifo(QFile::encodeName(opened).constData(), 0600);
                }
            });
        });
        const Run run = runSync();
        QVERIFY(changed);
        QVERIFY(swapped);
        QCOMPARE(opens->openedOnTheMainThread(), QStringList());
        opens.reset();
        const QString top = path.section(u'/', 0, 0);
        if (check == u"replaced"_qs) {
            QCOMPARE(Test::readFile(localRoot() + top), QByteArray("the server's file"));
            const QStringList copies = conflictCopiesOf(top);
            QCOMPARE(copies.size(), 1);
            QCOMPARE(localEntryType((copies.first() + path.mid(top.size())).toUtf8()), mode_t(S_IFIFO));
        } else {
            QCOMPARE(run.item(path)->_status, SyncFileItem::SoftError);
            QCOMPARE(localEntryType(path.toUtf8()), mode_t(S_IFIFO));
            QVERIFY(_engine->isAnotherSyncNeeded());
        }
    }

    // The run is stopped while the check of a folder that the server replaced by a file holds a read of one of
    // its files. The main thread stays free meanwhile; the stop waits for the read, which ends early; nothing is
    // removed, and the next run takes the server's file in the folder's place.
    void stopWhileACheckReadIsHeld()
    {
        QVERIFY(runSync().success);
        QVERIFY(replaceByAFileOnTheServer(u"dir"_qs, "the server's file"));
        const QString path = u"dir/sub/c.txt"_qs;
        const QString local = localRoot() + path;
        std::atomic<bool> held{false};
        std::atomic<bool> released{false};
        bool releasedWhenStopped = false;
        std::thread releaser;
        const auto join = qScopeGuard([&] {
            released = true;
            if (releaser.joinable()) {
                releaser.join();
            }
        });
        bool changed = false;
        std::optional<Test::ContentOpenRecorder> opens;
        beforePropagation([&] {
            changed = changeKeepingSizeAndTime(path, "gamma", true);
            opens.emplace([&](const QString &opened) {
                if (opened != local || held.exchange(true)) {
                    return;
                }
                QMetaObject::invokeMethod(
                    this,
                    [&] {
                        releaser = std::thread([&] {
                            std::this_thread::sleep_for(std::chrono::milliseconds(200));
                            released = true;
                        });
                        _engine->abort(u"stopped by the test"_qs);
                        releasedWhenStopped = released;
                    },
                    Qt::QueuedConnection);
                // A guard against a read that blocks the main thread: the test fails then, it does not hang.
                for (int waited = 0; waited < 10000 && !released; ++waited) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        });
        const Run stopped = runSync();
        QVERIFY(changed);
        QVERIFY(held);
        QCOMPARE(opens->openedOnTheMainThread(), QStringList());
        opens.reset();
        QVERIFY(!stopped.success);
        QVERIFY(releasedWhenStopped);
        QCOMPARE(Test::readFile(local), QByteArray("gamma"));
        QCOMPARE(Test::readFile(localRoot() + u"dir/b.txt"_qs), QByteArray("beta"));
        QCOMPARE(conflictCopiesOf(u"dir"_qs), QStringList());

        const Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + u"dir"_qs), QByteArray("the server's file"));
        QCOMPARE(conflictCopiesOf(u"dir"_qs), QStringList());
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    void remoteSaveAfterDiscoveryOutlivesTheLocalRemoval_data()
    {
        QTest::addColumn<QString>("removedLocally");
        QTest::addColumn<QString>("savedRemotely");
        QTest::newRow("file edited") << u"a.txt"_qs << u"a.txt"_qs;
        QTest::newRow("folder, new file one level down") << u"dir"_qs << u"dir/new.txt"_qs;
        QTest::newRow("folder, file edited two levels down") << u"dir"_qs << u"dir/sub/c.txt"_qs;
        QTest::newRow("folder, new file three levels down") << u"dir"_qs << u"dir/sub/deep/new.txt"_qs;
    }

    void remoteSaveAfterDiscoveryOutlivesTheLocalRemoval()
    {
        QFETCH(QString, removedLocally);
        QFETCH(QString, savedRemotely);
        QVERIFY(runSync().success);
        const QString path = localRoot() + removedLocally;
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));

        const QByteArray saved = "saved by another device";
        bool changeMade = false;
        beforePropagation([&] { changeMade = !_server.putRemoteFile(personal, savedRemotely, saved).isEmpty(); });
        QVERIFY(_server.clearRequestLog());
        Run first = runSync();
        QVERIFY(changeMade);
        const auto item = first.item(removedLocally);
        QVERIFY(item);
        // The deletion was sent on condition of what discovery saw, and the server refused it.
        QCOMPARE(item->_httpErrorCode, 412);
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QCOMPARE(Test::readFile(serverFolder() + u'/' + savedRemotely), saved);
        bool conditional = false;
        for (const auto &entry : _server.requestLog()) {
            const QString url = entry[u"url"_qs].toString();
            if (entry[u"method"_qs].toString() == u"DELETE"_qs && url.endsWith(u'/' + removedLocally)) {
                conditional = !entry[u"headers"_qs][u"if-match"_qs].toString().isEmpty();
            }
        }
        QVERIFY(conditional);

        Run second = runSync();
        QVERIFY2(second.success, qPrintable(second.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + savedRemotely), saved);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

private:
    // The conflict copies of an entry (path below the root), as paths below the root.
    QStringList conflictCopiesOf(const QString &path) const
    {
        const QString folder = path.contains(u'/') ? path.section(u'/', 0, -2) + u'/' : QString();
        const QString base = QFileInfo(path).completeBaseName();
        QStringList copies;
        for (const QString &name : QDir(localRoot() + folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (name.startsWith(base + u" (conflicted copy"_qs)) {
                copies << folder + name;
            }
        }
        return copies;
    }

    // The local tree without the conflict copies and what they hold, which stay here only.
    QMap<QString, QByteArray> localTreeWithoutConflictCopies() const
    {
        auto all = tree(_local->path());
        all.removeIf([](const auto &entry) { return entry.key().contains(u" (conflicted copy"_qs); });
        return all;
    }

    // The requests of the run that name the path, without the listings of folders above it.
    QStringList requestsFor(const QString &path)
    {
        QStringList requests = requestsOfRun();
        requests.removeIf([&path](const QString &request) { return request.section(u' ', 1) != path; });
        return requests;
    }

    // The run right after keeps both versions: the server's at the path, the local one in a conflict copy.
    void expectBothVersionsAfterTheNextRun(const QString &path, const QByteArray &servers, const QByteArray &local)
    {
        const Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + path), servers);
        const QStringList copies = conflictCopiesOf(path);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(Test::readFile(localRoot() + copies.first()), local);
        QCOMPARE(localTreeWithoutConflictCopies(), tree(serverFolder()));
        expectNoTransfers();
    }

private Q_SLOTS:
    void replacedEntryKeepsAChangeSinceDiscovery_data()
    {
        QTest::addColumn<QString>("replaced");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("listed");
        for (const QString &listed : {u"strong"_qs, u"weak"_qs}) {
            const auto row = [&listed](const char *name, const QString &replaced, const QString &changed) {
                QTest::addRow("%s, %s", qPrintable(listed), name) << replaced << changed << listed;
            };
            row("folder replaced by a file, a file added in it", u"X"_qs, u"X/new.txt"_qs);
            row("folder replaced by a file, a file added two levels down", u"X"_qs, u"X/sub/new.txt"_qs);
            row("folder replaced by a file, a file added three levels down", u"X"_qs, u"X/sub/deep/new.txt"_qs);
            row("folder replaced by a file, a file edited in it", u"X"_qs, u"X/x1.txt"_qs);
            row("folder in an unlisted folder replaced by a file, a file added in it", u"P/X"_qs, u"P/X/new.txt"_qs);
            row("file replaced by a folder, the file edited", u"Y.txt"_qs, u"Y.txt"_qs);
            row("file in an unlisted folder replaced by a folder, the file edited", u"P/Y.txt"_qs, u"P/Y.txt"_qs);
            // Nothing changed: the replacement goes up in the same run.
            row("folder replaced by a file, nothing changed", u"X"_qs, QString());
            row("file replaced by a folder, nothing changed", u"Y.txt"_qs, QString());
        }
    }

    // The user replaces a synced folder by a file, or a synced file by a folder; another device changes the
    // server's entry after discovery. The server's entry is removed only as discovery saw it: the change stays,
    // the replacement stays here untouched, and the next run keeps both, the replacement as a conflict copy.
    void replacedEntryKeepsAChangeSinceDiscovery()
    {
        QFETCH(QString, replaced);
        QFETCH(QString, changed);
        QFETCH(QString, listed);
        const bool folderReplaced = !replaced.endsWith(u".txt"_qs);
        QVERIFY(_server.configure({{u"listedEtags"_qs, listed}}));
        const auto strong = qScopeGuard([this] { QVERIFY(_server.configure({{u"listedEtags"_qs, u"strong"_qs}})); });
        QVERIFY(!_server.putRemoteFile(personal, u"P/p.txt"_qs, "pi").isEmpty());
        const QStringList before = folderReplaced ? QStringList{replaced + u"/x1.txt"_qs, replaced + u"/sub/x2.txt"_qs} : QStringList{replaced};
        for (const QString &file : before) {
            QVERIFY(!_server.putRemoteFile(personal, file, file.toUtf8()).isEmpty());
        }
        QVERIFY(runSync().success);

        const QString path = localRoot() + replaced;
        const QString made = folderReplaced ? replaced : replaced + u"/inner.txt"_qs;
        QVERIFY(folderReplaced ? QDir(path).removeRecursively() : QFile::remove(path) && QDir().mkdir(path));
        QVERIFY(Test::writeFile(localRoot() + made, "made here"));
        const QByteArray saved = "saved by another device";
        if (!changed.isEmpty()) {
            if (listed == u"strong"_qs) {
                // Made while the DELETE is held.
                const QJsonObject change{{u"space"_qs, personal}, {u"path"_qs, changed}, {u"content"_qs, QString::fromUtf8(saved)}};
                const QString held = u"/"_qs + QRegularExpression::escape(replaced) + u"/?$"_qs;
                QVERIFY(_server.addFault({{u"method"_qs, u"DELETE"_qs}, {u"path"_qs, held}, {u"change"_qs, change}}) > 0);
            } else {
                // A weak ETag meets no condition; the listing before the DELETE stands for it, so the change
                // comes before the listing.
                beforePropagation([&] { QVERIFY(!_server.putRemoteFile(personal, changed, saved).isEmpty()); });
            }
        }
        QVERIFY(_server.clearRequestLog());
        Run first = runSync();
        QVERIFY(_server.clearFaults());
        const QStringList requests = requestsFor(replaced);
        for (const auto &entry : _server.requestLog()) {
            if (entry[u"method"_qs].toString() == u"DELETE"_qs && QUrl(entry[u"url"_qs].toString()).path().endsWith(u'/' + replaced)) {
                // On condition of what discovery saw, or after a listing of it.
                QCOMPARE(entry[u"headers"_qs][u"if-match"_qs].toString().isEmpty(), listed == u"weak"_qs);
            }
        }
        QVERIFY2(requests.startsWith(listed == u"weak"_qs ? u"PROPFIND "_qs + replaced : u"DELETE "_qs + replaced), qPrintable(requests.join(u", "_qs)));
        const auto item = first.item(replaced);
        QVERIFY(item);

        if (changed.isEmpty()) {
            QVERIFY2(first.success, qPrintable(first.errors.join(u'\n')));
            QCOMPARE(QFileInfo(serverFolder() + u'/' + replaced).isDir(), !folderReplaced);
            for (int i = 0; i < 2; ++i) {
                QVERIFY(runSync().success);
            }
            QCOMPARE(Test::readFile(serverFolder() + u'/' + made), QByteArray("made here"));
            QCOMPARE(tree(_local->path()), tree(serverFolder()));
            expectIdleRun();
            return;
        }
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QVERIFY(_engine->isAnotherSyncNeeded());
        // The other device's change and what the server held stay there; the replacement stays here.
        QCOMPARE(Test::readFile(serverFolder() + u'/' + changed), saved);
        for (const QString &file : before) {
            QVERIFY2(QFileInfo(serverFolder() + u'/' + file).isFile(), qPrintable(file));
        }
        QCOMPARE(Test::readFile(localRoot() + made), QByteArray("made here"));
        QVERIFY(conflictCopiesOf(replaced).isEmpty());

        // The next run sees both: the server's entry comes down, the replacement becomes a conflict copy.
        Run second = runSync();
        QVERIFY2(second.success, qPrintable(second.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + changed), saved);
        const QStringList copies = conflictCopiesOf(replaced);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(Test::readFile(localRoot() + copies.first() + made.mid(replaced.size())), QByteArray("made here"));
        QCOMPARE(Test::readFile(serverFolder() + u'/' + changed), saved);
        QVERIFY(runSync().success);
        QCOMPARE(localTreeWithoutConflictCopies(), tree(serverFolder()));
        expectNoTransfers();
    }

    void fileAtTheReplacedFoldersNameMeanwhileStays_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("TUS") << u"tus"_qs;
        QTest::newRow("PUT") << u"put"_qs;
    }

    // The replaced folder is removed, and another device puts a file at its name before the upload: the upload
    // does not replace it. Both versions stay, the local one as a conflict copy.
    void fileAtTheReplacedFoldersNameMeanwhileStays()
    {
        QFETCH(QString, way);
        if (way == u"put"_qs) {
            uploadWithoutTus();
        }
        QVERIFY(!_server.putRemoteFile(personal, u"X/x1.txt"_qs, "x1").isEmpty());
        QVERIFY(runSync().success);
        QVERIFY(QDir(localRoot() + u"X"_qs).removeRecursively());
        QVERIFY(Test::writeFile(localRoot() + u"X"_qs, "made here"));
        QVERIFY(setLocalMtime(u"X"_qs, QDateTime::currentSecsSinceEpoch() - 60));
        const QJsonObject change{{u"space"_qs, personal}, {u"path"_qs, u"X"_qs}, {u"content"_qs, u"made on the other device"_qs}};
        QVERIFY(_server.addFault({{u"method"_qs, way == u"put"_qs ? u"PUT"_qs : u"POST"_qs}, {u"path"_qs, u".*"_qs}, {u"change"_qs, change}}) > 0);
        const Run first = runSync();
        QVERIFY(_server.clearFaults());
        QCOMPARE(Test::readFile(serverFolder() + u"/X"_qs), QByteArray("made on the other device"));
        const auto item = first.item(u"X"_qs);
        QVERIFY(item);
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        expectBothVersionsAfterTheNextRun(u"X"_qs, "made on the other device", "made here");
    }

    void fileAtANewFoldersNameMeanwhileStays_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("replacesAFile");
        QTest::newRow("new folder") << u"N"_qs << false;
        QTest::newRow("new folder, three levels down") << u"dir/sub/deep/N"_qs << false;
        QTest::newRow("folder that replaced a file") << u"a.txt"_qs << true;
    }

    // The user makes a folder, and another device puts a file at its name before the folder is made on the
    // server: the folder is not taken for made. Both stay, and the next run keeps the local folder as a conflict
    // copy beside the server's file.
    void fileAtANewFoldersNameMeanwhileStays()
    {
        QFETCH(QString, folder);
        QFETCH(bool, replacesAFile);
        QVERIFY(runSync().success);
        if (replacesAFile) {
            QVERIFY(QFile::remove(localRoot() + folder));
        }
        QVERIFY(QDir().mkpath(localRoot() + folder));
        QVERIFY(Test::writeFile(localRoot() + folder + u"/inner.txt"_qs, "made here"));
        const QJsonObject change{{u"space"_qs, personal}, {u"path"_qs, folder}, {u"content"_qs, u"made on the other device"_qs}};
        const QString held = u"/"_qs + QRegularExpression::escape(folder) + u"/?$"_qs;
        QVERIFY(_server.addFault({{u"method"_qs, u"MKCOL"_qs}, {u"path"_qs, held}, {u"change"_qs, change}}) > 0);
        const Run first = runSync();
        QVERIFY(_server.clearFaults());
        QCOMPARE(Test::readFile(serverFolder() + u'/' + folder), QByteArray("made on the other device"));
        const auto item = first.item(folder);
        QVERIFY(item);
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QVERIFY(_engine->isAnotherSyncNeeded());

        const Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + folder), QByteArray("made on the other device"));
        const QStringList copies = conflictCopiesOf(folder);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(Test::readFile(localRoot() + copies.first() + u"/inner.txt"_qs), QByteArray("made here"));
        QCOMPARE(localTreeWithoutConflictCopies(), tree(serverFolder()));
        expectNoTransfers();
    }

    void localFileSavedAfterTheServerMadeItAFolderIsKept_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("in the root") << u"a.txt"_qs;
        QTest::newRow("two levels down") << u"dir/sub/c.txt"_qs;
    }

    // The server turns a synced file into a folder, and the user saves the file after discovery. The save is not
    // removed for the folder: it stays as a conflict copy, and the server's folder comes down in its place.
    void localFileSavedAfterTheServerMadeItAFolderIsKept()
    {
        QFETCH(QString, file);
        QVERIFY(runSync().success);
        QVERIFY(_server.deleteRemote(personal, file));
        QVERIFY(!_server.putRemoteFile(personal, file + u"/inner.txt"_qs, "inner").isEmpty());
        const QByteArray saved = "saved here after discovery";
        bool changeMade = false;
        beforePropagation([&] { changeMade = Test::writeFile(localRoot() + file, saved); });
        runSync();
        QVERIFY(changeMade);
        const QStringList copies = conflictCopiesOf(file);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(Test::readFile(localRoot() + copies.first()), saved);
        QCOMPARE(Test::readFile(localRoot() + file + u"/inner.txt"_qs), QByteArray("inner"));

        QVERIFY(runSync().success);
        QCOMPARE(localTreeWithoutConflictCopies(), tree(serverFolder()));
        QCOMPARE(Test::readFile(localRoot() + copies.first()), saved);
        expectNoTransfers();
    }

private:
    // The journal's records below a path (not the path's own).
    QStringList recordsBelow(const QString &path)
    {
        QStringList paths;
        _journal->getFilesBelowPath(path, [&paths](const SyncJournalFileRecord &record) { paths << record.path(); });
        return paths;
    }

    // A synced folder with a file in it and one a level further down; the files hold their own paths.
    QStringList syncedFolder(const QString &folder)
    {
        const QStringList files{folder + u"/a.txt"_qs, folder + u"/s/b.txt"_qs};
        for (const QString &file : files) {
            if (_server.putRemoteFile(personal, file, file.toUtf8()).isEmpty()) {
                return {};
            }
        }
        return runSync().success ? files : QStringList();
    }

    // Another device replaces the server's folder by a file.
    bool replaceByAFileOnTheServer(const QString &folder, const QByteArray &content)
    {
        return _server.deleteRemote(personal, folder) && !_server.putRemoteFile(personal, folder, content).isEmpty();
    }

private Q_SLOTS:
    void folderReplacedByAFileLeavesNoRecordsBelow_data() { sideAndDepthRows("onTheServer", "on the server", "here"); }

    // A synced folder that nobody touched here becomes a file, on the server or here. The folder goes with no
    // conflict copy, in this run or the next, and none of its records stay below the file: when the user then
    // undoes the change, what comes back is new and reaches the other side, instead of being taken for removed.
    void folderReplacedByAFileLeavesNoRecordsBelow()
    {
        QFETCH(bool, onTheServer);
        QFETCH(QString, folder);
        const QStringList files = syncedFolder(folder);
        QVERIFY(!files.isEmpty());
        QTemporaryDir aside;
        const QString keptAside = aside.filePath(u"folder"_qs);
        if (onTheServer) {
            QVERIFY(replaceByAFileOnTheServer(folder, "the file"));
        } else {
            QVERIFY(QDir().rename(localRoot() + folder, keptAside));
            QVERIFY(Test::writeFile(localRoot() + folder, "the file"));
        }
        for (int i = 0; i < 2; ++i) {
            const Run run = runSync();
            QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
            for (const auto &item : run.completed) {
                QVERIFY2(item->_status != SyncFileItem::Conflict, qPrintable(item->localName()));
            }
            QCOMPARE(Test::readFile(localRoot() + folder), QByteArray("the file"));
            QCOMPARE(Test::readFile(serverFolder() + u'/' + folder), QByteArray("the file"));
            QVERIFY(conflictCopiesOf(folder).isEmpty());
            QVERIFY(_journal->conflictRecordPaths().isEmpty());
            QVERIFY(_journal->getFileRecord(folder).isValid());
            QVERIFY(!_journal->getFileRecord(folder).isDirectory());
            QCOMPARE(recordsBelow(folder), QStringList());
        }

        // The user takes it back: the file goes, the folder returns with what it held.
        QVERIFY(QFile::remove(localRoot() + folder));
        if (onTheServer) {
            for (const QString &file : files) {
                QVERIFY(QDir().mkpath(QFileInfo(localRoot() + file).path()));
                QVERIFY(Test::writeFile(localRoot() + file, file.toUtf8()));
            }
        } else {
            QVERIFY(QDir().rename(keptAside, localRoot() + folder));
        }
        for (int i = 0; i < 3; ++i) {
            const Run run = runSync();
            QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        }
        for (const QString &file : files) {
            QCOMPARE(Test::readFile(localRoot() + file), file.toUtf8());
            QCOMPARE(Test::readFile(serverFolder() + u'/' + file), file.toUtf8());
        }
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

private:
    // A second device on the same space, with a local folder and a journal of its own.
    struct OtherDevice
    {
        std::unique_ptr<QTemporaryDir> local;
        std::unique_ptr<SyncJournalDb> journal;
        std::unique_ptr<SyncEngine> engine;
    };

    // Does the work (runSync and the local paths included) as the other device.
    void asOtherDevice(OtherDevice &device, const std::function<void()> &work)
    {
        const auto swapDevices = [this, &device] {
            std::swap(_local, device.local);
            std::swap(_journal, device.journal);
            std::swap(_engine, device.engine);
        };
        swapDevices();
        if (!_engine) {
            makeDevice();
        }
        work();
        swapDevices();
    }

private Q_SLOTS:
    void folderReplacedOnAnotherDeviceComesDownWithoutACopy_data()
    {
        QTest::addColumn<QString>("folder");
        // What this device did in the folder that changes no content: "restored", its file restored from a
        // copy (cp -a: a new inode and change time); "chmod", its subfolder's mode changed.
        QTest::addColumn<QString>("touched");
        QTest::newRow("in the root") << u"X"_qs << QString();
        QTest::newRow("three levels down") << u"P/Q/X"_qs << QString();
        QTest::newRow("a file in it restored by cp -a") << u"X"_qs << u"restored"_qs;
        QTest::newRow("a file in it restored by cp -a, three levels down") << u"P/Q/X"_qs << u"restored"_qs;
        QTest::newRow("its subfolder chmod-ed") << u"X"_qs << u"chmod"_qs;
        QTest::newRow("its subfolder chmod-ed, three levels down") << u"P/Q/X"_qs << u"chmod"_qs;
    }

    // Another device replaces a synced folder by a file; this client, which changed nothing in the folder,
    // takes the file with no conflict copy, in this run or the next.
    void folderReplacedOnAnotherDeviceComesDownWithoutACopy()
    {
        QFETCH(QString, folder);
        QFETCH(QString, touched);
        QVERIFY(!syncedFolder(folder).isEmpty());
        if (touched == u"restored"_qs) {
            QTemporaryDir backup;
            const QString file = localRoot() + folder + u"/a.txt"_qs;
            const auto inode = FileSystem::getInode(FileSystem::toFilesystemPath(file));
            // Copied back beside it before it goes, so that the copy cannot take the freed inode.
            QCOMPARE(QProcess::execute(u"cp"_qs, {u"-a"_qs, file, backup.path()}), 0);
            QCOMPARE(QProcess::execute(u"cp"_qs, {u"-a"_qs, backup.filePath(u"a.txt"_qs), file + u".restored"_qs}), 0);
            QVERIFY(QFile::remove(file));
            QVERIFY(QFile::rename(file + u".restored"_qs, file));
            QVERIFY(FileSystem::getInode(FileSystem::toFilesystemPath(file)) != inode);
        } else if (touched == u"chmod"_qs) {
            QVERIFY(chmodLocal(folder + u"/s"_qs));
        }
        OtherDevice other;
        asOtherDevice(other, [&] {
            QVERIFY(runSync().success);
            QVERIFY(QDir(localRoot() + folder).removeRecursively());
            QVERIFY(Test::writeFile(localRoot() + folder, "made on the other device"));
            const Run run = runSync();
            QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        });
        QCOMPARE(Test::readFile(serverFolder() + u'/' + folder), QByteArray("made on the other device"));
        for (int i = 0; i < 2; ++i) {
            const Run run = runSync();
            QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
            for (const auto &item : run.completed) {
                QVERIFY2(item->_status != SyncFileItem::Conflict, qPrintable(item->localName()));
            }
            QCOMPARE(Test::readFile(localRoot() + folder), QByteArray("made on the other device"));
            QVERIFY(conflictCopiesOf(folder).isEmpty());
            QCOMPARE(recordsBelow(folder), QStringList());
        }
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    void folderReplacedOnTheServerKeepsWhatIsNotAsSynced_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("toTrash");
        QTest::newRow("a file made after discovery") << u"X"_qs << u"new"_qs << false;
        QTest::newRow("a file made after discovery, three levels down") << u"P/Q/X"_qs << u"new"_qs << false;
        QTest::newRow("a file edited after discovery, two levels down") << u"P/X"_qs << u"edited"_qs << false;
        QTest::newRow("a file replaced after discovery, equal size and time") << u"X"_qs << u"equal size and time"_qs << false;
        QTest::newRow("a folder made after discovery") << u"P/X"_qs << u"new folder"_qs << false;
        QTest::newRow("an excluded file") << u"X"_qs << u"excluded"_qs << false;
        QTest::newRow("an excluded file, three levels down") << u"P/Q/X"_qs << u"excluded"_qs << false;
        // What goes to the trash is gone from the folder: the folder is looked at before it is trashed.
        QTest::newRow("trash on, a file made after discovery") << u"X"_qs << u"new"_qs << true;
        QTest::newRow("trash on, a file made after discovery, three levels down") << u"P/Q/X"_qs << u"new"_qs << true;
        QTest::newRow("trash on, a file edited after discovery, two levels down") << u"P/X"_qs << u"edited"_qs << true;
    }

    // The server's folder became a file, and the local folder holds something that is not as synced: made or
    // changed since the journal's record, or never synced. The folder is moved aside with all it holds, the
    // server's file takes its place, and the folder's records go.
    void folderReplacedOnTheServerKeepsWhatIsNotAsSynced()
    {
        QFETCH(QString, folder);
        QFETCH(QString, change);
        QFETCH(bool, toTrash);
        // A trash of its own, on the sync folder's file system, out of the real one.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + u"/share"_qs).toUtf8());
        const auto restoreHome = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_DATA_HOME", oldData);
        });
        QVERIFY(QDir().mkpath(home.path() + u"/share"_qs));
        SyncOptions options = _engine->syncOptions();
        options._moveToTrash = toTrash;
        _engine->setSyncOptions(options);
        QVERIFY(!syncedFolder(folder).isEmpty());
        QVERIFY(replaceByAFileOnTheServer(folder, "the file"));
        const QString edited = folder + u"/s/b.txt"_qs;
        QString kept = edited;
        QByteArray keptContent = edited.toUtf8();
        bool changeMade = false;
        const auto makeChange = [&] {
            const QString local = localRoot() + edited;
            if (change == u"new"_qs || change == u"excluded"_qs) {
                kept = folder + (change == u"new"_qs ? u"/s/new.txt"_qs : u"/s/notes.txt~"_qs);
                keptContent = "made here";
                changeMade = Test::writeFile(localRoot() + kept, keptContent);
            } else if (change == u"new folder"_qs) {
                kept = folder + u"/s/new/"_qs;
                keptContent.clear();
                changeMade = QDir().mkpath(localRoot() + kept);
            } else if (change == u"edited"_qs) {
                keptContent = "edited here, longer";
                changeMade = Test::writeFile(local, keptContent);
            } else {
                // Another file in its place with the recorded size and time.
                const auto record = _journal->getFileRecord(edited);
                keptContent.replace(0, 1, "#");
                changeMade = record.isValid() && Test::writeFile(local + u".new"_qs, keptContent)
                    && setLocalMtime(edited + u".new"_qs, record.modtime()) && ::rename(QFile::encodeName(local + u".new"_qs).constData(), QFile::encodeName(local).constData()) == 0
                    && localMtime(edited) == record.modtime() && QFileInfo(local).size() == record.size();
            }
        };
        if (change == u"excluded"_qs) {
            makeChange();
        } else {
            beforePropagation(makeChange);
        }
        const Run run = runSync();
        QVERIFY(changeMade);
        QCOMPARE(Test::readFile(localRoot() + folder), QByteArray("the file"));
        const QStringList copies = conflictCopiesOf(folder);
        QCOMPARE(copies.size(), 1);
        const QString copy = copies.first();
        if (keptContent.isEmpty()) {
            QVERIFY(QFileInfo(localRoot() + copy + kept.mid(folder.size())).isDir());
        } else {
            QCOMPARE(Test::readFile(localRoot() + copy + kept.mid(folder.size())), keptContent);
        }
        QCOMPARE(Test::readFile(localRoot() + copy + u"/a.txt"_qs), QByteArray(folder.toUtf8() + "/a.txt"));
        QVERIFY(QFileInfo::exists(localRoot() + copy + u"/s/b.txt"_qs));
        QVERIFY(!_journal->getFileRecord(folder).isDirectory());
        QCOMPARE(recordsBelow(folder), QStringList());
        QVERIFY(!QFileInfo::exists(home.path() + u"/share/Trash/files"_qs) || QDir(home.path() + u"/share/Trash/files"_qs).isEmpty());

        const Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        QCOMPARE(localTreeWithoutConflictCopies(), tree(serverFolder()));
        QCOMPARE(Test::readFile(serverFolder() + u'/' + folder), QByteArray("the file"));
        expectNoTransfers();
    }

    void folderFileFolderFileChainEndsWithoutACopy_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("in the root") << u"X"_qs;
        QTest::newRow("three levels down") << u"P/Q/X"_qs;
    }

    // Another device makes a synced folder a file, a folder again and a file again; this client, which changes
    // nothing, follows each step without a conflict copy and keeps no records of what went.
    void folderFileFolderFileChainEndsWithoutACopy()
    {
        QFETCH(QString, folder);
        QVERIFY(!syncedFolder(folder).isEmpty());
        for (const QByteArray &step : {QByteArray("file one"), QByteArray(), QByteArray("file two")}) {
            if (step.isEmpty()) {
                QVERIFY(_server.deleteRemote(personal, folder));
                QVERIFY(!_server.putRemoteFile(personal, folder + u"/t/c.txt"_qs, "c").isEmpty());
            } else {
                QVERIFY(replaceByAFileOnTheServer(folder, step));
            }
            const Run run = runSync();
            QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
            for (const auto &item : run.completed) {
                QVERIFY2(item->_status != SyncFileItem::Conflict, qPrintable(item->localName()));
            }
            QVERIFY(conflictCopiesOf(folder).isEmpty());
            QCOMPARE(tree(_local->path()), tree(serverFolder()));
            QCOMPARE(recordsBelow(folder), step.isEmpty() ? QStringList({folder + u"/t"_qs, folder + u"/t/c.txt"_qs}) : QStringList());
        }
        QCOMPARE(Test::readFile(localRoot() + folder), QByteArray("file two"));
        QVERIFY(_journal->conflictRecordPaths().isEmpty());
        expectIdleRun();
    }

    void uploadMeetingAChangeInTheWayEndsForTheNextRun_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("change");
        for (const QString &way : {u"tus"_qs, u"put"_qs}) {
            const auto row = [&way](const char *name, const QString &change) { QTest::addRow("%s, %s", qPrintable(way), name) << way << change; };
            row("the replaced folder's name made a folder again", u"folder at the replaced folder's name"_qs);
            row("a new file's name made a folder", u"folder at the new file's name"_qs);
            row("the folder above removed", u"folder above removed"_qs);
            row("the folder above replaced by a file", u"folder above a file"_qs);
        }
    }

    // The server refuses an upload because another device changed what lies in its way since discovery: a
    // folder at the file's name (405), or no folder above it any more (409). That is no failure of the upload:
    // the item ends soft with no blacklist row, and the run right after keeps both versions.
    void uploadMeetingAChangeInTheWayEndsForTheNextRun()
    {
        QFETCH(QString, way);
        QFETCH(QString, change);
        if (way == u"put"_qs) {
            uploadWithoutTus();
        }
        const bool replacesAFolder = change == u"folder at the replaced folder's name"_qs;
        const bool folderAbove = change.startsWith(u"folder above"_qs);
        const QString path = replacesAFolder ? u"P/X"_qs : folderAbove ? u"P/Q/n.txt"_qs : u"P/Q/N"_qs;
        QVERIFY(!_server.putRemoteFile(personal, u"P/X/x1.txt"_qs, "x1").isEmpty());
        QVERIFY(!_server.putRemoteFile(personal, u"P/Q/q.txt"_qs, "q").isEmpty());
        QVERIFY(runSync().success);
        if (replacesAFolder) {
            QVERIFY(QDir(localRoot() + path).removeRecursively());
        }
        QVERIFY(Test::writeFile(localRoot() + path, "made here"));
        bool changeMade = false;
        if (replacesAFolder) {
            // Right after this client removed the folder, before the upload.
            const QJsonObject made{{u"space"_qs, personal}, {u"path"_qs, QString(path + u"/other.txt"_qs)}, {u"content"_qs, u"made on the other device"_qs}};
            QVERIFY(_server.addFault({{u"method"_qs, way == u"put"_qs ? u"PUT"_qs : u"POST"_qs}, {u"path"_qs, u".*"_qs}, {u"change"_qs, made}}) > 0);
            changeMade = true;
        } else {
            beforePropagation([&] {
                if (change == u"folder at the new file's name"_qs) {
                    changeMade = !_server.putRemoteFile(personal, path + u"/other.txt"_qs, "made on the other device").isEmpty();
                } else {
                    changeMade = _server.deleteRemote(personal, u"P/Q"_qs)
                        && (change == u"folder above removed"_qs || !_server.putRemoteFile(personal, u"P/Q"_qs, "made on the other device").isEmpty());
                }
            });
        }
        const Run first = runSync();
        QVERIFY(_server.clearFaults());
        QVERIFY(changeMade);
        const auto item = first.item(path);
        QVERIFY(item);
        QCOMPARE(item->_httpErrorCode, folderAbove ? 409 : 405);
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QVERIFY(_engine->isAnotherSyncNeeded());
        QVERIFY(!_journal->errorBlacklistEntry(path).isValid());
        QCOMPARE(Test::readFile(localRoot() + path), QByteArray("made here"));

        const Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        QCOMPARE(localTreeWithoutConflictCopies(), tree(serverFolder()));
        if (change == u"folder above removed"_qs) {
            // Only this client's version exists: it reaches the server, in the folder made there again.
            QCOMPARE(Test::readFile(serverFolder() + u'/' + path), QByteArray("made here"));
            expectSettlingRun({u"P"_qs, u"P/Q"_qs});
        } else {
            const QString other = folderAbove ? u"P/Q"_qs : path + u"/other.txt"_qs;
            QCOMPARE(Test::readFile(localRoot() + other), QByteArray("made on the other device"));
            const QStringList copies = conflictCopiesOf(folderAbove ? u"P/Q"_qs : path);
            QCOMPARE(copies.size(), 1);
            QCOMPARE(Test::readFile(localRoot() + copies.first() + (folderAbove ? u"/n.txt"_qs : QString())), QByteArray("made here"));
        }
        expectNoTransfers();
    }

    void uploadRefusedWithNothingChangedInTheWayStaysAnError_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("status");
        // The listing that looks at what stands in the way fails: it shows no change either.
        QTest::addColumn<bool>("listingFails");
        for (const QString &way : {u"tus"_qs, u"put"_qs}) {
            for (const int status : {405, 409}) {
                QTest::addRow("%s, %d", qPrintable(way), status) << way << status << false;
                QTest::addRow("%s, %d, the listing fails", qPrintable(way), status) << way << status << true;
            }
        }
    }

    // A 405 or 409 where the listing shows nothing changed in the way (no folder at the name, the folder above
    // still there), or cannot show anything, is not taken for a change since discovery: the upload fails as before.
    void uploadRefusedWithNothingChangedInTheWayStaysAnError()
    {
        QFETCH(QString, way);
        QFETCH(int, status);
        QFETCH(bool, listingFails);
        if (way == u"put"_qs) {
            uploadWithoutTus();
        }
        QVERIFY(runSync().success);
        QVERIFY(Test::writeFile(localRoot() + u"dir/sub/n.txt"_qs, "made here"));
        QVERIFY(_server.addFault({{u"method"_qs, way == u"put"_qs ? u"PUT"_qs : u"POST"_qs}, {u"path"_qs, u".*"_qs}, {u"status"_qs, status}}) > 0);
        if (listingFails) {
            // After discovery, so that only the propagator's listing meets it.
            beforePropagation([this, status] {
                const QString listed = status == 409 ? u"/dir/sub/?$"_qs : u"/dir/sub/n\\.txt$"_qs;
                QVERIFY(_server.addFault({{u"method"_qs, u"PROPFIND"_qs}, {u"path"_qs, listed}, {u"status"_qs, 500}, {u"times"_qs, u"always"_qs}}) > 0);
            });
        }
        QVERIFY(_server.clearRequestLog());
        const Run run = runSync();
        if (listingFails) {
            const QString checked = status == 409 ? u"dir/sub"_qs : u"dir/sub/n.txt"_qs;
            QVERIFY(requestsFor(checked).contains(u"PROPFIND "_qs + checked));
        }
        QVERIFY(_server.clearFaults());
        const auto item = run.item(u"dir/sub/n.txt"_qs);
        QVERIFY(item);
        QCOMPARE(item->_httpErrorCode, status);
        QVERIFY(item->_status == SyncFileItem::NormalError || item->_status == SyncFileItem::SoftError);
        QVERIFY2(!item->_errorString.contains(u"since discovery"_qs), qPrintable(item->_errorString));
        QVERIFY(_journal->errorBlacklistEntry(u"dir/sub/n.txt"_qs).isValid());
        QVERIFY(!QFileInfo::exists(serverFolder() + u"/dir/sub/n.txt"_qs));
    }

    void uploadAfterTheReplacedFolderWasGoneKeepsTheFilesRecord_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("folder");
        QTest::newRow("TUS") << u"tus"_qs << u"X"_qs;
        QTest::newRow("TUS, three levels down") << u"tus"_qs << u"P/Q/X"_qs;
        QTest::newRow("PUT") << u"put"_qs << u"X"_qs;
        QTest::newRow("PUT, two levels down") << u"put"_qs << u"P/X"_qs;
    }

    // The user replaces a synced folder by a file; another device removes the folder just before the DELETE,
    // which finds nothing. The file's record holds what the server gave the file (ETag, id, permissions),
    // so the next run has nothing to fetch.
    void uploadAfterTheReplacedFolderWasGoneKeepsTheFilesRecord()
    {
        QFETCH(QString, way);
        QFETCH(QString, folder);
        if (way == u"put"_qs) {
            uploadWithoutTus();
        }
        QVERIFY(!syncedFolder(folder).isEmpty());
        QVERIFY(QDir(localRoot() + folder).removeRecursively());
        QVERIFY(Test::writeFile(localRoot() + folder, "made here"));
        const QJsonObject gone{{u"space"_qs, personal}, {u"path"_qs, folder}, {u"delete"_qs, true}};
        const QString held = u"/"_qs + QRegularExpression::escape(folder) + u"/?$"_qs;
        QVERIFY(_server.addFault({{u"method"_qs, u"DELETE"_qs}, {u"path"_qs, held}, {u"change"_qs, gone}}) > 0);
        QVERIFY(_server.clearRequestLog());
        const Run first = runSync();
        QVERIFY(_server.clearFaults());
        QVERIFY2(first.success, qPrintable(first.errors.join(u'\n')));
        bool deleteFoundNothing = false;
        for (const auto &entry : _server.requestLog()) {
            if (entry[u"method"_qs].toString() == u"DELETE"_qs) {
                deleteFoundNothing = entry[u"status"_qs].toInt() == 404;
            }
        }
        QVERIFY(deleteFoundNothing);
        QCOMPARE(Test::readFile(serverFolder() + u'/' + folder), QByteArray("made here"));
        const auto meta = _server.metadata(personal, folder);
        const auto record = _journal->getFileRecord(folder);
        QVERIFY(record.isValid());
        QCOMPARE(record.etag(), meta[u"etag"_qs].toString());
        QCOMPARE(record.fileId(), meta[u"fileId"_qs].toString().toUtf8());
        QCOMPARE(record.remotePerm(), RemotePermissions::fromServerString(meta[u"permissions"_qs].toString()));

        QVERIFY(_server.clearRequestLog());
        const Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        const QStringList requests = requestsOfRun();
        for (const QString &request : requests) {
            QVERIFY2(!request.startsWith(u"GET"_qs), qPrintable(requests.join(u", "_qs)));
        }
        QCOMPARE(next.totalFiles, 0);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    void weakCheckListingOfAGoneEntryEndsTheRemoval_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::newRow("file") << u"a.txt"_qs;
        QTest::newRow("folder") << u"dir"_qs;
        QTest::newRow("file three levels down") << u"dir/sub/deep/d.txt"_qs;
    }

    // On a server that lists weak ETags, the user removes a synced entry and another device removes it too
    // before the check listing: the listing finds nothing, so the removal is done, with no error and no
    // blacklist row.
    void weakCheckListingOfAGoneEntryEndsTheRemoval()
    {
        QFETCH(QString, removed);
        QVERIFY(_server.configure({{u"listedEtags"_qs, u"weak"_qs}}));
        const auto strong = qScopeGuard([this] { QVERIFY(_server.configure({{u"listedEtags"_qs, u"strong"_qs}})); });
        QVERIFY(!_server.putRemoteFile(personal, u"dir/sub/deep/d.txt"_qs, "d").isEmpty());
        QVERIFY(runSync().success);
        const QString path = localRoot() + removed;
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
        bool goneMeanwhile = false;
        beforePropagation([&] { goneMeanwhile = _server.deleteRemote(personal, removed); });
        QVERIFY(_server.clearRequestLog());
        const Run run = runSync();
        QVERIFY(goneMeanwhile);
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(requestsFor(removed), QStringList{u"PROPFIND "_qs + removed});
        const auto item = run.item(removed);
        QVERIFY(item);
        QCOMPARE(item->_status, SyncFileItem::Success);
        QVERIFY(!_journal->errorBlacklistEntry(removed).isValid());
        QVERIFY(!_journal->getFileRecord(removed).isValid());
        QVERIFY(runSync().success);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        expectIdleRun();
    }

    void stopWhileTheReplacedFoldersDeleteIsHeld_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("TUS") << u"tus"_qs;
        QTest::newRow("PUT") << u"put"_qs;
    }

    // The user replaces a synced folder by a file and stops the sync while the folder's DELETE is held: nothing
    // is uploaded after it, and the next run finishes the change.
    void stopWhileTheReplacedFoldersDeleteIsHeld()
    {
        QFETCH(QString, way);
        if (way == u"put"_qs) {
            uploadWithoutTus();
        }
        QVERIFY(!syncedFolder(u"P/X"_qs).isEmpty());
        QVERIFY(QDir(localRoot() + u"P/X"_qs).removeRecursively());
        QVERIFY(Test::writeFile(localRoot() + u"P/X"_qs, "made here"));
        QVERIFY(_server.addFault({{u"method"_qs, u"DELETE"_qs}, {u"path"_qs, u"/P/X/?$"_qs}, {u"stall"_qs, true}}) > 0);
        QVERIFY(_server.clearRequestLog());
        QSignalSpy finished(_engine.get(), &SyncEngine::finished);
        _engine->startSync();
        // The rule is used up once the DELETE has reached the server.
        const auto deleteArrived = [this] {
            const QJsonObject faults = _server.control("GET", u"faults"_qs);
            return faults.contains(u"faults"_qs) && faults[u"faults"_qs].toArray().isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(deleteArrived(), 20000);
        _engine->abort(u"stopped"_qs);
        QVERIFY(!finished.isEmpty() || finished.wait(20000));
        QVERIFY(!finished.first().first().toBool());
        QVERIFY(_server.clearFaults());
        // Anything the stopped job still had in hand would come now.
        QCoreApplication::processEvents();
        for (const QString &request : requestsOfRun()) {
            QVERIFY2(!request.startsWith(u"PUT"_qs) && !request.startsWith(u"POST"_qs), qPrintable(request));
        }
        QCOMPARE(Test::readFile(localRoot() + u"P/X"_qs), QByteArray("made here"));
        // Stopped, not failed: nothing holds the next run back.
        QVERIFY(!_journal->errorBlacklistEntry(u"P/X"_qs).isValid());

        for (int i = 0; i < 2; ++i) {
            const Run run = runSync();
            QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        }
        QCOMPARE(Test::readFile(serverFolder() + u"/P/X"_qs), QByteArray("made here"));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    // The user moves an entry out of F and deletes F; another device changes F while the run's MOVE or DELETE
    // is held. The run's own move gave F a new ETag, yet the deletion holds only for what discovery saw: the
    // change stays on the server and comes down with the next run, and the rest of the user's changes happen.
    void changeInAFolderMovedOutOfOutlivesItsDeletion_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("changed");
        for (const QString &held : {u"MOVE"_qs, u"DELETE"_qs}) {
            for (const QString &moved : {u"F/a.txt"_qs, u"F/sub"_qs}) {
                QStringList changes{u"F/new.txt"_qs, u"F/b.txt"_qs};
                if (moved == u"F/a.txt"_qs || held == u"DELETE"_qs) {
                    // A change below a folder that the held MOVE takes along simply goes with it.
                    changes << u"F/sub/deep/new.txt"_qs;
                }
                for (const QString &changed : std::as_const(changes)) {
                    QTest::addRow("%s moved, %s %s, %s held", qPrintable(moved), qPrintable(changed),
                        changed.endsWith(u"new.txt"_qs) ? "added" : "edited", qPrintable(held))
                        << moved << held << changed;
                }
            }
        }
        // The folder that lost an entry is listed too; the one below it stands for its tree.
        QTest::newRow("F/sub/s.txt moved, F/sub/deep/d.txt edited, MOVE held") << u"F/sub/s.txt"_qs << u"MOVE"_qs << u"F/sub/deep/d.txt"_qs;
        QTest::newRow("F/sub/s.txt moved, F/sub/t.txt edited, MOVE held") << u"F/sub/s.txt"_qs << u"MOVE"_qs << u"F/sub/t.txt"_qs;
        // Nothing changed: the folder goes in the same run, on condition of what is left.
        QTest::newRow("F/a.txt moved, nothing changed") << u"F/a.txt"_qs << u"MOVE"_qs << QString();
        QTest::newRow("F/sub/s.txt moved, nothing changed") << u"F/sub/s.txt"_qs << u"MOVE"_qs << QString();
    }

    void changeInAFolderMovedOutOfOutlivesItsDeletion()
    {
        QFETCH(QString, moved);
        QFETCH(QString, held);
        QFETCH(QString, changed);
        QVERIFY(_server.reset({{personal, {{u"F/a.txt"_qs, "alpha"}, {u"F/b.txt"_qs, "beta"}, {u"F/sub/s.txt"_qs, "sigma"}, {u"F/sub/t.txt"_qs, "tau"},
            {u"F/sub/deep/d.txt"_qs, "delta"}, {u"G/g.txt"_qs, "gamma"}}}}));
        QVERIFY(runSync().success);
        const QString target = u"G/"_qs + moved.section(u'/', -1);
        // What the moved entry holds, found wherever it is.
        const auto contentAt = [](const QString &path) {
            return QFileInfo(path).isDir() ? tree(path) : QMap<QString, QByteArray>{{QString(), Test::readFile(path)}};
        };
        const auto movedBefore = contentAt(localRoot() + moved);
        QVERIFY(QDir(localRoot()).rename(moved, target));
        QVERIFY(QDir(localRoot() + u"F"_qs).removeRecursively());

        const QByteArray saved = "saved by another device";
        const QString heldPath = held == u"MOVE"_qs ? moved : u"F"_qs;
        if (!changed.isEmpty()) {
            const QJsonObject change{{u"space"_qs, personal}, {u"path"_qs, changed}, {u"content"_qs, QString::fromUtf8(saved)}};
            const QString path = u"/"_qs + QRegularExpression::escape(heldPath) + u"/?$"_qs;
            QVERIFY(_server.addFault({{u"method"_qs, held}, {u"path"_qs, path}, {u"change"_qs, change}}) > 0);
        }
        QVERIFY(_server.clearRequestLog());
        Run first = runSync();
        QVERIFY(_server.clearFaults());
        const QStringList requests = requestsOfRun();
        QVERIFY2(requests.contains(u"MOVE "_qs + moved), qPrintable(requests.join(u", "_qs)));
        // The user's move happened.
        QCOMPARE(contentAt(serverFolder() + u'/' + target), movedBefore);
        const auto folder = first.item(u"F"_qs);
        QVERIFY(folder);
        if (changed.isEmpty()) {
            QVERIFY2(first.success, qPrintable(first.errors.join(u'\n')));
            QVERIFY(!QFileInfo::exists(serverFolder() + u"/F"_qs));
            bool conditional = false;
            for (const auto &entry : _server.requestLog()) {
                if (entry[u"method"_qs].toString() == u"DELETE"_qs && entry[u"url"_qs].toString().endsWith(u"/F"_qs)) {
                    conditional = !entry[u"headers"_qs][u"if-match"_qs].toString().isEmpty();
                }
            }
            QVERIFY(conditional);
            QCOMPARE(tree(_local->path()), tree(serverFolder()));
            return;
        }
        QCOMPARE(folder->_status, SyncFileItem::SoftError);
        // The message names the folder that stays.
        QVERIFY2(folder->_errorString.contains(u"»F« "_qs), qPrintable(folder->_errorString));
        QCOMPARE(Test::readFile(serverFolder() + u'/' + changed), saved);

        // The next run brings the change down and removes the rest.
        Run second = runSync();
        QVERIFY2(second.success, qPrintable(second.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + changed), saved);
        QCOMPARE(filesBelow(serverFolder(), u"F"_qs), QStringList{changed});
        QCOMPARE(contentAt(serverFolder() + u'/' + target), movedBefore);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    // A server that lists weak or suffixed ETags and compares If-Match strongly: a local deletion still reaches it,
    // and an entry that another device changes after discovery still stays.
    void localDeletionReachesAStrictServer_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("changed");
        // The requests for the first removed entry, when they are looked at.
        QTest::addColumn<QStringList>("requests");
        for (const QString &form : {u"weak"_qs, u"gzip"_qs}) {
            const auto row = [&form](const char *name, const QStringList &removed, const QString &changed, const QStringList &requests = {}) {
                QTest::addRow("%s, %s", qPrintable(form), name) << form << removed << changed << requests;
            };
            row("file", {u"a.txt"_qs}, {});
            // Not listed in this run (its folder's ETag is unchanged): the journal's form of its ETag would only be
            // refused, so the listing comes first.
            row("file in a folder", {u"dir/b.txt"_qs}, {}, {u"PROPFIND dir/b.txt"_qs, u"DELETE dir/b.txt"_qs});
            row("folder", {u"dir"_qs}, {});
            row("file, another edited after discovery", {u"a.txt"_qs, u"dir/b.txt"_qs}, u"dir/b.txt"_qs);
            row("file, a folder changed below after discovery", {u"a.txt"_qs, u"dir"_qs}, u"dir/sub/c.txt"_qs);
        }
    }

    void localDeletionReachesAStrictServer()
    {
        QFETCH(QString, form);
        QFETCH(QStringList, removed);
        QFETCH(QString, changed);
        QFETCH(QStringList, requests);
        QVERIFY(_server.configure({{u"listedEtags"_qs, form}}));
        const auto strong = qScopeGuard([this] { QVERIFY(_server.configure({{u"listedEtags"_qs, u"strong"_qs}})); });
        QVERIFY(runSync().success);
        for (const QString &entry : std::as_const(removed)) {
            const QString path = localRoot() + entry;
            QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
        }
        const QByteArray saved = "saved by another device";
        if (!changed.isEmpty()) {
            beforePropagation([&] { QVERIFY(!_server.putRemoteFile(personal, changed, saved).isEmpty()); });
        }

        QVERIFY(_server.clearRequestLog());
        Run first = runSync();
        if (!requests.isEmpty()) {
            QCOMPARE(requestsFor(removed.first()), requests);
        }
        for (const QString &entry : std::as_const(removed)) {
            const auto item = first.item(entry);
            QVERIFY(item);
            if (changed.startsWith(entry)) {
                QCOMPARE(item->_status, SyncFileItem::SoftError);
                QCOMPARE(Test::readFile(serverFolder() + u'/' + changed), saved);
            } else {
                QVERIFY2(item->_status == SyncFileItem::Success, qPrintable(item->_errorString));
                QVERIFY(!QFileInfo::exists(serverFolder() + u'/' + entry));
            }
        }
        if (changed.isEmpty()) {
            QVERIFY2(first.success, qPrintable(first.errors.join(u'\n')));
        } else {
            Run second = runSync();
            QVERIFY2(second.success, qPrintable(second.errors.join(u'\n')));
            QCOMPARE(Test::readFile(localRoot() + changed), saved);
        }
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    void localEditReachesAServerListingOtherEtags_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<bool>("changedAfterDiscovery");
        QTest::addColumn<QString>("path");
        QTest::newRow("suffix") << u"gzip"_qs << false << u"a.txt"_qs;
        QTest::newRow("weak") << u"weak"_qs << false << u"a.txt"_qs;
        QTest::newRow("suffix, server edit after discovery") << u"gzip"_qs << true << u"a.txt"_qs;
        QTest::newRow("weak, server edit after discovery") << u"weak"_qs << true << u"a.txt"_qs;
        // The folder's ETag did not change on the server: the file is not listed, and only the journal's form
        // of its ETag is known.
        QTest::newRow("weak, in a folder not listed, two levels down") << u"weak"_qs << false << u"dir/sub/c.txt"_qs;
        QTest::newRow("suffix, in a folder not listed, two levels down") << u"gzip"_qs << false << u"dir/sub/c.txt"_qs;
        QTest::newRow("weak, in a folder not listed, server edit after discovery") << u"weak"_qs << true << u"dir/sub/c.txt"_qs;
    }

    // The upload's condition is sent as listed when the server can match it; a weak ETag is checked by a
    // listing just before the transfer. Either way a server edit after discovery is not overwritten.
    void localEditReachesAServerListingOtherEtags()
    {
        QFETCH(QString, listed);
        QFETCH(bool, changedAfterDiscovery);
        QFETCH(QString, path);
        QVERIFY(_server.configure({{u"listedEtags"_qs, listed}}));
        const auto strong = qScopeGuard([this] { QVERIFY(_server.configure({{u"listedEtags"_qs, u"strong"_qs}})); });
        QVERIFY(runSync().success);
        QVERIFY(Test::writeFile(localRoot() + path, "alpha, edited here"));
        QVERIFY(FileSystem::setModTime(FileSystem::toFilesystemPath(localRoot() + path), 1700000000));
        QVERIFY(_server.clearRequestLog());
        if (changedAfterDiscovery) {
            beforePropagation([&] { QVERIFY(!_server.putRemoteFile(personal, path, "alpha, edited there").isEmpty()); });
        }
        const Run run = runSync();
        QString condition;
        int uploads = 0;
        for (const auto &entry : _server.requestLog()) {
            if (entry[u"method"_qs].toString() == u"PUT"_qs || entry[u"method"_qs].toString() == u"POST"_qs) {
                ++uploads;
                condition = entry[u"headers"_qs][u"if-match"_qs].toString();
            }
        }
        if (changedAfterDiscovery) {
            QCOMPARE(Test::readFile(serverFolder() + u'/' + path), QByteArray("alpha, edited there"));
            // The next run sees both edits: a conflict copy keeps the local one.
            QVERIFY(!run.success);
            // Refused by its condition, or not sent after the listing.
            QCOMPARE(uploads, listed == u"weak"_qs ? 0 : 1);
            const Run next = runSync();
            QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
            QCOMPARE(Test::readFile(serverFolder() + u'/' + path), QByteArray("alpha, edited there"));
            QCOMPARE(Test::readFile(localRoot() + path), QByteArray("alpha, edited there"));
            const QStringList copies = conflictCopiesOf(path);
            QCOMPARE(copies.size(), 1);
            QCOMPARE(Test::readFile(localRoot() + copies.first()), QByteArray("alpha, edited here"));
            return;
        }
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(Test::readFile(serverFolder() + u'/' + path), QByteArray("alpha, edited here"));
        QCOMPARE(uploads, 1);
        if (listed == u"weak"_qs || path != u"a.txt"_qs) {
            // Checked by the listing just before.
            QVERIFY(condition.isEmpty());
        } else {
            QVERIFY(condition.endsWith(u"-gzip\""_qs));
        }
        QVERIFY(runSync().success);
        QVERIFY(_server.clearRequestLog());
        const Run idle = runSync();
        QVERIFY(idle.success);
        QVERIFY(idle.completed.isEmpty());
    }

    // A deletion or a move answered 404 because another device moved a folder above the entry: the next run
    // lists the moved folder again and the trees become equal.
    void notFoundAfterAnotherDevicesMoveListsTheFoldersAgain_data()
    {
        QTest::addColumn<QString>("renamedTo");
        QTest::newRow("delete") << QString();
        QTest::newRow("move") << u"P/A/C"_qs;
    }

    void notFoundAfterAnotherDevicesMoveListsTheFoldersAgain()
    {
        QFETCH(QString, renamedTo);
        QVERIFY(!_server.putRemoteFile(personal, u"P/A/B/f.txt"_qs, "phi").isEmpty());
        QVERIFY(!_server.putRemoteFile(personal, u"P/A/g.txt"_qs, "gamma").isEmpty());
        QVERIFY(runSync().success);
        if (renamedTo.isEmpty()) {
            QVERIFY(QDir(localRoot() + u"P/A/B"_qs).removeRecursively());
        } else {
            QVERIFY(QDir(localRoot()).rename(u"P/A/B"_qs, renamedTo));
        }

        bool moved = false;
        beforePropagation([&] { moved = !_server.moveRemote(personal, u"P"_qs, u"P2"_qs).isEmpty(); });
        Run first = runSync();
        QVERIFY(moved);
        const auto item = first.item(renamedTo.isEmpty() ? u"P/A/B"_qs : renamedTo);
        QVERIFY(item);
        QCOMPARE(item->_httpErrorCode, 404);

        // The run after lists the folder at its new place, and what lies in it, and makes both sides equal.
        QVERIFY(_server.clearRequestLog());
        Run second = runSync();
        QVERIFY2(second.success, qPrintable(second.errors.join(u'\n')));
        const QStringList requests = requestsOfRun();
        QVERIFY2(requests.contains(u"PROPFIND P2"_qs) && requests.contains(u"PROPFIND P2/A"_qs), qPrintable(requests.join(u", ")));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
        QVERIFY(tree(serverFolder()).contains(u"P2/A/g.txt"_qs));
        QVERIFY(!tree(serverFolder()).contains(u"P/"_qs));
        // Later changes elsewhere do not bring back what the listing missed.
        QVERIFY(!_server.putRemoteFile(personal, u"a.txt"_qs, "alpha again").isEmpty());
        QVERIFY(runSync().success);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    // An engine that goes while its discovery waits for the server: the listings are cancelled as it goes, so that
    // no reply can reach a discovery that reads the journal and folder that go with the engine.
    void discoveryEndsWithTheEngine_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("the root") << QString();
        QTest::newRow("a folder below") << u"dir/sub"_qs;
    }

    void discoveryEndsWithTheEngine()
    {
        QFETCH(QString, folder);
        const auto withoutSlash = [](QString path) {
            while (path.endsWith(u'/')) {
                path.chop(1);
            }
            return path;
        };
        const QString listed = withoutSlash(_server.davUrl(Test::TestServer::personalSpaceId, folder).path());
        const QString pattern = u'^' + QRegularExpression::escape(listed) + u"/?$"_qs;
        QVERIFY(_server.addFault({{u"method"_qs, u"PROPFIND"_qs}, {u"path"_qs, pattern}, {u"stall"_qs, true}}) >= 0);
        QStringList cancelled;
        const auto watch = connect(_account->accessManager(), &QNetworkAccessManager::finished, this, [&](QNetworkReply *reply) {
            if (reply->error() == QNetworkReply::OperationCanceledError) {
                cancelled << withoutSlash(reply->url().path());
            }
        });
        const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
        _engine->startSync();
        const auto asked = [&] {
            const auto log = _server.requestLog();
            return std::any_of(log.begin(), log.end(), [&](const QJsonValue &entry) {
                return entry[u"method"_qs].toString() == u"PROPFIND"_qs && withoutSlash(QUrl(entry[u"url"_qs].toString()).path()) == listed;
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(asked(), 30000);

        _engine.reset();
        QCOMPARE(cancelled, QStringList{listed});
        _journal.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(_server.clearFaults());

        // A new engine on the same folder runs whole.
        _journal = std::make_unique<SyncJournalDb>(_local->filePath(u".sync_journal.db"_qs));
        makeEngine();
        QVERIFY(_engine->loadDefaultExcludes());
        const Run run = runSync();
        QVERIFY2(run.success, qPrintable(run.errors.join(u'\n')));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    // Transfer limits: a run whose TUS upload the server refuses still ends, and the next one goes on.
    void refusedUploadWithLimitsEndsTheRun_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("upload");
        QTest::addColumn<int>("download");
        // Another job's end asks for a scheduling step at the moment the refused upload ends (a finished
        // download does so when its data reach the disk).
        QTest::addColumn<bool>("stepAtTheEnd");
        for (const bool step : {false, true}) {
            const QString suffix = step ? u", a step asked for meanwhile"_qs : QString();
            QTest::newRow(qPrintable(u"creation refused 400, limits"_qs + suffix)) << u"POST"_qs << 400 << 500000 << 500000 << step;
            QTest::newRow(qPrintable(u"creation refused 409, limits"_qs + suffix)) << u"POST"_qs << 409 << 500000 << 500000 << step;
            QTest::newRow(qPrintable(u"chunk refused 400, limits"_qs + suffix)) << u"PATCH"_qs << 400 << 500000 << 500000 << step;
            QTest::newRow(qPrintable(u"chunk refused 409, limits"_qs + suffix)) << u"PATCH"_qs << 409 << 500000 << 500000 << step;
            QTest::newRow(qPrintable(u"creation refused 400, relative limits"_qs + suffix)) << u"POST"_qs << 400 << -50 << -50 << step;
            QTest::newRow(qPrintable(u"creation refused 400, no limits"_qs + suffix)) << u"POST"_qs << 400 << 0 << 0 << step;
        }
    }

    void refusedUploadWithLimitsEndsTheRun()
    {
        QFETCH(QString, verb);
        QFETCH(int, status);
        QFETCH(int, upload);
        QFETCH(int, download);
        QFETCH(bool, stepAtTheEnd);
        QVERIFY(runSync().success);
        // Chunks small enough that the refused one is not the first request of the upload.
        const auto restore = tusChunkSize(100000);
        _engine->setNetworkLimits(upload, download);

        // Larger than a quick transfer, so that it holds the one transfer slot the limits leave.
        const QByteArray big(300 * 1024, 'b');
        QVERIFY(QDir(localRoot()).mkdir(u"up"_qs));
        QVERIFY(Test::writeFile(localRoot() + u"up/big.bin"_qs, big));
        for (int i = 0; i < 4; ++i) {
            QVERIFY(!_server.putRemoteFile(personal, u"down/d%1.txt"_qs.arg(i), "down " + QByteArray::number(i)).isEmpty());
        }
        QVERIFY(!_server.putRemoteFile(personal, u"zz/late.bin"_qs, QByteArray(150 * 1024, 'l')).isEmpty());
        QVERIFY(_server.addFault({{u"method"_qs, verb}, {u"path"_qs, verb == u"POST"_qs ? u".*/spaces/.*"_qs : u".*/tus/.*"_qs},
                                     {u"status"_qs, status}, {u"times"_qs, u"always"_qs}})
            >= 0);

        const auto step = connect(_engine.get(), &SyncEngine::itemCompleted, this, [&](const SyncFileItemPtr &item) {
            if (stepAtTheEnd && item->destination() == u"up/big.bin"_qs && _engine->propagator()) {
                const_cast<HalvioPropagator *>(_engine->propagator())->scheduleNextJob();
            }
        });
        const Run refused = runSync();
        disconnect(step);
        QVERIFY(!_engine->isSyncRunning());
        QVERIFY(!refused.success);
        const auto item = refused.item(u"up/big.bin"_qs);
        QVERIFY(item);
        QCOMPARE(item->_httpErrorCode, status);
        QVERIFY(refused.item(u"zz/late.bin"_qs));
        QCOMPARE(refused.item(u"zz/late.bin"_qs)->_status, SyncFileItem::Success);

        QVERIFY(_server.clearFaults());
        _journal->wipeErrorBlacklistEntry(u"up/big.bin"_qs);
        Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    // The entry of a file to upload is swapped for something else at one of its reads (discovery's content
    // check, the upload's checksum, right after the upload's open, its body in one request, its body in TUS
    // pieces), as a link manager, a tool making a FIFO or a rename over it can. Nothing of what took its place reaches the server, the run ends
    // without holding the file back, and the user's file written there afterwards goes up in the next run.
    void entrySwappedAtAReadUploadsNothingOfIt_data()
    {
        QTest::addColumn<QString>("swap");
        QTest::addColumn<QString>("at");
        for (const QString &at : {u"content check"_qs, u"checksum"_qs, u"open"_qs, u"body"_qs, u"pieces"_qs}) {
            for (const QString &swap : {u"fifo"_qs, u"link to /dev/zero"_qs, u"link outside"_qs, u"folder"_qs, u"another file"_qs, u"removed"_qs}) {
                QTest::newRow(qPrintable(swap + u" at the "_qs + at)) << swap << at;
            }
        }
    }

    void entrySwappedAtAReadUploadsNothingOfIt()
    {
        QFETCH(QString, swap);
        QFETCH(QString, at);
        const QString path = u"dir/b.txt"_qs;
        const QString local = localRoot() + path;
        const QByteArray old = "beta";
        QTemporaryDir outside;
        const QString outsideFile = outside.filePath(u"secret.txt"_qs);
        QVERIFY(Test::writeFile(outsideFile, QByteArray(400, 'S')));
        QVERIFY(runSync().success);
        const auto recordBefore = _journal->getFileRecord(path);
        QVERIFY(recordBefore.isValid());

        // One request for the checksum's rows too: its body is read wherever the checksum's read went.
        if (at == u"body"_qs || at == u"checksum"_qs || at == u"open"_qs) {
            uploadWithoutTus();
        }
        std::optional<decltype(tusChunkSize(0))> chunks;
        if (at == u"pieces"_qs) {
            chunks.emplace(tusChunkSize(100));
        }
        // After the open, the swap moves the file's change time; only where change times are whole seconds
        // and all of it comes in one second is that not seen at the open, and the look at the path before
        // sending is what finds the swap.
        std::optional<WholeSecondChangeTimes> wholeSeconds;
        if (at == u"open"_qs) {
            wholeSeconds.emplace();
            waitForNextSecond();
        }
        QByteArray mine;
        if (at == u"content check"_qs) {
            // Written anew with the recorded size and time: only the change time tells discovery to read it.
            mine = "BETA";
            QTRY_VERIFY(RecordedState::now() > recordBefore.changeTime());
            QVERIFY(Test::writeFile(local, mine));
            QVERIFY(setLocalMtime(path, recordBefore.modtime()));
        } else {
            // Three pieces of 100 bytes.
            mine = QByteArray(250, 'm');
            QVERIFY(Test::writeFile(local, mine));
        }

        const QByteArray full = QFile::encodeName(local);
        std::atomic<bool> swapped{false};
        std::atomic<bool> swapFailed{false};
        const auto swapEntry = [&] {
            if (swapped.exchange(true)) {
                return;
            }
            bool done = ::unlink(full.constData()) == 0;
            if (swap == u"fifo"_qs) {
                done = done && ::mkfifo(full.constData(), 0600) == 0;
            } else if (swap == u"link to /dev/zero"_qs) {
                done = done && ::symlink("/dev/zero", full.constData()) == 0;
            } else if (swap == u"link outside"_qs) {
                done = done && ::symlink(QFile::encodeName(outsideFile).constData(), full.constData()) == 0;
            } else if (swap == u"folder"_qs) {
                done = done && ::mkdir(full.constData(), 0700) == 0;
            } else if (swap == u"another file"_qs) {
                done = done && Test::writeFile(local, QByteArray(300, 'o'));
            }
            swapFailed = !done;
        };

        // Neither discovery nor the upload reads on the main thread.
        std::atomic<bool> propagating{false};
        std::atomic<int> opensOnTheMainThread{0};
        const auto started = connect(_engine.get(), &SyncEngine::aboutToPropagate, this, [&] { propagating = true; });
        QThread *mainThread = QThread::currentThread();
        PlatformLayer::Files::setBeforeContentOpenForTesting([&](const std::filesystem::path &opened) {
            if (FileSystem::fromFilesystemPath(opened) != local) {
                return;
            }
            if (QThread::currentThread() == mainThread) {
                ++opensOnTheMainThread;
            }
            if ((at == u"content check"_qs && !propagating) || (at == u"checksum"_qs && propagating)) {
                swapEntry();
            }
        });
        // After the open the handle holds the user's file, still whole and consistent with its checksum.
        PlatformLayer::Files::setAfterContentOpenForTesting([&](const std::filesystem::path &opened) {
            if (at == u"open"_qs && propagating && FileSystem::fromFilesystemPath(opened) == local) {
                swapEntry();
            }
        });
        const auto unhook = qScopeGuard([] {
            PlatformLayer::Files::setBeforeContentOpenForTesting({});
            PlatformLayer::Files::setAfterContentOpenForTesting({});
        });

        // For the body: the request is held by the server, and the entry swapped once it arrived.
        QTimer poll;
        bool polling = false;
        const QString heldVerb = at == u"body"_qs ? u"PUT"_qs : u"PATCH"_qs;
        if (at == u"body"_qs || at == u"pieces"_qs) {
            QVERIFY(_server.addFault({{u"method"_qs, heldVerb}, {u"path"_qs, at == u"body"_qs ? u"b\\.txt$"_qs : u".*/tus/.*"_qs}, {u"stallMs"_qs, 1500}})
                > 0);
            poll.setInterval(10);
            connect(&poll, &QTimer::timeout, this, [&] {
                if (polling || swapped) {
                    return;
                }
                polling = true;
                for (const auto &entry : _server.requestLog()) {
                    if (entry[u"method"_qs].toString() == heldVerb) {
                        swapEntry();
                        break;
                    }
                }
                polling = false;
            });
        }
        QVERIFY(_server.clearRequestLog());
        poll.start();
        const Run first = runSync();
        wholeSeconds.reset();
        poll.stop();
        disconnect(started);
        QVERIFY(_server.clearFaults());
        QVERIFY(swapped);
        QVERIFY(!swapFailed);
        QCOMPARE(opensOnTheMainThread.load(), 0);

        // The server holds what it held, or what the user's file held before the swap: never what took its place.
        const QByteArray onServer = Test::readFile(serverFolder() + u'/' + path);
        QVERIFY2(onServer == old || onServer == mine, onServer.left(40).constData());
        if (onServer == old) {
            const auto record = _journal->getFileRecord(path);
            QCOMPARE(record.etag(), recordBefore.etag());
            QCOMPARE(record.checksumHeader(), recordBefore.checksumHeader());
            QCOMPARE(record.size(), recordBefore.size());
            QCOMPARE(record.modtime(), recordBefore.modtime());
        }
        // Found at discovery's read, the entry is left for the next run without an item; found later, its upload
        // ends as changed during sync. Another file in the entry's place may have the freed inode: then discovery's
        // read takes it for the file listed, and its upload finds the change.
        if (at != u"content check"_qs) {
            QVERIFY(first.item(path));
            // Whatever the server got, the item does not stand for the entry that is at the path now.
            QVERIFY(first.item(path)->_status != SyncFileItem::Success);
        }
        if (at == u"open"_qs) {
            for (const auto &entry : _server.requestLog()) {
                const QString verb = entry[u"method"_qs].toString();
                QVERIFY2(verb != u"PUT"_qs && verb != u"PATCH"_qs && verb != u"POST"_qs, qPrintable(verb));
            }
        }
        QVERIFY(_engine->isAnotherSyncNeeded());
        QVERIFY(!_journal->errorBlacklistEntry(path).isValid());

        // The user's own file comes back at the name.
        if (QFileInfo(local).isDir() && !QFileInfo(local).isSymLink()) {
            QVERIFY(QDir(local).removeRecursively());
        } else {
            ::unlink(full.constData());
        }
        const QByteArray later = "written by the user after it all";
        QVERIFY(Test::writeFile(local, later));
        const Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        QCOMPARE(Test::readFile(serverFolder() + u'/' + path), later);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    // The server changed since discovery and refused the condition (If-None-Match for a new file, If-Match for an
    // edit), or the check listing of a weak-ETag server found another ETag. That holds the item back from
    // nothing: the run right after sees both versions and keeps each, or nothing is to be done when they are
    // equal.
    void refusedConditionLeavesTheNextRunFree_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("mine");
        QTest::addColumn<QByteArray>("theirs");
        const QByteArray mine = "made here";
        const QByteArray theirs = "made on the other device";
        // Two chunks: the creation and the last PATCH, which the other device's file meets.
        const QByteArray large(150000, 'l');
        QTest::newRow("new file, TUS") << u"tus"_qs << u"new.txt"_qs << mine << theirs;
        QTest::newRow("new file, PUT, two levels down") << u"put"_qs << u"dir/sub/new.txt"_qs << mine << theirs;
        QTest::newRow("new file, chunked TUS, last chunk refused") << u"chunked"_qs << u"new.txt"_qs << large << theirs;
        QTest::newRow("new file, chunked TUS, equal contents") << u"chunked"_qs << u"new.txt"_qs << large << large;
        QTest::newRow("new file, PUT, equal contents") << u"put"_qs << u"new.txt"_qs << mine << mine;
        QTest::newRow("edit, TUS") << u"tus"_qs << u"a.txt"_qs << mine << theirs;
        QTest::newRow("edit, PUT, three levels down") << u"put"_qs << u"dir/sub/c.txt"_qs << mine << theirs;
        QTest::newRow("edit, weak ETags, the check listing finds a change") << u"weak"_qs << u"a.txt"_qs << mine << theirs;
        // Nothing of mine: removed here.
        QTest::newRow("removal, weak ETags, the check listing finds a change") << u"weak"_qs << u"dir/b.txt"_qs << QByteArray() << theirs;
    }

    void refusedConditionLeavesTheNextRunFree()
    {
        QFETCH(QString, way);
        QFETCH(QString, path);
        QFETCH(QByteArray, mine);
        QFETCH(QByteArray, theirs);
        if (way == u"put"_qs) {
            uploadWithoutTus();
        }
        std::optional<decltype(tusChunkSize(0))> chunks;
        if (way == u"chunked"_qs) {
            chunks.emplace(tusChunkSize(100000));
        }
        QVERIFY(_server.configure({{u"listedEtags"_qs, way == u"weak"_qs ? u"weak"_qs : u"strong"_qs}}));
        const auto strong = qScopeGuard([this] { QVERIFY(_server.configure({{u"listedEtags"_qs, u"strong"_qs}})); });
        QVERIFY(runSync().success);
        if (mine.isNull()) {
            QVERIFY(QFile::remove(localRoot() + path));
        } else {
            QVERIFY(QDir().mkpath(localRoot() + path.section(u'/', 0, -2)));
            QVERIFY(Test::writeFile(localRoot() + path, mine));
            QVERIFY(setLocalMtime(path, QDateTime::currentSecsSinceEpoch() - 60));
        }

        // The other device's version arrives as the request that the server would refuse comes in.
        const QJsonObject change{{u"space"_qs, personal}, {u"path"_qs, path}, {u"content"_qs, QString::fromLatin1(theirs)}};
        const QString escaped = QRegularExpression::escape(path) + u'$';
        const QMap<QString, QPair<QString, QString>> requests{{u"tus"_qs, {u"POST"_qs, u".*"_qs}}, {u"put"_qs, {u"PUT"_qs, escaped}},
            {u"chunked"_qs, {u"PATCH"_qs, u".*/tus/.*"_qs}}, {u"weak"_qs, {u"PROPFIND"_qs, escaped}}};
        const auto request = requests.value(way);
        QVERIFY(_server.addFault({{u"method"_qs, request.first}, {u"path"_qs, request.second}, {u"change"_qs, change}}) > 0);
        const Run refused = runSync();
        QVERIFY(_server.clearFaults());
        QCOMPARE(Test::readFile(serverFolder() + u'/' + path), theirs);
        const auto item = refused.item(path);
        QVERIFY(item);
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        if (way != u"weak"_qs) {
            QCOMPARE(int(item->_httpErrorCode), 412);
        }
        QVERIFY(_engine->isAnotherSyncNeeded());
        QVERIFY(!_journal->errorBlacklistEntry(path).isValid());

        QVERIFY(_server.clearRequestLog());
        const Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + path), theirs);
        QCOMPARE(Test::readFile(serverFolder() + u'/' + path), theirs);
        const QString folder = localRoot() + path.section(u'/', 0, -2, QString::SectionIncludeTrailingSep);
        const QString base = QFileInfo(path).completeBaseName();
        const QStringList copies = QDir(folder).entryList({base + u" (conflicted copy*"_qs}, QDir::Files);
        if (mine.isNull()) {
            QCOMPARE(copies, QStringList());
        } else if (mine == theirs) {
            QCOMPARE(copies, QStringList());
            for (const QString &sent : requestsOfRun()) {
                QVERIFY2(sent.startsWith(u"PROPFIND"_qs), qPrintable(sent));
            }
        } else {
            QCOMPARE(copies.size(), 1);
            QCOMPARE(Test::readFile(folder + copies.first()), mine);
        }
        expectNoTransfers();
    }

    // The server's file is replaced between discovery and the GET: the reply, of another length than listed, is
    // of the newer version, which comes down in the next run. A reply whose own headers disagree on the
    // length stays an error.
    void downloadOfAFileReplacedMeanwhile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("headers");
        QTest::addColumn<bool>("soft");
        QTest::newRow("replaced") << u"d.txt"_qs << QJsonObject() << true;
        QTest::newRow("replaced, three levels down") << u"dir/sub/deep/d.txt"_qs << QJsonObject() << true;
        QTest::newRow("replaced, the reply at odds with itself") << u"d.txt"_qs << QJsonObject{{u"Content-Range"_qs, u"bytes 0-3/4"_qs}} << false;
    }

    void downloadOfAFileReplacedMeanwhile()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, headers);
        QFETCH(bool, soft);
        QVERIFY(runSync().success);
        QVERIFY(!_server.putRemoteFile(personal, path, "as discovered").isEmpty());
        const QByteArray replaced = "replaced by a longer version";
        const QJsonObject change{{u"space"_qs, personal}, {u"path"_qs, path}, {u"content"_qs, QString::fromLatin1(replaced)}};
        QJsonObject fault{{u"method"_qs, u"GET"_qs}, {u"path"_qs, QString(QRegularExpression::escape(path) + u'$')}, {u"change"_qs, change}};
        if (!headers.isEmpty()) {
            fault.insert(u"headers"_qs, headers);
        }
        QVERIFY(_server.addFault(fault) > 0);
        const Run first = runSync();
        QVERIFY(_server.clearFaults());
        QVERIFY(!first.success);
        const auto item = first.item(path);
        QVERIFY(item);
        QVERIFY(!QFileInfo::exists(localRoot() + path));
        // No temporary file is left for a resume.
        for (const QString &entry : tree(_local->path()).keys()) {
            QVERIFY2(!isDownloadTmpFileName(QFileInfo(entry).fileName()), qPrintable(entry));
        }
        QCOMPARE(_journal->downloadInfoCount(), 0);
        if (!soft) {
            QCOMPARE(item->_status, SyncFileItem::NormalError);
            QVERIFY(_journal->errorBlacklistEntry(path).isValid());
            return;
        }
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QVERIFY(_engine->isAnotherSyncNeeded());
        QVERIFY(!_journal->errorBlacklistEntry(path).isValid());

        const Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + path), replaced);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));
    }

    void localSaveDuringADownloadLeavesTheNextRunFree_data()
    {
        QTest::addColumn<QString>("path");
        // Saved by rename with the size and the modification time of the synced version: only the inode and
        // the change time tell the save.
        QTest::addColumn<bool>("sizeAndTimeKept");
        QTest::newRow("in the root") << u"a.txt"_qs << false;
        QTest::newRow("three levels down") << u"dir/sub/deep/d.txt"_qs << false;
        QTest::newRow("saved by rename, size and time kept") << u"a.txt"_qs << true;
        QTest::newRow("saved by rename, size and time kept, three levels down") << u"dir/sub/deep/d.txt"_qs << true;
    }

    // The user saves a file while the server's newer version comes down: the save is not overwritten, and the
    // run right after keeps both versions, the user's as a conflict copy.
    void localSaveDuringADownloadLeavesTheNextRunFree()
    {
        QFETCH(QString, path);
        QFETCH(bool, sizeAndTimeKept);
        QVERIFY(!_server.putRemoteFile(personal, path, "as synced").isEmpty());
        QVERIFY(runSync().success);
        QVERIFY(!_server.putRemoteFile(personal, path, "the server's edit").isEmpty());
        const QByteArray save = sizeAndTimeKept ? "SAVED HER" : "saved here meanwhile";
        bool saved = false;
        beforePropagation([&] {
            if (!sizeAndTimeKept) {
                saved = Test::writeFile(localRoot() + path, save);
                return;
            }
            const QString saving = path + u".saving"_qs;
            saved = Test::writeFile(localRoot() + saving, save) && setLocalMtime(saving, localMtime(path))
                && ::rename(QFile::encodeName(localRoot() + saving).constData(), QFile::encodeName(localRoot() + path).constData()) == 0;
        });
        const qint64 mtime = localMtime(path);
        const Run first = runSync();
        QVERIFY(saved);
        if (sizeAndTimeKept) {
            QCOMPARE(localMtime(path), mtime);
        }
        const auto item = first.item(path);
        QVERIFY(item);
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QCOMPARE(Test::readFile(localRoot() + path), save);
        QVERIFY(_engine->isAnotherSyncNeeded());
        QVERIFY(!_journal->errorBlacklistEntry(path).isValid());
        expectBothVersionsAfterTheNextRun(path, "the server's edit", save);
    }

    // A conflict copy uploaded to the server is a new file like any other: another device's file that took its
    // name since discovery stays.
    void conflictCopyUploadReplacesNoFileMadeMeanwhile_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("TUS") << u"tus"_qs;
        QTest::newRow("PUT") << u"put"_qs;
    }

    void conflictCopyUploadReplacesNoFileMadeMeanwhile()
    {
        QFETCH(QString, way);
        if (way == u"put"_qs) {
            uploadWithoutTus();
        }
        const QString user = u"\u00C5sa"_qs;
        const auto restore = conflictUploads(true, user);
        QVERIFY(runSync().success);
        const qint64 editTime = 1700000000;
        QVERIFY(Test::writeFile(localRoot() + u"a.txt"_qs, "local edit"));
        QVERIFY(setLocalMtime(u"a.txt"_qs, editTime));
        QVERIFY(!_server.putRemoteFile(personal, u"a.txt"_qs, "remote edit").isEmpty());
        const QString copy = Utility::makeConflictFileName(u"a.txt"_qs, Utility::qDateTimeFromTime_t(editTime), user);

        const QByteArray theirs = "another device's file of that name";
        const QJsonObject change{{u"space"_qs, personal}, {u"path"_qs, copy}, {u"content"_qs, QString::fromLatin1(theirs)}};
        const QString verb = way == u"put"_qs ? u"PUT"_qs : u"POST"_qs;
        QVERIFY(_server.addFault({{u"method"_qs, verb}, {u"path"_qs, u".*"_qs}, {u"change"_qs, change}}) > 0);
        QVERIFY(_server.clearRequestLog());
        runSync();
        QVERIFY(_server.clearFaults());
        QCOMPARE(Test::readFile(serverFolder() + u'/' + copy), theirs);
        QCOMPARE(Test::readFile(localRoot() + copy), QByteArray("local edit"));
        QCOMPARE(Test::readFile(localRoot() + u"a.txt"_qs), QByteArray("remote edit"));
        QStringList conditions;
        for (const auto &entry : _server.requestLog()) {
            if (entry[u"method"_qs].toString() == verb) {
                conditions << entry[u"headers"_qs][u"if-none-match"_qs].toString();
            }
        }
        QCOMPARE(conditions, QStringList{u"*"_qs});

        // The next run keeps both files of that name.
        const Run next = runSync();
        QVERIFY2(next.success, qPrintable(next.errors.join(u'\n')));
        QCOMPARE(Test::readFile(localRoot() + copy), theirs);
        QCOMPARE(Test::readFile(serverFolder() + u'/' + copy), theirs);
        QVERIFY(tree(_local->path()).values().contains("local edit"));
        QVERIFY(tree(serverFolder()).values().contains("local edit"));
    }
};

QTEST_GUILESS_MAIN(TestSyncEngine)
#include "tst_syncengine.moc"
