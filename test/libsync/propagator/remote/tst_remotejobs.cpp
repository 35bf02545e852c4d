/*
 * Runs removals, moves and folder creations through the propagator against a live test server,
 * then checks the item, the server and the journal. Before each test row the server is refilled
 * with three files for alice, and the journal gets records for them and their two folders, with
 * etags and file ids built here rather than read from the server. A propagation test then makes
 * upload items, may plant a fault or restrict permissions, and hands the items to the fixture's
 * run(). Records should change only where a request counted as successful, so refusals are checked
 * as closely as successes.
 */
#include "common/journal/syncjournaldb.h"
#include "common/journal/syncjournalfilerecord.h"
#include "propagator/halviopropagator.h"
#include "propagator/remote/propagateremotemove.h"
#include "support/testutils.h"
#include "uploadfixture.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>

using namespace HVX;
using Test::UploadFixture;

// Deletion, moves and folder creation on the test server, with the journal following them.
class TestRemoteJobs : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    // Made anew for each test function and each data row, so journal and propagator state does not
    // carry over.
    std::unique_ptr<UploadFixture> _fixture;

    // File id and checksum are derived from the path, so a test can later tell whose record it
    // reads: "a.txt" gets the id "id-a.txt" and a checksum made from the hex of its name, not of
    // its content. The default size of 5 fits "alpha" and "gamma" but not "beta".
    void record(const QString &path, CSyncEnums::ItemType type = CSyncEnums::ItemTypeFile, qint64 size = 5, const QString &etag = QStringLiteral("etag"))
    {
        SyncFileItem item(path);
        item._type = type;
        item._size = size;
        item._etag = etag;
        item._fileId = "id-" + path.toUtf8();
        item._checksumHeader = "SHA1:" + path.toUtf8().toHex();
        QVERIFY(_fixture->sync().journal()->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(item)));
    }

    bool hasRecord(const QString &path) const { return _fixture->sync().journal()->getFileRecord(path).isValid(); }

    bool serverHas(const QString &path) { return !_server.metadata(QStringLiteral("alice"), path).isEmpty(); }

    SyncFileItemPtr item(const QString &path, CSyncEnums::SyncInstruction instruction, CSyncEnums::ItemType type = CSyncEnums::ItemTypeFile)
    {
        auto item = Test::makeItem(path, instruction, SyncFileItem::Up, type);
        return item;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(_server.isRunning(), qPrintable(_server.errorString())); }

    void init()
    {
        QVERIFY(_server.reset({{QStringLiteral("alice"),
            {{QStringLiteral("a.txt"), "alpha"}, {QStringLiteral("dir/b.txt"), "beta"}, {QStringLiteral("dir/sub/c.txt"), "gamma"}}}}));
        _fixture = std::make_unique<UploadFixture>(_server, UploadFixture::Protocol::SingleRequest);
        for (const QString &path : {QStringLiteral("a.txt"), QStringLiteral("dir/b.txt"), QStringLiteral("dir/sub/c.txt")}) {
            record(path);
        }
        record(QStringLiteral("dir"), CSyncEnums::ItemTypeDirectory, 0);
        record(QStringLiteral("dir/sub"), CSyncEnums::ItemTypeDirectory, 0);
    }

    void cleanup() { _fixture.reset(); }

    // Each row pairs a server answer with the expected item status, error text and wish for
    // another sync. An empty fault lets the server really delete; an empty error means that the
    // text is not compared.
    void deleteEntries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("anotherSync");
        QTest::newRow("file") << QStringLiteral("a.txt") << false << QJsonObject() << int(SyncFileItem::Success) << QString() << false;
        QTest::newRow("folder") << QStringLiteral("dir") << true << QJsonObject() << int(SyncFileItem::Success) << QString() << false;
        // A 404 means that the entry is already in the wanted state, so it counts as success and
        // the record goes too.
        QTest::newRow("gone already") << QStringLiteral("a.txt") << false << QJsonObject{{QStringLiteral("status"), 404}}
                                      << int(SyncFileItem::Success) << QString() << false;
        // A 2xx answer alone is not enough: a 200 is a normal error, and the record stays because
        // the removal is not confirmed.
        QTest::newRow("200 instead of 204") << QStringLiteral("a.txt") << false << QJsonObject{{QStringLiteral("status"), 200}}
                                            << int(SyncFileItem::NormalError)
                                            << QStringLiteral("Wrong HTTP code returned by server. Expected 204, but received \"200 OK\".") << false;
        // Changed on the server since discovery: the next run lists it again.
        QTest::newRow("412") << QStringLiteral("a.txt") << false << QJsonObject{{QStringLiteral("status"), 412}} << int(SyncFileItem::SoftError)
                             << QString() << true;
        QTest::newRow("423") << QStringLiteral("a.txt") << false << QJsonObject{{QStringLiteral("status"), 423}} << int(SyncFileItem::Message)
                             << QString() << true;
    }

    void deleteEntries()
    {
        QFETCH(QString, path);
        QFETCH(bool, folder);
        QFETCH(QJsonObject, fault);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(bool, anotherSync);
        if (!fault.isEmpty()) {
            fault.insert(QStringLiteral("method"), QStringLiteral("DELETE"));
            fault.insert(QStringLiteral("path"), QStringLiteral("."));
            QVERIFY(_server.addFault(fault) >= 0);
        }
        auto removal = item(path, CSyncEnums::CSYNC_INSTRUCTION_REMOVE, folder ? CSyncEnums::ItemTypeDirectory : CSyncEnums::ItemTypeFile);
        _fixture->run({removal});
        QCOMPARE(int(removal->_status), status);
        QCOMPARE(_fixture->propagator()->_anotherSyncNeeded, anotherSync);
        if (!error.isEmpty()) {
            QCOMPARE(removal->_errorString, error);
        }
        // Only success drops a record. For "folder" the nested dir/sub/c.txt must go as well,
        // since removed and folder are both true; for "file" it stays, and for "412" even a.txt
        // keeps its record.
        const bool removed = status == int(SyncFileItem::Success);
        QCOMPARE(hasRecord(path), !removed);
        QCOMPARE(hasRecord(QStringLiteral("dir/sub/c.txt")), !(removed && folder));
        QVERIFY(hasRecord(QStringLiteral("dir")) || path == QLatin1String("dir"));
        // With a planted fault the status is dictated, so what the server holds proves nothing
        // about the job.
        if (fault.isEmpty()) {
            QVERIFY(!serverHas(path));
        }
    }

    // A folder move sends one MOVE; the entries below it only follow in the journal.
    // A folder that the run moved a file out of is listed again before its removal, which holds only for what
    // the journal knew of what is left.
    void folderMovedOutOfIsListedFirst_data()
    {
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<int>("status");
        QTest::newRow("as recorded") << QString() << QJsonObject() << int(SyncFileItem::Success);
        QTest::newRow("new file") << QStringLiteral("dir/new.txt") << QJsonObject() << int(SyncFileItem::SoftError);
        QTest::newRow("file changed two levels down") << QStringLiteral("dir/sub/c.txt") << QJsonObject() << int(SyncFileItem::SoftError);
        QTest::newRow("listing refused") << QString() << QJsonObject{{QStringLiteral("method"), QStringLiteral("PROPFIND")}, {QStringLiteral("status"), 500}}
                                         << int(SyncFileItem::NormalError);
    }

    // Moves dir/b.txt to the top and removes dir in the same run. The removal may go ahead only if
    // a listing of dir agrees with the journal; otherwise content that this client has never seen
    // would be deleted with the folder.
    void folderMovedOutOfIsListedFirst()
    {
        QFETCH(QString, changed);
        QFETCH(QJsonObject, fault);
        QFETCH(int, status);
        // The records from init() share one etag and do not match what the server reports. Taking
        // size and etag from the server makes the journal agree with the listing, so that the "as
        // recorded" row can succeed.
        for (const QString &path : {QStringLiteral("dir"), QStringLiteral("dir/b.txt"), QStringLiteral("dir/sub"), QStringLiteral("dir/sub/c.txt")}) {
            const auto meta = _server.metadata(QStringLiteral("alice"), path);
            record(path, meta.value(QStringLiteral("isDir")).toBool() ? CSyncEnums::ItemTypeDirectory : CSyncEnums::ItemTypeFile, meta.value(QStringLiteral("size")).toInt(),
                meta.value(QStringLiteral("etag")).toString());
        }
        // The change has to come after the records were refreshed, or the journal would know of it
        // and the listing would show nothing new.
        if (!changed.isEmpty()) {
            QVERIFY(!_server.putRemoteFile(QStringLiteral("alice"), changed, "changed by another device").isEmpty());
        }
        if (!fault.isEmpty()) {
            QVERIFY(_server.addFault(fault) > 0);
        }
        // The local rename has already happened when the run starts, so the file lies at its new
        // place. The item carries both names: the new one as path and target, the old one as local
        // name and journal path.
        Test::writeFile(_fixture->sync().localFile(QStringLiteral("b.txt")), "beta");
        auto move = item(QStringLiteral("b.txt"), CSyncEnums::CSYNC_INSTRUCTION_RENAME);
        move->setLocalName(QStringLiteral("dir/b.txt"));
        move->_renameTarget = QStringLiteral("b.txt");
        move->_journalPath = QStringLiteral("dir/b.txt");
        auto removal = item(QStringLiteral("dir"), CSyncEnums::CSYNC_INSTRUCTION_REMOVE, CSyncEnums::ItemTypeDirectory);
        QVERIFY(_server.clearRequestLog());
        _fixture->run({move, removal});

        QCOMPARE(move->_status, SyncFileItem::Success);
        QCOMPARE(Test::readFile(_fixture->remoteFile(QStringLiteral("b.txt"))), QByteArray("beta"));
        QCOMPARE(int(removal->_status), status);
        const bool removed = status == int(SyncFileItem::Success);
        QCOMPARE(serverHas(QStringLiteral("dir")), !removed);
        QCOMPARE(hasRecord(QStringLiteral("dir/sub/c.txt")), !removed);
        // Only the soft error asks for another sync: changes found by the listing need a new
        // discovery, whereas a refused listing is a normal error.
        QCOMPARE(_fixture->propagator()->_anotherSyncNeeded, status == int(SyncFileItem::SoftError));
        if (!changed.isEmpty()) {
            QCOMPARE(Test::readFile(_fixture->remoteFile(changed)), QByteArray("changed by another device"));
        }
        // The DELETE must carry an If-Match header, so that the server can refuse it if the folder
        // changes between the listing and the removal.
        if (removed) {
            QString condition;
            for (const auto &entry : _server.requestLog()) {
                if (entry[QStringLiteral("method")].toString() == QLatin1String("DELETE")) {
                    condition = entry[QStringLiteral("headers")][QStringLiteral("if-match")].toString();
                }
            }
            QVERIFY(!condition.isEmpty());
        }
    }

    void moveFolderAndFile()
    {
        // "dirt/" begins with the same letters as "dir" without lying below it, so it shows that
        // the list is adjusted by whole path parts: dir/sub/ becomes moved/sub/, the other two
        // stay.
        QSet<QString> blocked{QStringLiteral("dir/sub/"), QStringLiteral("dirt/"), QStringLiteral("other/")};
        _fixture->sync().journal()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, blocked);
        QDir().mkpath(_fixture->sync().localFile(QStringLiteral("moved/sub")));
        Test::writeFile(_fixture->sync().localFile(QStringLiteral("moved/b.txt")), "beta");
        Test::writeFile(_fixture->sync().localFile(QStringLiteral("moved/sub/c.txt")), "gamma");
        Test::writeFile(_fixture->sync().localFile(QStringLiteral("renamed.txt")), "alpha");

        auto rename = [&](const QString &from, const QString &to, CSyncEnums::ItemType type) {
            auto move = item(to, CSyncEnums::CSYNC_INSTRUCTION_RENAME, type);
            move->setLocalName(from);
            move->_renameTarget = to;
            move->_journalPath = from;
            return move;
        };
        auto folder = rename(QStringLiteral("dir"), QStringLiteral("moved"), CSyncEnums::ItemTypeDirectory);
        // Discovery names the entries below a moved folder by their new parent already.
        auto child = rename(QStringLiteral("moved/b.txt"), QStringLiteral("moved/b.txt"), CSyncEnums::ItemTypeFile);
        // Path, local name and target of the child are equal, so nothing is left to move on the
        // server. Only the journal path still names the old place, and from there the record is
        // carried over.
        child->_journalPath = QStringLiteral("dir/b.txt");
        auto file = rename(QStringLiteral("a.txt"), QStringLiteral("renamed.txt"), CSyncEnums::ItemTypeFile);
        file->_size = 99;

        QVERIFY(_fixture->run({folder, child, file}));
        for (const auto &done : {folder, child, file}) {
            QCOMPARE(done->_status, SyncFileItem::Success);
        }
        // Three items but two requests, one for the folder and one for a.txt. dir/sub/c.txt had no
        // item at all, yet it arrives under moved/.
        QCOMPARE(_fixture->requests().count(QStringLiteral("MOVE")), 2);
        QCOMPARE(Test::readFile(_fixture->remoteFile(QStringLiteral("moved/sub/c.txt"))), QByteArray("gamma"));
        QCOMPARE(Test::readFile(_fixture->remoteFile(QStringLiteral("renamed.txt"))), QByteArray("alpha"));
        QVERIFY(!serverHas(QStringLiteral("dir")));
        QVERIFY(!hasRecord(QStringLiteral("dir")) && hasRecord(QStringLiteral("moved")));
        QVERIFY(!hasRecord(QStringLiteral("dir/b.txt")) && hasRecord(QStringLiteral("moved/b.txt")));
        // The journal keeps what it knew of the file: its size and checksum.
        const auto renamed = _fixture->sync().journal()->getFileRecord(QStringLiteral("renamed.txt"));
        QCOMPARE(renamed.size(), 5);
        // The checksum was made from the old name, so finding it under the new one shows that the
        // record was carried over. Likewise the size is the recorded 5, not the 99 set on the
        // item.
        QCOMPARE(renamed.checksumHeader(), "SHA1:" + QByteArray("a.txt").toHex());
        QCOMPARE(_fixture->propagator()->_renamedDirectories.value(QStringLiteral("dir")), QStringLiteral("moved"));
        bool ok = false;
        QCOMPARE(_fixture->sync().journal()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok),
            (QSet<QString>{QStringLiteral("moved/sub/"), QStringLiteral("dirt/"), QStringLiteral("other/")}));
    }

    void moveRefused_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<int>("status");
        QTest::newRow("not allowed") << 403 << int(SyncFileItem::NormalError);
        // In WebDAV a MOVE answers 201 when it created the destination and 204 when it replaced an
        // existing one. Only 201 is accepted here.
        QTest::newRow("204 instead of 201") << 204 << int(SyncFileItem::NormalError);
    }

    // The 403 comes from the server's own permission check, the 204 from a planted fault. Either
    // way the record must stay under a.txt and none may appear for b.txt, since the journal
    // follows only a confirmed move.
    void moveRefused()
    {
        QFETCH(int, httpStatus);
        QFETCH(int, status);
        if (httpStatus == 403) {
            QVERIFY(_server.setPermissions(QStringLiteral("alice"), QStringLiteral("a.txt"), QStringLiteral("RDW")));
        } else {
            QVERIFY(_server.addFault({{QStringLiteral("method"), QStringLiteral("MOVE")}, {QStringLiteral("path"), QStringLiteral(".")},
                                         {QStringLiteral("status"), httpStatus}})
                >= 0);
        }
        auto move = item(QStringLiteral("a.txt"), CSyncEnums::CSYNC_INSTRUCTION_RENAME);
        move->_renameTarget = QStringLiteral("b.txt");
        QVERIFY(!_fixture->run({move}));
        QCOMPARE(int(move->_status), status);
        QCOMPARE(int(move->_httpErrorCode), httpStatus);
        if (httpStatus == 204) {
            QCOMPARE(move->_errorString, QStringLiteral("Wrong HTTP code returned by server. Expected 201, but received \"204 No Content\"."));
        }
        QVERIFY(hasRecord(QStringLiteral("a.txt")));
        QVERIFY(!hasRecord(QStringLiteral("b.txt")));
    }

    // Calls the static function directly, without a run. "a/x/" lies below "a" and becomes "b/x/";
    // "ab/" only shares the first letter and must stay.
    void adjustSelectiveSync()
    {
        auto *journal = _fixture->sync().journal();
        journal->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {QStringLiteral("a/x/"), QStringLiteral("ab/"), QStringLiteral("c/")});
        QVERIFY(PropagateRemoteMove::adjustSelectiveSync(journal, QStringLiteral("a"), QStringLiteral("b")));
        bool ok = false;
        QCOMPARE(journal->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok),
            (QSet<QString>{QStringLiteral("b/x/"), QStringLiteral("ab/"), QStringLiteral("c/")}));
    }

    // Folder creation: a new folder, one that exists already, one replacing a file.
    void createFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("instruction");
        QTest::addColumn<int>("mkcolStatus");
        QTest::newRow("new") << QStringLiteral("fresh") << int(CSyncEnums::CSYNC_INSTRUCTION_NEW) << 201;
        // MKCOL on an existing path answers 405. The folder is there as wanted, so this still
        // counts as success.
        QTest::newRow("exists") << QStringLiteral("dir") << int(CSyncEnums::CSYNC_INSTRUCTION_NEW) << 405;
        QTest::newRow("replaces a file") << QStringLiteral("a.txt") << int(CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE) << 201;
    }

    void createFolder()
    {
        QFETCH(QString, path);
        QFETCH(int, instruction);
        QFETCH(int, mkcolStatus);
        QDir().mkpath(_fixture->sync().localFile(path));
        auto mkdir = item(path, CSyncEnums::SyncInstruction(instruction), CSyncEnums::ItemTypeDirectory);
        // A replaced file goes only as discovery saw it.
        const QString etag = instruction == int(CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE)
            ? _server.metadata(QStringLiteral("alice"), path).value(QStringLiteral("etag")).toString()
            : QStringLiteral("kept");
        mkdir->_etag = etag;
        QVERIFY(_fixture->run({mkdir}));
        QCOMPARE(mkdir->_status, SyncFileItem::Success);
        QCOMPARE(int(mkdir->_httpErrorCode), mkcolStatus);
        // The etag comes out as it went in: "kept" is not overwritten by the etag of the folder on
        // the server.
        QCOMPARE(mkdir->_etag, etag);
        const auto meta = _server.metadata(QStringLiteral("alice"), path);
        QVERIFY(meta.value(QStringLiteral("isDir")).toBool());
        // For "exists" the journal held the id "id-dir" from init(), so a match with the server's
        // id shows that the record was refreshed even though MKCOL answered 405.
        const auto folderRecord = _fixture->sync().journal()->getFileRecord(path);
        QVERIFY(folderRecord.isDirectory());
        QCOMPARE(QString::fromUtf8(folderRecord.fileId()), meta.value(QStringLiteral("fileId")).toString());
        QVERIFY(!folderRecord.remotePerm().isNull());
        const QStringList requests = _fixture->requests();
        // MKCOL cannot replace a file, so the type change needs one DELETE first. A folder that
        // exists already must not be deleted.
        QCOMPARE(requests.count(QStringLiteral("DELETE")), instruction == int(CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE) ? 1 : 0);
    }

    void createFolderRefused()
    {
        // The restriction is set on the parent, where the new folder would be created. After the
        // 403 no record may be written, or the journal would claim a folder that the server lacks.
        QVERIFY(_server.setPermissions(QStringLiteral("alice"), QStringLiteral("dir"), QStringLiteral("RDNV")));
        QDir().mkpath(_fixture->sync().localFile(QStringLiteral("dir/new")));
        auto mkdir = item(QStringLiteral("dir/new"), CSyncEnums::CSYNC_INSTRUCTION_NEW, CSyncEnums::ItemTypeDirectory);
        QVERIFY(!_fixture->run({mkdir}));
        QCOMPARE(mkdir->_status, SyncFileItem::NormalError);
        QCOMPARE(int(mkdir->_httpErrorCode), 403);
        QVERIFY(!hasRecord(QStringLiteral("dir/new")));
    }
};

QTEST_GUILESS_MAIN(TestRemoteJobs)
#include "tst_remotejobs.moc"
