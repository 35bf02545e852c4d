/*
 * Drives one SyncJournalDb through its public calls and reads back what they stored, from file
 * records and error entries to transfers, conflicts and transactions. init gives each test
 * function and data row a new journal at the same path, and cleanup destroys it, so no test relies
 * on another's rows. makeRecord and store fill the journal, while below and children list it in
 * the order the journal reports. Where the file itself matters, a test drops its connection and
 * opens a second one, or swaps the file underneath an open one.
 */
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "syncfileitem/syncfileitem.h"

#include "journaltestutils.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

using namespace HVX;

namespace {
// Etag and default file id are built from the path: "a/b" gets "etag-a/b" and "a/b-id". After a
// move a test can still tell from them which record it is looking at.
SyncJournalFileRecord makeRecord(const QString &path, CSyncEnums::ItemType type, const QByteArray &fileId = {}, quint64 inode = 0)
{
    SyncFileItem item(path);
    item._type = type;
    item._modtime = 1700000000;
    item._etag = QStringLiteral("etag-") + path;
    item._fileId = fileId.isEmpty() ? path.toUtf8() + "-id" : fileId;
    item._size = 1234;
    item._inode = inode;
    item._remotePerm = RemotePermissions::fromServerString(QStringLiteral("WDNV"));
    item._checksumHeader = QByteArrayLiteral("SHA1:0123abcd");
    return SyncJournalFileRecord::fromSyncFileItem(item);
}

// Keeps the order of the records, so comparing the result checks the order as well.
QStringList pathsOf(const QVector<SyncJournalFileRecord> &records)
{
    QStringList paths;
    for (const auto &record : records) {
        paths.append(record.path());
    }
    return paths;
}
}

class TestSyncJournalDb : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QString _dbPath;
    // Held by pointer so that init can replace it and a test can close and reopen the journal
    // halfway through.
    std::unique_ptr<SyncJournalDb> _db;

    QStringList below(const QString &path)
    {
        QStringList paths;
        // On failure QVERIFY runs a plain return, which does not compile in a function that
        // returns a list. The lambda takes that return; the failure is still recorded, and the
        // paths gathered so far are returned.
        [&] { QVERIFY(_db->getFilesBelowPath(path, [&paths](const SyncJournalFileRecord &r) { paths.append(r.path()); })); }();
        return paths;
    }

    QStringList children(const QString &path)
    {
        QStringList paths;
        [&] { QVERIFY(_db->listFilesInPath(path, [&paths](const SyncJournalFileRecord &r) { paths.append(r.path()); })); }();
        return paths;
    }

    // Writing a path that already has a record replaces it, which the etag tests rely on. A failed
    // write ends this helper and marks the test as failed, but the calling test goes on.
    void store(const QStringList &paths, CSyncEnums::ItemType type = CSyncEnums::ItemTypeFile)
    {
        for (const auto &path : paths) {
            QVERIFY(_db->setFileRecord(makeRecord(path, type)));
        }
    }

private Q_SLOTS:
    void init()
    {
        _dbPath = _dir.filePath(QStringLiteral(".sync_journal.db"));
        // The previous journal object is gone by now, so nothing holds these files. The log has to
        // go together with its database, as a leftover one would belong to a file that no longer
        // exists. Removing a file that is not there simply returns false.
        QFile::remove(_dbPath);
        QFile::remove(_dbPath + QStringLiteral("-wal"));
        QFile::remove(_dbPath + QStringLiteral("-shm"));
        _db = std::make_unique<SyncJournalDb>(_dbPath);
        QVERIFY(_db->open());
    }

    // Qt Test calls this after a failed test too, so the next init does not delete files that are
    // still open.
    void cleanup() { _db.reset(); }

    void fileRecordRoundTrip()
    {
        QVERIFY(!_db->getFileRecord(QStringLiteral("missing")).isValid());
        const auto record = makeRecord(QStringLiteral("dir/file.txt"), CSyncEnums::ItemTypeFile, "fid", 77);
        QVERIFY(_db->setFileRecord(record));

        const auto byPath = _db->getFileRecord(QStringLiteral("dir/file.txt"));
        QVERIFY(byPath.isValid());
        QCOMPARE(byPath, record);
        QCOMPARE(byPath.checksumHeader(), QByteArray("SHA1:0123abcd"));
        QCOMPARE(byPath.remotePerm(), RemotePermissions::fromServerString(QStringLiteral("WDNV")));
        QCOMPARE(byPath.modtime(), 1700000000);
        QCOMPARE(byPath.name(), QStringLiteral("file.txt"));

        QCOMPARE(_db->getFileRecordByInode(77), record);
        // 0 stands for "no inode", the default in makeRecord. Looking it up finds nothing and is
        // no error, otherwise it could pick an arbitrary record without an inode.
        QVERIFY(!_db->getFileRecordByInode(0).isValid());
        QVERIFY(!_db->getFileRecordByInode(0).hasError());

        QStringList byFileId;
        QVERIFY(_db->getFileRecordsByFileId("fid", [&](const SyncJournalFileRecord &r) { byFileId.append(r.path()); }));
        QCOMPARE(byFileId, QStringList{QStringLiteral("dir/file.txt")});

        // An error now that the table has a row. On a fresh journal the same call reports none, as
        // emptyTableAnswersWithoutQuerying shows.
        const auto empty = _db->getFileRecord(QString());
        QVERIFY(!empty.isValid());
        QCOMPARE(empty.error(), QStringLiteral("No file name provided"));
    }

    void emptyTableAnswersWithoutQuerying()
    {
        // A fresh journal: even an empty path finds "nothing" rather than an error.
        QVERIFY(!_db->getFileRecord(QString()).hasError());
        QVERIFY(_db->getFileRecordsByFileId("x", [](const SyncJournalFileRecord &) { QFAIL("no rows expected"); }));
    }

    void largeNumbersAndNoChecksum()
    {
        SyncFileItem item(QStringLiteral("big"));
        item._type = CSyncEnums::ItemTypeFile;
        // 2^63 + 5 does not fit the signed 64-bit integers of SQLite. With its bits kept it is
        // stored as -9223372036854775803, and it has to come back as the same unsigned number and
        // be found by it.
        item._inode = (quint64(1) << 63) + 5;
        // Larger than 32 bits can hold, whose limit is 4294967295, so a size cut short on the way
        // would show.
        item._size = Q_INT64_C(5000000000);
        item._modtime = -1;
        QVERIFY(_db->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(item)));
        const auto record = _db->getFileRecord(QStringLiteral("big"));
        QCOMPARE(record.inode(), item._inode);
        QCOMPARE(record.size(), item._size);
        QCOMPARE(record.modtime(), -1);
        // The item had no checksum, so the header must be empty and not a lone separator or a type
        // name without a value.
        QVERIFY(record.checksumHeader().isEmpty());
        QVERIFY(record.remotePerm().isNull());
        QCOMPARE(_db->getFileRecordByInode(item._inode).path(), QStringLiteral("big"));
    }

    void fromSyncFileItem()
    {
        SyncFileItem rename(QStringLiteral("old"));
        rename._renameTarget = QStringLiteral("new");
        rename._type = CSyncEnums::ItemTypeVirtualFileDehydration;
        // A record describes the state after the item is carried out: the rename target is its
        // path, a dehydration leaves a virtual file, and a virtual file download, further down,
        // leaves a normal file.
        auto record = SyncJournalFileRecord::fromSyncFileItem(rename);
        QCOMPARE(record.path(), QStringLiteral("new"));
        QCOMPARE(record.type(), CSyncEnums::ItemTypeVirtualFile);
        QVERIFY(record.isVirtualFile());

        SyncFileItem download(QStringLiteral("d"));
        download._type = CSyncEnums::ItemTypeVirtualFileDownload;
        QCOMPARE(SyncJournalFileRecord::fromSyncFileItem(download).type(), CSyncEnums::ItemTypeFile);

        // Copies share until one is changed.
        auto copy = record;
        copy.setDirtyPlaceholder(true);
        QVERIFY(copy.hasDirtyPlaceholder());
        QVERIFY(!record.hasDirtyPlaceholder());
        // Equality leaves out the dirty flag, which is set on one of the two and not on the other.
        QCOMPARE(copy, record);
    }

    void belowPathAndChildren()
    {
        store({QStringLiteral("a"), QStringLiteral("a/x")}, CSyncEnums::ItemTypeDirectory);
        // "a b" and "ab" begin with the text "a" without lying below it. A space sorts before the
        // slash and b after it, so they stand on both sides of the range that starts with "a/".
        store({QStringLiteral("a b"), QStringLiteral("ab"), QStringLiteral("a/x/y"), QStringLiteral("a/b"), QStringLiteral("top")});

        QCOMPARE(below(QStringLiteral("a")), (QStringList{QStringLiteral("a/b"), QStringLiteral("a/x"), QStringLiteral("a/x/y")}));
        // The order is that of the paths with a slash added: "a b/" comes before "a/", as a space
        // is less than a slash, and "a/" before "a/b/". A folder thus comes directly before what
        // it contains, and "ab" follows after that.
        QCOMPARE(below(QString()),
            (QStringList{QStringLiteral("a b"), QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/x"),
                QStringLiteral("a/x/y"), QStringLiteral("ab"), QStringLiteral("top")}));

        QCOMPARE(children(QString()), (QStringList{QStringLiteral("a b"), QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("top")}));
        QCOMPARE(children(QStringLiteral("a")), (QStringList{QStringLiteral("a/b"), QStringLiteral("a/x")}));
        QCOMPARE(children(QStringLiteral("a/x")), QStringList{QStringLiteral("a/x/y")});
        // A file has no children; that is an empty answer, and the query still succeeds.
        QVERIFY(children(QStringLiteral("top")).isEmpty());
    }

    void deleteRecords()
    {
        store({QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c"), QStringLiteral("ab")});
        // Without the second argument just this one record goes. "a/b/c" stays, even though its
        // parent no longer has a record.
        QVERIFY(_db->deleteFileRecord(QStringLiteral("a/b")));
        QCOMPARE(below(QString()), (QStringList{QStringLiteral("a"), QStringLiteral("a/b/c"), QStringLiteral("ab")}));
        // With true the records below go too. "ab" shares the first letter but is not below "a",
        // so it stays.
        QVERIFY(_db->deleteFileRecord(QStringLiteral("a"), true));
        QCOMPARE(below(QString()), QStringList{QStringLiteral("ab")});
        _db->clearFileTable();
        QVERIFY(below(QString()).isEmpty());
    }

    void moveRecordsBelowAFolder()
    {
        store({QStringLiteral("a"), QStringLiteral("a/x")}, CSyncEnums::ItemTypeDirectory);
        // Neighbours whose names sort on either side of the range below "a/", "a0" right after its end.
        store({QStringLiteral("a/b"), QStringLiteral("a/x/y"), QStringLiteral("ab"), QStringLiteral("a b"), QStringLiteral("a0"), QStringLiteral("a0/z")});
        // Read before the move, since afterwards nothing is found at the old path.
        const auto before = _db->getFileRecord(QStringLiteral("a/x/y"));

        QVERIFY(_db->moveFileRecordsBelow(QStringLiteral("a"), QStringLiteral("n/m")));
        // The folder's own record and its neighbours stay; the records below keep everything but the path.
        QCOMPARE(below(QString()),
            (QStringList{QStringLiteral("a b"), QStringLiteral("a"), QStringLiteral("a0"), QStringLiteral("a0/z"), QStringLiteral("ab"),
                QStringLiteral("n/m/b"), QStringLiteral("n/m/x"), QStringLiteral("n/m/x/y")}));
        // Children are found through their parent, so this fails if a move changes the path but
        // leaves the link to the old parent behind.
        QCOMPARE(children(QStringLiteral("n/m")), (QStringList{QStringLiteral("n/m/b"), QStringLiteral("n/m/x")}));
        QVERIFY(!_db->getFileRecord(QStringLiteral("a/x/y")).isValid());
        const auto after = _db->getFileRecord(QStringLiteral("n/m/x/y"));
        QVERIFY(after.isValid());
        QCOMPARE(after.etag(), before.etag());
        QCOMPARE(after.fileId(), before.fileId());
        QCOMPARE(after.checksumHeader(), before.checksumHeader());
        QCOMPARE(after.modtime(), before.modtime());

        // A stale record at the new place gives way.
        store({QStringLiteral("k/b")});
        QVERIFY(_db->moveFileRecordsBelow(QStringLiteral("n/m"), QStringLiteral("k")));
        // The stale record had the etag "etag-k/b". Finding "etag-a/b" shows that the moved record
        // won, and that it kept its etag through both moves.
        QCOMPARE(_db->getFileRecord(QStringLiteral("k/b")).etag(), QStringLiteral("etag-a/b"));
        QCOMPARE(below(QStringLiteral("k")), (QStringList{QStringLiteral("k/b"), QStringLiteral("k/x"), QStringLiteral("k/x/y")}));
    }

    void moveOneRecord()
    {
        store({QStringLiteral("a")}, CSyncEnums::ItemTypeDirectory);
        store({QStringLiteral("n/y"), QStringLiteral("a/x/z")});
        // An inode and a file id of its own let the checks below tell this record from the one it
        // replaces at "n/y".
        QVERIFY(_db->setFileRecord(makeRecord(QStringLiteral("a/x"), CSyncEnums::ItemTypeFile, "fid-x", 4711)));
        const auto before = _db->getFileRecord(QStringLiteral("a/x"));

        // The record takes the new path with all it holds, one at the new path gives way, the ones below stay.
        QVERIFY(_db->moveFileRecord(QStringLiteral("a/x"), QStringLiteral("n/y")));
        QVERIFY(!_db->getFileRecord(QStringLiteral("a/x")).isValid());
        const auto after = _db->getFileRecord(QStringLiteral("n/y"));
        QCOMPARE(after.path(), QStringLiteral("n/y"));
        QCOMPARE(after.etag(), before.etag());
        QCOMPARE(after.fileId(), before.fileId());
        QCOMPARE(after.inode(), before.inode());
        QCOMPARE(after.checksumHeader(), before.checksumHeader());
        QCOMPARE(after.modtime(), before.modtime());
        QCOMPARE(after.size(), before.size());
        QCOMPARE(_db->getFileRecordByInode(before.inode()).path(), QStringLiteral("n/y"));
        // "a/x/z" stays although the record of "a/x" has left: this call moves one record and not
        // a tree.
        QCOMPARE(below(QString()), (QStringList{QStringLiteral("a"), QStringLiteral("a/x/z"), QStringLiteral("n/y")}));

        // Nothing at the old path: nothing changes, the new path keeps its record.
        QVERIFY(_db->moveFileRecord(QStringLiteral("a/x"), QStringLiteral("n/y")));
        QCOMPARE(_db->getFileRecord(QStringLiteral("n/y")).etag(), before.etag());
        // Source and target are the same here, so clearing the target first would delete the very
        // record that is to be moved.
        QVERIFY(_db->moveFileRecord(QStringLiteral("n/y"), QStringLiteral("n/y")));
        QCOMPARE(_db->getFileRecord(QStringLiteral("n/y")).etag(), before.etag());

        // The move of the records below a folder tells where they went.
        QStringList moved;
        // The list receives the new paths. "a" is not among them, since the folder's own record
        // stays where it is.
        QVERIFY(_db->moveFileRecordsBelow(QStringLiteral("a"), QStringLiteral("m"), &moved));
        QCOMPARE(moved, QStringList{QStringLiteral("m/x/z")});
    }

    void fileRecordsBelow_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("below");
        const auto list = [](std::initializer_list<const char *> paths) {
            QStringList result;
            for (const char *path : paths) {
                result.append(QString::fromUtf8(path));
            }
            return result;
        };
        // Folder records do not count, however deep they are nested; the answer is about records
        // that are not directories.
        QTest::newRow("only folders below") << list({"A", "A/s", "A/s/t"}) << QStringList() << false;
        QTest::newRow("a file below") << list({"A"}) << list({"A/f"}) << true;
        QTest::newRow("a file three levels down") << list({"A", "A/s", "A/s/t"}) << list({"A/s/t/f"}) << true;
        // Names that sort right before the folder's own range.
        QTest::newRow("A.txt beside") << list({"A"}) << list({"A.txt"}) << false;
        QTest::newRow("A b/f beside") << list({"A", "A b"}) << list({"A b/f"}) << false;
        // And right after it.
        QTest::newRow("AB/f beside") << list({"A", "AB"}) << list({"AB/f"}) << false;
        // The character 0 comes directly after the slash, so "A0" is the very value at which the
        // range of names starting with "A/" ends. An upper bound that included its end would take
        // it in.
        QTest::newRow("A0 beside") << list({"A"}) << list({"A0"}) << false;
    }
    void fileRecordsBelow()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        QFETCH(bool, below);
        store(folders, CSyncEnums::ItemTypeDirectory);
        store(files);
        // Through the file on the disk, as a new connection reads it.
        _db.reset();
        _db = std::make_unique<SyncJournalDb>(_dbPath);
        const auto found = _db->hasFileRecordsBelow(QStringLiteral("A"));
        // An empty result means that the query failed, which is different from an answer of false.
        QVERIFY(found.has_value());
        QCOMPARE(*found, below);
    }

    void checksumUpdateAndTypes()
    {
        store({QStringLiteral("f")});
        QVERIFY(_db->updateFileRecordChecksum(QStringLiteral("f"), "beef", CheckSums::Algorithm::ADLER32));
        // Both parts of the header change, from SHA1:0123abcd to ADLER32:beef, so the type has to
        // be written along with the value.
        QCOMPARE(_db->getFileRecord(QStringLiteral("f")).checksumHeader(), QByteArray("ADLER32:beef"));
        // Type ids are given out in the order of first use: store wrote SHA1 first, which got 1,
        // and the update brought in ADLER32 as 2.
        QCOMPARE(_db->getChecksumType(1), QByteArray("SHA1"));
        QCOMPARE(_db->getChecksumType(2), QByteArray("ADLER32"));
        // Has to be announced before the call. The test fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No checksum type mapping found for 99")));
        QVERIFY(_db->getChecksumType(99).isEmpty());
    }

    void remoteDiscoveryScheduling()
    {
        store({QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/bc")}, CSyncEnums::ItemTypeDirectory);
        store({QStringLiteral("a/b/c")});
        // The trailing slash is accepted. The path itself and its parents lose their etags; the
        // file below keeps its own, and so does "a/bc", which merely starts with the same text.
        _db->schedulePathForRemoteDiscovery(QByteArrayLiteral("a/b/"));
        const auto etag = [this](const QString &path) { return _db->getFileRecord(path).etag(); };
        QCOMPARE(etag(QStringLiteral("a")), QStringLiteral("_invalid_"));
        QCOMPARE(etag(QStringLiteral("a/b")), QStringLiteral("_invalid_"));
        QCOMPARE(etag(QStringLiteral("a/b/c")), QStringLiteral("etag-a/b/c"));
        QCOMPARE(etag(QStringLiteral("a/bc")), QStringLiteral("etag-a/bc"));

        // Until the filter is cleared, a real etag cannot be written back on those directories.
        store({QStringLiteral("a"), QStringLiteral("a/bc")}, CSyncEnums::ItemTypeDirectory);
        QCOMPARE(etag(QStringLiteral("a")), QStringLiteral("_invalid_"));
        QCOMPARE(etag(QStringLiteral("a/bc")), QStringLiteral("etag-a/bc"));
        _db->clearEtagStorageFilter();
        store({QStringLiteral("a")}, CSyncEnums::ItemTypeDirectory);
        QCOMPARE(etag(QStringLiteral("a")), QStringLiteral("etag-a"));

        // Unlike the call for one path, this reaches every directory record, "a/bc" included.
        // Files still keep their etags.
        _db->forceRemoteDiscoveryNextSync();
        QCOMPARE(etag(QStringLiteral("a")), QStringLiteral("_invalid_"));
        QCOMPARE(etag(QStringLiteral("a/bc")), QStringLiteral("_invalid_"));
        QCOMPARE(etag(QStringLiteral("a/b/c")), QStringLiteral("etag-a/b/c"));
    }

    void avoidRenames()
    {
        SyncFileItem item(QStringLiteral("a/f"));
        item._type = CSyncEnums::ItemTypeFile;
        item._inode = 9;
        item._fileId = "id";
        QVERIFY(_db->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(item)));
        store({QStringLiteral("a")}, CSyncEnums::ItemTypeDirectory);
        // Clears the inode and the file id of the records below the folder, the two values by
        // which a moved file could be recognised. The folder's etag becomes invalid as well.
        _db->avoidRenamesOnNextSync(QStringLiteral("a"));
        const auto record = _db->getFileRecord(QStringLiteral("a/f"));
        QCOMPARE(record.inode(), quint64(0));
        QVERIFY(record.fileId().isEmpty());
        QCOMPARE(_db->getFileRecord(QStringLiteral("a")).etag(), QStringLiteral("_invalid_"));
    }

    void dirtyPlaceholdersAndHydration()
    {
        auto dirty = makeRecord(QStringLiteral("d/v"), CSyncEnums::ItemTypeVirtualFile);
        dirty.setDirtyPlaceholder(true);
        QVERIFY(_db->setFileRecord(dirty));
        store({QStringLiteral("d"), QStringLiteral("e")}, CSyncEnums::ItemTypeDirectory);
        // The folder "f" gets no record of its own; the query for it below has to work from the
        // paths of the records alone.
        store({QStringLiteral("f/file")});
        QCOMPARE(pathsOf(_db->getFileRecordsWithDirtyPlaceholders()), QStringList{QStringLiteral("d/v")});

        const auto state = [this](const QByteArray &path) {
            const auto result = _db->hasHydratedOrDehydratedFiles(path);
            // A failed query becomes (true, true), which does not match what is expected for "d",
            // "f", "e" and "nothing".
            return result ? qMakePair(result->hasHydrated, result->hasDehydrated) : qMakePair(true, true);
        };
        QCOMPARE(state("d"), qMakePair(false, true));
        QCOMPARE(state("f"), qMakePair(true, false));
        // The empty path stands for the whole journal, where "d/v" is dehydrated and "f/file" is
        // hydrated.
        QCOMPARE(state(""), qMakePair(true, true));
        // A directory counts as neither hydrated nor dehydrated, so a folder without files gives
        // the same answer as a path that is not known.
        QCOMPARE(state("e"), qMakePair(false, false));
        QCOMPARE(state("nothing"), qMakePair(false, false));
    }

    void errorBlacklist()
    {
        SyncJournalErrorBlacklistRecord entry;
        entry._file = QStringLiteral("A.txt");
        entry._lastTryEtag = "etag";
        entry._lastTryTime = 1000;
        entry._ignoreDuration = 60;
        entry._retryCount = 3;
        entry._errorString = QStringLiteral("Server replied 507");
        entry._errorCategory = SyncJournalErrorBlacklistRecord::Category::InsufficientRemoteStorage;
        entry._renameTarget = QStringLiteral("B.txt");
        entry._requestId = "req-1";
        _db->setErrorBlacklistEntry(entry);

        auto read = _db->errorBlacklistEntry(QStringLiteral("A.txt"));
        QVERIFY(read.isValid());
        QCOMPARE(read._lastTryEtag, entry._lastTryEtag);
        QCOMPARE(read._retryCount, 3);
        QCOMPARE(read._errorString, entry._errorString);
        QCOMPARE(read._lastTryTime, 1000);
        QCOMPARE(read._ignoreDuration, 60);
        QCOMPARE(read._renameTarget, entry._renameTarget);
        QCOMPARE(read._errorCategory, entry._errorCategory);
        QCOMPARE(read._requestId, entry._requestId);
        QVERIFY(!_db->errorBlacklistEntry(QString()).isValid());
        // Case-sensitive file systems compare paths exactly.
        QVERIFY(!_db->errorBlacklistEntry(QStringLiteral("a.txt")).isValid());
        QCOMPARE(_db->errorBlackListEntryCount(), 1);

        // A row without etag and modification time reads back as invalid.
        SyncJournalErrorBlacklistRecord bare;
        bare._file = QStringLiteral("bare");
        bare._lastTryTime = 5;
        // The row is stored even though it reads back as invalid. It therefore counts in the
        // totals below.
        _db->setErrorBlacklistEntry(bare);
        QVERIFY(!_db->errorBlacklistEntry(QStringLiteral("bare")).isValid());

        // The wrong category removes nothing; path and category both have to match. The next call
        // names the right one.
        _db->wipeErrorBlacklistEntry(QStringLiteral("A.txt"), SyncJournalErrorBlacklistRecord::Category::Normal);
        QVERIFY(_db->errorBlacklistEntry(QStringLiteral("A.txt")).isValid());
        _db->wipeErrorBlacklistEntry(QStringLiteral("A.txt"), SyncJournalErrorBlacklistRecord::Category::InsufficientRemoteStorage);
        QVERIFY(!_db->errorBlacklistEntry(QStringLiteral("A.txt")).isValid());

        _db->setErrorBlacklistEntry(entry);
        // The set names the entries to keep, not the ones to delete. Both are in it, so the count
        // stays 2; without "A.txt" in the next call it drops to 1.
        QVERIFY(_db->deleteStaleErrorBlacklistEntries({QStringLiteral("A.txt"), QStringLiteral("bare")}));
        QCOMPARE(_db->errorBlackListEntryCount(), 2);
        QVERIFY(_db->deleteStaleErrorBlacklistEntries({QStringLiteral("bare")}));
        QCOMPARE(_db->errorBlackListEntryCount(), 1);

        _db->setErrorBlacklistEntry(entry);
        // Takes "A.txt" and leaves "bare", whose category was never set to this one.
        _db->wipeErrorBlacklistCategory(SyncJournalErrorBlacklistRecord::Category::InsufficientRemoteStorage);
        QCOMPARE(_db->errorBlackListEntryCount(), 1);
        // Returns the number of rows removed: "bare" was the last one, so a second call has none
        // left.
        QCOMPARE(_db->wipeErrorBlacklist(), 1);
        QCOMPARE(_db->wipeErrorBlacklist(), 0);
    }

    void blacklistLookupIgnoresCaseOnCasePreservingSystems()
    {
        fsCasePreserving_override = true;
        SyncJournalDb db(_dir.filePath(QStringLiteral("nocase.db")));
        SyncJournalErrorBlacklistRecord entry;
        entry._file = QStringLiteral("A.txt");
        // With neither an etag nor a modification time the entry would read back as invalid, so
        // one of them has to be set here.
        entry._lastTryModtime = 7;
        entry._lastTryTime = 8;
        db.setErrorBlacklistEntry(entry);
        const auto read = db.errorBlacklistEntry(QStringLiteral("a.txt"));
        // Reset before the first check, because a failing check returns at once and would leave
        // the override on for the tests that follow.
        fsCasePreserving_override = false;
        QVERIFY(read.isValid());
        // The entry carries the spelling that was asked for, not the stored "A.txt".
        QCOMPARE(read._file, QStringLiteral("a.txt"));
        QVERIFY(!db.errorBlacklistEntry(QStringLiteral("Ä.txt")).isValid());
        // Wipes compare exactly.
        db.wipeErrorBlacklistEntry(QStringLiteral("a.txt"));
        QCOMPARE(db.errorBlackListEntryCount(), 1);
    }

    void uploadInfo()
    {
        SyncFileItem item(QStringLiteral("up"));
        item._size = 100;
        item._modtime = 200;
        item._checksumHeader = "SHA1:ff";
        auto info = item.toUploadInfo();
        // The space and the non-ASCII letter show that the address survives being stored as text
        // and parsed again.
        info._url = QUrl(QStringLiteral("https://example.test/tus/a b?x=ü"));
        // The first argument of setUploadInfo decides where the info is stored. The path in the
        // struct is ignored on writing and filled in on reading.
        info._path = QStringLiteral("ignored");
        _db->setUploadInfo(QStringLiteral("up"), info);

        const auto read = _db->getUploadInfo(QStringLiteral("up"));
        QVERIFY(read._valid);
        // toUploadInfo knows no url, yet the two compare equal. Equality leaves out the url and
        // the path, so both are checked separately below.
        QCOMPARE(read, item.toUploadInfo());
        QCOMPARE(read._url, info._url);
        QCOMPARE(read._path, QStringLiteral("up"));

        const auto all = _db->getUploadInfos();
        QCOMPARE(all.size(), size_t(1));
        QCOMPARE(all.front()._path, QStringLiteral("up"));
        QCOMPARE(all.front()._url, info._url);

        _db->setUploadInfo(QStringLiteral("other"), info);
        // The set names the uploads to keep, so "other" is the stale one.
        QVERIFY(_db->deleteStaleUploadInfos({QStringLiteral("up")}));
        QCOMPARE(_db->getUploadInfos().size(), size_t(1));

        // A default-constructed info is not valid, and storing it removes the row instead of
        // writing an empty one.
        _db->setUploadInfo(QStringLiteral("up"), SyncJournalDb::UploadInfo());
        QVERIFY(!_db->getUploadInfo(QStringLiteral("up"))._valid);
    }

    void downloadInfo()
    {
        SyncJournalDb::DownloadInfo info;
        info._tmpfile = QStringLiteral(".file.~1234");
        info._etag = "e1";
        info._errorCount = 2;
        info._valid = true;
        _db->setDownloadInfo(QStringLiteral("a"), info);
        _db->setDownloadInfo(QStringLiteral("b"), info);
        QCOMPARE(_db->getDownloadInfo(QStringLiteral("a")), info);
        QCOMPARE(_db->downloadInfoCount(), 2);

        QVERIFY(_db->getAndDeleteStaleDownloadInfos({QStringLiteral("a"), QStringLiteral("b")}).isEmpty());
        // "b" is not in the set of downloads to keep. Its info is returned as it is deleted, since
        // the name of its temporary file would be lost otherwise.
        const auto stale = _db->getAndDeleteStaleDownloadInfos({QStringLiteral("a")});
        QCOMPARE(stale.size(), 1);
        QCOMPARE(stale.first(), info);
        QCOMPARE(_db->downloadInfoCount(), 1);

        _db->setDownloadInfo(QStringLiteral("a"), {});
        QVERIFY(!_db->getDownloadInfo(QStringLiteral("a"))._valid);
        QCOMPARE(_db->downloadInfoCount(), 0);
    }

    // The temporary files made for downloads, each named once, forgotten one by one.
    void downloadTmpFiles()
    {
        // The made-up name stands in for a failed read, so that a failure cannot pass for an empty
        // list.
        QCOMPARE(_db->downloadTmpFiles().value_or(QStringList{QStringLiteral("unreadable")}), QStringList());
        _db->recordDownloadTmpFile(QStringLiteral(".a.~1f"));
        _db->recordDownloadTmpFile(QStringLiteral("dir/.b.~2e"));
        // The same name again must not add a second row, as the list of two below shows.
        _db->recordDownloadTmpFile(QStringLiteral(".a.~1f"));
        auto files = _db->downloadTmpFiles().value_or(QStringList());
        files.sort();
        QCOMPARE(files, (QStringList{QStringLiteral(".a.~1f"), QStringLiteral("dir/.b.~2e")}));
        // Independent of the download records.
        SyncJournalDb::DownloadInfo info;
        info._tmpfile = QStringLiteral(".a.~1f");
        info._valid = true;
        _db->setDownloadInfo(QStringLiteral("a"), info);
        _db->setDownloadInfo(QStringLiteral("a"), {});
        // A download record that named the same temporary file has come and gone, and both names
        // are still listed.
        QCOMPARE(_db->downloadTmpFiles().value_or(QStringList()).size(), 2);
        _db->forgetDownloadTmpFile(QStringLiteral(".a.~1f"));
        QCOMPARE(_db->downloadTmpFiles().value_or(QStringList()), QStringList{QStringLiteral("dir/.b.~2e")});
    }

    void downloadsMoveWithTheirFolder_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("a folder of the root") << QStringLiteral("A") << QStringLiteral("N");
        QTest::newRow("two levels down, into another folder") << QStringLiteral("A/s") << QStringLiteral("M/t");
        QTest::newRow("three levels down") << QStringLiteral("A/s/u") << QStringLiteral("A/s/v");
    }

    // The download records and temporary files at every depth below the moved folder go with it; the ones at
    // names beside it stay, and a record at the new place gives way.
    void downloadsMoveWithTheirFolder()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        // For "A" this gives "A/f", "A/x/g" and "A/x/y/h", one file at each of three depths.
        const QStringList below{from + QStringLiteral("/f"), from + QStringLiteral("/x/g"), from + QStringLiteral("/x/y/h")};
        // For "A" these are "A" itself, "A.txt", "A b/f", "AB/f" and "A0/f". The full stop and the
        // space sort before the slash, 0 and B after it, so both ends of the range are tested.
        const QStringList beside{from, from + QStringLiteral(".txt"), from + QStringLiteral(" b/f"), from + QStringLiteral("B/f"),
            from + QStringLiteral("0/f")};
        // Beside its file, as a download names it.
        const auto tmpName = [](const QString &path) -> QString {
            // "A/x/g" becomes "A/x/.g.~1" and "A" becomes ".A.~1". The name contains the folder,
            // so a move has to change it together with the path of the record.
            const QString folder = path.contains(u'/') ? path.section(u'/', 0, -2) + u'/' : QString();
            return folder + u'.' + path.section(u'/', -1) + QStringLiteral(".~1");
        };
        const auto info = [&tmpName](const QString &path) {
            SyncJournalDb::DownloadInfo i;
            i._tmpfile = tmpName(path);
            i._etag = path.toUtf8();
            i._valid = true;
            return i;
        };
        for (const QString &path : below + beside) {
            _db->setDownloadInfo(path, info(path));
            _db->recordDownloadTmpFile(tmpName(path));
        }
        // A stale record at the new place of the first file.
        const QString firstMoved = to + below.first().mid(from.size());
        _db->setDownloadInfo(firstMoved, info(QStringLiteral("stale")));

        QVERIFY(_db->moveDownloadTmpFilesBelow(from, to));
        QStringList expectedTmpFiles;
        for (const QString &path : below) {
            // The new path of the record and of its temporary file are worked out here separately,
            // so a move that changes just one of them fails.
            const QString moved = to + path.mid(from.size());
            QVERIFY2(!_db->getDownloadInfo(path)._valid, qPrintable(path));
            auto expected = info(moved);
            // What the record stands for stays: the version whose part the file holds.
            expected._etag = path.toUtf8();
            QCOMPARE(_db->getDownloadInfo(moved), expected);
            expectedTmpFiles << tmpName(moved);
        }
        for (const QString &path : beside) {
            QCOMPARE(_db->getDownloadInfo(path), info(path));
            expectedTmpFiles << tmpName(path);
        }
        // Nine records were written and eight remain, three below and five beside: the stale one
        // was replaced and not kept as a second row.
        QCOMPARE(_db->downloadInfoCount(), int(below.size() + beside.size()));
        auto tmpFiles = _db->downloadTmpFiles().value_or(QStringList());
        tmpFiles.sort();
        expectedTmpFiles.sort();
        QCOMPARE(tmpFiles, expectedTmpFiles);
    }

    void selectiveSync()
    {
        _db->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {QStringLiteral("a/b"), QStringLiteral("c/")});
        _db->setSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, {QStringLiteral("w")});
        bool ok = false;
        // Paths come back with a trailing slash whether or not they were stored with one, and "c/"
        // does not get a second.
        QCOMPARE(_db->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok),
            (QSet<QString>{QStringLiteral("a/b/"), QStringLiteral("c/")}));
        QVERIFY(ok);

        // Setting a list replaces the whole list of that kind, so an empty one clears it. The
        // white list is not touched, as the check below shows.
        _db->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {});
        QVERIFY(_db->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok).isEmpty());
        // Tells an empty list from one that could not be read.
        QVERIFY(ok);
        QCOMPARE(_db->getSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, &ok), QSet<QString>{QStringLiteral("w/")});
        QVERIFY(_db->getSelectiveSyncList(SyncJournalDb::SelectiveSyncUndecidedList, &ok).isEmpty());
        QVERIFY(ok);
    }

    void conflicts()
    {
        const auto none = _db->conflictRecord("nothing");
        QVERIFY(!none.isValid());
        // The default for an unknown time; 0 would be a real date.
        QCOMPARE(none.baseModtime, -1);

        ConflictRecord record;
        record.path = "f (conflicted copy 2024-01-01 000000).txt";
        record.baseFileId = "base-id";
        record.baseModtime = 42;
        record.baseEtag = "be";
        record.basePath = "f.txt";
        _db->setConflictRecord(record);
        const auto read = _db->conflictRecord(record.path);
        QVERIFY(read.isValid());
        QCOMPARE(read.baseFileId, record.baseFileId);
        QCOMPARE(read.baseModtime, 42);
        QCOMPARE(read.baseEtag, record.baseEtag);
        QCOMPARE(read.basePath, record.basePath);
        QCOMPARE(_db->conflictRecordPaths(), QByteArrayList{record.path});

        // The base file is found by its file id; the naming pattern is only the fallback.
        QVERIFY(_db->setFileRecord(makeRecord(QStringLiteral("renamed.txt"), CSyncEnums::ItemTypeFile, "base-id")));
        QCOMPARE(_db->conflictFileBaseName(QString::fromUtf8(record.path)), QStringLiteral("renamed.txt"));
        _db->deleteConflictRecord(record.path);
        QVERIFY(_db->conflictRecordPaths().isEmpty());
        QCOMPARE(_db->conflictFileBaseName(QString::fromUtf8(record.path)),
            Utility::conflictFileBaseNameFromPattern(QString::fromUtf8(record.path)));
        // There is no conflict record for this name and it does not have the form of a conflict
        // file, so the fallback finds nothing either.
        QVERIFY(_db->conflictFileBaseName(QStringLiteral("plain.txt")).isEmpty());
    }

    void closeIsForGood()
    {
        store({QStringLiteral("kept")});
        _db->commit(QStringLiteral("test"));
        _db->close();
        QVERIFY(!_db->isOpen());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("after the db was closed$")));
        // After close a journal refuses to open, with a warning, until allowReopen lifts this. A
        // late call thus cannot bring a closed journal back by accident.
        QVERIFY(!_db->open());
        _db->allowReopen();
        QVERIFY(_db->open());
        QVERIFY(_db->getFileRecord(QStringLiteral("kept")).isValid());
    }

    void transactions()
    {
        // false means that no new transaction begins after the commit, which gives the next call
        // its starting point.
        _db->commit(QStringLiteral("end"), false);
        // Without an open transaction this starts one; a second call commits it and starts another.
        _db->commitIfNeededAndStartNewTransaction(QStringLiteral("start"));
        store({QStringLiteral("t")});
        _db->commitIfNeededAndStartNewTransaction(QStringLiteral("again"));
        _db->close();
        // Reads through another connection to the same file, so the record must have reached the
        // database and not just the memory of the first journal.
        SyncJournalDb reopened(_dbPath);
        QVERIFY(reopened.getFileRecord(QStringLiteral("t")).isValid());
    }

    void makeDbName()
    {
        QTemporaryDir folder;
        QCOMPARE(SyncJournalDb::makeDbName(folder.path(), QStringLiteral("journal")), QStringLiteral(".sync_journal.db"));
        // Trying out whether the folder is writable must leave nothing behind. The name begins
        // with a dot, so the listing has to include hidden files.
        QVERIFY(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

        const QString existing = folder.filePath(QStringLiteral(".sync_journal.db"));
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        SyncJournalDb::makeDbName(folder.path(), QStringLiteral("journal"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The trial must neither empty nor delete a journal that is already there.
        QCOMPARE(f.readAll(), QByteArray("keep me"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not find a writable database path")));
        // Even without a usable folder a name is returned; the warning is the sign that it cannot
        // be written.
        QCOMPARE(SyncJournalDb::makeDbName(folder.filePath(QStringLiteral("missing/sub")), QStringLiteral("x")),
            QStringLiteral(".sync_x.db"));
    }

    void existsAndPath()
    {
        QVERIFY(_db->exists());
        QCOMPARE(_db->databaseFilePath(), _dbPath);
        SyncJournalDb none(_dir.filePath(QStringLiteral("never.db")));
        QVERIFY(!none.exists());
        // Listing the uploads does not open a journal.
        QVERIFY(none.getUploadInfos().empty());
        QVERIFY(!none.isOpen());
        QVERIFY(!none.exists());
    }

    // A journal file deleted or replaced on disk while the connection is open.
    void reopenIfReplaced_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("unchanged") << QStringLiteral("none");
        QTest::newRow("deleted") << QStringLiteral("delete");
        QTest::newRow("replaced by another journal") << QStringLiteral("replace");
        QTest::newRow("replaced by a journal that numbers checksum types otherwise") << QStringLiteral("replace, other types");
    }

    void reopenIfReplaced()
    {
        QFETCH(QString, change);
        store({QStringLiteral("old")});
        // Commits without starting a new transaction, so nothing is pending when the file is taken
        // away.
        _db->commit(QStringLiteral("test"), false);
        if (change == QLatin1String("delete")) {
            QVERIFY(QFile::remove(_dbPath));
        } else if (change.startsWith(QLatin1String("replace"))) {
            // The inner scope ends the other journal before its file is renamed. SQLite then has
            // normally merged the write-ahead log into it, so moving the one file is enough.
            const QString otherPath = _dir.filePath(QStringLiteral(".sync_other.db"));
            {
                SyncJournalDb other(otherPath);
                if (change.endsWith(QLatin1String("other types"))) {
                    // MD5 takes the first id there, which is that of SHA1 here.
                    auto md5 = SyncFileItem::fromSyncJournalFileRecord(makeRecord(QStringLiteral("md5"), CSyncEnums::ItemTypeFile));
                    md5->_checksumHeader = QByteArrayLiteral("MD5:0123abcd");
                    QVERIFY(other.setFileRecord(SyncJournalFileRecord::fromSyncFileItem(*md5)));
                }
                QVERIFY(other.setFileRecord(makeRecord(QStringLiteral("other"), CSyncEnums::ItemTypeFile)));
            }
            // QFile::rename does not overwrite an existing file, so the old one has to be removed
            // first. On Linux this works while the journal has it open, and that connection then
            // still refers to the removed file.
            QVERIFY(QFile::remove(_dbPath));
            QVERIFY(QFile::rename(otherPath, _dbPath));
        }

        // True just when the path no longer leads to the file that was opened. The check of the
        // record "old" then shows whether the connection really let go of it.
        QCOMPARE(_db->reopenIfReplaced(), change != QLatin1String("none"));
        QCOMPARE(_db->getFileRecord(QStringLiteral("old")).isValid(), change == QLatin1String("none"));
        QCOMPARE(_db->getFileRecord(QStringLiteral("other")).isValid(), change.startsWith(QLatin1String("replace")));
        QVERIFY(QFileInfo::exists(_dbPath));
        // The journal is open on the new file by now, so a second call must not see a replacement
        // again.
        QVERIFY(!_db->reopenIfReplaced());
        // What is written now is in the file at the path, with the checksum type under that file's own id.
        store({QStringLiteral("new")});
        // In the file with other types, id 1 is MD5 and SHA1 comes after it. An id remembered from
        // the old file would make this read back as "MD5:0123abcd".
        QCOMPARE(_db->getFileRecord(QStringLiteral("new")).checksumHeader(), QByteArrayLiteral("SHA1:0123abcd"));
        _db->close();
        SyncJournalDb atPath(_dbPath);
        // A new journal object has no remembered ids, so this reads what the file itself says.
        QCOMPARE(atPath.getFileRecord(QStringLiteral("new")).checksumHeader(), QByteArrayLiteral("SHA1:0123abcd"));
    }

    // The drive of a journal goes away and leaves the empty mount point: no journal is made there.
    void noNewJournalWhereTheDriveWas()
    {
        if (::geteuid() != 0) {
            QSKIP("mounting a drive needs root");
        }
        QTemporaryDir mountPoint;
        const QByteArray point = QFile::encodeName(mountPoint.path());
        if (::mount("tmpfs", point.constData(), "tmpfs", 0, "size=8m") != 0) {
            QSKIP(qPrintable(QStringLiteral("the drive could not be mounted: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))));
        }
        const QString path = QDir(mountPoint.path()).filePath(QStringLiteral(".sync_journal.db"));
        SyncJournalDb journal(path);
        // Also opens the journal, so its files are on the mounted drive from here on.
        QVERIFY(journal.setFileRecord(makeRecord(QStringLiteral("on the drive"), CSyncEnums::ItemTypeFile)));
        // The journal still has files open there, which makes a plain unmount fail as busy.
        // MNT_DETACH takes the drive out of the folder tree at once.
        QCOMPARE(::umount2(point.constData(), MNT_DETACH), 0);

        // The path now leads into the empty folder below the mount, where the opened file is not
        // found.
        QVERIFY(journal.reopenIfReplaced());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Not making the journal .* another drive")));
        QVERIFY(!journal.open());
        QCOMPARE(journal.lastError(), QStringLiteral("The drive of the journal is not there"));
        // Refusing to open is not enough: no database, log or other file may be left in the
        // folder, as it would be hidden once the drive is mounted again.
        QVERIFY(QDir(mountPoint.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSyncJournalDb)
#include "tst_syncjournaldb.moc"
