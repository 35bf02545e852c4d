/*
 * Opens an SQLite file and checks its consistency before reporting success. Both open functions go
 * through openHelper() and then checkDb(); the read-write one can also move a broken file aside
 * and start a new one, while the read-only one just gives up. SQLite result codes pass through
 * recordResult() into _errId and _error, which later steps read. close() finishes the registered
 * queries before it closes the connection, and the destructor calls it.
 */
#include "common/halsql/sqldatabase.h"

#include "common/halsql/sqliteresult.h"
#include "common/halsql/sqllogging.h"
#include "common/halsql/sqlquery.h"
#include "common/filesystembase/filesystembase.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sqlite3.h>

namespace HVX {

namespace {
    constexpr int defaultBusyTimeoutMs = 5000;
    // Shared by all connections and read when one is opened, so a new value does not reach those
    // already open.
    int busyTimeoutMs = defaultBusyTimeoutMs;
    constexpr qint64 lowDiskSpaceLimit = 1000000;
    // SQLite's side files: any of them left next to a new file would be replayed into it.
    constexpr const char *sideFileSuffixes[] = {"-wal", "-shm", "-journal"};
}

SqlDatabase::SqlDatabase() = default;

SqlDatabase::~SqlDatabase()
{
    close();
}

void SqlDatabase::setBusyTimeoutForTesting(int milliseconds)
{
    busyTimeoutMs = milliseconds;
}

bool SqlDatabase::isOpen() const
{
    return _db != nullptr;
}

// The text changes only on failure, so _error can still describe an older problem after a later
// success. Judge success by _errId.
void SqlDatabase::recordResult(int code)
{
    _errId = code;
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) {
        _error = SqliteResult::errorMessage(_db);
    }
}

bool SqlDatabase::openHelper(const QString &filename, int sqliteFlags)
{
    if (isOpen()) {
        return true;
    }

    // SQLite does no locking of its own on such a connection, so two threads must not use it at
    // the same time.
    sqliteFlags |= SQLITE_OPEN_NOMUTEX;
    const QByteArray nativeName = FileSystem::longWinPath(filename).toUtf8();
    // SQLite usually hands back a handle even when opening fails. The error details are read from
    // it, and close() then has to release it.
    recordResult(sqlite3_open_v2(nativeName.constData(), &_db, sqliteFlags, SqliteResult::vfsName()));

    if (_errId != SQLITE_OK) {
        qCWarning(lcSql) << "Error:" << _error << "for" << filename;
        if (_errId == SQLITE_CANTOPEN) {
            qCWarning(lcSql) << "CANTOPEN extended errcode: " << sqlite3_extended_errcode(_db);
            qCWarning(lcSql) << "CANTOPEN system errno: " << sqlite3_system_errno(_db);
        }
        close();
        return false;
    }

    if (!_db) {
        qCWarning(lcSql) << "Error: no database for" << filename;
        return false;
    }

    sqlite3_busy_timeout(_db, busyTimeoutMs);
    return true;
}

// Runs the check and sorts its outcome by what it says about the file. CheckFailed means the
// content is bad; CheckNotPrepared means that no verdict was possible and the file must stay.
SqlDatabase::CheckDbResult SqlDatabase::checkDb()
{
    SqlQuery quickCheck(*this);
    if (quickCheck.prepare("PRAGMA quick_check;", /*allow_failure=*/true) != SQLITE_OK) {
        qCWarning(lcSql) << "Error preparing quick_check on database";
        _errId = quickCheck.errorId();
        _error = quickCheck.error();
        // A damaged file (a truncated one, say) or one SQLite cannot read as a database at all is broken
        // like one whose check fails.
        if (SqliteResult::isDamagedFile(_errId)) {
            return CheckDbResult::CheckFailed;
        }
        return CheckDbResult::CheckNotPrepared;
    }

    if (!quickCheck.exec()) {
        qCWarning(lcSql) << "Error running quick_check on database";
        _errId = quickCheck.errorId();
        _error = quickCheck.error();
        return CheckDbResult::CheckNotRun;
    }

    const auto step = quickCheck.next();
    if (!step.succeeded && !SqliteResult::isDamagedFile(quickCheck.errorId())) {
        // A busy, unreadable or full disk says nothing about the file: keep it and fail the open,
        // exactly as when the check cannot even be prepared.
        qCWarning(lcSql) << "Error running quick_check on database";
        _errId = quickCheck.errorId();
        _error = quickCheck.error();
        return CheckDbResult::CheckNotPrepared;
    }

    // A healthy file gives the single row "ok"; otherwise the rows describe problems, and the
    // first one is enough here.
    const QString result = quickCheck.stringValue(0);
    // A step that failed on a damaged file ends up here as well, which is why the error text has
    // two possible sources.
    if (result != QLatin1String("ok")) {
        qCWarning(lcSql) << "quick_check returned failure:" << result;
        // The reason a kept file fails to open.
        _error = step.succeeded ? result : quickCheck.error();
        return CheckDbResult::CheckFailed;
    }
    return CheckDbResult::CheckPassed;
}

// Call it only after close(), so that no connection still uses the files. The time in the name is
// UTC with a resolution of seconds; QFile::rename() does not overwrite, so a name already taken
// makes the move fail.
bool SqlDatabase::moveBrokenDatabaseAside(const QString &filename)
{
    // The broken file may still hold what someone needs: it goes aside, never away. Its side files go
    // with it, so that they neither replay into the new file nor get lost.
    const QString copy =
        filename + QStringLiteral(".broken-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QFile dbFile(filename);
    if (!dbFile.rename(copy)) {
        qCCritical(lcSql) << "Failed to move the broken db" << filename << "aside to" << copy << ":" << dbFile.errorString();
        return false;
    }
    // SQLite finds side files by the database name plus suffix. Adding the same suffix to the new
    // name keeps the set together: "sync.db-wal" follows "sync.db" under its new name, with "-wal"
    // still at the end.
    for (const char *suffix : sideFileSuffixes) {
        QFile sideFile(filename + QLatin1String(suffix));
        if (sideFile.exists() && !sideFile.rename(copy + QLatin1String(suffix))) {
            qCCritical(lcSql) << "Failed to move the broken db" << sideFile.fileName() << "aside:" << sideFile.errorString();
            return false;
        }
    }
    qCWarning(lcSql) << "Consistency check failed, broken db" << filename << "moved aside to" << copy << "and started anew";
    return true;
}

bool SqlDatabase::openOrCreateReadWrite(const QString &filename, BrokenFile brokenFile)
{
    // The name is not compared: an object that is already open reports success for any file. Call
    // close() before switching to another one.
    if (isOpen()) {
        return true;
    }

    if (!openHelper(filename, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
        return false;
    }

    const auto checkResult = checkDb();
    if (checkResult == CheckDbResult::CheckPassed) {
        return true;
    }

    // Closing records its own code; the message below needs the one of the check.
    const int checkCode = _errId;
    const QString checkError = _error;
    close();
    _errId = checkCode;
    _error = checkError;

    if (checkResult == CheckDbResult::CheckNotPrepared) {
        const qint64 freeSpace = Utility::freeDiskSpace(QFileInfo(filename).absolutePath());
        // The branches differ only in what they log; the open fails in each case. A free space of
        // -1 means unknown and must not pass for a full disk.
        if (freeSpace != -1 && freeSpace < lowDiskSpaceLimit) {
            qCWarning(lcSql) << "Can't prepare consistency check and disk space is low:" << freeSpace;
        } else if (checkCode == SQLITE_CANTOPEN) {
            qCWarning(lcSql) << "Can't open db to prepare consistency check, aborting";
        } else if ((checkCode & 0xff) == SQLITE_BUSY || (checkCode & 0xff) == SQLITE_LOCKED) {
            qCWarning(lcSql) << "Can't open db to prepare consistency check, the db is locked aborting" << checkCode
                             << checkError;
        }
        return false;
    }

    if (brokenFile == BrokenFile::Keep) {
        qCWarning(lcSql) << "Consistency check failed, leaving" << filename << "as it is";
        return false;
    }
    if (!moveBrokenDatabaseAside(filename)) {
        return false;
    }
    // The old name is free now, so this creates an empty database, which needs no check.
    return openHelper(filename, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool SqlDatabase::openReadOnly(const QString &filename)
{
    if (isOpen()) {
        return true;
    }

    if (!openHelper(filename, SQLITE_OPEN_READONLY)) {
        return false;
    }

    // Without write access nothing is repaired or moved: any result but a pass closes the file and
    // leaves it in place.
    if (checkDb() != CheckDbResult::CheckPassed) {
        qCWarning(lcSql) << "Consistency check failed in readonly mode, giving up" << filename;
        close();
        return false;
    }
    return true;
}

QString SqlDatabase::error() const
{
    return _error;
}

void SqlDatabase::close()
{
    if (!_db) {
        return;
    }
    // Finishing a query removes it from the set, so walk over a copy.
    const auto queries = _queries;
    // sqlite3_close() refuses with SQLITE_BUSY while statements are unfinished, so they have to go
    // first.
    for (auto *query : queries) {
        query->finish();
    }
    // Must come before the handle is cleared, since the error text is read from it.
    recordResult(sqlite3_close(_db));
    if (_errId != SQLITE_OK) {
        qCWarning(lcSql) << "Closing database failed" << _error;
    }
    _db = nullptr;
}

bool SqlDatabase::transaction()
{
    if (!_db) {
        return false;
    }
    // A plain BEGIN takes no lock yet; the first read or write does, and may then find the
    // database busy. SQLite rejects a BEGIN inside an open transaction, which gives false here.
    recordResult(sqlite3_exec(_db, "BEGIN", nullptr, nullptr, nullptr));
    return _errId == SQLITE_OK;
}

bool SqlDatabase::commit()
{
    if (!_db) {
        return false;
    }
    // When this fails because the database is busy, SQLite keeps the transaction open and the
    // commit can be tried again.
    recordResult(sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr));
    return _errId == SQLITE_OK;
}

sqlite3 *SqlDatabase::sqliteDb()
{
    return _db;
}

}
