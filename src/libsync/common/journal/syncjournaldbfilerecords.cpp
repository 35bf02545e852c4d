/*
 * Keeps the metadata table, which holds one record per synchronised item, and the checksumtype
 * table its rows refer to by id. Single records are found by the hash of their path, while
 * subtrees are found by a range over the path text. Reads turn rows into SyncJournalFileRecord
 * and, where there can be many, pass them to a callback while the mutex is held. Two pieces of
 * shared state steer the rest: a flag that lets reads skip an empty table, and a filter that keeps
 * invalidated directory etags from being overwritten by later record writes.
 */
#include "common/journal/syncjournaldb.h"

#include "common/asserts/asserts.h"
#include "common/checksums/checksumheader.h"
#include "common/halsql/sqlquery.h"
#include "common/journal/pathhash.h"
#include "common/journal/rowloop.h"

#include <QtCore/QLoggingCategory>

namespace HVX {

namespace {
    Q_LOGGING_CATEGORY(lcDb, "sync.database", QtInfoMsg)

    const QByteArray invalidEtag = QByteArrayLiteral("_invalid_");

    QByteArray withoutTrailingSlash(QByteArray path)
    {
        if (path.endsWith('/')) {
            path.chop(1);
        }
        return path;
    }
}

SyncJournalFileRecord SyncJournalDb::getFileRecord(const QString &filename)
{
    QMutexLocker locker(&_mutex);
    // With the table known to be empty, the answer is given before any connection is made. The
    // flag has to be cleared as soon as a record is written, or this lookup would go on missing
    // it.
    if (_metadataTableIsEmpty) {
        return {};
    }
    if (!checkConnect()) {
        return SyncJournalFileRecord(QStringLiteral("Not connected"));
    }
    if (filename.isEmpty()) {
        return SyncJournalFileRecord(QStringLiteral("No file name provided"));
    }

    // Built once, on the first call, and shared by all journals in the process; only the bound
    // hash differs between lookups.
    static const QByteArray sql = SyncJournalFileRecord::query() + "WHERE phash=?1";
    const auto query = _queryManager.get(PreparedSqlQueryManager::FileRecordByPathQuery, sql, _db);
    if (!query) {
        return SyncJournalFileRecord(QStringLiteral("Failed to create query"));
    }
    query->bindValue(1, pathHash(filename));
    if (!query->exec()) {
        close();
        return SyncJournalFileRecord(QStringLiteral("Failed to execute query"));
    }

    // A step has three outcomes: it failed, it succeeded with a row, or it succeeded without one.
    // Only the first gives a record carrying an error text; a path that is not in the journal
    // gives a plain empty record.
    const auto next = query->next();
    if (!next.succeeded) {
        // Copied before close(), which ends the connection this query belongs to.
        const QString error = query->error();
        qCWarning(lcDb) << "No journal entry found for" << filename << "Error:" << error;
        close();
        return SyncJournalFileRecord(error);
    }
    if (next.hasRow) {
        return SyncJournalFileRecord::fromSqlQuery(*query);
    }
    return {};
}

SyncJournalFileRecord SyncJournalDb::getFileRecordByInode(quint64 inode)
{
    QMutexLocker locker(&_mutex);
    // Zero stands for no inode. avoidRenamesOnNextSync stores it on purpose, so letting it through
    // would match unrelated records.
    if (!inode || _metadataTableIsEmpty) {
        return {};
    }
    if (!checkConnect()) {
        return SyncJournalFileRecord(QStringLiteral("Not connected"));
    }
    static const QByteArray sql = SyncJournalFileRecord::query() + "WHERE inode=?1";
    const auto query = _queryManager.get(PreparedSqlQueryManager::FileRecordByInodeQuery, sql, _db);
    if (!query) {
        return SyncJournalFileRecord(QStringLiteral("Failed to create query"));
    }
    query->bindValue(1, inode);
    if (!query->exec()) {
        return SyncJournalFileRecord(QStringLiteral("Failed to execute query"));
    }
    // Only the first match is used. Several paths can share an inode, for example hard links, and
    // the query sets no order among them. Unlike the lookup by path, a failure here leaves the
    // connection open.
    const auto next = query->next();
    if (!next.succeeded) {
        return SyncJournalFileRecord(query->error());
    }
    if (next.hasRow) {
        return SyncJournalFileRecord::fromSqlQuery(*query);
    }
    return {};
}

namespace {
    // Hands every row to the callback; false when a step fails.
    template <typename Filter>
    bool forEachRecord(SqlQuery &query, const SyncJournalDb::RowCallback &rowCallback, const Filter &accept)
    {
        // A row the filter turns down is skipped without ending the loop or affecting the result;
        // false is kept for a failed step, by which time the callback may already have seen some
        // of the rows.
        return forEachRow(query, [&] {
            const auto record = SyncJournalFileRecord::fromSqlQuery(query);
            if (accept(record)) {
                rowCallback(record);
            }
        });
    }

    bool forEachRecord(SqlQuery &query, const SyncJournalDb::RowCallback &rowCallback)
    {
        return forEachRecord(query, rowCallback, [](const SyncJournalFileRecord &) { return true; });
    }
}

bool SyncJournalDb::getFileRecordsByFileId(const QByteArray &fileId, const RowCallback &rowCallback)
{
    QMutexLocker locker(&_mutex);
    // An empty id counts as a successful search without matches. Records whose id was blanked by
    // avoidRenamesOnNextSync would otherwise all be found together here.
    if (fileId.isEmpty() || _metadataTableIsEmpty) {
        return true;
    }
    if (!checkConnect()) {
        return false;
    }
    static const QByteArray sql = SyncJournalFileRecord::query() + "WHERE fileid=?1";
    const auto query = _queryManager.get(PreparedSqlQueryManager::FileRecordsByFileIdQuery, sql, _db);
    if (!query) {
        return false;
    }
    query->bindValue(1, fileId);
    if (!query->exec()) {
        return false;
    }
    // The callback runs with the mutex held. It may call back into the journal from this thread,
    // as the mutex is recursive, but other threads wait until the last row is done.
    return forEachRecord(*query, rowCallback);
}

QVector<SyncJournalFileRecord> SyncJournalDb::getFileRecordsWithDirtyPlaceholders() const
{
    QMutexLocker locker(&_mutex);
    QVector<SyncJournalFileRecord> result;
    // This method is const and checkConnect() is not, so it cannot connect on demand: the journal
    // has to be open already, and otherwise the list is empty.
    if (!HV_ENSURE(_db.isOpen())) {
        return result;
    }
    static const QByteArray sql = SyncJournalFileRecord::query() + "WHERE hasDirtyPlaceholder=TRUE";
    const auto query = _queryManager.get(PreparedSqlQueryManager::DirtyPlaceholdersQuery, sql, _db);
    if (!HV_ENSURE(query)) {
        return result;
    }
    if (!HV_ENSURE(query->exec())) {
        return result;
    }
    // The result of the loop is not passed on, so the list holds the records read up to a failed
    // step.
    forEachRecord(*query, [&result](const SyncJournalFileRecord &record) { result.append(record); });
    return result;
}

bool SyncJournalDb::getFilesBelowPath(const QString &path, const RowCallback &rowCallback)
{
    QMutexLocker locker(&_mutex);
    if (_metadataTableIsEmpty) {
        return true;
    }
    if (!checkConnect()) {
        return false;
    }

    // Ordering by path + "/" puts every directory directly before everything below it.
    static const QByteArray allSql = SyncJournalFileRecord::query() + "ORDER BY path||'/' ASC";
    // The range relies on '0' being the character right after '/' in byte order. For the path "a"
    // it runs from "a/" to "a0": "a/b" and "a/b/c" fall inside, while "a" itself, "a-b" and "ab"
    // fall outside. The appended slash in the ordering matters for names like "a-b", which plain
    // ordering would put between "a" and "a/b"; with it the order is "a-b", "a", "a/b".
    static const QByteArray belowSql =
        SyncJournalFileRecord::query() + "WHERE (path > (?1||'/') AND path < (?1||'0')) ORDER BY path||'/' ASC";
    const auto query = path.isEmpty() ? _queryManager.get(PreparedSqlQueryManager::AllFileRecordsQuery, allSql, _db)
                                      : _queryManager.get(PreparedSqlQueryManager::FileRecordsBelowPathQuery, belowSql, _db);
    if (!query) {
        return false;
    }
    // The statement for the whole table has no parameter, so there is nothing to bind for the
    // root.
    if (!path.isEmpty()) {
        query->bindValue(1, path.toUtf8());
    }
    if (!query->exec()) {
        return false;
    }
    return forEachRecord(*query, rowCallback);
}

Optional<bool> SyncJournalDb::hasFileRecordsBelow(const QString &path)
{
    if (path.isEmpty()) {
        // The root has no range of its own in the path index; no caller asks about it.
        return {};
    }
    QMutexLocker locker(&_mutex);
    // An empty table is a definite no, unlike the failures below, which return nothing. Callers
    // have to keep the two apart.
    if (_metadataTableIsEmpty) {
        return false;
    }
    if (!checkConnect()) {
        return {};
    }
    // A range of the path index: a condition around it would read the whole table.
    static const QByteArray sql = QByteArrayLiteral("SELECT 1 FROM metadata WHERE path > (?1||'/') AND path < (?1||'0') AND type != ?2 LIMIT 1");
    // Folders are left out by type and the first hit ends the search. If "a" holds only the folder
    // "a/b" the answer is false; a record for "a/b/c.txt" makes it true.
    const auto query = _queryManager.get(PreparedSqlQueryManager::FileRecordBelowPathQuery, sql, _db);
    if (!query) {
        return {};
    }
    query->bindValue(1, path.toUtf8());
    query->bindValue(2, static_cast<int>(CSyncEnums::ItemTypeDirectory));
    if (!query->exec()) {
        return {};
    }
    const auto next = query->next();
    if (!next.succeeded) {
        return {};
    }
    return next.hasRow;
}

bool SyncJournalDb::listFilesInPath(const QString &path, const RowCallback &rowCallback)
{
    QMutexLocker locker(&_mutex);
    if (_metadataTableIsEmpty) {
        return true;
    }
    if (!checkConnect()) {
        return false;
    }
    // parent_hash is an SQL function that the connection has to provide before this statement can
    // be prepared. It must agree with pathHash, whose value is bound below.
    static const QByteArray sql = SyncJournalFileRecord::query() + "WHERE parent_hash(path) = ?1 ORDER BY path||'/' ASC";
    const auto query = _queryManager.get(PreparedSqlQueryManager::ChildRecordsQuery, sql, _db);
    if (!query) {
        return false;
    }
    query->bindValue(1, pathHash(path));
    if (!query->exec()) {
        return false;
    }
    // Another directory may share the parent hash: keep only the direct children of the path.
    const qsizetype childStart = path.size() + 1;
    // The search for a further slash starts behind the path and its separator. For "a" it starts
    // at index 2: "a/b" has none there and is kept, "a/b/c" has one at index 3 and is dropped. For
    // the root it starts at index 1, so "b" is kept and "b/c" is not.
    return forEachRecord(*query, rowCallback, [&path, childStart](const SyncJournalFileRecord &record) {
        if (!record.path().startsWith(path) || record.path().indexOf(QLatin1Char('/'), childStart) != -1) {
            qCWarning(lcDb) << "hash collision" << path << record.path();
            return false;
        }
        return true;
    });
}

Result<void, QString> SyncJournalDb::setFileRecord(const SyncJournalFileRecord &record)
{
    QMutexLocker locker(&_mutex);
    const QByteArray path = record.path().toUtf8();
    QByteArray etag = record.etag().toUtf8();

    if (!_etagStorageFilter.isEmpty()) {
        // A directory scheduled for remote discovery keeps its invalid etag until the run ends.
        const QByteArray prefix = path + '/';
        // Both sides end in a slash, so only whole path components match. With the filter "a/b/",
        // writing "a" or "a/b" gets the invalid etag, while "a/bc" and "a/b/c" keep their own. One
        // match is enough, as the replacement is the same for each.
        for (const auto &filter : std::as_const(_etagStorageFilter)) {
            if (filter.startsWith(prefix)) {
                qCInfo(lcDb) << "Filtered writing the etag of" << prefix << "because it is a prefix of" << filter;
                etag = invalidEtag;
                break;
            }
        }
    }

    qCInfo(lcDb) << "Updating file record:" << record << "with etag" << etag;

    if (!checkConnect()) {
        qCWarning(lcDb) << "Failed to connect database.";
        return tr("Failed to connect database.");
    }

    // The record carries its checksum as one header text, but the table stores the value and a
    // type id in separate columns. A header without a usable type gets the id 0.
    const auto checksumHeader = ChecksumHeader::parseChecksumHeader(record.checksumHeader());
    const int contentChecksumTypeId = mapChecksumType(checksumHeader.type());

    // A record for the same path is replaced as a whole rather than merged, so the caller has to
    // pass a complete record and not just the changed fields.
    const auto query = _queryManager.get(PreparedSqlQueryManager::WriteFileRecordQuery,
        QByteArrayLiteral("INSERT OR REPLACE INTO metadata "
                          "(phash, path, inode, modtime, type, md5, fileid, remotePerm, filesize, ignoredChildrenRemote, "
                          "contentChecksum, contentChecksumTypeId, hasDirtyPlaceholder, changetime) "
                          "VALUES (?1 , ?2, ?3 , ?4 , ?5 , ?6 , ?7,  ?8 , ?9 , ?10, ?11, ?12, ?13, ?14);"),
        _db);
    if (!query) {
        return query->error();
    }

    // The hash is taken from UTF-8 bytes here and from a QString in getFileRecord and others. Both
    // forms of pathHash have to give the same value for a path, or written records would not be
    // found again.
    query->bindValue(1, pathHash(path));
    query->bindValue(2, path);
    query->bindValue(3, record.inode());
    query->bindValue(4, record.modtime());
    query->bindValue(5, record.type());
    query->bindValue(6, etag);
    query->bindValue(7, record.fileId());
    query->bindValue(8, record.remotePerm().toDbValue());
    query->bindValue(9, record.size());
    query->bindValue(10, record.serverHasIgnoredFiles());
    query->bindValue(11, checksumHeader.checksum());
    query->bindValue(12, contentChecksumTypeId);
    query->bindValue(13, record.hasDirtyPlaceholder());
    query->bindValue(14, record.changeTime());

    if (!query->exec()) {
        return query->error();
    }
    // From now on the reads must query the table again. This is done only after the write
    // succeeded, since a failed one leaves an empty table empty.
    _metadataTableIsEmpty = false;
    return {};
}

bool SyncJournalDb::deleteFileRecord(const QString &filename, bool recursively)
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        qCWarning(lcDb) << "Failed to connect database.";
        return false;
    }

    {
        // Deleting a path without a record succeeds too, so true does not mean that something was
        // there.
        const auto query =
            _queryManager.get(PreparedSqlQueryManager::RemoveRecordByHashQuery, QByteArrayLiteral("DELETE FROM metadata WHERE phash=?1"), _db);
        if (!query) {
            return false;
        }
        query->bindValue(1, pathHash(filename));
        if (!query->exec()) {
            return false;
        }
    }

    if (recursively) {
        // The range leaves out the folder itself, which is why its own row was deleted first. If
        // this second statement fails, that row has already been deleted although the result is
        // false.
        const auto query = _queryManager.get(PreparedSqlQueryManager::RemoveRecordsBelowPathQuery,
            QByteArrayLiteral("DELETE FROM metadata WHERE (path > (?1||'/') AND path < (?1||'0'))"), _db);
        if (!query) {
            return false;
        }
        query->bindValue(1, filename);
        return query->exec();
    }
    return true;
}

bool SyncJournalDb::moveFileRecordsBelow(const QString &from, const QString &to, QStringList *moved)
{
    return moveFileRecords(from, to, true, moved);
}

bool SyncJournalDb::moveFileRecord(const QString &from, const QString &to)
{
    return moveFileRecords(from, to, false, nullptr);
}

bool SyncJournalDb::moveFileRecords(const QString &from, const QString &to, bool below, QStringList *moved)
{
    QMutexLocker locker(&_mutex);
    // Moving to the same place is a success without work. In both cases the list of moved paths
    // stays untouched.
    if (from == to || _metadataTableIsEmpty) {
        return true;
    }
    if (!checkConnect()) {
        qCWarning(lcDb) << "Failed to connect database.";
        return false;
    }

    // The paths are collected before the first update. Changing paths while the same range is
    // still being read could bring a moved record up again, for instance when the target lies
    // below the source.
    QStringList paths;
    if (below) {
        SqlQuery query(_db);
        query.prepare("SELECT path FROM metadata WHERE (path > (?1||'/') AND path < (?1||'0'))");
        query.bindValue(1, from.toUtf8());
        if (!query.exec() || !forEachRow(query, [&] { paths.append(query.stringValue(0)); })) {
            return false;
        }
        qCInfo(lcDb) << "Moving" << paths.size() << "records from below" << from << "to below" << to;
    } else {
        paths.append(from);
    }

    // One statement each: a record is at one of its two paths at every moment.
    const auto update = _queryManager.get(PreparedSqlQueryManager::MoveRecordQuery,
        QByteArrayLiteral("UPDATE OR REPLACE metadata SET phash=?2, path=?3 WHERE phash=?1"), _db);
    if (!update) {
        return false;
    }
    // The moves stop at the first failure: earlier records stay at their new paths, and the list,
    // when given, names exactly those.
    for (const QString &path : std::as_const(paths)) {
        // Only the leading part is exchanged. Moving from "a" to "x/y" turns "a/b.txt" into "x/y"
        // plus "/b.txt". For a single record nothing is left after the cut, so the new path is the
        // target itself.
        const QString newPath = to + path.mid(from.size());
        const QByteArray newPathUtf8 = newPath.toUtf8();
        // One statement serves all rounds, so it has to be reset before new values can be bound.
        update->reset_and_clear_bindings();
        update->bindValue(1, pathHash(path));
        // Hash and path have to change together: lookups of single records go by the hash, subtree
        // ranges by the path.
        update->bindValue(2, pathHash(newPathUtf8));
        update->bindValue(3, newPathUtf8);
        if (!update->exec()) {
            return false;
        }
        if (moved) {
            moved->append(newPath);
        }
    }
    return true;
}

bool SyncJournalDb::updateFileRecordChecksum(
    const QString &filename, const QByteArray &contentChecksum, CheckSums::Algorithm contentChecksumType)
{
    QMutexLocker locker(&_mutex);
    qCInfo(lcDb) << "Updating file checksum" << filename << contentChecksum << contentChecksumType;

    if (!checkConnect()) {
        qCWarning(lcDb) << "Failed to connect database.";
        return false;
    }

    // May add a row to the checksumtype table, so it needs the connection made above.
    const int checksumTypeId = mapChecksumType(contentChecksumType);
    const auto query = _queryManager.get(PreparedSqlQueryManager::WriteRecordChecksumQuery,
        QByteArrayLiteral("UPDATE metadata SET contentChecksum = ?2, contentChecksumTypeId = ?3 WHERE phash == ?1;"), _db);
    if (!query) {
        return false;
    }
    query->bindValue(1, pathHash(filename));
    query->bindValue(2, contentChecksum);
    query->bindValue(3, checksumTypeId);
    // True says that the statement ran. Without a record at this path the update changes no row
    // and creates none.
    return query->exec();
}

bool SyncJournalDb::clearFileTable()
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return false;
    }
    SqlQuery query(_db);
    // A prepare result of zero means success; after any other value the statement is not run. The
    // rows go, the table itself stays.
    return query.prepare("DELETE FROM metadata;") == 0 && query.exec();
}

void SyncJournalDb::schedulePathForRemoteDiscovery(const QString &fileName)
{
    schedulePathForRemoteDiscovery(fileName.toUtf8());
}

void SyncJournalDb::schedulePathForRemoteDiscovery(const QByteArray &fileName)
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    // The comparisons below expect a bare path. With "a/b/" the row "a/b" would match neither the
    // equality nor the strict range, and the directory itself would be left out.
    const QByteArray path = withoutTrailingSlash(fileName);

    // The directory itself and every directory above it.
    SqlQuery query(_db);
    // Here the range is turned round: the given path is tested against each row. For "a/b/c" the
    // rows "a" and "a/b" match, because "a/b/c" lies between "a/" and "a0" and between "a/b/" and
    // "a/b0". If the path is a file, the type condition leaves out its own row but not its
    // parents. The text written must stay equal to invalidEtag, which setFileRecord uses for the
    // same purpose.
    query.prepare("UPDATE metadata SET md5='_invalid_' "
                  "WHERE (?1 == path OR (?1 > (path||'/') AND ?1 < (path||'0'))) AND type == 2;");
    query.bindValue(1, path);
    query.exec();

    // Writes during the running sync must not put a real etag back on these directories.
    _etagStorageFilter.append(path + '/');
}

void SyncJournalDb::avoidRenamesOnNextSync(const QString &path)
{
    avoidRenamesOnNextSync(path.toUtf8());
}

void SyncJournalDb::avoidRenamesOnNextSync(const QByteArray &path)
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    SqlQuery query(_db);
    // Blanks the two keys by which an item can be recognised under another path. Both lookups
    // return early for an empty file id and for inode zero, so these records can then be found
    // only by path.
    query.prepare("UPDATE metadata SET fileid = '', inode = '0' WHERE (path == ?1 OR (path > (?1||'/') AND path < (?1||'0')))");
    query.bindValue(1, path);
    query.exec();

    // Locks the mutex a second time on the same thread, which works only because it is recursive.
    schedulePathForRemoteDiscovery(path);
}

// Gives the id that stands for a checksum type in the metadata rows, adding the type to its table
// on first use. It neither locks nor connects, so the caller must have done both. Zero means no
// type and is also the result of every failure; failures are not cached, so the next call tries
// again.
int SyncJournalDb::mapChecksumType(CheckSums::Algorithm checksumType)
{
    if (checksumType == CheckSums::Algorithm::NONE || checksumType == CheckSums::Algorithm::PARSE_ERROR) {
        return 0;
    }
    const auto cached = _checksumTypeCache.constFind(checksumType);
    if (cached != _checksumTypeCache.cend()) {
        return *cached;
    }

    const QByteArray name = Utility::enumToString(checksumType).toUtf8();
    {
        // OR IGNORE lets the insert pass when the name is already there, so the id is read back by
        // name below and not taken from the insert.
        const auto insertQuery = _queryManager.get(PreparedSqlQueryManager::AddChecksumTypeQuery,
            QByteArrayLiteral("INSERT OR IGNORE INTO checksumtype (name) VALUES (?1)"), _db);
        if (!insertQuery) {
            return 0;
        }
        insertQuery->bindValue(1, name);
        if (!insertQuery->exec()) {
            return 0;
        }
    }

    // Only the stored name is converted to upper case. The bound one has to be in upper case
    // already, or the row just added would not be found.
    const auto idQuery = _queryManager.get(PreparedSqlQueryManager::ChecksumTypeIdQuery,
        QByteArrayLiteral("SELECT id FROM checksumtype WHERE UPPER(name)=?1"), _db);
    if (!idQuery) {
        return 0;
    }
    idQuery->bindValue(1, name);
    if (!idQuery->exec()) {
        return 0;
    }
    if (!idQuery->next().hasRow) {
        qCWarning(lcDb) << "No checksum type mapping found for" << checksumType;
        return 0;
    }
    const int id = idQuery->intValue(0);
    // Only ids read from the table get here, so later calls for this type need no query.
    _checksumTypeCache[checksumType] = id;
    return id;
}

// The way back from mapChecksumType, without a cache. The result is empty for an unknown id as
// well as for a failed query; only the unknown id is logged here.
QByteArray SyncJournalDb::getChecksumType(int checksumTypeId)
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return {};
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::ChecksumTypeNameQuery,
        QByteArrayLiteral("SELECT name FROM checksumtype WHERE id=?1"), _db);
    if (!query) {
        return {};
    }
    query->bindValue(1, checksumTypeId);
    if (!query->exec()) {
        return {};
    }
    if (!query->next().hasRow) {
        qCWarning(lcDb) << "No checksum type mapping found for" << checksumTypeId;
        return {};
    }
    return query->baValue(0);
}

}
