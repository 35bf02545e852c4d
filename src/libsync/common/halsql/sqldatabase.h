#pragma once

#include "veltarosynclib.h"

#include <QtCore/QSet>
#include <QtCore/QString>

struct sqlite3;

namespace HVX {

class SqlQuery;

// One SQLite connection. Every query prepared on it is tracked, so that closing the connection
// finalizes them all and they can outlive it.
class HVX_SYNC_EXPORT SqlDatabase
{
    Q_DISABLE_COPY(SqlDatabase)

public:
    enum class CheckDbResult {
        CheckPassed = 0,
        CheckNotPrepared = 1,
        CheckNotRun = 2,
        CheckFailed = 3,
    };

    // What the read-write open does with a file that SQLite cannot read or whose consistency check fails.
    enum class BrokenFile {
        // The open fails and the file stays exactly as it is: it may be someone else's.
        Keep,
        // The file is the caller's own: it is kept beside itself and a new database takes its place.
        MoveAside,
    };

    SqlDatabase();
    ~SqlDatabase();

    bool isOpen() const;
    bool openOrCreateReadWrite(const QString &filename, BrokenFile brokenFile = BrokenFile::Keep);
    bool openReadOnly(const QString &filename);
    bool transaction();
    bool commit();
    void close();
    QString error() const;
    sqlite3 *sqliteDb();

    // How long SQLite itself waits on a file locked by another connection (5000 ms). Tests shorten it
    // so that a locked file fails quickly; it applies to connections opened afterwards.
    static void setBusyTimeoutForTesting(int milliseconds);

private:
    bool openHelper(const QString &filename, int sqliteFlags);
    CheckDbResult checkDb();
    bool moveBrokenDatabaseAside(const QString &filename);
    void recordResult(int code);

    sqlite3 *_db = nullptr;
    QString _error;
    int _errId = 0;
    QSet<SqlQuery *> _queries;

    friend class SqlQuery;
};

}
