/*
 * Keeps the journal's records of unfinished uploads and downloads and of the temporary files that
 * downloads use. Each public function locks _mutex for its whole run, so they must not call one
 * another while holding it. Records are keyed by file path, and an info whose _valid is false
 * stands for "no record", both when reading and when writing. The cleanup functions first read the
 * complete table, then delete the rows whose paths the caller does not want to keep.
 */
#include "common/journal/syncjournaldb.h"

#include "common/halsql/sqlquery.h"
#include "common/journal/deletebatch.h"
#include "common/journal/rowloop.h"

#include <QtCore/QLoggingCategory>

namespace HVX {

namespace {
    Q_LOGGING_CATEGORY(lcDb, "sync.database", QtInfoMsg)

    SyncJournalDb::DownloadInfo readDownloadInfo(SqlQuery &query)
    {
        // Relies on the column order tmpfile, etag, errorcount. Queries that also need the path
        // put it behind these, as value 3.
        SyncJournalDb::DownloadInfo info;
        info._tmpfile = query.stringValue(0);
        info._etag = query.baValue(1);
        info._errorCount = query.intValue(2);
        info._valid = true;
        return info;
    }
}

// The _valid flag is set only after a row was read, so a file without a record and a failed query
// look alike to the caller.
SyncJournalDb::UploadInfo SyncJournalDb::getUploadInfo(const QString &file)
{
    QMutexLocker locker(&_mutex);
    UploadInfo info;
    if (!checkConnect()) {
        return info;
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::ReadUploadInfoQuery,
        QByteArrayLiteral("SELECT size, modtime, contentChecksum, url FROM uploadinfo WHERE path=?1"), _db);
    if (!query) {
        return info;
    }
    query->bindValue(1, file);
    if (!query->exec()) {
        return info;
    }
    if (query->next().hasRow) {
        info._size = static_cast<qint64>(query->int64Value(0));
        info._modtime = static_cast<qint64>(query->int64Value(1));
        info._contentChecksum = query->baValue(2);
        // Reverses toEncoded in setUploadInfo, which stores the URL in its fully encoded form.
        info._url = QUrl::fromEncoded(query->baValue(3), QUrl::TolerantMode);
        info._path = file;
        info._valid = true;
    }
    return info;
}

std::vector<SyncJournalDb::UploadInfo> SyncJournalDb::getUploadInfos()
{
    QMutexLocker locker(&_mutex);
    std::vector<UploadInfo> result;
    // Does not connect: on a journal that is not open the statement cannot be prepared.
    const auto query = _queryManager.get(PreparedSqlQueryManager::AllUploadInfosQuery,
        QByteArrayLiteral("SELECT size, modtime, contentChecksum, path, url FROM uploadinfo"), _db);
    if (!query || !query->exec()) {
        return result;
    }
    while (query->next().hasRow) {
        UploadInfo info;
        info._valid = true;
        info._size = static_cast<qint64>(query->int64Value(0));
        info._modtime = static_cast<qint64>(query->int64Value(1));
        info._contentChecksum = query->baValue(2);
        // The path comes from the row here and pushes the URL to value 4, unlike in getUploadInfo,
        // where the URL is value 3.
        info._path = query->stringValue(3);
        info._url = QUrl::fromEncoded(query->baValue(4), QUrl::TolerantMode);
        result.push_back(std::move(info));
    }
    return result;
}

// Passing an info that is not valid deletes the file's record; a valid one replaces whatever was
// stored for that path.
void SyncJournalDb::setUploadInfo(const QString &file, const UploadInfo &info)
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    if (!info._valid) {
        const auto query = _queryManager.get(PreparedSqlQueryManager::RemoveUploadInfoQuery);
        query->bindValue(1, file);
        query->exec();
        return;
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::WriteUploadInfoQuery,
        QByteArrayLiteral("INSERT OR REPLACE INTO uploadinfo (path, size, modtime, contentChecksum, url) "
                          "VALUES ( ?1 , ?2, ?3 , ?4 , ?5 )"),
        _db);
    if (!query) {
        return;
    }
    query->bindValue(1, file);
    query->bindValue(2, info._size);
    query->bindValue(3, info._modtime);
    query->bindValue(4, info._contentChecksum);
    query->bindValue(5, info._url.toEncoded(QUrl::FullyEncoded));
    query->exec();
}

bool SyncJournalDb::deleteStaleUploadInfos(const QSet<QString> &keep)
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return false;
    }

    SqlQuery query(_db);
    query.prepare("SELECT path FROM uploadinfo");
    if (!query.exec()) {
        return false;
    }
    // Paths are collected first and deleted afterwards, so the table does not change under the
    // running SELECT. If the listing fails, nothing has been deleted.
    QStringList superfluousPaths;
    if (!forEachStaleRow(query, 0, keep, [&superfluousPaths](const QString &path) { superfluousPaths.append(path); })) {
        return false;
    }
    qCDebug(lcDb) << Q_FUNC_INFO << "Keep:" << keep << "Removing Stale:" << superfluousPaths;

    const auto deleteQuery = _queryManager.get(PreparedSqlQueryManager::RemoveUploadInfoQuery);
    // A failed batch is a failed cleanup: the caller must not take the stale rows as gone.
    return deleteBatch(*deleteQuery, superfluousPaths, QStringLiteral("uploadinfo"));
}

SyncJournalDb::DownloadInfo SyncJournalDb::getDownloadInfo(const QString &file)
{
    QMutexLocker locker(&_mutex);
    DownloadInfo info;
    if (!checkConnect()) {
        return info;
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::ReadDownloadInfoQuery,
        QByteArrayLiteral("SELECT tmpfile, etag, errorcount FROM downloadinfo WHERE path=?1"), _db);
    if (!query) {
        return info;
    }
    query->bindValue(1, file);
    if (query->exec() && query->next().hasRow) {
        info = readDownloadInfo(*query);
    }
    return info;
}

// Follows setUploadInfo: an info that is not valid removes the record, a valid one overwrites it.
void SyncJournalDb::setDownloadInfo(const QString &file, const DownloadInfo &info)
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    if (!info._valid) {
        const auto query = _queryManager.get(PreparedSqlQueryManager::RemoveDownloadInfoQuery);
        query->bindValue(1, file);
        query->exec();
        return;
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::WriteDownloadInfoQuery,
        QByteArrayLiteral("INSERT OR REPLACE INTO downloadinfo (path, tmpfile, etag, errorcount) VALUES ( ?1 , ?2, ?3, ?4 )"),
        _db);
    if (!query) {
        return;
    }
    query->bindValue(1, file);
    query->bindValue(2, info._tmpfile);
    query->bindValue(3, info._etag);
    query->bindValue(4, info._errorCount);
    query->exec();
}

// An empty Optional means the table could not be read, an empty map that it has no rows.
Optional<QMap<QString, SyncJournalDb::DownloadInfo>> SyncJournalDb::getDownloadInfos()
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return {};
    }
    SqlQuery query(_db);
    query.prepare("SELECT tmpfile, etag, errorcount, path FROM downloadinfo");
    if (!query.exec()) {
        return {};
    }
    QMap<QString, DownloadInfo> infos;
    while (true) {
        const auto step = query.next();
        // An error in the middle discards the rows read so far, so a partial map is never returned
        // as the full one.
        if (!step.succeeded) {
            return {};
        }
        if (!step.hasRow) {
            return infos;
        }
        infos.insert(query.stringValue(3), readDownloadInfo(query));
    }
}

// Returns the records that were removed from the table, so that the caller can delete their
// temporary files. Records that are still in the table must not be in the result.
QVector<SyncJournalDb::DownloadInfo> SyncJournalDb::getAndDeleteStaleDownloadInfos(const QSet<QString> &keep)
{
    QMutexLocker locker(&_mutex);
    QVector<DownloadInfo> staleInfos;
    if (!checkConnect()) {
        return staleInfos;
    }

    SqlQuery query(_db);
    query.prepare("SELECT tmpfile, etag, errorcount, path FROM downloadinfo");
    if (!query.exec()) {
        return staleInfos;
    }
    // Both lists grow together, so one index means the same row in each. Cutting staleInfos by the
    // number of deleted paths depends on this: with five stale rows and a failure after two, the
    // first two infos remain.
    QStringList superfluousPaths;
    const bool listed = forEachStaleRow(query, 3, keep, [&](const QString &path) {
        superfluousPaths.append(path);
        staleInfos.append(readDownloadInfo(query));
    });
    // Nothing has been deleted yet, so no record may be reported as removed, even if some were
    // already collected.
    if (!listed) {
        return {};
    }

    const auto deleteQuery = _queryManager.get(PreparedSqlQueryManager::RemoveDownloadInfoQuery);
    qsizetype deleted = 0;
    if (!deleteBatch(*deleteQuery, superfluousPaths, QStringLiteral("downloadinfo"), &deleted)) {
        // The rows deleted before the failure are gone: their temporary files must go too.
        qCWarning(lcDb) << "Removing stale download records stopped after" << deleted << "of" << superfluousPaths.size();
        staleInfos.resize(deleted);
    }
    return staleInfos;
}

// Recording the same name again is harmless, because tmpfile is the primary key and OR IGNORE
// skips the second insert.
void SyncJournalDb::recordDownloadTmpFile(const QString &tmpfile)
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::WriteDownloadTmpFileQuery,
        QByteArrayLiteral("INSERT OR IGNORE INTO downloadtmpfiles (tmpfile) VALUES (?1)"), _db);
    if (!query) {
        return;
    }
    query->bindValue(1, tmpfile);
    query->exec();
}

void SyncJournalDb::forgetDownloadTmpFile(const QString &tmpfile)
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    const auto query = _queryManager.get(
        PreparedSqlQueryManager::RemoveDownloadTmpFileQuery, QByteArrayLiteral("DELETE FROM downloadtmpfiles WHERE tmpfile=?1"), _db);
    if (!query) {
        return;
    }
    query->bindValue(1, tmpfile);
    query->exec();
}

// Rewrites the stored paths after a folder went from one place to another; it touches no files.
// Only entries below the folder change, not one equal to from itself.
bool SyncJournalDb::moveDownloadTmpFilesBelow(const QString &from, const QString &to)
{
    QMutexLocker locker(&_mutex);
    if (from == to) {
        return true;
    }
    if (!checkConnect()) {
        return false;
    }
    SqlQuery names(_db);
    // '0' directly follows '/' in ASCII, so the range covers exactly the names starting with from
    // and a slash. With from "a/b" and to "c", "a/b/x" keeps its tail from character 4, "/x", and
    // becomes "c/x", while "a/bc/x" lies outside. Unlike a LIKE pattern, this gives '%' and '_' in
    // names no special meaning.
    names.prepare("UPDATE OR REPLACE downloadtmpfiles SET tmpfile = ?2 || substr(tmpfile, length(?1) + 1) "
                  "WHERE tmpfile > (?1||'/') AND tmpfile < (?1||'0')");
    names.bindValue(1, from);
    names.bindValue(2, to);
    if (!names.exec()) {
        return false;
    }
    // A record and its temporary file sit in one folder; a record of the new place gives way, as its file
    // cannot be there any more.
    SqlQuery records(_db);
    // The tmpfile is changed only if it lies below from as well; any other value is kept by the
    // ELSE branch.
    records.prepare("UPDATE OR REPLACE downloadinfo SET path = ?2 || substr(path, length(?1) + 1), "
                    "tmpfile = CASE WHEN tmpfile > (?1||'/') AND tmpfile < (?1||'0') THEN ?2 || substr(tmpfile, length(?1) + 1) ELSE tmpfile END "
                    "WHERE path > (?1||'/') AND path < (?1||'0')");
    records.bindValue(1, from);
    records.bindValue(2, to);
    return records.exec();
}

// As in getDownloadInfos, an empty Optional is a failed read and an empty list means no names are
// recorded.
Optional<QStringList> SyncJournalDb::downloadTmpFiles()
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return {};
    }
    SqlQuery query(_db);
    query.prepare("SELECT tmpfile FROM downloadtmpfiles");
    if (!query.exec()) {
        return {};
    }
    QStringList files;
    if (!forEachRow(query, [&] { files.append(query.stringValue(0)); })) {
        return {};
    }
    return files;
}

// Gives 0 for a failure as well as for an empty table, so 0 does not prove that there are no
// downloads.
int SyncJournalDb::downloadInfoCount()
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return 0;
    }
    SqlQuery query(_db);
    query.prepare("SELECT count(*) FROM downloadinfo");
    if (!query.exec()) {
        sqlFail(QStringLiteral("Count number of downloadinfo entries failed"), query);
        return 0;
    }
    if (query.next().hasRow) {
        return query.intValue(0);
    }
    return 0;
}

}
