/*
 * Checks how SqlQuery prepares, binds, steps and reads back statements, and how
 * PreparedSqlQueryManager reuses them. The tests share one database: initTestCase() opens it and
 * creates table v, and init() empties v before each test, so rows never pass from one test to the
 * next. Failures are provoked with a closed database, blank text, an unsupported type or a second
 * connection that holds the lock, and must come back as return values and error texts.
 */
#include "common/halsql/preparedsqlquerymanager.h"
#include "common/halsql/sqldatabase.h"
#include "common/halsql/sqlquery.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <sqlite3.h>

using namespace HVX;

namespace {
// Returning 0 tells SQLite not to try again, so each blocked step calls the handler once and the
// counter equals the number of steps.
int countingBusyHandler(void *counter, int)
{
    ++*static_cast<int *>(counter);
    return 0;
}
}

class TestSqlQuery : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // Declared after _dir and therefore destroyed before it, so the connection is gone when the
    // directory is removed.
    SqlDatabase _db;

private Q_SLOTS:
    void initTestCase()
    {
        SqlDatabase::setBusyTimeoutForTesting(0);
        QVERIFY(_db.openOrCreateReadWrite(_dir.filePath(QStringLiteral("q.db"))));
        QVERIFY(SqlQuery("CREATE TABLE v(a, b);", _db).exec());
    }

    void init() { QVERIFY(SqlQuery("DELETE FROM v;", _db).exec()); }

    void selectRunsInNext()
    {
        QVERIFY(SqlQuery("INSERT INTO v VALUES (1, 'x');", _db).exec());
        // The spaces around the text are trimmed and the lower-case keyword still counts as a
        // select, as the next checks show.
        SqlQuery select("  select a, b FROM v  ", _db);
        QCOMPARE(select.lastQuery(), QByteArray("select a, b FROM v"));
        QVERIFY(select.isSelect());
        QVERIFY(!select.isPragma());
        // On a select, exec() succeeds without using up a row: the first next() still delivers the
        // first one.
        QVERIFY(select.exec());
        auto next = select.next();
        QVERIFY(next.succeeded);
        QVERIFY(next.hasRow);
        QCOMPARE(select.intValue(0), 1);
        QCOMPARE(select.stringValue(1), QStringLiteral("x"));
        // The end of the rows is a success without a row, which lets a caller tell it from a
        // failed step.
        next = select.next();
        QVERIFY(next.succeeded);
        QVERIFY(!next.hasRow);

        SqlQuery pragma("pragma user_version;", _db);
        QVERIFY(pragma.isPragma());
        QVERIFY(pragma.exec());
        QVERIFY(pragma.next().hasRow);
    }

    void insertExecReportsAffectedRows()
    {
        SqlQuery insert("INSERT INTO v VALUES (?1, ?2);", _db);
        for (int i = 0; i < 3; ++i) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the reset must come first in each round.
            insert.reset_and_clear_bindings();
            insert.bindValue(1, i);
            insert.bindValue(2, QStringLiteral("t"));
            QVERIFY(insert.exec());
            QCOMPARE(insert.numRowsAffected(), 1);
        }
        SqlQuery update("UPDATE v SET b = 'u';", _db);
        QVERIFY(update.exec());
        // The count belongs to the latest statement: 1 after each insert above, and 3 here because
        // the update has no WHERE clause.
        QCOMPARE(update.numRowsAffected(), 3);
    }

    void bindingTypes()
    {
        SqlQuery insert("INSERT INTO v VALUES (?1, ?2);", _db);
        // The value parameter is generic, so each call binds with the argument's own type.
        const auto insertRow = [&insert](int key, const auto &value) {
            insert.reset_and_clear_bindings();
            insert.bindValue(1, key);
            insert.bindValue(2, value);
            QVERIFY(insert.exec());
        };
        insertRow(1, QString());
        // An empty text that is not null is stored as text, whereas the null QString above becomes
        // NULL.
        insertRow(2, QStringLiteral(""));
        insertRow(3, QByteArray("bytes"));
        // Unlike a null QString, a null QByteArray is stored as text and not as NULL, see the
        // fourth entry of the expected types.
        insertRow(4, QByteArray());
        insertRow(5, true);
        insertRow(6, qint64(-5));
        insertRow(7, QStringLiteral("Ünïcødé ファイル"));

        SqlQuery select("SELECT a, typeof(b), b FROM v ORDER BY a", _db);
        QList<QByteArray> types;
        QList<QString> texts;
        // The loop also ends on a failed step, but missing rows would then show up in the
        // comparison of types below.
        while (select.next().hasRow) {
            types.append(select.baValue(1));
            texts.append(select.stringValue(2));
            if (select.intValue(0) == 1) {
                QVERIFY(select.nullValue(2));
            }
        }
        QCOMPARE(types, (QList<QByteArray>{"null", "text", "text", "text", "integer", "integer", "text"}));
        // Rows come ordered by key from 1, so index 6 is the row with key 7.
        QCOMPARE(texts.at(6), QStringLiteral("Ünïcødé ファイル"));
        QCOMPARE(texts.at(5), QStringLiteral("-5"));
        QCOMPARE(texts.at(4), QStringLiteral("1"));
    }

    void unsupportedTypeIsRefused()
    {
        SqlQuery insert("INSERT INTO v VALUES (1, ?1);", _db);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unsupported raw type detected")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ERROR binding SQL value:")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ASSERT: \"res == SQLITE_OK\"")));
        // The refusal is checked by the three announced messages alone. The assertion among them
        // is only logged, and the test runs on.
        insert.bindValue(1, 1.5f);
    }

    void unsignedKeepsItsBits()
    {
        // This is above the largest signed 64-bit value, and SQLite integers are signed, so the
        // column holds -9223372036854763463. Reading it as an integer gives the same bits back,
        // while its text form shows the negative number.
        const quint64 big = (quint64(1) << 63) + 12345;
        SqlQuery insert("INSERT INTO v VALUES (1, ?1);", _db);
        insert.bindValue(1, big);
        QVERIFY(insert.exec());
        SqlQuery select("SELECT b FROM v", _db);
        QVERIFY(select.next().hasRow);
        QCOMPARE(select.int64Value(0), big);
        QCOMPARE(select.stringValue(0), QString::number(static_cast<qint64>(big)));
    }

    void blankTextPreparesNothing()
    {
        SqlQuery query(_db);
        // Blank text counts as success with code 0 although no statement exists, so the failure
        // shows only in exec().
        QCOMPARE(query.prepare("   "), 0);
        QCOMPARE(query.errorId(), 0);
        QTest::ignoreMessage(QtWarningMsg, "Can't exec query, statement unprepared.");
        QVERIFY(!query.exec());
    }

    void busyExecStepsTwentyTimes()
    {
        // Prepared before the lock is taken, so that stepping in exec() is the only work that gets
        // blocked.
        SqlQuery insert("INSERT INTO v VALUES (1, 2);", _db);

        sqlite3 *holder = nullptr;
        QCOMPARE(sqlite3_open(_db.sqliteDb() ? sqlite3_db_filename(_db.sqliteDb(), "main") : "", &holder), SQLITE_OK);
        QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

        int busyCalls = 0;
        // A connection has a single busy handler, so this one replaces the zero timeout set at
        // opening.
        sqlite3_busy_handler(_db.sqliteDb(), &countingBusyHandler, &busyCalls);
        QVERIFY(!insert.exec());
        QCOMPARE(busyCalls, 20);
        QCOMPARE(insert.errorId(), SQLITE_BUSY);
        QVERIFY(!insert.error().isEmpty());

        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        // Setting a timeout removes the counting handler. _db outlives this test, and the handler
        // would otherwise keep a pointer to the local busyCalls.
        sqlite3_busy_timeout(_db.sqliteDb(), 0);
        insert.reset_and_clear_bindings();
        QVERIFY(insert.exec());
    }

    void queryOnClosedDatabaseFailsWithoutEndingTheProcess()
    {
        SqlDatabase closed;
        SqlQuery query(closed);
        QVERIFY(query.prepare("SELECT 1") != 0);
        QVERIFY(!query.error().isEmpty());
        QVERIFY(!query.next().succeeded);

        // This query has no database at all, unlike the one above, whose database is merely not
        // open. Both must report the failure through the return code.
        SqlQuery fresh;
        QVERIFY(fresh.prepare("SELECT 1") != 0);
    }

    void statementCache()
    {
        PreparedSqlQueryManager cache;
        {
            const auto query = cache.get(PreparedSqlQueryManager::ReadUploadInfoQuery, "SELECT 1", _db);
            QVERIFY(query);
            QVERIFY(query->next().hasRow);
            QCOMPARE(query->intValue(0), 1);
        }
        {
            // A prepared slot is returned as it is, whatever text is given.
            const auto query = cache.get(PreparedSqlQueryManager::ReadUploadInfoQuery, "SELECT 2", _db);
            QVERIFY(query);
            QCOMPARE(query->lastQuery(), QByteArray("SELECT 1"));
            // The previous use was reset, so the statement runs again from the start.
            QVERIFY(query->next().hasRow);
            QCOMPARE(query->intValue(0), 1);
        }
        {
            // Neither text nor database is given, so this call relies on the slot having been
            // prepared by the first block.
            const auto query = cache.get(PreparedSqlQueryManager::ReadUploadInfoQuery);
            QVERIFY(query);
        }
        {
            // On a connection that is not open the slot cannot be prepared: a failure, not an end.
            SqlDatabase closed;
            PreparedSqlQueryManager other;
            const auto query = other.get(PreparedSqlQueryManager::AllUploadInfosQuery, "SELECT 1", closed);
            QVERIFY(!query);
        }
    }
};

QTEST_GUILESS_MAIN(TestSqlQuery)
#include "tst_sqlquery.moc"
