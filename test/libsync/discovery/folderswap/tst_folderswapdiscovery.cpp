#include "account/account.h"
#include "capabilities/capabilities.h"
#include "common/journal/syncjournaldb.h"
#include "networktestsupport/serverhelpers.h"
#include "networktestsupport/testaccount.h"
#include "platform/folders.h"
#include "support/testserver.h"
#include "support/testutils.h"
#include "syncengine/syncengine.h"
#include "syncfileitem/syncfileitem.h"
#include "syncoptions/syncoptions.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <atomic>
#include <filesystem>

using namespace HVX;
namespace Folders = HVX::PlatformLayer::Folders;
namespace fs = std::filesystem;

namespace {
const QString personal = QStringLiteral("alice");

// Where discovery meets the folder when it is swapped for a link to an outside folder.
enum class Swap {
    // Right before the folder is listed.
    Listing,
    // Right before a file of its parent is read (its mode changed, so its content is looked at), before the
    // folder is listed.
    ParentFileRead,
    // Right before a file inside it is read, after its listing: its sub-folder is listed after the swap.
    InsideFileRead,
    // Renamed while the client was stopped; swapped right before the moved-folder check walks it.
    MovedWalk,
    // Renamed while the client was stopped; swapped after the moved-folder check walked it, right before its
    // listing.
    MovedListing,
};
}
Q_DECLARE_METATYPE(Swap)

// A synced folder swapped for a link to a folder outside the sync folder while discovery runs: nothing of the outside
// folder goes up, nothing in it is touched, none of the user's files is removed on the server, and the folder is
// put off to the next run; with the link still there the link is ignored, and with the folder back all syncs.
class TestFolderSwapDiscovery : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    AccountPtr _account;
    QSharedPointer<Vfs> _vfs;
    std::unique_ptr<QTemporaryDir> _base;
    std::unique_ptr<SyncJournalDb> _journal;
    std::unique_ptr<SyncEngine> _engine;

    QString localRoot() const { return _base->filePath(u"sync"_qs) + u'/'; }
    QString outside() const { return _base->filePath(u"outside"_qs); }
    QString movedAway() const { return _base->filePath(u"moved-away"_qs); }
    QMap<QString, QByteArray> serverTree() { return Test::fileTree(_server.spacePath(personal)); }

    struct Run
    {
        bool success = false;
        bool ended = false;
        QList<SyncFileItemPtr> completed;
        SyncFileItemPtr item(const QString &name) const
        {
            for (const auto &i : completed) {
                if (i->localName() == name || i->destination() == name) {
                    return i;
                }
            }
            return {};
        }
    };

    Run runSync()
    {
        Run run;
        const auto connection = connect(_engine.get(), &SyncEngine::itemCompleted, this, [&run](const SyncFileItemPtr &item) { run.completed << item; });
        QSignalSpy finished(_engine.get(), &SyncEngine::finished);
        _engine->startSync();
        run.ended = !finished.isEmpty() || finished.wait(60000);
        disconnect(connection);
        run.success = run.ended && finished.first().first().toBool();
        return run;
    }

    // The user's folder: files, some of whose names the outside folder has too, and a sub-folder.
    static QMap<QString, QByteArray> usersFolder(const QString &folder)
    {
        QMap<QString, QByteArray> files;
        for (int i = 0; i < 30; ++i) {
            files.insert(folder + u"/f%1.txt"_qs.arg(i, 2, 10, QLatin1Char('0')), "user's " + QByteArray::number(i));
        }
        for (int i = 0; i < 6; ++i) {
            files.insert(folder + u"/sub/s%1.txt"_qs.arg(i), "user's sub " + QByteArray::number(i));
        }
        return files;
    }

    // Names the user's folder has too, and names only it has.
    void makeOutside()
    {
        QVERIFY(QDir().mkpath(outside() + u"/sub"_qs));
        for (int i = 0; i < 10; ++i) {
            QVERIFY(!Test::writeFile(outside(), u"f%1.txt"_qs.arg(i, 2, 10, QLatin1Char('0')), "outside " + QByteArray::number(i)).isEmpty());
            QVERIFY(!Test::writeFile(outside(), u"x%1.txt"_qs.arg(i), "outside only " + QByteArray::number(i)).isEmpty());
        }
        QVERIFY(!Test::writeFile(outside() + u"/sub"_qs, u"s0.txt"_qs, "outside sub").isEmpty());
        QVERIFY(!Test::writeFile(outside() + u"/sub"_qs, u"xs.txt"_qs, "outside sub only").isEmpty());
    }

    // The folder moved away and a link to the outside folder put at its place, as a user does.
    bool swapForLink(const QString &folder)
    {
        const auto path = fs::path(QString(localRoot() + folder).toStdString());
        std::error_code ec;
        fs::rename(path, movedAway().toStdString(), ec);
        if (!ec) {
            fs::create_directory_symlink(outside().toStdString(), path, ec);
        }
        return !ec;
    }
    bool putBack(const QString &folder)
    {
        const auto path = fs::path(QString(localRoot() + folder).toStdString());
        std::error_code ec;
        fs::remove(path, ec);
        if (!ec) {
            fs::rename(movedAway().toStdString(), path, ec);
        }
        return !ec;
    }
    static bool chmod(const QString &path) { return QFile::setPermissions(path, QFile::permissions(path) ^ QFile::ReadGroup); }

    // Runs until no other run is asked for.
    bool settle()
    {
        for (int i = 0; i < 4; ++i) {
            if (!runSync().success) {
                return false;
            }
            if (!_engine->isAnotherSyncNeeded()) {
                return true;
            }
        }
        return false;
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

    void cleanup()
    {
        Folders::setBeforeAccessForTesting({});
        _engine.reset();
        _journal.reset();
        _base.reset();
    }

    void swappedFolderIsPutOff_data()
    {
        QTest::addColumn<Swap>("swap");
        QTest::addColumn<QString>("parent");
        const QList<QPair<const char *, Swap>> swaps{{"listing", Swap::Listing}, {"file of the parent read", Swap::ParentFileRead},
            {"file inside read", Swap::InsideFileRead}, {"moved, walk", Swap::MovedWalk}, {"moved, listing after the walk", Swap::MovedListing}};
        const QList<QPair<const char *, QString>> depths{{"one level down", QString()}, {"two levels down", u"p"_qs}, {"three levels down", u"p/q"_qs}};
        for (const auto &[swapName, swap] : swaps) {
            for (const auto &[depthName, parent] : depths) {
                QTest::addRow("%s, %s", swapName, depthName) << swap << parent;
            }
        }
    }

    void swappedFolderIsPutOff()
    {
        QFETCH(Swap, swap);
        QFETCH(QString, parent);
        const auto below = [&parent](const QString &name) { return parent.isEmpty() ? name : parent + u'/' + name; };
        const QString folder = below(u"D"_qs);
        const bool moved = swap == Swap::MovedWalk || swap == Swap::MovedListing;
        // Where the folder is when discovery meets it.
        const QString met = moved ? below(u"D2"_qs) : folder;

        QMap<QString, QByteArray> initial = usersFolder(folder);
        initial.insert(below(u"big.txt"_qs), QByteArray(2 << 20, 'b'));
        initial.insert(below(u"other.txt"_qs), "other");
        QVERIFY(_server.reset({{personal, initial}}));
        _base = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(localRoot()));
        makeOutside();
        const auto outsideBefore = Test::fileTree(outside());
        _journal = std::make_unique<SyncJournalDb>(localRoot() + u".sync_journal.db"_qs);
        _engine = std::make_unique<SyncEngine>(_account, _server.davUrl(Test::TestServer::personalSpaceId), localRoot(), QString(), _journal.get());
        _engine->setSyncOptions(SyncOptions(_vfs));
        QVERIFY(_engine->loadDefaultExcludes());
        QVERIFY(settle());
        const auto serverBefore = serverTree();

        // What makes discovery meet the folder where the swap comes.
        Folders::Access access = Folders::Access::List;
        QString at = met;
        if (swap == Swap::ParentFileRead) {
            QVERIFY(chmod(localRoot() + below(u"big.txt"_qs)));
            access = Folders::Access::ContentRead;
            at = parent;
        } else if (swap == Swap::InsideFileRead) {
            QVERIFY(chmod(localRoot() + folder + u"/f05.txt"_qs));
            access = Folders::Access::ContentRead;
        } else if (swap == Swap::MovedWalk) {
            access = Folders::Access::Walk;
        }
        if (moved) {
            QVERIFY(QDir(localRoot()).rename(folder, met));
        }
        const auto atPath = fs::path(QString(_base->filePath(u"sync"_qs) + (at.isEmpty() ? QString() : u'/' + at)).toStdString());
        std::atomic<bool> swapped{false};
        std::atomic<bool> swapFailed{false};
        std::atomic<int> onMain{0};
        Folders::setBeforeAccessForTesting([&](const fs::path &path, Folders::Access a) {
            // Discovery reaches folders where blocking is allowed, never on the thread of the windows.
            const bool discovers = a == Folders::Access::List || a == Folders::Access::ContentRead || a == Folders::Access::Walk;
            if (discovers && QThread::currentThread() == QCoreApplication::instance()->thread()) {
                ++onMain;
            }
            if (a == access && path.lexically_normal() == atPath && !swapped.exchange(true)) {
                swapFailed = !swapForLink(met);
            }
        });
        const Run first = runSync();
        Folders::setBeforeAccessForTesting({});
        QVERIFY(swapped);
        QVERIFY(!swapFailed);
        QCOMPARE(onMain.load(), 0);
        QVERIFY(first.ended);

        // Nothing of the outside folder went up, nothing in it was touched, and none of the user's files went.
        const auto afterFirst = serverTree();
        QCOMPARE(afterFirst, serverBefore);
        QCOMPARE(Test::fileTree(outside()), outsideBefore);
        // The folder is put off, not passed over as done.
        const QString putOff = swap == Swap::InsideFileRead ? met + u"/sub"_qs : met;
        const auto item = first.item(putOff);
        QVERIFY2(item, qPrintable(putOff));
        QCOMPARE(item->_status, SyncFileItem::Message);
        QVERIFY(_engine->isAnotherSyncNeeded());

        // With the link still there the link is ignored.
        const Run second = runSync();
        QVERIFY(second.success);
        for (const auto &[path, content] : serverTree().asKeyValueRange()) {
            QVERIFY2(!content.startsWith("outside"), qPrintable(path));
        }
        QCOMPARE(Test::fileTree(outside()), outsideBefore);
        const auto link = second.item(met);
        QVERIFY2(link, qPrintable(met));
        QCOMPARE(link->instruction(), CSyncEnums::CSYNC_INSTRUCTION_IGNORE);
        // Renamed before, the folder's old place holds nothing now and its content is out of the sync folder: the
        // old place goes on the server as a folder moved out of it does. In place, nothing below the link goes.
        if (!moved) {
            QCOMPARE(serverTree(), serverBefore);
        }

        // The folder back: all syncs as it is.
        QVERIFY(putBack(met));
        QVERIFY(settle());
        QMap<QString, QByteArray> expected;
        for (const auto &[path, content] : serverBefore.asKeyValueRange()) {
            expected.insert(moved && path.startsWith(folder + u'/') ? met + path.mid(folder.size()) : path, content);
        }
        QCOMPARE(serverTree(), expected);
        QCOMPARE(Test::fileTree(outside()), outsideBefore);
    }
};

QTEST_GUILESS_MAIN(TestFolderSwapDiscovery)
#include "tst_folderswapdiscovery.moc"
