/*
 * Reads and writes the conflicts table of the journal, and answers two questions that combine it
 * or the metadata table with other data. The accessors follow one path: lock the mutex, connect if
 * needed, get a prepared statement, bind the path and run it. Resolving a conflict name goes from
 * the conflict record to the file records that carry its base file id, and falls back to the name
 * itself. The hydration query scans the item types at and below a path.
 */
#include "common/journal/syncjournaldb.h"

#include "common/asserts/asserts.h"
#include "common/halsql/sqlquery.h"
#include "common/journal/rowloop.h"
#include "common/utility/utility.h"

namespace HVX {

ConflictRecord SyncJournalDb::conflictRecord(const QByteArray &path)
{
    // A default-constructed record is the answer for no connection, no statement and no row alike,
    // so a caller cannot tell these cases apart.
    ConflictRecord entry;

    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return entry;
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::ReadConflictQuery,
        QByteArrayLiteral("SELECT baseFileId, baseModtime, baseEtag, basePath FROM conflicts WHERE path=?1;"), _db);
    HV_ASSERT(query);
    if (!query) {
        return entry;
    }
    query->bindValue(1, path);
    HV_ASSERT(query->exec());
    if (!query->next().hasRow) {
        return entry;
    }

    // The path is filled in only once a row was found, so the early returns never hand back a
    // record that names a conflict.
    entry.path = path;
    entry.baseFileId = query->baValue(0);
    entry.baseModtime = static_cast<qint64>(query->int64Value(1));
    entry.baseEtag = query->baValue(2);
    entry.basePath = query->baValue(3);
    return entry;
}

void SyncJournalDb::setConflictRecord(const ConflictRecord &record)
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    // The row is replaced as a whole: a second record for the same path leaves nothing of the
    // first one's base values.
    const auto query = _queryManager.get(PreparedSqlQueryManager::WriteConflictQuery,
        QByteArrayLiteral("INSERT OR REPLACE INTO conflicts (path, baseFileId, baseModtime, baseEtag, basePath) "
                          "VALUES (?1, ?2, ?3, ?4, ?5);"),
        _db);
    HV_ASSERT(query);
    if (!query) {
        return;
    }
    query->bindValue(1, record.path);
    query->bindValue(2, record.baseFileId);
    query->bindValue(3, record.baseModtime);
    query->bindValue(4, record.baseEtag);
    query->bindValue(5, record.basePath);
    HV_ASSERT(query->exec());
}

void SyncJournalDb::deleteConflictRecord(const QByteArray &path)
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    // Deleting a path that has no record matches no row and is not an error.
    const auto query = _queryManager.get(
        PreparedSqlQueryManager::RemoveConflictQuery, QByteArrayLiteral("DELETE FROM conflicts WHERE path=?1;"), _db);
    HV_ASSERT(query);
    if (!query) {
        return;
    }
    query->bindValue(1, path);
    HV_ASSERT(query->exec());
}

QByteArrayList SyncJournalDb::conflictRecordPaths()
{
    QByteArrayList paths;

    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return paths;
    }
    SqlQuery query(_db);
    query.prepare("SELECT path FROM conflicts");
    HV_ASSERT(query.exec());
    while (query.next().hasRow) {
        paths.append(query.baValue(0));
    }
    return paths;
}

// Takes no lock of its own: the two lookups lock separately, so the journal may change between
// them.
QString SyncJournalDb::conflictFileBaseName(const QString &conflictName)
{
    QString result;
    const auto conflict = conflictRecord(conflictName.toUtf8());
    if (conflict.isValid()) {
        // The callback runs before the call returns, so capturing the local by reference is fine.
        // When several records share the file id, the last one with a path wins.
        getFileRecordsByFileId(conflict.baseFileId, [&result](const SyncJournalFileRecord &record) {
            if (!record.path().isEmpty()) {
                result = record.path();
            }
        });
    }
    // Reached without a conflict record, and also when no file record has the base file id any
    // more. Then the name is all there is to go by.
    if (result.isEmpty()) {
        result = Utility::conflictFileBaseNameFromPattern(conflictName);
    }
    return result;
}

Optional<SyncJournalDb::HasHydratedDehydrated> SyncJournalDb::hasHydratedOrDehydratedFiles(const QByteArray &filename)
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return {};
    }
    // Matches the path itself and what lies below it; an empty path matches the whole table.
    // DISTINCT keeps the result to one row per type, however many files there are.
    const auto query = _queryManager.get(PreparedSqlQueryManager::ItemTypesBelowPathQuery,
        QByteArrayLiteral("SELECT DISTINCT type FROM metadata "
                          "WHERE ((path == ?1 OR (path > (?1||'/') AND path < (?1||'0'))) OR ?1 == '');"),
        _db);
    if (!query) {
        return {};
    }
    query->bindValue(1, filename);
    if (!query->exec()) {
        return {};
    }

    HasHydratedDehydrated result;
    // Types other than these four, such as directories, set neither flag. A folder with one
    // ItemTypeFile and one ItemTypeVirtualFile below it sets both.
    const bool complete = forEachRow(*query, [&] {
        const auto type = static_cast<CSyncEnums::ItemType>(query->intValue(0));
        if (type == CSyncEnums::ItemTypeFile || type == CSyncEnums::ItemTypeVirtualFileDehydration) {
            result.hasHydrated = true;
        }
        if (type == CSyncEnums::ItemTypeVirtualFile || type == CSyncEnums::ItemTypeVirtualFileDownload) {
            result.hasDehydrated = true;
        }
    });
    // A scan that broke off may have missed a type, so a false flag would prove nothing; the
    // caller gets no answer instead of half of one.
    if (!complete) {
        return {};
    }
    return result;
}

}
