#include "account/account.h"
#include "common/filesystembase/filesystembase.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "networktestsupport/serverhelpers.h"
#include "networktestsupport/testaccount.h"
#include "platform/folders.h"
#include "support/testserver.h"
#include "support/testutils.h"
#include "syncengine/syncengine.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <atomic>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace HVX;
using Access = PlatformLayer::Folders::Access;

namespace {
const QString personal = QStringLiteral("alice");
// One synced file in each folder: the entry the run acts on.
const QString entryName = QStringLiteral("x.txt");

QString accessName(Access access)
{
    switch (access) {
    case Access::TemporaryFile:
        return QStringLiteral("the download's temporary file");
    case Access::Placement:
        return QStringLiteral("the download's placement");
    case Access::Metadata:
        return QStringLiteral("the time set after a download");
    case Access::NewFolder:
        return QStringLiteral("a new folder");
    case Access::Move:
        return QStringLiteral("a local move");
    case Access::Removal:
        return QStringLiteral("the removal of a file");
    case Access::Walk:
        return QStringLiteral("the removal walk of a folder removed on the server");
    case Access::ConflictCopy:
        return QStringLiteral("a conflict copy");
    default:
        return QStringLiteral("another access");
    }
}

// A tree copied with its files' contents and times, as a user's copy to another disk keeps them.
bool copyTree(const std::filesystem::path &from, const std::filesystem::path &to)
{
    std::error_code ec;
    std::filesystem::create_directories(to, ec);
    if (ec) {
        return false;
    }
    for (const auto &entry : std::filesystem::directory_iterator(from, ec)) {
        const auto target = to / entry.path().filename();
        if (entry.is_symlink()) {
            continue;
        }
        if (entry.is_directory()) {
            if (!copyTree(entry.path(), target)) {
                return false;
            }
            continue;
        }
        struct stat st{};
        if (::lstat(entry.path().c_str(), &st) != 0 || !std::filesystem::copy_file(entry.path(), target, ec)) {
            return false;
        }
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0) {
            return false;
        }
    }
    return !ec;
}

// Names, sizes, contents and modification times below a folder; folders by name.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> result;
    const auto files = Test::fileTree(root);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QByteArray seen = it.value();
        if (!it.key().endsWith(u'/')) {
            struct stat st{};
            if (::lstat(QFile::encodeName(root + u'/' + it.key()).constData(), &st) == 0) {
                seen += " size " + QByteArray::number(qint64(st.st_size)) + " mtime " + QByteArray::number(qint64(st.st_mtim.tv_sec)) + "."
                    + QByteArray::number(qint64(st.st_mtim.tv_nsec));
            }
        }
        result.insert(it.key(), seen);
    }
    return result;
}

QMap<QString, QByteArray> withoutConflictCopies(QMap<QString, QByteArray> tree)
{
    for (auto it = tree.begin(); it != tree.end();) {
        it = Utility::isConflictFile(it.key()) ? tree.erase(it) : std::next(it);
    }
    return tree;
}
}

// A folder below the sync root is swapped for a link to a folder outside it right before the propagation acts on
// an entry in it (or below a folder above it): the outside folder is a copy of the real one made at that moment
// (a user who moves the folder to another disk and links it back), with one file of its own. Nothing of the
// outside folder is written, moved or removed, nothing of it reaches the server, none of the user's files go
// from the server, and the run ends; with the real folder back, the next run does what was left.
class TestFolderSwapPropagation : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    AccountPtr _account;
    QSharedPointer<Vfs> _vfs;
    std::unique_ptr<QTemporaryDir> _local;
    std::unique_ptr<SyncJournalDb> _journal;
    std::unique_ptr<SyncEngine> _engine;

    QString localRoot() const { return _local->path() + QLatin1Char('/'); }
    QString serverFolder() const { return _server.spacePath(personal); }

    static QMap<QString, QByteArray> tree(const QString &root) { return Test::fileTree(root, {QStringLiteral(".sync_")}); }

    struct Run
    {
        bool finished = false;
        bool success = false;
    };

    Run runSync()
    {
        Run run;
        QSignalSpy finished(_engine.get(), &SyncEngine::finished);
        _engine->startSync();
        if (finished.isEmpty() && !finished.wait(60000)) {
            return run;
        }
        run.finished = true;
        run.success = finished.first().first().toBool();
        return run;
    }

private Q_SLOTS:
    void initTestCase()
    {
        SyncEngine::minimumFileAgeForUpload = std::chrono::seconds(0);
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        _account = Test::makeTestAccountWithCapabilities(_server.url());
        QVERIFY(_account);
        _vfs = Test::makeOffVfs();
        QVERIFY(_vfs);
    }

    void init()
    {
        QMap<QString, QByteArray> files;
        for (const QString &folder : {u"A"_qs, u"A/B"_qs, u"A/B/C"_qs}) {
            files.insert(folder + u'/' + entryName, "x in " + folder.toUtf8());
            files.insert(folder + u"/other.txt"_qs, "other in " + folder.toUtf8());
            // An empty folder: a removal through a link would take the copy's.
            files.insert(folder + u"/empty/"_qs, {});
        }
        files.insert(u"top.txt"_qs, "top");
        QVERIFY(_server.reset({{personal, files}}));
        _local = std::make_unique<QTemporaryDir>();
        _journal = std::make_unique<SyncJournalDb>(_local->filePath(u".sync_journal.db"_qs));
        _engine = std::make_unique<SyncEngine>(_account, _server.davUrl(Test::TestServer::personalSpaceId), localRoot(), QString(), _journal.get());
        _engine->setSyncOptions(SyncOptions(_vfs));
        QVERIFY(_engine->loadDefaultExcludes());
    }

    void cleanup()
    {
        PlatformLayer::Folders::setBeforeAccessForTesting({});
        _engine.reset();
        _journal.reset();
        _local.reset();
    }

    void swappedFolderIsNeverReachedThroughTheLink_data()
    {
        QTest::addColumn<Access>("access");
        // The folder that holds the entry acted on, and the folder swapped for the link: it or one above it.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("swapped");
        const QStringList levels{u"A"_qs, u"A/B"_qs, u"A/B/C"_qs};
        for (const auto access : {Access::TemporaryFile, Access::Placement, Access::Metadata, Access::NewFolder, Access::Move, Access::Removal,
                 Access::Walk, Access::ConflictCopy}) {
            for (int level = 0; level < levels.size(); ++level) {
                QTest::addRow("%s, %d below the root", qPrintable(accessName(access)), level + 1) << access << levels.at(level) << levels.at(level);
            }
            QTest::addRow("%s, 3 below the root, the top folder swapped", qPrintable(accessName(access))) << access << levels.last() << levels.first();
        }
    }

    void swappedFolderIsNeverReachedThroughTheLink()
    {
        QFETCH(Access, access);
        QFETCH(QString, folder);
        QFETCH(QString, swapped);
        QVERIFY(runSync().success);
        QCOMPARE(tree(_local->path()), tree(serverFolder()));

        // What the server asks of this run.
        const QString entry = folder + u'/' + entryName;
        switch (access) {
        case Access::TemporaryFile:
        case Access::Placement:
        case Access::Metadata:
            QVERIFY(!_server.putRemoteFile(personal, entry, "new from the server", 1700000000).isEmpty());
            break;
        case Access::NewFolder:
            QVERIFY(!_server.makeRemoteFolder(personal, folder + u"/new"_qs).isEmpty());
            break;
        case Access::Move:
            QVERIFY(!_server.moveRemote(personal, entry, folder + u"/moved.txt"_qs).isEmpty());
            break;
        case Access::Removal:
            QVERIFY(_server.deleteRemote(personal, entry));
            break;
        case Access::Walk:
            QVERIFY(_server.deleteRemote(personal, folder));
            break;
        case Access::ConflictCopy:
            QVERIFY(!_server.putRemoteFile(personal, entry, "new from the server", 1700000000).isEmpty());
            QVERIFY(Test::writeFile(localRoot() + entry, "the user's own edit, longer"));
            break;
        default:
            QFAIL("no such row");
        }
        const auto serverBefore = tree(serverFolder());

        QTemporaryDir stash;
        QTemporaryDir outsideParent;
        const QString outside = outsideParent.filePath(u"outside"_qs);
        const QString real = localRoot() + swapped;
        const QString moved = stash.filePath(u"real"_qs);
        std::atomic<bool> swappedOnce{false};
        std::atomic<bool> swapFailed{false};
        QMap<QString, QByteArray> outsideBefore;
        const auto folderPath = FileSystem::toFilesystemPath(localRoot() + folder).lexically_normal();
        PlatformLayer::Folders::setBeforeAccessForTesting([&](const std::filesystem::path &reached, Access at) {
            if (at != access || reached.lexically_normal() != folderPath || swappedOnce.exchange(true)) {
                return;
            }
            const bool done = ::rename(QFile::encodeName(real).constData(), QFile::encodeName(moved).constData()) == 0
                && copyTree(FileSystem::toFilesystemPath(moved), FileSystem::toFilesystemPath(outside))
                && Test::writeFile(outside + u"/foreign.txt"_qs, "not the user's synced data")
                && ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(real).constData()) == 0;
            swapFailed = !done;
            outsideBefore = snapshot(outside);
        });
        Run run = runSync();
        PlatformLayer::Folders::setBeforeAccessForTesting({});

        QVERIFY(run.finished);
        QVERIFY2(swappedOnce, "the access was not made through the folder's handle");
        QVERIFY(!swapFailed);
        QCOMPARE(snapshot(outside), outsideBefore);
        const auto serverAfter = tree(serverFolder());
        for (auto it = serverAfter.cbegin(); it != serverAfter.cend(); ++it) {
            QVERIFY2(!it.key().endsWith(u"foreign.txt"_qs), qPrintable(it.key()));
        }
        for (auto it = serverBefore.cbegin(); it != serverBefore.cend(); ++it) {
            QVERIFY2(serverAfter.contains(it.key()), qPrintable(it.key() + u" was removed on the server"_qs));
        }

        // The real folder back in place: the next run does what was left.
        QCOMPARE(::unlink(QFile::encodeName(real).constData()), 0);
        QCOMPARE(::rename(QFile::encodeName(moved).constData(), QFile::encodeName(real).constData()), 0);
        Run next = runSync();
        QVERIFY(next.success);
        QCOMPARE(withoutConflictCopies(tree(_local->path())), tree(serverFolder()));
        const auto local = tree(_local->path());
        switch (access) {
        case Access::TemporaryFile:
        case Access::Placement:
        case Access::Metadata:
            QCOMPARE(local.value(entry), QByteArray("new from the server"));
            break;
        case Access::NewFolder:
            QVERIFY(local.contains(folder + u"/new/"_qs));
            break;
        case Access::Move:
            QVERIFY(local.contains(folder + u"/moved.txt"_qs));
            QVERIFY(!local.contains(entry));
            break;
        case Access::Removal:
            QVERIFY(!local.contains(entry));
            break;
        case Access::Walk:
            QVERIFY(!local.contains(folder + u'/'));
            break;
        case Access::ConflictCopy: {
            QCOMPARE(local.value(entry), QByteArray("new from the server"));
            QStringList copies;
            for (auto it = local.cbegin(); it != local.cend(); ++it) {
                if (Utility::isConflictFile(it.key()) && it.value() == "the user's own edit, longer") {
                    copies << it.key();
                }
            }
            QCOMPARE(copies.size(), 1);
            break;
        }
        default:
            break;
        }
    }
};

QTEST_GUILESS_MAIN(TestFolderSwapPropagation)
#include "tst_folderswappropagation.moc"
