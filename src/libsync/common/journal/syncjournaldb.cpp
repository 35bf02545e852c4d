/*
 * Opens, sets up and closes the sync journal, an SQLite database, and tracks its one running
 * transaction. open() takes _mutex and goes through checkConnect(), which opens the file, turns
 * away foreign databases, applies the settings, brings the tables up to date and prepares
 * statements. A failing statement goes to sqlFail(), which commits, closes the connection and
 * returns false, so that a later checkConnect() starts afresh. After close(), checkConnect()
 * refuses until allowReopen() is called.
 */
#include "common/journal/syncjournaldb.h"

#include "common/asserts/asserts.h"
#include "common/halsql/sqliteresult.h"
#include "common/halsql/sqlquery.h"
#include "common/journal/pathhash.h"
#include "common/utility/utility.h"
#include "common/filesystembase/filesystembase.h"
#include "platform/files.h"
#include "version/version.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

#include <sqlite3.h>

namespace HVX {

namespace {
    Q_LOGGING_CATEGORY(lcDb, "sync.database", QtInfoMsg)

    constexpr const char *sideFileSuffixes[] = {"-wal", "-shm", "-journal"};

    // makeDbName() builds names from these two parts and isJournalFileName() recognises them by
    // the same parts, so a change here also decides which existing files count as journals.
    const QString journalNamePrefix = QStringLiteral(".sync_");
    const QString journalNameSuffix = QStringLiteral(".db");

    bool isJournalFileName(const QString &dbFilePath)
    {
        const QString fileName = QFileInfo(dbFilePath).fileName();
        // The name must have something between the two parts: ".sync_a.db" passes with 10
        // characters, ".sync_.db" with 9 does not.
        return fileName.size() > journalNamePrefix.size() + journalNameSuffix.size() && fileName.startsWith(journalNamePrefix)
            && fileName.endsWith(journalNameSuffix);
    }

    // parent_hash(path): the path hash of everything before the last "/", so that a child's
    // parent_hash equals its parent directory's phash.
    void parentHashFunction(sqlite3_context *context, int, sqlite3_value **argv)
    {
        // The text is fetched before its length, because fetching may convert the value to UTF-8
        // and the length must count those bytes. A NULL argument is hashed as an empty path.
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        const int length = text ? sqlite3_value_bytes(argv[0]) : 0;
        sqlite3_result_int64(context, static_cast<sqlite3_int64>(parentHash(text ? text : "", length)));
    }
}

// The journal mode is settled here from the file system of the path; the database itself is opened
// only by checkConnect().
SyncJournalDb::SyncJournalDb(const QString &dbFilePath, QObject *parent)
    : QObject(parent)
    , _dbFile(dbFilePath)
    , _journalMode(defaultJournalMode(dbFilePath))
{
}

SyncJournalDb::~SyncJournalDb()
{
    close();
}

QByteArray SyncJournalDb::defaultJournalMode(const QString &dbPath)
{
    const QString fileSystem = FileSystem::fileSystemForPath(dbPath);
    qCInfo(lcDb) << "Detected filesystem" << fileSystem << "for" << dbPath;
    // The comparison is case-sensitive and finds the letters anywhere in the name, as in "FAT32"
    // or "exFAT".
    if (fileSystem.contains(QLatin1String("FAT"))) {
        qCInfo(lcDb) << "Filesystem contains FAT - using DELETE journal mode";
        return QByteArrayLiteral("DELETE");
    }
    return QByteArrayLiteral("WAL");
}

// Returns the bare file name, ".sync_a1.db" for the name "a1", even when the folder cannot be
// written; that case only leaves a warning in the log.
QString SyncJournalDb::makeDbName(const QString &localPath, const QString &name)
{
    const QString journalFileName = journalNamePrefix + name + journalNameSuffix;
    QFile file(QDir(localPath).filePath(journalFileName));
    if (!file.exists()) {
        // Proves that the folder can take the file.
        if (file.open(QIODevice::ReadWrite)) {
            file.close();
            file.remove();
        } else {
            qCWarning(lcDb) << "Could not find a writable database path" << file.fileName() << file.errorString();
        }
    }
    return journalFileName;
}

SqlDatabase::BrokenFile SyncJournalDb::brokenFileHandling(const QString &dbFilePath)
{
    return isJournalFileName(dbFilePath) ? SqlDatabase::BrokenFile::MoveAside : SqlDatabase::BrokenFile::Keep;
}

bool SyncJournalDb::dbIsTooNewForClient(const QString &dbFilePath)
{
    SqlDatabase db;
    if (!db.openReadOnly(dbFilePath)) {
        // A file that cannot be opened counts as not too new, as does one whose version table
        // cannot be read, so false is no proof that the journal is usable.
        return false;
    }
    bool tooNew = false;
    {
        SqlQuery query(db);
        if (query.prepare("SELECT major, minor, patch FROM version;", /*allow_failure=*/true) == 0 && query.next().hasRow) {
            const auto &clientVersion = Version::versionWithBuildNumber();
            const int clientMajor = clientVersion.segmentCount() > 0 ? clientVersion.majorVersion() : 0;
            // Only the major number decides: for a client 4.1, a journal written by 4.9 is
            // accepted and one written by 5.0 is too new.
            tooNew = query.intValue(0) > clientMajor;
        }
    }
    db.close();
    return tooNew;
}

QString SyncJournalDb::databaseFilePath() const
{
    return _dbFile;
}

bool SyncJournalDb::exists()
{
    QMutexLocker locker(&_mutex);
    return !_dbFile.isEmpty() && QFile::exists(_dbFile);
}

bool SyncJournalDb::open()
{
    QMutexLocker locker(&_mutex);
    return checkConnect();
}

bool SyncJournalDb::isOpen() const
{
    QMutexLocker locker(&_mutex);
    return _db.isOpen();
}

QString SyncJournalDb::lastError() const
{
    QMutexLocker locker(&_mutex);
    return _lastError;
}

void SyncJournalDb::closeConnection()
{
    _db.close();
    // The transaction ends with the connection; a flag left set would keep the next one from starting.
    _transaction = 0;
    // These ids describe the files of the connection just closed. _fileVolume is not reset,
    // because checkConnect() needs it to notice that the journal's drive is gone.
    _fileId.reset();
    _walId.reset();
}

void SyncJournalDb::close()
{
    QMutexLocker locker(&_mutex);
    qCInfo(lcDb) << "Closing DB" << _dbFile;
    // The commit has to come before the connection closes, since SQLite rolls back a transaction
    // that is still open then.
    commitTransaction();
    closeConnection();
    clearEtagStorageFilter();
    _metadataTableIsEmpty = false;
    // From here on checkConnect() fails, so a late caller cannot open the file again by accident.
    _closed = true;
}

void SyncJournalDb::allowReopen()
{
    _closed = false;
}

// True means that the connection was closed because its file is no longer the one at the path. The
// file there now is opened by the next checkConnect(), not here.
bool SyncJournalDb::reopenIfReplaced()
{
    QMutexLocker locker(&_mutex);
    if (!_db.isOpen() || !_fileId || PlatformLayer::Files::fileId(FileSystem::toFilesystemPath(_dbFile)) == _fileId) {
        return false;
    }
    qCInfo(lcDb) << "The journal" << _dbFile << "is not the file of the open connection any more: opening the one at the path";
    // A log of the old file that the close leaves at the path would be read into the file there.
    const QString wal = _dbFile + QStringLiteral("-wal");
    // The comparison must come before closeConnection(), which resets _walId. A log with another
    // id is not the old connection's and is left where it is.
    const bool oldWalAtPath = _walId && PlatformLayer::Files::fileId(FileSystem::toFilesystemPath(wal)) == _walId;
    commitTransaction();
    closeConnection();
    if (oldWalAtPath && QFile::exists(wal) && !QFile::remove(wal)) {
        qCWarning(lcDb) << "Could not remove the log of the old journal" << wal;
    }
    clearEtagStorageFilter();
    // Checksum type ids are those of the other database.
    _checksumTypeCache.clear();
    _metadataTableIsEmpty = false;
    return true;
}

bool SyncJournalDb::sqlFail(const QString &log, const SqlQuery &query)
{
    // Tries to keep the work done before the failing statement, which closing without a commit
    // would roll back.
    commitTransaction();
    qCWarning(lcDb) << "SQL Error" << log << query.error();
    _lastError = query.error();
    closeConnection();
    // A read-only, full, busy or damaged file is the world outside, not a fault of the journal's statements.
    if (!SqliteResult::isExternalCondition(query.errorId())) {
        HV_ASSERT(false);
    }
    return false;
}

void SyncJournalDb::startTransaction()
{
    if (_transaction == 0) {
        if (!_db.transaction()) {
            qCWarning(lcDb) << "ERROR starting transaction:" << _db.error();
            // _transaction stays 0, so a later call tries again; until then SQLite commits each
            // statement by itself.
            return;
        }
        _transaction = 1;
    } else {
        qCDebug(lcDb) << "Database Transaction is running, not starting another one!";
    }
}

void SyncJournalDb::commitTransaction()
{
    if (_transaction == 1) {
        if (!_db.commit()) {
            qCWarning(lcDb) << "ERROR committing to the database:" << _db.error();
            // The flag stays at 1, because after a busy answer the transaction is still open in
            // SQLite, and a later commit can try again.
            return;
        }
        _transaction = 0;
    } else {
        qCDebug(lcDb) << "No database Transaction to commit";
    }
}

// Takes no lock itself: checkConnect() calls it with _mutex already held by open(), while commit()
// takes the mutex first.
void SyncJournalDb::commitInternal(const QString &context, bool startTrans)
{
    qCDebug(lcDb) << "Transaction commit" << context << (startTrans ? "and starting new transaction" : "");
    commitTransaction();
    if (startTrans) {
        startTransaction();
    }
}

void SyncJournalDb::commit(const QString &context, bool startTrans)
{
    QMutexLocker locker(&_mutex);
    commitInternal(context, startTrans);
}

void SyncJournalDb::commitIfNeededAndStartNewTransaction(const QString &context)
{
    QMutexLocker locker(&_mutex);
    if (_transaction == 1) {
        commitInternal(context, true);
    } else {
        // With nothing to commit, a transaction is still started, so the caller's next writes are
        // grouped in either case.
        startTransaction();
    }
}

void SyncJournalDb::walCheckpoint()
{
    QElapsedTimer timer;
    timer.start();
    SqlQuery query(_db);
    query.prepare("PRAGMA wal_checkpoint(FULL);");
    if (query.exec() && query.next().succeeded) {
        qCDebug(lcDb) << "took" << timer.elapsed() << "msec";
    }
}

void SyncJournalDb::clearEtagStorageFilter()
{
    _etagStorageFilter.clear();
}

int SyncJournalDb::getFileRecordCount()
{
    SqlQuery query(_db);
    query.prepare("SELECT COUNT(*) FROM metadata");
    if (query.exec() && query.next().hasRow) {
        return query.intValue(0);
    }
    // Keeps a failed count apart from an empty table: checkConnect() sets _metadataTableIsEmpty
    // only for exactly 0.
    return -1;
}

// Opens and sets up the journal on first use; while the connection is open it returns at once.
// Expects _mutex to be held. The order of the steps matters: the foreign-schema test precedes any
// write, the settings precede the transaction, and parent_hash is registered before the tables and
// indexes are made.
bool SyncJournalDb::checkConnect(std::source_location caller)
{
    if (_closed) {
        qCWarning(lcDb) << caller.function_name() << "after the db was closed";
        return false;
    }
    if (_db.isOpen()) {
        return true;
    }
    if (_dbFile.isEmpty()) {
        qCWarning(lcDb) << "Database filename" << _dbFile << "is empty";
        return false;
    }

    const bool fileExists = QFileInfo::exists(_dbFile);
    if (!fileExists && _fileVolume) {
        // An empty mount point where the journal's drive was: a journal made there would take the drive's place.
        const auto folder = PlatformLayer::Files::fileId(FileSystem::toFilesystemPath(QFileInfo(_dbFile).absolutePath()));
        // The volume is known only after an earlier open by this object, so a first open is not
        // held back; nor is one whose folder id cannot be read.
        if (folder && folder->volume != *_fileVolume) {
            qCWarning(lcDb) << "Not making the journal" << _dbFile << ": its folder is on another drive than the journal was";
            _lastError = tr("The drive of the journal is not there");
            return false;
        }
    }
    // A file at another path without a journal's tables is new only when this journal made it (a retry in
    // another journal mode finds it made); one that was there already may be the user's.
    if (!fileExists) {
        _madeFile = true;
    }
    const bool mayBeNew = _madeFile || isJournalFileName(_dbFile);
    // Runs the quick check and replaces a broken file of our own.
    if (!_db.openOrCreateReadWrite(_dbFile, brokenFileHandling(_dbFile))) {
        qCWarning(lcDb) << "Error opening the db:" << _db.error();
        _lastError = _db.error();
        return false;
    }
    // Remembers which file this connection has open, so that reopenIfReplaced() can tell when
    // another one has taken its path.
    _fileId = PlatformLayer::Files::fileId(FileSystem::toFilesystemPath(_dbFile));
    if (!_fileId) {
        qCWarning(lcDb) << "Database file" << _dbFile << "does not exist";
        _lastError = tr("The file does not exist");
        closeConnection();
        return false;
    }
    _fileVolume = _fileId->volume;
    // Nothing is written before this: another program's database stays exactly as it was.
    if (const QString foreign = foreignSchema(mayBeNew); !foreign.isEmpty()) {
        qCWarning(lcDb) << "Not opening" << _dbFile << ":" << foreign;
        _lastError = foreign;
        closeConnection();
        return false;
    }

    {
        // A SELECT or PRAGMA only runs when it is stepped.
        SqlQuery pragma(_db);
        // next() runs the statement and leaves its first row current, which is why stringValue(0)
        // can be logged after a call. On failure sqlFail() has already closed the connection, and
        // the caller only returns false. Each prepare() finalizes the statement before it.
        const auto runSetting = [&](const QByteArray &sql, const QString &context) {
            pragma.prepare(sql);
            return pragma.exec() && pragma.next().succeeded ? true : sqlFail(context, pragma);
        };

        if (!runSetting("SELECT sqlite_version();", QStringLiteral("SELECT sqlite_version()"))) {
            return false;
        }
        qCInfo(lcDb) << "sqlite3 version" << pragma.stringValue(0);

        // SQLite then keeps its file locks after a transaction instead of releasing them, so other
        // connections can be shut out for as long as the journal is open.
        if (!runSetting("PRAGMA locking_mode=EXCLUSIVE;", QStringLiteral("Set PRAGMA locking_mode"))) {
            return false;
        }
        qCInfo(lcDb) << "sqlite3 locking_mode=" << pragma.stringValue(0);

        // Must run before startTransaction(), because SQLite cannot switch to or from WAL inside a
        // transaction.
        if (!runSetting("PRAGMA journal_mode=" + _journalMode + ";", QStringLiteral("Set PRAGMA journal_mode"))) {
            return false;
        }
        qCInfo(lcDb) << "sqlite3 journal_mode=" << pragma.stringValue(0);

        // With WAL, NORMAL keeps the database consistent, though a power cut may undo the last
        // commits. With a rollback journal, NORMAL could leave a damaged file after a power cut,
        // hence FULL.
        const QByteArray synchronousLevel =
            _journalMode.compare("wal", Qt::CaseInsensitive) == 0 ? QByteArrayLiteral("NORMAL") : QByteArrayLiteral("FULL");
        if (!runSetting("PRAGMA synchronous = " + synchronousLevel + ";", QStringLiteral("Set PRAGMA synchronous"))) {
            return false;
        }
        qCInfo(lcDb) << "sqlite3 synchronous=" << synchronousLevel;

        // By default LIKE ignores the case of ASCII letters, so a pattern for "docs/" would also
        // find "Docs/".
        if (!runSetting("PRAGMA case_sensitive_like = ON;", QStringLiteral("Set PRAGMA case_sensitivity"))) {
            return false;
        }
    }

    {
        // The parent index is built again from the function registered below.
        SqlQuery dropIndex(_db);
        dropIndex.prepare("DROP INDEX IF EXISTS metadata_parent;");
        if (!dropIndex.exec()) {
            return sqlFail(QStringLiteral("updateMetadataTableStructure: remove index metadata_parent"), dropIndex);
        }
    }

    // SQLite keeps functions per connection, so this is needed after each open.
    // SQLITE_DETERMINISTIC is required for a function used in an index.
    sqlite3_create_function(_db.sqliteDb(), "parent_hash", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        &parentHashFunction, nullptr, nullptr);

    startTransaction();

    bool retryInDeleteMode = false;
    if (!createTables(&retryInDeleteMode)) {
        // The retry runs this whole function again; it gets past the isOpen() test above only when
        // the connection has been closed by then.
        return retryInDeleteMode ? checkConnect(caller) : false;
    }

    bool forceRemoteDiscovery = false;
    if (!updateVersionRow(&forceRemoteDiscovery)) {
        return false;
    }

    commitInternal(QStringLiteral("checkConnect"));

    bool structureUpdated = updateDatabaseStructure();
    if (!structureUpdated) {
        qCWarning(lcDb) << "Failed to update the database structure!";
        // A failure that closed the connection ends the setup here. Otherwise the remaining steps
        // still run, but the result at the end is false.
        if (!_db.isOpen()) {
            return false;
        }
    }

    // The wish noted by updateVersionRow() is carried out only now, after the structure update has
    // been tried.
    if (forceRemoteDiscovery) {
        forceRemoteDiscoveryNextSyncLocked();
    }

    if (!prepareConnectionStatements()) {
        return false;
    }

    // The explicit false leaves no new transaction running once the setup is done.
    commitInternal(QStringLiteral("checkConnect End"), false);

    _metadataTableIsEmpty = getFileRecordCount() == 0;
    _lastError.clear();
    // Read at the end because in WAL mode the writes above have created the log by now;
    // reopenIfReplaced() compares against this id.
    _walId = PlatformLayer::Files::fileId(FileSystem::toFilesystemPath(_dbFile + QStringLiteral("-wal")));

    FileSystem::setFileHidden(_dbFile, true);
    for (const char *suffix : sideFileSuffixes) {
        FileSystem::setFileHidden(_dbFile + QLatin1String(suffix), true);
    }

    return structureUpdated;
}

// Preparing these while the journal opens makes a statement that does not fit the tables fail here
// instead of at its first use.
bool SyncJournalDb::prepareConnectionStatements()
{
    struct Statement
    {
        PreparedSqlQueryManager::Key key;
        QByteArray sql;
        const char *context;
    };
    QByteArray readBlacklistEntry = QByteArrayLiteral(
        "SELECT lastTryEtag, lastTryModtime, retrycount, errorstring, lastTryTime, ignoreDuration, renameTarget, "
        "errorCategory, requestId FROM blacklist WHERE path=?1");
    if (Utility::fsCasePreserving()) {
        // An entry stored as "Docs/A" is then found as "docs/a" too. NOCASE folds ASCII letters
        // only, so names that differ in the case of an accented letter stay different.
        readBlacklistEntry += " COLLATE NOCASE";
    }
    const Statement statements[] = {
        {PreparedSqlQueryManager::RemoveDownloadInfoQuery, QByteArrayLiteral("DELETE FROM downloadinfo WHERE path=?1"),
            "prepare _deleteDownloadInfoQuery"},
        {PreparedSqlQueryManager::RemoveUploadInfoQuery, QByteArrayLiteral("DELETE FROM uploadinfo WHERE path=?1"),
            "prepare _deleteUploadInfoQuery"},
        {PreparedSqlQueryManager::ReadBlacklistEntryQuery, readBlacklistEntry, "prepare _getErrorBlacklistQuery"},
    };
    for (const auto &statement : statements) {
        const auto query = _queryManager.get(statement.key, statement.sql, _db);
        if (!query) {
            return sqlFail(QString::fromLatin1(statement.context), *query);
        }
    }
    return true;
}

}
