/*
 * Lets SyncJournalDb create or upgrade a journal file and then reads that file back through RawDb,
 * so the schema is judged from outside the class that makes it. A journal starts either as a
 * missing path or as SQL that writeFixture puts there first, and SyncJournalDb::open brings it up
 * to date. Inner scopes end the life of the SyncJournalDb before RawDb reads the result. New and
 * migrated journals go through the same verifyCompleteSchema, so both ways must end in one schema.
 * The other tests cover the version check, the choice of the SQLite journal mode and the hidden
 * attribute.
 */
#include "common/journal/syncjournaldb.h"
#include "platform/files.h"
#include "platform/volumes.h"
#include "support/testutils.h"

#include "journaltestutils.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace HVX;
using HVX::Test::RawDb;

namespace {
// Compared in order and not as a set. A column that a migration adds must therefore end up in the
// same position as in a newly created table, or one of the two kinds of journal fails.
const QStringList metadataColumns = {QStringLiteral("phash"), QStringLiteral("path"), QStringLiteral("inode"),
    QStringLiteral("modtime"), QStringLiteral("type"), QStringLiteral("md5"), QStringLiteral("fileid"), QStringLiteral("remotePerm"),
    QStringLiteral("filesize"), QStringLiteral("ignoredChildrenRemote"), QStringLiteral("contentChecksum"),
    QStringLiteral("contentChecksumTypeId"), QStringLiteral("hasDirtyPlaceholder"), QStringLiteral("changetime")};
const QStringList blacklistColumns = {QStringLiteral("path"), QStringLiteral("lastTryEtag"), QStringLiteral("lastTryModtime"),
    QStringLiteral("retrycount"), QStringLiteral("errorstring"), QStringLiteral("lastTryTime"), QStringLiteral("ignoreDuration"),
    QStringLiteral("renameTarget"), QStringLiteral("errorCategory"), QStringLiteral("requestId")};

// Takes its lists by value, so sorting leaves the caller's lists alone. Duplicates still count:
// {a, a} does not match {a}. A failing QCOMPARE leaves just this helper, and the caller goes on
// with its next check.
void compareAsSets(QStringList actual, QStringList expected)
{
    actual.sort();
    expected.sort();
    QCOMPARE(actual, expected);
}

// The tables, columns and indexes of a complete journal, as an outside tool sees them.
void verifyCompleteSchema(RawDb &raw)
{
    // No name filter, so tables SQLite adds by itself would show up too: an AUTOINCREMENT column
    // brings sqlite_sequence, and ANALYZE brings sqlite_stat1. Either one fails this comparison.
    compareAsSets(raw.rows("SELECT name FROM sqlite_master WHERE type='table'"),
        {QStringLiteral("metadata"), QStringLiteral("downloadinfo"), QStringLiteral("uploadinfo"), QStringLiteral("blacklist"),
            QStringLiteral("selectivesync"), QStringLiteral("checksumtype"), QStringLiteral("conflicts"), QStringLiteral("version"),
            QStringLiteral("downloadtmpfiles")});
    QCOMPARE(raw.columns("metadata"), metadataColumns);
    QCOMPARE(raw.columns("blacklist"), blacklistColumns);
    // The column order of this table is left open, unlike that of the other tables here.
    compareAsSets(raw.columns("conflicts"),
        {QStringLiteral("path"), QStringLiteral("baseFileId"), QStringLiteral("baseEtag"), QStringLiteral("baseModtime"),
            QStringLiteral("basePath")});
    QCOMPARE(raw.columns("downloadinfo"),
        (QStringList{QStringLiteral("path"), QStringLiteral("tmpfile"), QStringLiteral("etag"), QStringLiteral("errorcount")}));
    QCOMPARE(raw.columns("downloadtmpfiles"), QStringList{QStringLiteral("tmpfile")});
    QCOMPARE(raw.columns("uploadinfo"),
        (QStringList{QStringLiteral("path"), QStringLiteral("size"), QStringLiteral("modtime"), QStringLiteral("contentChecksum"),
            QStringLiteral("url")}));
    QCOMPARE(raw.columns("selectivesync"), (QStringList{QStringLiteral("path"), QStringLiteral("type")}));
    QCOMPARE(raw.columns("checksumtype"), (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
    QCOMPARE(raw.columns("version"),
        (QStringList{QStringLiteral("major"), QStringLiteral("minor"), QStringLiteral("patch"), QStringLiteral("custom")}));

    // Indexes that SQLite makes for PRIMARY KEY and UNIQUE constraints have a null sql and are
    // left out. Joining the index name with its table name also catches an index of the right name
    // on the wrong table.
    compareAsSets(raw.rows("SELECT name || ':' || tbl_name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"),
        {QStringLiteral("metadata_file_id:metadata"), QStringLiteral("metadata_inode:metadata"), QStringLiteral("metadata_path:metadata"),
            QStringLiteral("metadata_parent:metadata"), QStringLiteral("hasDirtyPlaceholderIndex:metadata"),
            QStringLiteral("blacklist_index:blacklist")});
    // A partial index holds just the rows that meet its condition, and SQLite uses it only for
    // queries whose own condition implies that one. The text is compared literally, so even other
    // spacing in the condition fails.
    QCOMPARE(raw.rows("SELECT sql FROM sqlite_master WHERE name='hasDirtyPlaceholderIndex'"),
        QStringList{QStringLiteral("CREATE INDEX hasDirtyPlaceholderIndex ON metadata(path) WHERE hasDirtyPlaceholder=TRUE")});
    // parent_hash is not built into SQLite. A connection that inserts rows into metadata or
    // changes their path needs this function registered as deterministic, otherwise the index
    // cannot be kept up.
    QCOMPARE(raw.rows("SELECT sql FROM sqlite_master WHERE name='metadata_parent'"),
        QStringList{QStringLiteral("CREATE INDEX metadata_parent ON metadata(parent_hash(path))")});
}

// Returns false when the fixture is missing or empty, before a database is opened. The connection
// closes with the function, so the SyncJournalDb under test finds a finished file.
bool writeFixture(const QString &dbPath, const QString &fixture, const QByteArray &versionSql)
{
    const QByteArray sql = HVX::Test::readFixture(QStringLiteral("libsync/common/journal/fixtures/") + fixture);
    if (sql.isEmpty()) {
        return false;
    }
    RawDb raw(dbPath);
    // The fixture goes first because it has to create the version table the second statement
    // inserts into. An empty versionSql counts as success and leaves the version table as the
    // fixture made it, without a row or missing altogether.
    return raw.exec(sql) && (versionSql.isEmpty() || raw.exec(versionSql));
}
}

class TestJournalSchema : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // The temporary folder and this counter last for the whole run, so data rows of one test do
    // not meet each other's files. The first path is j1.db, the next j2.db.
    int _counter = 0;

    QString newDbPath() { return _dir.filePath(QStringLiteral("j%1.db").arg(++_counter)); }

private Q_SLOTS:
    void newJournalHasTheWholeSchema()
    {
        const QString path = newDbPath();
        {
            SyncJournalDb db(path);
            QVERIFY(db.open());
            QVERIFY(db.isOpen());
        }
        RawDb raw(path);
        verifyCompleteSchema(raw);
        QCOMPARE(raw.rows("SELECT major, minor, patch, custom FROM version"), QStringList{QStringLiteral("4|0|0|5")});
        // rows() gives text either way, so a number 5 and a string '5' look alike in the line
        // above. SQLite keeps a type per value, and typeof tells them apart.
        QCOMPARE(raw.rows("SELECT typeof(custom) FROM version"), QStringList{QStringLiteral("text")});
    }

    // Opening a complete journal again must leave its schema alone. The sql text is part of the
    // comparison, so an ALTER TABLE that runs a second time shows as well.
    void setUpTwiceChangesNothing()
    {
        const QString path = newDbPath();
        QStringList schemaBefore;
        {
            SyncJournalDb db(path);
            QVERIFY(db.open());
        }
        {
            RawDb raw(path);
            schemaBefore = raw.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name");
        }
        {
            SyncJournalDb db(path);
            QVERIFY(db.open());
        }
        RawDb raw(path);
        QCOMPARE(raw.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name"), schemaBefore);
        // The second open must update or keep the version row, not add another one beside it.
        QCOMPARE(raw.rows("SELECT count(*) FROM version"), QStringList{QStringLiteral("1")});
    }

    // forcesDiscovery says whether the upgrade has to replace the etags of folders. The rows
    // 1.8.1, 1.8.2 and the empty version table share one fixture, so their different results come
    // from the version row alone.
    void migration_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QByteArray>("versionSql");
        QTest::addColumn<bool>("forcesDiscovery");

        QTest::newRow("oldest, no version table") << QStringLiteral("oldest.sql") << QByteArray() << true;
        QTest::newRow("1.8.1") << QStringLiteral("fileid.sql") << QByteArray("INSERT INTO version VALUES (1, 8, 1, '0');") << true;
        QTest::newRow("1.8.2") << QStringLiteral("fileid.sql") << QByteArray("INSERT INTO version VALUES (1, 8, 2, '0');") << false;
        QTest::newRow("empty version table") << QStringLiteral("fileid.sql") << QByteArray() << true;
        // Forces a discovery although the older 1.8.2 does not, so the rule cannot be a single
        // version limit.
        QTest::newRow("2.4.3") << QStringLiteral("permissions.sql") << QByteArray("INSERT INTO version VALUES (2, 4, 3, '7');") << true;
        QTest::newRow("2.5.0") << QStringLiteral("checksums.sql") << QByteArray("INSERT INTO version VALUES (2, 5, 0, '1');") << false;
        QTest::newRow("3.0.0") << QStringLiteral("nodirtyflag.sql") << QByteArray("INSERT INTO version VALUES (3, 0, 0, '2');") << false;
    }

    void migration()
    {
        QFETCH(QString, fixture);
        QFETCH(QByteArray, versionSql);
        QFETCH(bool, forcesDiscovery);

        const QString path = newDbPath();
        QVERIFY(writeFixture(path, fixture, versionSql));
        {
            SyncJournalDb db(path);
            QVERIFY(db.open());

            // The rows were keyed by another writer: the same hashes must find them.
            const auto file = db.getFileRecord(QStringLiteral("a/b"));
            QVERIFY(file.isValid());
            QCOMPARE(file.inode(), quint64(12));
            QCOMPARE(file.modtime(), 1600000001);
            QCOMPARE(file.etag(), QStringLiteral("file-etag"));
            QVERIFY(!file.hasDirtyPlaceholder());

            const auto dir = db.getFileRecord(QStringLiteral("a"));
            QVERIFY(dir.isDirectory());
            // A forced discovery shows in the folder's etag alone. The file keeps file-etag in
            // every data row, as checked above, and the folder keeps dir-etag where no discovery
            // is forced.
            QCOMPARE(dir.etag(), forcesDiscovery ? QStringLiteral("_invalid_") : QStringLiteral("dir-etag"));

            QStringList children;
            QVERIFY(db.listFilesInPath(QStringLiteral("a"), [&](const SyncJournalFileRecord &r) { children.append(r.path()); }));
            QCOMPARE(children, QStringList{QStringLiteral("a/b")});
        }
        RawDb raw(path);
        verifyCompleteSchema(raw);
        QCOMPARE(raw.rows("SELECT major, minor, patch, custom FROM version"), QStringList{QStringLiteral("4|0|0|5")});
        // The two records read above are the whole table: the upgrade neither drops a row nor
        // leaves a second copy under another key.
        QCOMPARE(raw.rows("SELECT count(*) FROM metadata"), QStringList{QStringLiteral("2")});
    }

    // The first three version numbers equal those of a new journal and only the last field
    // differs, 99 instead of 5. The row then stays as it is and the folder keeps its etag, while
    // the missing blacklist columns are still added.
    void sameVersionOtherBuildKeepsItsRow()
    {
        const QString path = newDbPath();
        QVERIFY(writeFixture(path, QStringLiteral("nodirtyflag.sql"), "INSERT INTO version VALUES (4, 0, 0, '99');"));
        {
            SyncJournalDb db(path);
            QVERIFY(db.open());
            QCOMPARE(db.getFileRecord(QStringLiteral("a")).etag(), QStringLiteral("dir-etag"));
            // The old blacklist row reads back with the new columns empty.
            const auto entry = db.errorBlacklistEntry(QStringLiteral("a/b"));
            QCOMPARE(entry._retryCount, 2);
            QVERIFY(entry._requestId.isEmpty());
        }
        RawDb raw(path);
        QCOMPARE(raw.rows("SELECT major, minor, patch, custom FROM version"), QStringList{QStringLiteral("4|0|0|99")});
    }

    void dbIsTooNewForClient_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<bool>("tooNew");
        QTest::newRow("missing file") << QByteArray() << false;
        // Setting user_version makes SQLite write its header, so this gives a real database file
        // without a single table.
        QTest::newRow("empty database") << QByteArray("PRAGMA user_version=1;") << false;
        QTest::newRow("no version table") << QByteArray("CREATE TABLE metadata(x);") << false;
        QTest::newRow("no version row") << QByteArray("CREATE TABLE version(major, minor, patch, custom);") << false;
        // 4.9.9 is later than the 4.0.0 a new journal gets, but only a larger major number counts
        // as too new.
        QTest::newRow("same major") << QByteArray("CREATE TABLE version(major, minor, patch, custom); INSERT INTO version VALUES (4, 9, 9, '1');") << false;
        QTest::newRow("larger major") << QByteArray("CREATE TABLE version(major, minor, patch, custom); INSERT INTO version VALUES (5, 0, 0, '1');") << true;
    }

    void dbIsTooNewForClient()
    {
        QFETCH(QByteArray, sql);
        QFETCH(bool, tooNew);
        const QString path = newDbPath();
        // For the missing file no connection may be opened here, as that could create the file.
        if (!sql.isEmpty()) {
            RawDb raw(path);
            QVERIFY(raw.exec(sql));
        }
        QCOMPARE(SyncJournalDb::dbIsTooNewForClient(path), tooNew);
        // The check has to leave the disk as it found it: asking about a missing journal must not
        // create one.
        QCOMPARE(QFile::exists(path), !sql.isEmpty());
    }

    void journalModeFollowsTheFileSystem_data()
    {
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<QString>("journalMode");
        QTest::newRow("exFAT") << QStringLiteral("exFAT") << QStringLiteral("delete");
        QTest::newRow("FAT32") << QStringLiteral("FAT32") << QStringLiteral("delete");
        QTest::newRow("NTFS") << QStringLiteral("NTFS") << QStringLiteral("wal");
    }

    void journalModeFollowsTheFileSystem()
    {
        QFETCH(QString, fileSystem);
        QFETCH(QString, journalMode);
        QTemporaryDir volume;
        // Has to come before the journal is opened, because the journal mode is chosen during
        // set-up.
        PlatformLayer::Volumes::setFileSystemNameForTesting(volume.path(), fileSystem);
        const QString path = volume.filePath(QStringLiteral(".sync_journal.db"));
        {
            SyncJournalDb db(path);
            QVERIFY(db.open());
        }
        PlatformLayer::Volumes::setFileSystemNameForTesting(volume.path(), QString());
        RawDb raw(path);
        // WAL mode is recorded in the database file, so a new connection reports it. The rollback
        // modes are not recorded, and a new connection then reports delete, which here means that
        // the file was not switched to WAL.
        QCOMPARE(raw.rows("PRAGMA journal_mode"), QStringList{journalMode});
    }

    void journalFilesAreHidden()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral(".sync_journal.db"));
        // Stays open during the checks, since SQLite normally removes the -wal and -shm files when
        // the last connection closes.
        SyncJournalDb db(path);
        QVERIFY(db.open());
        // The set-up itself writes, so the write-ahead log exists by the time the files are hidden.
        QVERIFY(QFile::exists(path + QStringLiteral("-wal")));
        for (const QString &name : QStringList{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
            // The -shm file may be absent: with exclusive locking SQLite keeps that index in its
            // own memory. The database and its log are known to exist by now.
            if (!QFile::exists(name)) {
                continue;
            }
            const auto attributes = PlatformLayer::Files::attributes(name.toStdString());
            QVERIFY(attributes);
            QVERIFY2(*attributes & PlatformLayer::Files::Attribute::Hidden, qPrintable(name));
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestJournalSchema)
#include "tst_journalschema.moc"
