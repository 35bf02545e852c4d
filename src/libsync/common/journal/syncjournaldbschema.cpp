/*
 * Checks, creates and upgrades the tables of a SQLite sync journal. An existing file is first
 * inspected by reads alone, then missing tables are made in their first form, and later columns
 * and indexes are added by comparing each table with what the code expects. The tables must exist
 * before the structure update, because an empty column list makes that update fail. The version
 * row is handled apart and tells the caller through a flag whether folder etags have to be
 * invalidated. All of it works on the shared connection _db.
 */
#include "common/journal/syncjournaldb.h"

#include "common/halsql/sqlquery.h"
#include "version/version.h"

#include <QtCore/QLoggingCategory>

#include <sqlite3.h>

namespace HVX {

namespace {
    Q_LOGGING_CATEGORY(lcDb, "sync.database", QtInfoMsg)

    struct Statement
    {
        // Both texts are plain pointers that nothing here copies, so they have to be string
        // literals or live as long as the statement is used.
        const char *sql;
        const char *failureText;
    };

    // One step of a structure update: its statements run only when the column is missing (or always,
    // without a column), and the step ends with a commit unless it has no commit text.
    struct UpgradeStep
    {
        // A null pointer makes the step run on every update, so its statements must bear
        // repetition, as CREATE INDEX IF NOT EXISTS does. Statements under a column name run once
        // per journal and can do without that clause.
        const char *missingColumn;
        // The list does not own its elements. Steps are therefore built right in the call that
        // runs them and must not be kept beyond it.
        std::initializer_list<Statement> statements;
        const char *commitText;
    };

    // A version may have fewer segments than are asked for, and those count as 0: for 2.5, index 2
    // gives 0, so it compares equal to 2.5.0.
    int segment(const QVersionNumber &version, int index)
    {
        return index < version.segmentCount() ? version.segmentAt(index) : 0;
    }

    // The columns each table of a journal has had since the table was first made; the others come with
    // the structure updates.
    struct TableColumns
    {
        const char *table;
        std::initializer_list<const char *> columns;
    };
    // A column that comes with an upgrade must not be listed here. With fileid in the metadata
    // entry, a journal from before that column would be refused as foreign, although
    // updateMetadataTableStructure could still add it.
    const TableColumns firstColumns[] = {
        {"metadata", {"phash", "path", "inode", "modtime", "type", "md5"}},
        {"downloadinfo", {"path", "tmpfile", "etag", "errorcount"}},
        {"uploadinfo", {"path", "size", "modtime", "contentChecksum", "url"}},
        {"blacklist", {"path", "lastTryEtag", "lastTryModtime", "retrycount", "errorstring"}},
        {"selectivesync", {"path", "type"}},
        {"checksumtype", {"id", "name"}},
        {"conflicts", {"path", "baseFileId", "baseEtag", "baseModtime"}},
        {"version", {"major", "minor", "patch", "custom"}},
    };
}

// Returns an empty string when the file can be used as a journal, otherwise a translated reason.
// Only metadata is required; another listed table is checked if present and skipped if absent,
// since createTables can make it. With mayBeNew, a file without tables passes as well.
QString SyncJournalDb::foreignSchema(bool mayBeNew)
{
    // Only reads: the file may belong to another program.
    QSet<QByteArray> tables;
    {
        SqlQuery query(_db);
        // SQLite ignores case in table names, but the set lookups below do not, so the names are
        // lowered here and again where they are looked up.
        if (query.prepare("SELECT lower(name) FROM sqlite_master WHERE type='table';", /*allow_failure=*/true) != 0) {
            return tr("Its tables cannot be read: %1").arg(query.error());
        }
        while (query.next().hasRow) {
            tables.insert(query.baValue(0));
        }
    }
    // Without mayBeNew an empty file falls through to the metadata test and is refused there.
    if (tables.isEmpty() && mayBeNew) {
        return {};
    }
    if (!tables.contains("metadata")) {
        return tr("The database is not a sync journal: it has no table \"metadata\"");
    }
    for (const auto &[table, columns] : firstColumns) {
        if (!tables.contains(QByteArray(table).toLower())) {
            continue;
        }
        // The table names are the journal's own constants, never outside input.
        SqlQuery info(_db);
        if (info.prepare("PRAGMA table_info('" + QByteArray(table) + "');", /*allow_failure=*/true) != 0) {
            return tr("The table \"%1\" cannot be read: %2").arg(QString::fromLatin1(table), info.error());
        }
        // In a table_info row, value 1 is the column name. Both sides are lowered, so
        // contentChecksum is found however the file spells it. Additional columns are no reason to
        // refuse, because upgraded journals have them.
        QSet<QByteArray> present;
        while (info.next().hasRow) {
            present.insert(info.baValue(1).toLower());
        }
        // Gathers all the gaps of one table before returning, so a metadata table without inode
        // and md5 is reported with "inode, md5". Later tables are not looked at once one has
        // failed.
        QStringList missing;
        for (const char *column : columns) {
            if (!present.contains(QByteArray(column).toLower())) {
                missing.append(QString::fromLatin1(column));
            }
        }
        if (!missing.isEmpty()) {
            return tr("The database is not a sync journal: its table \"%1\" lacks the columns %2")
                .arg(QString::fromLatin1(table), missing.join(QStringLiteral(", ")));
        }
    }
    return {};
}

// Existing tables keep the columns they have, because IF NOT EXISTS skips them whole; bringing
// them up to date is the work of updateDatabaseStructure. When this returns false,
// retryInDeleteMode separates a journal worth opening again from a plain failure.
bool SyncJournalDb::createTables(bool *retryInDeleteMode)
{
    *retryInDeleteMode = false;
    SqlQuery createQuery(_db);

    createQuery.prepare("CREATE TABLE IF NOT EXISTS metadata(phash INTEGER(8),path VARCHAR(4096),inode INTEGER,modtime "
                        "INTEGER(8),type INTEGER,md5 VARCHAR(32),PRIMARY KEY(phash));");
    if (!createQuery.exec()) {
        // SQLite's write-ahead log needs a shared memory mapping, which some file systems cannot
        // give; DELETE mode does without it. The test of _journalMode limits this to one retry: if
        // the error comes back in DELETE mode, it ends in sqlFail.
        if (createQuery.errorId() == SQLITE_IOERR && sqlite3_extended_errcode(_db.sqliteDb()) == SQLITE_IOERR_SHMMAP
            && _journalMode != "DELETE") {
            qCWarning(lcDb) << "IO error SHMMAP on table creation, attempting with DELETE journal mode";
            _journalMode = QByteArrayLiteral("DELETE");
            commitTransaction();
            // The connection is closed from here on, so the caller has to connect again, now with
            // the changed _journalMode, before it makes another attempt.
            closeConnection();
            *retryInDeleteMode = true;
            return false;
        }
        return sqlFail(QStringLiteral("Create table metadata"), createQuery);
    }

    createQuery.prepare("CREATE TABLE IF NOT EXISTS downloadinfo(path VARCHAR(4096),tmpfile VARCHAR(4096),etag "
                        "VARCHAR(32),errorcount INTEGER,PRIMARY KEY(path));");
    if (!createQuery.exec()) {
        return sqlFail(QStringLiteral("Create table downloadinfo"), createQuery);
    }

    if (!createUploadInfo()) {
        return false;
    }

    // No table refers to another, so their order is free. The selectivesync table has no key and
    // would accept the same path twice; setSelectiveSyncList clears a type's rows before it
    // inserts. The first failure ends the loop.
    const Statement remaining[] = {
        {"CREATE TABLE IF NOT EXISTS blacklist (path VARCHAR(4096),lastTryEtag VARCHAR[32],lastTryModtime "
         "INTEGER[8],retrycount INTEGER,errorstring VARCHAR[4096],PRIMARY KEY(path));",
            "Create table blacklist"},
        {"CREATE TABLE IF NOT EXISTS selectivesync (path VARCHAR(4096),type INTEGER);", "Create table selectivesync"},
        {"CREATE TABLE IF NOT EXISTS checksumtype(id INTEGER PRIMARY KEY,name TEXT UNIQUE);", "Create table checksumtype"},
        {"CREATE TABLE IF NOT EXISTS conflicts(path TEXT PRIMARY KEY,baseFileId TEXT,baseEtag TEXT,baseModtime "
         "INTEGER);",
            "Create table conflicts"},
        {"CREATE TABLE IF NOT EXISTS downloadtmpfiles(tmpfile TEXT PRIMARY KEY);", "Create table downloadtmpfiles"},
        {"CREATE TABLE IF NOT EXISTS version(major INTEGER(8),minor INTEGER(8),patch INTEGER(8),custom VARCHAR(256));",
            "Create table version"},
    };
    for (const auto &statement : remaining) {
        createQuery.prepare(statement.sql);
        if (!createQuery.exec()) {
            return sqlFail(QString::fromLatin1(statement.failureText), createQuery);
        }
    }
    return true;
}

// The primary key on path is what lets setUploadInfo use INSERT OR REPLACE and keep one row per
// file.
bool SyncJournalDb::createUploadInfo()
{
    SqlQuery createQuery(_db);
    createQuery.prepare("CREATE TABLE IF NOT EXISTS uploadinfo(path VARCHAR(4096),size INTEGER(8),modtime "
                        "INTEGER(8),contentChecksum TEXT,url TEXT, PRIMARY KEY(path));");
    if (!createQuery.exec()) {
        return sqlFail(QStringLiteral("Create table uploadinfo"), createQuery);
    }
    return true;
}

// Sets forceRemoteDiscovery to true when needed but never to false, so the caller must initialise
// it. The etags are not touched here; acting on the flag is left to the caller.
bool SyncJournalDb::updateVersionRow(bool *forceRemoteDiscovery)
{
    const auto &clientVersion = Version::versionWithBuildNumber();
    // Fills ?1 to ?4 for both the INSERT and the UPDATE, so both statements must keep these four
    // for the new version. A version 5.1.2 with build 345 is bound as 5, 1, 2 and 345, the last
    // going to the column custom.
    const auto bindClientVersion = [&clientVersion](SqlQuery &query) {
        for (int i = 0; i < 4; ++i) {
            query.bindValue(i + 1, segment(clientVersion, i));
        }
    };

    SqlQuery versionQuery("SELECT major, minor, patch FROM version;", _db);
    if (!versionQuery.next().hasRow) {
        // A new journal, or one from a client that kept no version.
        SqlQuery insertQuery(_db);
        insertQuery.prepare("INSERT INTO version VALUES (?1, ?2, ?3, ?4);");
        bindClientVersion(insertQuery);
        if (!insertQuery.exec()) {
            return sqlFail(QStringLiteral("Update version"), insertQuery);
        }
        *forceRemoteDiscovery = true;
        return true;
    }

    const int major = versionQuery.intValue(0);
    const int minor = versionQuery.intValue(1);
    const int patch = versionQuery.intValue(2);

    // Matches 1.8.0 and 1.8.1 but not 1.8.2. The row still holds the old version at this point, so
    // the test has to come before the update below.
    if (major == 1 && minor == 8 && (patch == 0 || patch == 1)) {
        qCInfo(lcDb) << "possibleUpgradeFromTolvane_1_8_0_or_1 detected!";
        *forceRemoteDiscovery = true;
    }
    // 2.4.9 matches and 2.5.0 does not; a major version of 1 is left to the test above.
    if (major == 2 && minor < 5) {
        qCInfo(lcDb) << "upgrade from client < 2.5.0 detected! forcing remote discovery";
        *forceRemoteDiscovery = true;
    }

    const auto &current = Version::version();
    // Any difference counts, so going back to an older client rewrites the row too. The build
    // number takes no part: if only that changes, the row stays as it is, including custom.
    if (major != segment(current, 0) || minor != segment(current, 1) || patch != segment(current, 2)) {
        SqlQuery updateQuery(_db);
        updateQuery.prepare("UPDATE version SET major=?1, minor=?2, patch =?3, custom=?4 "
                            "WHERE major=?5 AND minor=?6 AND patch=?7;");
        bindClientVersion(updateQuery);
        // The WHERE clause looks for the values just read, which identify the old row.
        updateQuery.bindValue(5, major);
        updateQuery.bindValue(6, minor);
        updateQuery.bindValue(7, patch);
        if (!updateQuery.exec()) {
            return sqlFail(QStringLiteral("Update version"), updateQuery);
        }
    }
    return true;
}

// Returns an empty list when the journal cannot be opened, when the query fails, and when the
// table does not exist, as table_info then yields no rows. The update functions take an empty list
// as failure. Names keep the spelling stored in the file.
QByteArrayList SyncJournalDb::tableColumns(const QByteArray &table)
{
    QByteArrayList columns;
    if (!checkConnect()) {
        return columns;
    }
    // The table names are the journal's own constants, never outside input.
    SqlQuery query("PRAGMA table_info('" + table + "');", _db);
    if (!query.exec()) {
        return columns;
    }
    while (query.next().hasRow) {
        columns.append(query.baValue(1));
    }
    qCDebug(lcDb) << "Columns in the current journal:" << columns;
    return columns;
}

// Stops at the first failure, so the blacklist table is left alone when metadata or conflicts
// could not be updated.
bool SyncJournalDb::updateDatabaseStructure()
{
    if (!updateMetadataTableStructure()) {
        return false;
    }
    return updateErrorBlacklistTableStructure();
}

namespace {
    // Runs the steps in order; the first failing statement reports through fail and stops the update.
    template <typename Fail, typename Commit>
    bool runUpgradeSteps(SqlDatabase &db, const QByteArrayList &columns, std::initializer_list<UpgradeStep> steps,
        const Fail &fail, const Commit &commit)
    {
        for (const auto &step : steps) {
            // The columns are a snapshot taken before the first step, and steps do not see what
            // earlier ones added; a column therefore belongs in one step only. The comparison is
            // case-sensitive, so missingColumn must be spelled as in its ALTER TABLE statement.
            if (step.missingColumn && columns.contains(step.missingColumn)) {
                continue;
            }
            SqlQuery query(db);
            for (const auto &statement : step.statements) {
                query.prepare(statement.sql);
                if (!query.exec()) {
                    // The result of fail is handed on as it is, so fail has to return false for
                    // the caller to notice.
                    return fail(QString::fromLatin1(statement.failureText), query);
                }
            }
            if (step.commitText) {
                commit(QString::fromLatin1(step.commitText));
            }
        }
        return true;
    }
}

// Also brings the conflicts table up to date, after metadata. Both tables must exist already.
bool SyncJournalDb::updateMetadataTableStructure()
{
    const auto fail = [this](const QString &text, const SqlQuery &query) { return sqlFail(text, query); };
    const auto commit = [this](const QString &text) { commitInternal(text, true); };

    const QByteArrayList columns = tableColumns("metadata");
    if (columns.isEmpty()) {
        return false;
    }

    // New journals pass through all these steps too, since createTables makes metadata with its
    // six first columns only. On a journal that is up to date just the three steps without a
    // column run, and they change nothing. An index on an added column follows its ALTER TABLE
    // within the same step. The function parent_hash is not part of SQLite, so it must be
    // registered on the connection before this runs.
    const bool updated = runUpgradeSteps(_db, columns,
        {
            {"fileid",
                {{"ALTER TABLE metadata ADD COLUMN fileid VARCHAR(128);", "updateMetadataTableStructure: Add column fileid"},
                    {"CREATE INDEX metadata_file_id ON metadata(fileid);", "updateMetadataTableStructure: create index fileid"}},
                "update database structure: add fileid col"},
            {"remotePerm",
                {{"ALTER TABLE metadata ADD COLUMN remotePerm VARCHAR(128);", "updateMetadataTableStructure: add column remotePerm"}},
                "update database structure (remotePerm)"},
            {"filesize", {{"ALTER TABLE metadata ADD COLUMN filesize BIGINT;", "updateDatabaseStructure: add column filesize"}},
                "update database structure: add filesize col"},
            {nullptr,
                {{"CREATE INDEX IF NOT EXISTS metadata_inode ON metadata(inode);", "updateMetadataTableStructure: create index inode"}},
                "update database structure: add inode index"},
            {nullptr,
                {{"CREATE INDEX IF NOT EXISTS metadata_path ON metadata(path);", "updateMetadataTableStructure: create index path"}},
                "update database structure: add path index"},
            {nullptr,
                {{"CREATE INDEX IF NOT EXISTS metadata_parent ON metadata(parent_hash(path));",
                    "updateMetadataTableStructure: create index parent"}},
                "update database structure: add parent index"},
            {"ignoredChildrenRemote",
                {{"ALTER TABLE metadata ADD COLUMN ignoredChildrenRemote INT;",
                    "updateMetadataTableStructure: add ignoredChildrenRemote column"}},
                "update database structure: add ignoredChildrenRemote col"},
            {"contentChecksum",
                {{"ALTER TABLE metadata ADD COLUMN contentChecksum TEXT;", "updateMetadataTableStructure: add contentChecksum column"}},
                "update database structure: add contentChecksum col"},
            {"contentChecksumTypeId",
                {{"ALTER TABLE metadata ADD COLUMN contentChecksumTypeId INTEGER;",
                    "updateMetadataTableStructure: add contentChecksumTypeId column"}},
                "update database structure: add contentChecksumTypeId col"},
            {"hasDirtyPlaceholder",
                {{"ALTER TABLE metadata ADD COLUMN hasDirtyPlaceholder BOOLEAN;",
                     "updateMetadataTableStructure: add hasDirtyPlaceholder column"},
                    {"CREATE INDEX hasDirtyPlaceholderIndex ON metadata(path) WHERE hasDirtyPlaceholder=TRUE;",
                        "updateMetadataTableStructure: add index on hasDirtyPlaceholder column"}},
                "update database structure: add hasDirtyPlaceholder col"},
            {"changetime",
                {{"ALTER TABLE metadata ADD COLUMN changetime INTEGER(8);", "updateMetadataTableStructure: add changetime column"}},
                "update database structure: add changetime col"},
        },
        fail, commit);
    if (!updated) {
        return false;
    }

    // A freshly created conflicts table lacks basePath as well, so this step is not just for old
    // journals.
    const QByteArrayList conflictColumns = tableColumns("conflicts");
    if (conflictColumns.isEmpty()) {
        return false;
    }
    // Committed with the journal's next commit.
    return runUpgradeSteps(_db, conflictColumns,
        {{"basePath", {{"ALTER TABLE conflicts ADD COLUMN basePath TEXT;", "updateMetadataTableStructure: add basePath column"}},
            nullptr}},
        fail, commit);
}

// The index made last compares paths without regard to case, so it can serve lookups with that
// collation, which the primary key's own index cannot. It has no column to test for and is
// therefore requested on every update.
bool SyncJournalDb::updateErrorBlacklistTableStructure()
{
    const auto fail = [this](const QString &text, const SqlQuery &query) { return sqlFail(text, query); };
    const auto commit = [this](const QString &text) { commitInternal(text, true); };

    const QByteArrayList columns = tableColumns("blacklist");
    if (columns.isEmpty()) {
        return false;
    }

    // ignoreDuration came with lastTryTime, so lastTryTime stands for both.
    return runUpgradeSteps(_db, columns,
        {
            {"lastTryTime",
                {{"ALTER TABLE blacklist ADD COLUMN lastTryTime INTEGER(8);", "updateBlacklistTableStructure: Add lastTryTime fileid"},
                    {"ALTER TABLE blacklist ADD COLUMN ignoreDuration INTEGER(8);",
                        "updateBlacklistTableStructure: Add ignoreDuration fileid"}},
                "update database structure: add lastTryTime, ignoreDuration cols"},
            {"renameTarget",
                {{"ALTER TABLE blacklist ADD COLUMN renameTarget VARCHAR(4096);", "updateBlacklistTableStructure: Add renameTarget"}},
                "update database structure: add renameTarget col"},
            {"errorCategory",
                {{"ALTER TABLE blacklist ADD COLUMN errorCategory INTEGER(8);", "updateBlacklistTableStructure: Add errorCategory"}},
                "update database structure: add errorCategory col"},
            {"requestId",
                {{"ALTER TABLE blacklist ADD COLUMN requestId VARCHAR(36);", "updateBlacklistTableStructure: Add requestId"}},
                "update database structure: add requestId col"},
            {nullptr,
                {{"CREATE INDEX IF NOT EXISTS blacklist_index ON blacklist(path collate nocase);",
                    "updateErrorBlacklistTableStructure: create index blacklit"}},
                nullptr},
        },
        fail, commit);
}

// Takes no lock and does not connect: the caller must hold _mutex and have an open journal, as
// forceRemoteDiscoveryNextSync does.
void SyncJournalDb::forceRemoteDiscoveryNextSyncLocked()
{
    qCInfo(lcDb) << "Forcing remote re-discovery by deleting folder Etags";
    SqlQuery deleteRemoteFolderEtagsQuery(_db);
    // Folder rows have type 2 and keep their etag in md5. Overwriting it with a marker means the
    // stored value no longer matches the folder's real etag; the rows and their other columns
    // stay.
    deleteRemoteFolderEtagsQuery.prepare("UPDATE metadata SET md5='_invalid_' WHERE type=2;");
    deleteRemoteFolderEtagsQuery.exec();
}

// The entry for callers that do not hold _mutex yet. Without a usable journal it does nothing.
void SyncJournalDb::forceRemoteDiscoveryNextSync()
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    forceRemoteDiscoveryNextSyncLocked();
}

}
