#include "common/halsql/sqlquery.h"

#include "common/asserts/asserts.h"
#include "common/halsql/sqldatabase.h"
#include "common/halsql/sqliteresult.h"

#include <sqlite3.h>

namespace HVX {

namespace {
    // Limit on attempts for one call. There is no pause between them here; waiting happens inside
    // SQLite, so with a busy timeout of 5000 ms a lock that never clears can hold the caller for
    // about 100 seconds.
    constexpr int maxTries = 20;

    bool isBusy(int code)
    {
        return code == SQLITE_BUSY || code == SQLITE_LOCKED;
    }

    bool startsWithKeyword(const QByteArray &sql, const char *keyword)
    {
        const auto length = qstrlen(keyword);
        return size_t(sql.size()) >= length && qstrnicmp(sql.constData(), keyword, length) == 0;
    }
}

// The connection is taken once, here. A query made while the database is closed does not pick up a
// connection opened later.
SqlQuery::SqlQuery(SqlDatabase &db)
    : _sqldb(&db)
    , _db(db.sqliteDb())
{
}

SqlQuery::SqlQuery(const QByteArray &sql, SqlDatabase &db)
    : SqlQuery(db)
{
    // The result is not handed on: an external failure, such as a locked file, shows only in
    // errorId() and in the failing exec() or next().
    prepare(sql);
}

SqlQuery::~SqlQuery()
{
    finish();
}

void SqlQuery::recordResult(int code)
{
    _errId = code;
    // ROW and DONE are normal answers to a step. A good code leaves an older _error in place, so
    // the text means something only together with _errId.
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) {
        _error = SqliteResult::errorMessage(_db);
    }
}

int SqlQuery::prepare(const QByteArray &sql, bool allow_failure)
{
    _sql = sql.trimmed();
    // The old handle has to be finalized before SQLite writes a new one into _stmt, or it would
    // leak.
    if (_stmt) {
        finish();
    }
    if (_sql.isEmpty()) {
        return _errId;
    }

    for (int tries = 0; tries < maxTries; ++tries) {
        qCDebug(lcSql) << "SQL prepare" << _sql << "Try:" << tries;
        if (_db) {
            _errId = sqlite3_prepare_v2(_db, _sql.constData(), -1, &_stmt, nullptr);
        } else {
            // A query made while its database was closed: SQLite would be handed a null connection.
            _errId = SQLITE_MISUSE;
        }
        if (_errId == SQLITE_OK) {
            break;
        }
        qCWarning(lcSql) << "SQL prepare failed" << _sql << SqliteResult::errorMessage(_db);
        // Only a lock can clear by itself; a syntax error or a damaged file would give the same
        // answer again.
        if (!isBusy(_errId)) {
            break;
        }
    }

    if (_errId != SQLITE_OK) {
        _error = SqliteResult::errorMessage(_db);
        qCWarning(lcSql) << "Sqlite prepare statement error:" << _errId << _error << "in" << _sql;
        // Only a statement the file cannot explain is a programming error; a closed, busy, damaged or
        // unreadable journal is reported to the caller as a failed operation.
        const bool externalCondition = !_db || SqliteResult::isExternalCondition(_errId);
        // A misspelt column gives SQLITE_ERROR and passes only with allow_failure, while
        // SQLITE_BUSY or SQLITE_CORRUPT is returned either way.
        HV_ENFORCE_X(allow_failure || externalCondition, "SQLITE Prepare error");
        return _errId;
    }

    HV_ASSERT(_stmt);
    if (!_stmt) {
        return 0;
    }
    if (_sqldb) {
        _sqldb->_queries.insert(this);
    }

    if (lcSql().isDebugEnabled()) {
        const int count = sqlite3_bind_parameter_count(_stmt);
        _boundValues.assign(count, {});
        for (int i = 1; i <= count; ++i) {
            const char *name = sqlite3_bind_parameter_name(_stmt, i);
            // The parameter "?1" gives the pattern "\?1\b"; the word boundary keeps it from
            // matching the start of "?10". exec() uses the patterns to log the statement with its
            // values filled in.
            const QString pattern = QRegularExpression::escape(QString::fromUtf8(name ? name : "")) + QStringLiteral("\\b");
            _boundValues[i - 1].first = QRegularExpression(pattern);
        }
    } else {
        _boundValues.clear();
    }
    return 0;
}

bool SqlQuery::isSelect()
{
    return startsWithKeyword(_sql, "SELECT");
}

bool SqlQuery::isPragma()
{
    return startsWithKeyword(_sql, "PRAGMA");
}

bool SqlQuery::exec()
{
    if (!_stmt) {
        qCWarning(lcSql) << "Can't exec query, statement unprepared.";
        return false;
    }
    // SELECT and PRAGMA statements run in next(), one row per call.
    if (isSelect() || isPragma()) {
        return true;
    }

    for (int tries = 0; tries < maxTries; ++tries) {
        if (lcSql().isDebugEnabled()) {
            if (!_boundValues.empty()) {
                QString estimated = QString::fromUtf8(_sql);
                for (const auto &[pattern, value] : _boundValues) {
                    estimated.replace(pattern, value);
                }
                char *expanded = sqlite3_expanded_sql(_stmt);
                qCDebug(lcSql) << "SQL exec: Estimated query:" << estimated << "Actual query:" << expanded
                               << "Try:" << tries;
                sqlite3_free(expanded);
            } else {
                qCDebug(lcSql) << "SQL exec:" << _sql << "Try:" << tries;
            }
        }
        // Stepping again after a busy answer needs no reset here, because SQLite resets such a
        // statement by itself.
        _errId = sqlite3_step(_stmt);
        if (_errId == SQLITE_ROW || _errId == SQLITE_DONE) {
            break;
        }
        qCWarning(lcSql) << "SQL exec failed" << _sql << SqliteResult::errorMessage(_db);
        if (!isBusy(_errId)) {
            break;
        }
    }

    if (_errId == SQLITE_ROW || _errId == SQLITE_DONE) {
        qCDebug(lcSql) << "Last exec affected" << numRowsAffected() << "rows.";
    } else {
        _error = SqliteResult::errorMessage(_db);
        qCWarning(lcSql) << "Sqlite exec statement error:" << _errId << _error << "in" << _sql;
        if (_errId == SQLITE_IOERR) {
            qCWarning(lcSql) << "IOERR extended errcode: " << sqlite3_extended_errcode(_db);
            qCWarning(lcSql) << "IOERR system errno: " << sqlite3_system_errno(_db);
        }
    }
    return _errId == SQLITE_DONE;
}

SqlQuery::NextResult SqlQuery::next()
{
    if (!_stmt) {
        _errId = SQLITE_MISUSE;
        _error = QStringLiteral("statement unprepared");
        qCWarning(lcSql) << "Sqlite step statement error:" << _errId << _error << "in" << _sql;
        return {};
    }

    // Only a statement that has not started yet may be stepped again after a busy answer.
    const bool firstStep = sqlite3_stmt_busy(_stmt) == 0;
    int steps = 0;
    // After a busy answer in the middle of a listing, SQLite would begin the statement anew and
    // the caller would see the first rows twice; in that case the loop runs once.
    do {
        _errId = sqlite3_step(_stmt);
        ++steps;
    } while (firstStep && isBusy(_errId) && steps < maxTries);

    NextResult result;
    result.succeeded = _errId == SQLITE_ROW || _errId == SQLITE_DONE;
    result.hasRow = _errId == SQLITE_ROW;
    if (!result.succeeded) {
        _error = SqliteResult::errorMessage(_db);
        qCWarning(lcSql) << "Sqlite step statement error:" << _errId << _error << "in" << _sql;
    }
    return result;
}

void SqlQuery::bindValueInternal(int pos, const QVariant &value)
{
    if (!_stmt) {
        HV_ASSERT(false);
        return;
    }

    // SQLite has no result code -1, so an unsupported type, which binds nothing, is caught by the
    // check at the end.
    int res = -1;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
        res = sqlite3_bind_int(_stmt, pos, value.toInt());
        break;
    // Signed values take this way too: -1 becomes 2^64 - 1, and the cast turns it back into -1.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        // Unsigned 64-bit values keep their bits.
        res = sqlite3_bind_int64(_stmt, pos, static_cast<sqlite3_int64>(value.toULongLong()));
        break;
    case QMetaType::Double:
        res = sqlite3_bind_double(_stmt, pos, value.toDouble());
        break;
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.isNull()) {
            res = sqlite3_bind_null(_stmt, pos);
        } else {
            // The length is in bytes: "abc" passes 6. SQLITE_TRANSIENT makes SQLite copy the text,
            // which is gone when this block ends.
            res = sqlite3_bind_text16(_stmt, pos, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
        }
        break;
    }
    case QMetaType::QByteArray: {
        // Stored as TEXT, never as BLOB; a null array is an empty text, not NULL.
        const QByteArray bytes = value.toByteArray();
        res = sqlite3_bind_text(_stmt, pos, bytes.isNull() ? "" : bytes.constData(), static_cast<int>(bytes.size()),
            SQLITE_TRANSIENT);
        break;
    }
    default:
        qCWarning(lcSql) << "Unsupported raw type detected" << value.typeId() << value.typeName()
                         << value.metaType().id() << value;
        break;
    }

    if (res != SQLITE_OK) {
        qCWarning(lcSql) << "ERROR binding SQL value:" << value << "error:" << res;
    }
    HV_ASSERT(res == SQLITE_OK);
}

int SqlQuery::intValue(int index)
{
    // Columns count from 0, parameters from 1. The getters need a current row from next(); a NULL
    // column reads as 0 here.
    return sqlite3_column_int(_stmt, index);
}

quint64 SqlQuery::int64Value(int index)
{
    return static_cast<quint64>(sqlite3_column_int64(_stmt, index));
}

QString SqlQuery::stringValue(int index)
{
    const auto *data = static_cast<const char16_t *>(sqlite3_column_text16(_stmt, index));
    if (!data) {
        return {};
    }
    // The byte count is asked for after the text, since fetching the text may convert it to
    // UTF-16. "abc" gives 6 bytes, so 3 code units.
    return QString::fromUtf16(data, sqlite3_column_bytes16(_stmt, index) / 2);
}

QByteArray SqlQuery::baValue(int index)
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(_stmt, index));
    // SQLite also returns a null pointer for a BLOB of length zero; nullValue() tells it from
    // NULL.
    if (!data) {
        return {};
    }
    return QByteArray(data, sqlite3_column_bytes(_stmt, index));
}

bool SqlQuery::nullValue(int index)
{
    // Ask this before the other getters: once they have converted the value, the type SQLite
    // reports is undefined.
    return sqlite3_column_type(_stmt, index) == SQLITE_NULL;
}

int SqlQuery::numRowsAffected()
{
    // SQLite counts per connection: after a CREATE TABLE, this is still the number from the last
    // INSERT, UPDATE or DELETE.
    return _db ? sqlite3_changes(_db) : 0;
}

int SqlQuery::errorId() const
{
    return _errId;
}

QString SqlQuery::error() const
{
    return _error;
}

const QByteArray &SqlQuery::lastQuery() const
{
    return _sql;
}

void SqlQuery::reset_and_clear_bindings()
{
    if (!_stmt) {
        return;
    }
    // Without the reset, SQLite would refuse the next binding. The reset repeats the error of the
    // last step; the clearing that follows then sets _errId again, while _error keeps the text.
    recordResult(sqlite3_reset(_stmt));
    recordResult(sqlite3_clear_bindings(_stmt));
}

void SqlQuery::finish()
{
    if (!_stmt) {
        return;
    }
    recordResult(sqlite3_finalize(_stmt));
    // Makes a second finish() do nothing, for example in the destructor.
    _stmt = nullptr;
    if (_sqldb) {
        _sqldb->_queries.remove(this);
    }
}

}
