#include "common/halsql/sqliteresult.h"

#include "platform/winerror.h"

#include <QtCore/QString>

#include <sqlite3.h>

namespace HVX::SqliteResult {

bool isExternalCondition(int code)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_PERM:
    case SQLITE_ABORT:
    case SQLITE_AUTH:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

bool isDamagedFile(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString errorMessage(sqlite3 *db)
{
    if (!db) {
        return QStringLiteral("no database connection");
    }
    // Some writes that a full disk refused come back from SQLite as a "disk I/O error".
    const int primary = sqlite3_extended_errcode(db) & 0xff;
#ifdef Q_OS_WIN
    const auto systemError = static_cast<uint32_t>(sqlite3_system_errno(db));
#else
    const uint32_t systemError = PlatformLayer::WinError::fromErrno(sqlite3_system_errno(db));
#endif
    if (primary == SQLITE_FULL || (primary == SQLITE_IOERR && systemError == PlatformLayer::WinError::DiskFull)) {
        return QStringLiteral("the disk is full");
    }
    return QString::fromUtf8(sqlite3_errmsg(db));
}

const char *vfsName()
{
#ifdef Q_OS_WIN
    return "win32-longpath";
#else
    // SQLite on other platforms has no long-path VFS; its default VFS takes long paths as they are.
    return nullptr;
#endif
}

}
