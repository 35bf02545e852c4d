// Writes, reads back and looks up file records through the journal, and does the same with plain
// SQLite prepared statements on the same schema and connection settings, to measure the journal's overhead.

#include "common/journal/pathhash.h"
#include "common/journal/syncjournaldb.h"
#include "syncfileitem/syncfileitem.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace HVX;

namespace {

// Two sides go through the same four phases with the same samples: write all records, read them
// all back, look each up by path and look each up by inode. runJournal does it through
// SyncJournalDb, runPlain through SQLite statements of its own on a schema that the journal
// created. Both prepare their records before the clock starts, check what they read and abort on a
// mismatch, so a printed time stands for work that gave the expected rows. The main function
// alternates the sides on new databases and keeps the fastest time of each phase. A sample's path
// and inode are both unique, so either one finds a single record.
struct Sample
{
    QString path;
    quint64 inode;
};

// Sample 205 is folder5/sub2/file205.txt with inode 1000205. As 100 and 7 have no common factor,
// the files spread over 700 directories once there are that many.
std::vector<Sample> makeSamples(int count)
{
    std::vector<Sample> samples;
    samples.reserve(count);
    for (int i = 0; i < count; ++i) {
        samples.push_back({QStringLiteral("folder%1/sub%2/file%3.txt").arg(i % 100).arg(i % 7).arg(i), quint64(1000000 + i)});
    }
    return samples;
}

// Only path and inode differ between records, so the rows are of nearly equal size. The checksum
// header has the form type:value, which runPlain relies on when it cuts the type off.
SyncJournalFileRecord recordFor(const Sample &sample)
{
    SyncFileItem item(sample.path);
    item._type = CSyncEnums::ItemTypeFile;
    item._modtime = 1700000000;
    item._etag = QStringLiteral("5f1e2d3c4b5a");
    item._fileId = "00000123oc4ab12cd";
    item._size = 4096;
    item._inode = sample.inode;
    item._remotePerm = RemotePermissions::fromServerString(QStringLiteral("WDNVCK"));
    item._checksumHeader = "SHA1:da39a3ee5e6b4b0d3255bfef95601890afd80709";
    return SyncJournalFileRecord::fromSyncFileItem(item);
}

// All values are nanoseconds. The total adds up the phases, and after keepFastest these may come
// from different rounds.
struct Timings
{
    qint64 write = 0;
    qint64 readAll = 0;
    qint64 byPath = 0;
    qint64 byInode = 0;
    qint64 total() const { return write + readAll + byPath + byInode; }
};

Timings runJournal(const QString &path, const std::vector<Sample> &samples)
{
    Timings t;
    SyncJournalDb db(path);
    if (!db.open()) {
        qFatal("cannot open the journal");
    }
    // Built before the timer starts, as in runPlain, so that making the records is not counted as
    // database work.
    std::vector<SyncJournalFileRecord> records;
    records.reserve(samples.size());
    for (const auto &sample : samples) {
        records.push_back(recordFor(sample));
    }

    QElapsedTimer timer;
    timer.start();
    db.commitIfNeededAndStartNewTransaction(QStringLiteral("bench"));
    for (const auto &record : records) {
        if (!db.setFileRecord(record)) {
            qFatal("write failed");
        }
    }
    // The commit belongs to the measured write, as COMMIT does on the plain side.
    db.commit(QStringLiteral("bench"), false);
    t.write = timer.nsecsElapsed();

    timer.restart();
    qsizetype rows = 0;
    // The empty path stands for the whole tree; the row count below checks that every record came
    // back.
    db.getFilesBelowPath(QString(), [&rows](const SyncJournalFileRecord &) { ++rows; });
    t.readAll = timer.nsecsElapsed();
    if (rows != qsizetype(samples.size())) {
        qFatal("read back %lld rows", qlonglong(rows));
    }

    timer.restart();
    for (const auto &sample : samples) {
        // Comparing the inode proves that the lookup found the right record, not just some record.
        if (db.getFileRecord(sample.path).inode() != sample.inode) {
            qFatal("lookup by path failed");
        }
    }
    t.byPath = timer.nsecsElapsed();

    timer.restart();
    for (const auto &sample : samples) {
        if (db.getFileRecordByInode(sample.inode).path() != sample.path) {
            qFatal("lookup by inode failed");
        }
    }
    t.byInode = timer.nsecsElapsed();
    return t;
}

// SQLite calls this for parent_hash(path) in SQL. An SQL NULL arrives as a null pointer and is
// hashed like an empty text.
void parentHashFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    // The length is asked for after the text, because sqlite3_value_text may convert the value and
    // the length has to be that of the converted form.
    sqlite3_result_int64(context, sqlite3_int64(parentHash(text ? text : "", text ? sqlite3_value_bytes(argv[0]) : 0)));
}

// SQLite has three results that are no errors: OK, DONE for a statement that ran to its end, and
// ROW for one with a row ready. Anything else ends the program with SQLite's message.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        qFatal("sqlite: %s", sqlite3_errmsg(db));
    }
}

// The same work as the journal does for one record: the same statements, bindings and column reads.
Timings runPlain(const QString &path, const std::vector<Sample> &samples)
{
    {
        // The journal's own set-up creates the identical schema.
        SyncJournalDb schema(path);
        // The block around it ends this journal's life before the file is opened again below,
        // where the connection asks for exclusive locking.
        schema.open();
    }
    Timings t;
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE this fails if the journal left no file. NOMUTEX drops the
    // connection's own lock, which is fine as long as one thread uses it.
    check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db);
    // Exclusive locking is set before WAL mode is entered, which lets SQLite keep the WAL index in
    // its own memory and do without a shared memory file.
    check(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                           "PRAGMA case_sensitive_like=ON;", nullptr, nullptr, nullptr), db);
    // Registered before the first write, since a connection can only run SQL that names
    // parent_hash once it knows the function. SQLite accepts only functions marked deterministic
    // in indexes on expressions.
    sqlite3_create_function(db, "parent_hash", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &parentHashFunction, nullptr, nullptr);
    check(sqlite3_exec(db, "INSERT OR IGNORE INTO checksumtype (name) VALUES ('SHA1')", nullptr, nullptr, nullptr), db);

    const QByteArray select = SyncJournalFileRecord::query();
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(db,
              "INSERT OR REPLACE INTO metadata (phash, path, inode, modtime, type, md5, fileid, remotePerm, filesize, "
              "ignoredChildrenRemote, contentChecksum, contentChecksumTypeId, hasDirtyPlaceholder) "
              "VALUES (?1 , ?2, ?3 , ?4 , ?5 , ?6 , ?7,  ?8 , ?9 , ?10, ?11, ?12, ?13);",
              -1, &insert, nullptr), db);
    sqlite3_stmt *all = nullptr;
    // The added slash sorts a directory right before its contents. By path alone, a-b would come
    // between a and a/b, as '-' is smaller than '/'; with it the order is a-b/, a/, a/b/.
    check(sqlite3_prepare_v2(db, QByteArray(select + "ORDER BY path||'/' ASC").constData(), -1, &all, nullptr), db);
    sqlite3_stmt *byPath = nullptr;
    check(sqlite3_prepare_v2(db, QByteArray(select + "WHERE phash=?1").constData(), -1, &byPath, nullptr), db);
    sqlite3_stmt *byInode = nullptr;
    check(sqlite3_prepare_v2(db, QByteArray(select + "WHERE inode=?1").constData(), -1, &byInode, nullptr), db);

    const auto readRow = [](sqlite3_stmt *stmt) {
        // The columns the journal reads of a row, converted the same way.
        QString path = QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
        quint64 inode = sqlite3_column_int64(stmt, 1);
        // These copies are thrown away; they are made because their cost is part of reading a
        // record.
        for (int column : {4, 5, 6, 9}) {
            QByteArray bytes(static_cast<const char *>(sqlite3_column_blob(stmt, column)), sqlite3_column_bytes(stmt, column));
            Q_UNUSED(bytes);
        }
        // The values are not used, but leaving the calls out would make the plain side do less
        // work per row.
        sqlite3_column_int64(stmt, 2);
        sqlite3_column_int(stmt, 3);
        sqlite3_column_int64(stmt, 7);
        sqlite3_column_int(stmt, 8);
        sqlite3_column_int(stmt, 10);
        return std::make_pair(path, inode);
    };

    std::vector<SyncJournalFileRecord> records;
    records.reserve(samples.size());
    for (const auto &sample : samples) {
        records.push_back(recordFor(sample));
    }

    QElapsedTimer timer;
    timer.start();
    // Without an explicit transaction SQLite would commit after every single insert.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (const auto &record : records) {
        // The conversions to bytes stand inside the timed loop, so the write time includes them.
        const QByteArray pathBytes = record.path().toUtf8();
        const QByteArray etag = record.etag().toUtf8();
        const QByteArray perm = record.remotePerm().toDbValue();
        // For "SHA1:da39..." the colon is at 4, so the value starts at 5. Without a colon indexOf
        // gives -1 and the whole text is kept.
        const QByteArray checksum = record.checksumHeader().mid(record.checksumHeader().indexOf(':') + 1);
        // A statement that has been stepped must be reset before it takes new values. The reset
        // keeps the old bindings, so they are cleared separately.
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        sqlite3_bind_int64(insert, 1, pathHash(pathBytes));
        // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the byte array may go
        // away before the statement runs.
        sqlite3_bind_text(insert, 2, pathBytes.constData(), pathBytes.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, sqlite3_int64(record.inode()));
        sqlite3_bind_int64(insert, 4, record.modtime());
        sqlite3_bind_int(insert, 5, record.type());
        sqlite3_bind_text(insert, 6, etag.constData(), etag.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 7, record.fileId().constData(), record.fileId().size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 8, perm.constData(), perm.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 9, record.size());
        sqlite3_bind_int(insert, 10, record.serverHasIgnoredFiles());
        sqlite3_bind_text(insert, 11, checksum.constData(), checksum.size(), SQLITE_TRANSIENT);
        // A constant is enough here, as all records carry the same checksum type.
        sqlite3_bind_int(insert, 12, 1);
        sqlite3_bind_int(insert, 13, record.hasDirtyPlaceholder());
        check(sqlite3_step(insert), db);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    t.write = timer.nsecsElapsed();

    timer.restart();
    size_t rows = 0;
    // An error ends this loop just like the last row does; the row count below catches it.
    while (sqlite3_step(all) == SQLITE_ROW) {
        readRow(all);
        ++rows;
    }
    t.readAll = timer.nsecsElapsed();
    if (rows != samples.size()) {
        qFatal("plain read back %zu rows", rows);
    }

    timer.restart();
    for (const auto &sample : samples) {
        sqlite3_reset(byPath);
        sqlite3_clear_bindings(byPath);
        sqlite3_bind_int64(byPath, 1, pathHash(sample.path));
        // The row is read only if the step gave one, as the right side of || is skipped otherwise.
        if (sqlite3_step(byPath) != SQLITE_ROW || readRow(byPath).second != sample.inode) {
            qFatal("plain lookup by path failed");
        }
    }
    t.byPath = timer.nsecsElapsed();

    timer.restart();
    for (const auto &sample : samples) {
        sqlite3_reset(byInode);
        sqlite3_clear_bindings(byInode);
        sqlite3_bind_int64(byInode, 1, sqlite3_int64(sample.inode));
        if (sqlite3_step(byInode) != SQLITE_ROW || readRow(byInode).first != sample.path) {
            qFatal("plain lookup by inode failed");
        }
    }
    t.byInode = timer.nsecsElapsed();

    // sqlite3_close refuses to close a connection that still has unfinalized statements, so they
    // go first.
    for (auto *stmt : {insert, all, byPath, byInode}) {
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return t;
}

// A ratio above 1 means that the journal is slower: 150 ms against 100 ms gives 1.50x.
void printRow(const char *what, qint64 journal, qint64 plain)
{
    std::printf("%-22s %10.1f ms %10.1f ms %8.2fx\n", what, journal / 1e6, plain / 1e6, double(journal) / double(plain));
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    // The journal logs every record write at info level; measure the database work, not the log.
    QLoggingCategory::setFilterRules(QStringLiteral("sync.*.info=false"));

    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    const auto samples = makeSamples(count);
    // Alternating rounds on fresh files; the fastest round of each phase is the least disturbed by the machine.
    Timings plain, journal;
    // The first round is taken as it is: the timings start at 0, and a minimum with 0 would stay 0
    // for good.
    const auto keepFastest = [](Timings &best, const Timings &round, bool first) {
        best.write = first ? round.write : std::min(best.write, round.write);
        best.readAll = first ? round.readAll : std::min(best.readAll, round.readAll);
        best.byPath = first ? round.byPath : std::min(best.byPath, round.byPath);
        best.byInode = first ? round.byInode : std::min(best.byInode, round.byInode);
    };
    for (int round = 0; round < rounds; ++round) {
        // Each round gets its own directory, deleted at its end, and each side its own file in it,
        // so no side meets rows of an earlier run.
        QTemporaryDir dir;
        // Which side runs first alternates, so that neither always meets the other's write-back.
        const auto runPlainRound = [&] { keepFastest(plain, runPlain(dir.filePath(QStringLiteral("plain.db")), samples), round == 0); };
        const auto runJournalRound = [&] {
            keepFastest(journal, runJournal(dir.filePath(QStringLiteral(".sync_journal.db")), samples), round == 0);
        };
        // With the default 5 rounds the plain side starts rounds 0, 2 and 4, the journal rounds 1
        // and 3.
        if (round % 2 == 0) {
            runPlainRound();
            runJournalRound();
        } else {
            runJournalRound();
            runPlainRound();
        }
    }

    std::printf("%d file records, fastest of %d rounds   journal        plain    ratio\n", count, rounds);
    printRow("write (1 transaction)", journal.write, plain.write);
    printRow("read back all", journal.readAll, plain.readAll);
    printRow("look up by path", journal.byPath, plain.byPath);
    printRow("look up by inode", journal.byInode, plain.byInode);
    printRow("total", journal.total(), plain.total());
    return 0;
}
