/*
 * Exercises SqlDatabase on real files, each test working in a temporary directory of its own, so
 * that only the busy timeout is shared between them. The helpers build broken files, and the tests
 * compare raw bytes from before and after an open to prove what was touched. A broken file has two
 * outcomes: with BrokenFile::MoveAside it ends up under a timestamped name and an empty database
 * takes its place, otherwise the open fails and the directory stays unchanged. Expected warnings
 * are announced before the call that logs them, because Qt Test fails a test whose announced
 * message never comes.
 */
#include "common/halsql/sqldatabase.h"
#include "common/halsql/sqlquery.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <sqlite3.h>

using namespace HVX;

namespace {
// A file that cannot be opened reads as empty, so a match with known non-empty content also proves
// that the file is there.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The one copy of a broken database kept beside it, or an empty text.
QString brokenCopy(const QString &dir, const QString &name)
{
    // The name is escaped so that its dot matches only a dot. The closing anchor keeps out names
    // with a further suffix, such as a copy ending in "-wal".
    const QRegularExpression copyName(QStringLiteral("^%1\\.broken-\\d{8}-\\d{6}$").arg(QRegularExpression::escape(name)));
    const QStringList copies = QDir(dir).entryList(QDir::Files).filter(copyName);
    // Two or more copies give an empty text just as none does, so a caller that checks for a
    // non-empty result also checks that exactly one copy was made.
    return copies.size() == 1 ? QDir(dir).filePath(copies.first()) : QString();
}

// A database with a table and an index over many pages; the index pages are then overwritten, so the
// schema still reads but the quick check reports damage.
void createDamagedDatabase(const QString &path)
{
    {
        // The inner block ends the connection and its statements before the file is opened again
        // below and overwritten directly.
        SqlDatabase db;
        QVERIFY(db.openOrCreateReadWrite(path));
        // In DELETE mode a commit writes to the main file itself, so the index pages are sure to
        // be in the file that gets damaged, not in a "-wal" file.
        SqlQuery(QByteArrayLiteral("PRAGMA journal_mode=DELETE;"), db).next();
        SqlQuery create("CREATE TABLE t(x TEXT); ", db);
        QVERIFY(create.exec());
        SqlQuery insert("INSERT INTO t VALUES (?1)", db);
        // One transaction around all 2000 inserts spares a separate commit to disk for each row.
        QVERIFY(db.transaction());
        for (int i = 0; i < 2000; ++i) {
            insert.reset_and_clear_bindings();
            insert.bindValue(1, QStringLiteral("row %1 with some padding to fill pages").arg(i));
            QVERIFY(insert.exec());
        }
        QVERIFY(db.commit());
        // The index is built after the rows are in, so its pages are added behind those of the
        // table, at the end of the file.
        SqlQuery index("CREATE INDEX t_x ON t(x);", db);
        QVERIFY(index.exec());
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    // Keep page 1 (the schema) and damage the last pages, where the index lives.
    QVERIFY(f.seek(size - 8 * 4096));
    // Four pages are overwritten, starting eight pages before the end: in a file of 100 pages,
    // numbers 93 to 96 change and 97 to 100 stay. The file keeps its size.
    f.write(QByteArray(4 * 4096, '\x5a'));
}
}

class TestSqlDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With a timeout of 0 a locked database reports busy at once instead of waiting for the lock.
    // The setting belongs to the class, so it holds for every test here.
    void initTestCase() { SqlDatabase::setBusyTimeoutForTesting(0); }

    void openMissingFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("new.db"));

        SqlDatabase readOnly;
        // This has to come before the read-write open, which creates the file: a read-only open of
        // a missing path must fail and leave nothing behind.
        QVERIFY(!readOnly.openReadOnly(path));
        QVERIFY(!readOnly.isOpen());
        QVERIFY(!QFile::exists(path));

        SqlDatabase db;
        QVERIFY(db.openOrCreateReadWrite(path));
        QVERIFY(db.isOpen());
        QVERIFY(db.sqliteDb());
        QVERIFY(QFile::exists(path));
        // Already open: true at once.
        QVERIFY(db.openOrCreateReadWrite(path));
        db.close();
        QVERIFY(!db.isOpen());
        QVERIFY(!db.sqliteDb());
        // Closing a database that is already closed must do no harm.
        db.close();
    }

    void transactionsNeedAnOpenDatabase()
    {
        SqlDatabase closed;
        QVERIFY(!closed.transaction());
        QVERIFY(!closed.commit());

        QTemporaryDir dir;
        SqlDatabase db;
        QVERIFY(db.openOrCreateReadWrite(dir.filePath(QStringLiteral("t.db"))));
        QVERIFY(db.transaction());
        QVERIFY(db.commit());
        // The first commit ended the transaction, so SQLite refuses a second one, and error() must
        // pass the reason on.
        QVERIFY(!db.commit());
        QVERIFY(!db.error().isEmpty());
    }

    void damagedDatabaseIsReplacedAndKeptAsideWithItsSideFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.db"));
        createDamagedDatabase(path);
        const QByteArray damaged = readAll(path);

        // Read-only never deletes.
        SqlDatabase readOnly;
        QVERIFY(!readOnly.openReadOnly(path));
        QCOMPARE(readAll(path), damaged);

        // Stale side files would be replayed into the new database.
        const QStringList sideFiles = {path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")};
        for (const auto &sideFile : sideFiles) {
            writeFile(sideFile, QByteArray(1024, '\x01'));
        }

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Consistency check failed, broken db .* moved aside to ")));
        SqlDatabase db;
        QVERIFY(db.openOrCreateReadWrite(path, SqlDatabase::BrokenFile::MoveAside));
        // The check runs while db is still open, so it also demands that the new connection has
        // made no file of these names so far.
        for (const auto &sideFile : sideFiles) {
            QVERIFY2(!QFile::exists(sideFile), qPrintable(sideFile));
        }
        const QString copy = brokenCopy(dir.path(), QStringLiteral("broken.db"));
        QVERIFY(!copy.isEmpty());
        QCOMPARE(readAll(copy), damaged);
        // sqlite_master lists the tables and indexes of a database, so a count of 0 shows that
        // neither t nor t_x was carried over.
        SqlQuery tables("SELECT count(*) FROM sqlite_master", db);
        QVERIFY(tables.next().hasRow);
        QCOMPARE(tables.intValue(0), 0);
    }

    void notADatabaseIsReplacedAndKeptAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("text.db"));
        // 41 bytes repeated 200 times give 8200, well past the 100-byte header where SQLite looks
        // for its signature. An empty file would not do, as SQLite takes it for a new database.
        const QByteArray content = QByteArray("this is not a database at all, just text\n").repeated(200);
        writeFile(path, content);

        // Read-only never moves anything.
        SqlDatabase readOnly;
        QVERIFY(!readOnly.openReadOnly(path));
        QVERIFY(!readOnly.isOpen());
        QCOMPARE(readAll(path), content);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Consistency check failed, broken db .* moved aside to ")));
        SqlDatabase db;
        QVERIFY(db.openOrCreateReadWrite(path, SqlDatabase::BrokenFile::MoveAside));
        // A successful write proves that the replacement is usable and not merely open.
        QVERIFY(SqlQuery("CREATE TABLE t(x INTEGER);", db).exec());
        const QString copy = brokenCopy(dir.path(), QStringLiteral("text.db"));
        QVERIFY(!copy.isEmpty());
        QCOMPARE(readAll(copy), content);
    }

    void brokenFileIsKeptUnlessTheCallerOwnsIt_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("error");
        // An empty error text means that the test asks only for some error, without fixing its
        // wording.
        QTest::newRow("damaged database") << true << QString();
        QTest::newRow("not a database") << false << QStringLiteral("file is not a database");
    }

    // Without the caller's word that the file is its own, a broken file may be anybody's: the open fails with
    // the reason, the file stays as it is and nothing appears beside it.
    void brokenFileIsKeptUnlessTheCallerOwnsIt()
    {
        QFETCH(bool, damaged);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.db"));
        if (damaged) {
            createDamagedDatabase(path);
        } else {
            writeFile(path, QByteArray("some text of the user\n").repeated(300));
        }
        const QByteArray content = readAll(path);
        // Hidden files are listed too, so that a side file or copy cannot appear unnoticed.
        const QStringList entries = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Consistency check failed, leaving .* as it is$")));
        SqlDatabase db;
        QVERIFY(!db.openOrCreateReadWrite(path));
        QVERIFY(!db.isOpen());
        QVERIFY(!db.error().isEmpty());
        if (!error.isEmpty()) {
            QCOMPARE(db.error(), error);
        }
        QCOMPARE(readAll(path), content);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), entries);
    }

    void lockedDatabaseFailsAndStaysIntact()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("locked.db"));
        {
            SqlDatabase db;
            QVERIFY(db.openOrCreateReadWrite(path));
            QVERIFY(SqlQuery("CREATE TABLE t(x INTEGER);", db).exec());
            QVERIFY(SqlQuery("INSERT INTO t VALUES (42);", db).exec());
        }
        // Taken after the writer's block has ended, so the committed row is in the main file and
        // no connection of the test is still changing it.
        const QByteArray before = readAll(path);

        sqlite3 *holder = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &holder), SQLITE_OK);
        // Outside WAL mode an exclusive transaction keeps other connections from even reading, so
        // both the read-write and the read-only open must fail while it lasts.
        QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Can't open db to prepare consistency check, the db is locked aborting")));
        SqlDatabase db;
        QVERIFY(!db.openOrCreateReadWrite(path));
        QVERIFY(!db.isOpen());
        QVERIFY(!db.openReadOnly(path));
        // A locked file must not be mistaken for a broken one, which could be moved aside or
        // replaced.
        QCOMPARE(readAll(path), before);

        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);

        // The same object is used again on purpose: two failed opens must not keep it from
        // connecting once the lock is gone.
        QVERIFY(db.openOrCreateReadWrite(path));
        SqlQuery select("SELECT x FROM t", db);
        QVERIFY(select.next().hasRow);
        QCOMPARE(select.intValue(0), 42);
    }

    void closeFinalizesLiveStatements()
    {
        QTemporaryDir dir;
        SqlDatabase db;
        QVERIFY(db.openOrCreateReadWrite(dir.filePath(QStringLiteral("t.db"))));
        SqlQuery select("SELECT 1", db);
        QVERIFY(select.next().hasRow);
        // The query still stands on its row here. sqlite3_close() refuses to close a connection
        // with unfinalized statements, so the live one has to be finalized first.
        db.close();
        // The statement is gone with the connection; using it reports, it does not crash.
        QTest::ignoreMessage(QtWarningMsg, "Can't exec query, statement unprepared.");
        QVERIFY(!select.exec());
        QVERIFY(!select.next().succeeded);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSqlDatabase)
#include "tst_sqldatabase.moc"
