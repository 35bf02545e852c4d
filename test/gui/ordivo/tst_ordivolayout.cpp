#include "organizerfixture.h"

#include "support/testutils.h"

#include "common/filesystembase/filesystembase.h"
#include "filesystem/tags.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "folderwatcher/folderwatcher.h"
#include "folderwatcher/watcherthread.h"
#include "ordivo/ordivoorganizer.h"
#include "ordivo/shellregistration.h"
#include "platform/registry.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace HVX::Ordivo;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Content below a folder, without the client's own files.
QMap<QString, QByteArray> tree(const QString &root)
{
    return Test::fileTree(root, {u".sync_"_s, u".state"_s, u"Desktop.ini"_s, u".VeltaroSync.log"_s});
}

QString entryValue(const QUuid &account, int i)
{
    return PlatformLayer::Registry::value(PlatformLayer::Registry::Hive::CurrentUser, ShellRegistration::protectedFoldersKey(account),
        u"item%1"_s.arg(i))
        .toString();
}
}

// The group folders of an account and one sync folder per space in them, against the test server on a real
// sync root: made from the spaces listing, moved when a space changes group on the server, and put back when
// a user renames, moves or deletes them.
class TestOrdivoLayout : public QObject
{
    Q_OBJECT

    Test::OrganizerFixture _f;
    QString _futureSpace;
    QString _folderSpace;

    // The default spaces and two more: the project space is a future project, one new space a shared folder.
    bool startWithEntries(bool canPlan = true)
    {
        if (!_f.start({{"can_plan", canPlan}},
                {QJsonObject{{"space", Test::TestServer::projectSpaceId}, {"kind", "future"}, {"name", "PEL-7-Demo"}, {"plant_id", 7}},
                    QJsonObject{{"kind", "folder"}, {"name", "Amministrazione"}}})) {
            return false;
        }
        const auto entries = _f.server->ordivo().value(u"entries"_s).toArray();
        for (const auto &e : entries) {
            if (e[u"kind"_s] == u"folder"_s) {
                _folderSpace = e[u"space"_s].toString();
            }
        }
        _futureSpace = Test::TestServer::projectSpaceId;
        if (!_f.server->putRemoteFile(_futureSpace, u"piano.txt"_s, "il piano").contains(u"etag"_s)
            || !_f.server->putRemoteFile(_folderSpace, u"fatture/2024.txt"_s, "fatture").contains(u"etag"_s)) {
            return false;
        }
        _f.refresh();
        return _f.waitForFolder(_futureSpace, _f.group(Group::FutureProjects) + u"/PEL-7-Demo"_s)
            && _f.waitForFolder(_folderSpace, _f.root + u"/Amministrazione"_s) && _f.waitForFolder(Test::TestServer::personalSpaceId, _f.root + u"/Personal"_s);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_f.setUp()); }
    void cleanup() { _f.stop(); }

    void spacesListingMakesTheLayout()
    {
        QVERIFY(startWithEntries());
        QVERIFY(QFileInfo(_f.group(Group::Projects)).isDir());
        QVERIFY(QFileInfo(_f.group(Group::FutureProjects)).isDir());
        // One folder per space, in its group, named after it, with the server's content.
        QCOMPARE(tree(_f.group(Group::FutureProjects) + u"/PEL-7-Demo"_s), (QMap<QString, QByteArray>{{u"piano.txt"_s, "il piano"}}));
        QCOMPARE(tree(_f.root + u"/Amministrazione"_s).value(u"fatture/2024.txt"_s), "fatture");
        QVERIFY(_f.folderOf(Test::TestServer::personalSpaceId)->journalDb());

        // Explorer learns the protected folders with their kinds.
        const QUuid uuid = _f.accountState->account()->uuid();
        QTRY_COMPARE(entryValue(uuid, 0), u"root|"_s + QDir::toNativeSeparators(_f.root));
        QCOMPARE(entryValue(uuid, 2), u"group:future|"_s + QDir::toNativeSeparators(_f.group(Group::FutureProjects)));
        QStringList kinds;
        for (int i = 3; !entryValue(uuid, i).isEmpty(); ++i) {
            kinds.append(entryValue(uuid, i));
        }
        QVERIFY2(kinds.contains(u"space:future|"_s + QDir::toNativeSeparators(_f.group(Group::FutureProjects) + u"/PEL-7-Demo"_s)), qPrintable(kinds.join(u' ')));
        QVERIFY(kinds.contains(u"space:folder|"_s + QDir::toNativeSeparators(_f.root + u"/Amministrazione"_s)));
        QVERIFY(kinds.contains(u"space:other|"_s + QDir::toNativeSeparators(_f.root + u"/Personal"_s)));
    }

    // Without the planning right there is no future-projects folder; granted later, the next reconciliation makes it.
    void futureProjectsFolderFollowsTheRight()
    {
        QVERIFY(_f.start({{"can_plan", false}}));
        _f.refresh();
        QVERIFY(_f.waitForFolder(Test::TestServer::personalSpaceId, _f.root + u"/Personal"_s));
        QVERIFY(QFileInfo(_f.group(Group::Projects)).isDir());
        QVERIFY(!QFileInfo::exists(_f.group(Group::FutureProjects)));

        QVERIFY(_f.server->setOrdivo({{"can_plan", true}}));
        _f.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(_f.group(Group::FutureProjects)).isDir(), 30000);
    }

    // A space that changes group on the server takes its folder along, journal and files, without downloading
    // them again; a taken name in the new group keeps it where it is.
    void groupChangeOnTheServer_data()
    {
        QTest::addColumn<bool>("targetTaken");
        QTest::newRow("moved") << false;
        QTest::newRow("name taken") << true;
    }
    void groupChangeOnTheServer()
    {
        QFETCH(bool, targetTaken);
        QVERIFY(startWithEntries());
        const QString target = _f.group(Group::Projects) + u"/PEL-7-Demo"_s;
        if (targetTaken) {
            QVERIFY(QDir().mkpath(target));
            // A folder with a journal is no new item: the scans leave it alone.
            QVERIFY(!Test::writeFile(target, u".sync_journal.db"_s, "x").isEmpty());
        }
        _f.markRequests();
        QVERIFY(!_f.server->setOrdivoEntry({{"space", _futureSpace}, {"kind", "project"}}).isEmpty());
        _f.refresh();
        if (targetTaken) {
            // The layout is done once Ordivo's answer has been read again; the folder stayed.
            QTRY_VERIFY_WITH_TIMEOUT(_f.requests(u"GET"_s, u"^/api/docs/spaces$"_s) > 0, 30000);
            QVERIFY(_f.waitForFolder(_futureSpace, _f.group(Group::FutureProjects) + u"/PEL-7-Demo"_s));
            QTest::qWait(500);
            QCOMPARE(_f.folderOf(_futureSpace)->cleanPath(), _f.group(Group::FutureProjects) + u"/PEL-7-Demo"_s);
            QVERIFY(_f.desktop->texts(u"«PEL-7-Demo» è in «Progetti»"_s).isEmpty());
            return;
        }
        QCOMPARE(_f.waitForNotification(u"«PEL-7-Demo» è in «Progetti»"_s),
            u"Ordivo ha spostato la cartella. I file sono gli stessi, niente da scaricare di nuovo."_s);
        QVERIFY(_f.waitForFolder(_futureSpace, target));
        QCOMPARE(tree(target), (QMap<QString, QByteArray>{{u"piano.txt"_s, "il piano"}}));
        QVERIFY(!QFileInfo::exists(_f.group(Group::FutureProjects) + u"/PEL-7-Demo"_s));
        QCOMPARE(_f.requests(u"GET"_s, u"^/dav/"_s), 0);
    }

    // A space folder that the user renamed, moved or deleted, or a group folder renamed, is repaired at the
    // second scan that finds it missing.
    void repairs_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to"); // empty: deleted
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString moved =
            u"Le cartelle dei progetti e le cartelle condivise non si rinominano e non si spostano: nome e posto li decide Ordivo. «%1» è tornata al suo posto."_s;
        QTest::newRow("renamed") << u"Progetti futuri/PEL-7-Demo"_s << u"Progetti futuri/Demo"_s << u"PEL-7-Demo"_s << moved.arg(u"PEL-7-Demo"_s);
        QTest::newRow("moved to another group") << u"Amministrazione"_s << u"Progetti/Amministrazione"_s << u"Amministrazione"_s
                                                << moved.arg(u"Amministrazione"_s);
        QTest::newRow("moved and renamed") << u"Personal"_s << u"Progetti futuri/Alice"_s << u"Personal"_s << moved.arg(u"Personal"_s);
        QTest::newRow("group folder renamed") << u"Progetti futuri"_s << u"Futuri"_s << u"Progetti futuri"_s
                                              << u"«Progetti futuri» non si rinomina: raccoglie le cartelle di Ordivo. È tornata com'era."_s;
        QTest::newRow("deleted") << u"Amministrazione"_s << QString() << u"«Amministrazione» è tornata"_s
                                 << u"Le cartelle dei progetti e le cartelle condivise non si eliminano dal PC. I file sono ancora sul server: Pelmor Docs rimette la cartella."_s;
    }
    void repairs()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QVERIFY(startWithEntries());
        const QString fromPath = _f.root + u'/' + from;
        const auto before = tree(fromPath);
        Folder *folder = nullptr;
        for (auto *f : _f.folderMan->folders()) {
            if (f->cleanPath() == fromPath || f->cleanPath().startsWith(fromPath + u'/')) {
                folder = f;
            }
        }
        QVERIFY(folder);
        const QString spaceId = folder->spaceId();
        const QString folderPath = folder->cleanPath();
        if (to.isEmpty()) {
            QVERIFY(QDir(fromPath).removeRecursively());
        } else {
            QVERIFY(QDir().rename(fromPath, _f.root + u'/' + to));
        }
        QCOMPARE(_f.waitForNotification(title), text);
        QTRY_VERIFY(QFileInfo(fromPath).isDir());
        if (to.isEmpty()) {
            QVERIFY(_f.waitForFolder(spaceId, folderPath));
        } else {
            QCOMPARE(_f.folderOf(spaceId)->cleanPath(), folderPath);
        }
        // Back as it was: after a move with the same files, after a deletion with the server's.
        QCOMPARE(tree(fromPath), before);
        if (!to.isEmpty()) {
            QVERIFY(!QFileInfo::exists(_f.root + u'/' + to));
            // What the user made of the folder was never taken for a new item of its group.
            QVERIFY(_f.desktop->texts(u"«%1» non si sincronizza"_s.arg(QFileInfo(to).fileName())).isEmpty());
        }
        // One notification for one repair.
        QCOMPARE(_f.desktop->texts(title).size(), 1);
    }

    // A space folder that the user renamed and that is put back after its watcher gave up on it is watched
    // again: what is written there reaches the server.
    void repairedFolderIsWatchedAgain()
    {
        // The watcher gives up at once, the repair comes seconds later.
        const auto pause = std::exchange(WatcherThread::ErrorPause, 0ms);
        const auto scanDelay = std::exchange(OrdivoOrganizer::ScanDelay, 1000ms);
        const auto restore = qScopeGuard([pause, scanDelay] {
            WatcherThread::ErrorPause = pause;
            OrdivoOrganizer::ScanDelay = scanDelay;
        });
        QVERIFY(startWithEntries());
        auto *folder = _f.folderOf(_futureSpace);
        QVERIFY(folder);
        const QString path = folder->cleanPath();
        auto *watcher = folder->findChild<FolderWatcher *>();
        QVERIFY(watcher);
        QTRY_VERIFY(!watcher->isNotificationTestPending());
        QSignalSpy unreliable(watcher, &FolderWatcher::becameUnreliable);

        QVERIFY(QDir().rename(path, _f.group(Group::FutureProjects) + u"/Demo"_s));
        QVERIFY(unreliable.wait());
        QVERIFY(watcher->hasStopped());
        QVERIFY(!_f.waitForNotification(u"PEL-7-Demo"_s).isEmpty());
        QVERIFY(QFileInfo(path).isDir());
        QTRY_VERIFY(watcher->isReliable());
        QCOMPARE(_f.folderOf(_futureSpace), folder);

        QVERIFY(_f.waitForFolder(_futureSpace, path));
        QVERIFY(!Test::writeFile(path, u"dopo.txt"_s, "dopo il ritorno").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(_f.server->metadata(_futureSpace, u"dopo.txt"_s).value(u"size"_s).toInt(), 15, 30000);
    }

    // Every folder has a journal of the same name: only a directory with the space's mark is taken for the
    // folder that went missing, so one folder's journal is never opened over another folder's files.
    void missingFolderIsFoundByItsMark()
    {
        QVERIFY(startWithEntries());
        const QString folderPath = _f.root + u"/Amministrazione"_s;
        // Beside it: a directory with a journal and another space's mark, and one with a journal and no mark.
        const QString stranger = _f.root + u"/Estraneo"_s;
        const QString unmarked = _f.group(Group::Projects) + u"/Senza segno"_s;
        for (const auto &dir : {stranger, unmarked}) {
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(!Test::writeFile(dir, u".sync_journal.db"_s, "another folder's journal").isEmpty());
            QVERIFY(!Test::writeFile(dir, u"altro.txt"_s, "altro").isEmpty());
        }
        QVERIFY(FileSystem::Tags::set(FileSystem::toFilesystemPath(stranger), u"eu.veltaro.ordivo.space-id"_s, _futureSpace));

        QVERIFY(QDir(folderPath).removeRecursively());
        QVERIFY(!_f.waitForNotification(u"«Amministrazione» è tornata"_s).isEmpty());
        QVERIFY(_f.waitForFolder(_folderSpace, folderPath));
        QCOMPARE(tree(folderPath).value(u"fatture/2024.txt"_s), "fatture");
        for (const auto &dir : {stranger, unmarked}) {
            QCOMPARE(tree(dir).value(u"altro.txt"_s), "altro");
            QCOMPARE(Test::readFile(dir + u"/.sync_journal.db"_s), "another folder's journal");
        }
        // A copy made beside a folder that is still there changes nothing.
        QVERIFY(_f.desktop->texts(u"Amministrazione"_s).isEmpty());
    }

    // A new space whose name a copy of another space's folder already has (journal and mark included) gets a
    // folder of its own: the copy is not linked, so that space's journal never meets this space's files.
    void newSpaceBesideAnotherSpacesFolder()
    {
        QVERIFY(startWithEntries());
        const QString copy = _f.root + u"/Clienti"_s;
        QVERIFY(QDir().mkpath(copy + u"/fatture"_s));
        QVERIFY(!Test::writeFile(copy, u".sync_journal.db"_s, "another folder's journal").isEmpty());
        QVERIFY(!Test::writeFile(copy + u"/fatture"_s, u"2024.txt"_s, "fatture").isEmpty());
        QVERIFY(FileSystem::Tags::set(FileSystem::toFilesystemPath(copy), u"eu.veltaro.ordivo.space-id"_s, _folderSpace));

        const QString spaceId = _f.server->setOrdivoEntry({{"kind", "folder"}, {"name", "Clienti"}}).value(u"space"_s).toString();
        QVERIFY(!spaceId.isEmpty());
        QVERIFY(_f.server->putRemoteFile(spaceId, u"offerta.txt"_s, "offerta").contains(u"etag"_s));
        _f.refresh();
        QVERIFY(_f.waitForFolder(spaceId, copy + u" (2)"_s));
        QCOMPARE(tree(copy + u" (2)"_s), (QMap<QString, QByteArray>{{u"offerta.txt"_s, "offerta"}}));
        QCOMPARE(Test::readFile(copy + u"/fatture/2024.txt"_s), "fatture");
        QCOMPARE(Test::readFile(copy + u"/.sync_journal.db"_s), "another folder's journal");
    }

    // Names from the server that cannot be one folder of their group give the space no folder at all.
    void hostileSpaceNames()
    {
        const QStringList hostile{u".."_s, u"."_s, u"../fuori"_s, u"a/b"_s, u"..\\fuori"_s, u" . "_s, u"Progetti"_s, u"Progetti futuri"_s};
        QJsonArray entries;
        for (const auto &name : hostile) {
            entries.append(QJsonObject{{"kind", "folder"}, {"name", name}});
        }
        entries.append(QJsonObject{{"kind", "project"}, {"name", u"../../PEL-9"_s}});
        entries.append(QJsonObject{{"kind", "future"}, {"name", u".."_s}});
        QVERIFY(_f.start({{"can_plan", true}}, entries));
        QStringList hostileIds;
        for (const auto &e : _f.server->ordivo().value(u"entries"_s).toArray()) {
            hostileIds.append(e[u"space"_s].toString());
        }
        QCOMPARE(hostileIds.size(), entries.size());
        const QString outside = QFileInfo(_f.root).absolutePath();
        QVERIFY(!Test::writeFile(outside, u"accanto.txt"_s, "beside the root").isEmpty());
        _f.refresh();
        QVERIFY(_f.waitForFolder(Test::TestServer::personalSpaceId, _f.root + u"/Personal"_s));

        // The pass that made this folder passed over the others: none of them has a folder, every folder lies
        // directly in a group folder, and nothing beside the root was touched.
        for (const auto &id : std::as_const(hostileIds)) {
            QVERIFY2(!_f.folderOf(id), qPrintable(id));
        }
        for (auto *folder : _f.folderMan->folders()) {
            QVERIFY2(groupOfParent(_f.root, QFileInfo(folder->cleanPath()).absolutePath()), qPrintable(folder->cleanPath()));
        }
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), (QStringList{u"Pelmor Docs"_s, u"accanto.txt"_s}));
        QCOMPARE(Test::readFile(outside + u"/accanto.txt"_s), "beside the root");
    }
};

QTEST_MAIN(TestOrdivoLayout)
#include "tst_ordivolayout.moc"
