/*
 * Gives tests a direct SQLite connection, so that a journal file can be prepared or inspected
 * without the classes under test. Statements go through exec(), while rows() flattens results into
 * strings that are easy to compare, and columns() builds on it.
 */
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtTest/QTest>

#include <sqlite3.h>

namespace HVX::Test {

// A plain connection of the test's own, to look at or prepare a journal file from outside.
class RawDb
{
public:
    explicit RawDb(const QString &path) { sqlite3_open(path.toUtf8().constData(), &_db); }
    ~RawDb() { sqlite3_close(_db); }
    // The object owns its connection, and a copy would close the same handle twice.
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    sqlite3 *handle() const { return _db; }

    bool exec(const QByteArray &sql)
    {
        char *error = nullptr;
        const int rc = sqlite3_exec(_db, sql.constData(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            qWarning() << "fixture SQL failed:" << error;
            // SQLite allocated the message, so it must be released with sqlite3_free().
            sqlite3_free(error);
        }
        return rc == SQLITE_OK;
    }

    // Every row of a query, its columns joined with "|".
    QStringList rows(const QByteArray &sql)
    {
        QStringList result;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(_db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            qWarning() << "query failed:" << sqlite3_errmsg(_db);
            return result;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                // SQL NULL arrives as a null pointer and becomes the word NULL, so it differs from
                // an empty text.
                columns.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            result.append(columns.join(QLatin1Char('|')));
        }
        sqlite3_finalize(stmt);
        return result;
    }

    QStringList columns(const QByteArray &table)
    {
        QStringList result;
        for (const auto &row : rows("PRAGMA table_info('" + table + "')")) {
            // A table_info row starts with the column's number and name: "0|x|TEXT|0|NULL|0" gives
            // "x".
            result.append(row.section(QLatin1Char('|'), 1, 1));
        }
        return result;
    }

private:
    sqlite3 *_db = nullptr;
};

}
