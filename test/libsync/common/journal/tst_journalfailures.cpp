#include "common/halsql/sqldatabase.h"
#include "common/journal/syncjournaldb.h"
#include "syncfileitem/syncfileitem.h"

#include "journaltestutils.h"
#include "support/readonlyfile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace HVX;
using HVX::Test::RawDb;

namespace {
SyncJournalFileRecord fileRecord(const QString &path)
{
    SyncFileItem item(path);
    item._type = CSyncEnums::ItemTypeFile;
    item._etag = QStringLiteral("e");
    item._modtime = 1;
    return SyncJournalFileRecord::fromSyncFileItem(item);
}

SyncJournalDb::DownloadInfo downloadInfo(const QString &tmpFile)
{
    SyncJournalDb::DownloadInfo info;
    info._tmpfile = tmpFile;
    info._etag = "e";
    info._valid = true;
    return info;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a file of random bytes, the same ones each time.
bool writeRandomBytes(const QString &path)
{
    QRandomGenerator random(4711);
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / sizeof(quint32));
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

enum class Damage { PagesAfterTheSchema, Truncated, RandomBytes };

// Damages a journal of many records: every page after the first, so that the schema still reads and the
// consistency check fails; its end, which SQLite finds already when it prepares the check; or all of it.
bool damage(const QString &path, Damage how)
{
    switch (how) {
    case Damage::PagesAfterTheSchema: {
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite) || f.size() <= 8 * 4096 || !f.seek(4096)) {
            return false;
        }
        return f.write(QByteArray(f.size() - 4096, '\x77')) == f.size() - 4096;
    }
    case Damage::Truncated:
        return QFile::resize(path, 50000);
    case Damage::RandomBytes:
        return writeRandomBytes(path);
    }
    return false;
}

QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The copies of a broken journal kept beside it, its side files left out.
QStringList brokenCopies(const QString &path)
{
    const QFileInfo info(path);
    const QRegularExpression copyName(QStringLiteral("^%1\\.broken-\\d{8}-\\d{6}$").arg(QRegularExpression::escape(info.fileName())));
    QStringList copies;
    for (const QString &name : info.dir().entryList(QDir::Files | QDir::Hidden)) {
        if (copyName.match(name).hasMatch()) {
            copies.append(info.dir().filePath(name));
        }
    }
    return copies;
}

const QRegularExpression brokenJournalMovedAside(QStringLiteral("^Consistency check failed, broken db .* moved aside to .* and started anew$"));

// Collects the assertion reports logged while it lives: a file outside the client's control is no
// programming error. (An ENFORCE would end the test at once.)
class AssertionLog
{
public:
    AssertionLog() { _previous = qInstallMessageHandler(&AssertionLog::handle); }
    ~AssertionLog() { qInstallMessageHandler(_previous); }
    static QStringList &reports()
    {
        static QStringList lines;
        return lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.contains(QLatin1String("ASSERT")) || message.contains(QLatin1String("ENFORCE"))) {
            reports().append(message);
        }
        if (type >= QtCriticalMsg) {
            fprintf(stderr, "%s: %s\n", context.category, qPrintable(message));
        }
    }
    static inline QtMessageHandler _previous = nullptr;
};
}

class TestJournalFailures : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    int _counter = 0;

    QString newDbPath() { return _dir.filePath(QStringLiteral("j%1.db").arg(++_counter)); }

    // A path with the journal's own file name, in a folder of its own.
    QString newJournalPath()
    {
        const QString folder = _dir.filePath(QStringLiteral("folder%1").arg(++_counter));
        if (!QDir().mkpath(folder)) {
            return {};
        }
        return QDir(folder).filePath(SyncJournalDb::makeDbName(folder, QStringLiteral("journal")));
    }

    // A journal file at the path holding a record for each path.
    static bool writeJournal(const QString &path, const QStringList &paths)
    {
        SyncJournalDb db(path);
        for (const QString &file : paths) {
            if (!db.setFileRecord(fileRecord(file))) {
                return false;
            }
        }
        db.commit(QStringLiteral("test"), false);
        return true;
    }

    // A new journal file at the journal's own name holding a record for each path.
    QString newJournal(const QStringList &paths)
    {
        const QString path = newJournalPath();
        return !path.isEmpty() && writeJournal(path, paths) ? path : QString();
    }

    static QStringList manyPaths()
    {
        QStringList paths;
        for (int i = 0; i < 500; ++i) {
            paths.append(QStringLiteral("dir/file%1").arg(i));
        }
        return paths;
    }

private Q_SLOTS:
    void initTestCase() { SqlDatabase::setBusyTimeoutForTesting(0); }

    void corruptedJournalIsReplaced()
    {
        const QString path = newJournal(manyPaths());
        QVERIFY(!path.isEmpty());
        QVERIFY(damage(path, Damage::PagesAfterTheSchema));
        // A stale rollback journal next to it must not be played into the new file.
        QFile stale(path + QStringLiteral("-journal"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(2048, '\x33'));
        stale.close();

        const QByteArray broken = readAll(path);
        QTest::ignoreMessage(QtWarningMsg, brokenJournalMovedAside);
        SyncJournalDb db(path);
        QVERIFY(db.open());
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")) || readAll(path + QStringLiteral("-journal")) != QByteArray(2048, '\x33'));
        const QStringList copies = brokenCopies(path);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readAll(copies.first()), broken);
        QVERIFY(!db.getFileRecord(QStringLiteral("dir/file1")).isValid());
        QVERIFY(db.setFileRecord(fileRecord(QStringLiteral("new"))));
        QVERIFY(db.getFileRecord(QStringLiteral("new")).isValid());
    }

    // A valid SQLite file that is not a journal is another program's: the open fails with the reason, and not
    // one byte of it changes, no side file appears.
    void foreignDatabaseIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QString>("reason");
        QTest::newRow("metadata of another schema") << QByteArray("CREATE TABLE metadata(x); INSERT INTO metadata VALUES (1);")
                                                   << QStringLiteral("its table \"metadata\" lacks the columns phash, path, inode, modtime, type, md5");
        QTest::newRow("other tables only") << QByteArray("CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT);")
                                           << QStringLiteral("it has no table \"metadata\"");
        QTest::newRow("a journal table of another schema")
            << QByteArray("CREATE TABLE metadata(phash INTEGER(8),path VARCHAR(4096),inode INTEGER,modtime INTEGER(8),type INTEGER,md5 VARCHAR(32));"
                          "CREATE TABLE blacklist(x);")
            << QStringLiteral("its table \"blacklist\" lacks the columns path, lastTryEtag, lastTryModtime, retrycount, errorstring");
    }

    void foreignDatabaseIsLeftAlone()
    {
        QFETCH(QByteArray, schema);
        QFETCH(QString, reason);
        const QString path = newDbPath();
        {
            RawDb raw(path);
            QVERIFY(raw.exec(schema));
        }
        const QByteArray before = readAll(path);
        AssertionLog assertions;
        {
            SyncJournalDb db(path);
            QVERIFY(!db.open());
            QCOMPARE(db.lastError(), QStringLiteral("The database is not a sync journal: ") + reason);
            QVERIFY(!db.setFileRecord(fileRecord(QStringLiteral("x"))));
            QVERIFY(!db.getFileRecord(QStringLiteral("x")).isValid());
        }
        QCOMPARE(AssertionLog::reports(), QStringList());
        QCOMPARE(readAll(path), before);
        for (const char *suffix : {"-wal", "-shm", "-journal"}) {
            QVERIFY2(!QFile::exists(path + QLatin1String(suffix)), suffix);
        }
    }

    // A journal the client may not write is an outside condition: a failed open that says so, no assertion.
    void readOnlyJournalFailsWithoutAssertion()
    {
        const QString path = newJournal({QStringLiteral("kept")});
        QVERIFY(!path.isEmpty());
        const QByteArray before = readAll(path);
        Test::ReadOnlyFile readOnly(path);
        if (!readOnly.isReadOnly()) {
            QSKIP("This machine cannot make a file read-only for this process");
        }
        AssertionLog assertions;
        {
            SyncJournalDb db(path);
            QVERIFY(!db.open());
            QCOMPARE(db.lastError(), QStringLiteral("attempt to write a readonly database"));
        }
        QCOMPARE(AssertionLog::reports(), QStringList());
        QCOMPARE(readAll(path), before);
    }

    // SQLite finds a truncated file damaged already when it prepares the consistency check, and cannot read
    // one of random bytes as a database at all: either is broken like one whose check fails. It is kept
    // beside the journal, and a new journal takes its place.
    void brokenJournalIsKeptAsideAndReplaced_data()
    {
        QTest::addColumn<bool>("truncated");
        QTest::newRow("truncated") << true;
        QTest::newRow("random bytes") << false;
    }
    void brokenJournalIsKeptAsideAndReplaced()
    {
        QFETCH(bool, truncated);
        const QString path = newJournal(manyPaths());
        QVERIFY(!path.isEmpty());
        QVERIFY(damage(path, truncated ? Damage::Truncated : Damage::RandomBytes));
        const QByteArray broken = readAll(path);
        QTest::ignoreMessage(QtWarningMsg, brokenJournalMovedAside);
        {
            SyncJournalDb db(path);
            QVERIFY2(db.open(), qPrintable(db.lastError()));
            QVERIFY(!db.getFileRecord(QStringLiteral("dir/file1")).isValid());
            QVERIFY(db.setFileRecord(fileRecord(QStringLiteral("new"))));
            QVERIFY(db.getFileRecord(QStringLiteral("new")).isValid());
        }
        const QStringList copies = brokenCopies(path);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readAll(copies.first()), broken);

        // The new journal is an ordinary one: the next run opens it without a word and finds its record.
        SyncJournalDb again(path);
        QVERIFY(again.open());
        QVERIFY(again.getFileRecord(QStringLiteral("new")).isValid());
        QCOMPARE(brokenCopies(path), copies);
    }

    // The settings may name any file as a folder's journal. One without the journal's own file name may be the
    // user's document: whatever it holds, the open fails with the reason, every later operation fails the same
    // way, and the file and its folder stay exactly as they were.
    void fileAtAnotherPathIsLeftAlone_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("reason");
        const QString notADatabase = QStringLiteral("file is not a database");
        const QString notAJournal = QStringLiteral("The database is not a sync journal: it has no table \"metadata\"");
        QTest::newRow("text document") << "report.txt" << "text" << notADatabase;
        QTest::newRow("document of random bytes") << "thesis.odt" << "random bytes" << notADatabase;
        QTest::newRow("empty file") << "notes.txt" << "nothing" << notAJournal;
        QTest::newRow("database without tables") << "settings.sqlite" << "no tables" << notAJournal;
        // Longer than ".sync_" and ".db" together and ending in ".db": only the missing prefix tells them from a journal.
        QTest::newRow("journal with damaged pages") << "projects.db" << "damaged pages" << QString();
        QTest::newRow("truncated journal") << "projects.db" << "truncated journal" << QStringLiteral("database disk image is malformed");
    }

    void fileAtAnotherPathIsLeftAlone()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, content);
        QFETCH(QString, reason);
        const QString folder = _dir.filePath(QStringLiteral("user%1").arg(++_counter));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(fileName);
        if (content == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("Chapter one of the user's own text.\n").repeated(200));
        } else if (content == QLatin1String("random bytes")) {
            QVERIFY(writeRandomBytes(path));
        } else if (content == QLatin1String("nothing")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (content == QLatin1String("no tables")) {
            RawDb raw(path);
            QVERIFY(raw.exec("PRAGMA user_version=7;"));
        } else {
            QVERIFY(writeJournal(path, manyPaths()));
            QVERIFY(damage(path, content == QLatin1String("truncated journal") ? Damage::Truncated : Damage::PagesAfterTheSchema));
        }
        QVERIFY(QFileInfo::exists(path));
        const QByteArray before = readAll(path);
        const QStringList entries = entriesOf(folder);

        AssertionLog assertions;
        {
            SyncJournalDb db(path);
            QVERIFY(!db.open());
            const QString error = db.lastError();
            QVERIFY(!error.isEmpty());
            if (!reason.isEmpty()) {
                QCOMPARE(error, reason);
            }
            QVERIFY(!db.setFileRecord(fileRecord(QStringLiteral("x"))));
            QVERIFY(!db.getFileRecord(QStringLiteral("x")).isValid());
            QVERIFY(!db.open());
            QCOMPARE(db.lastError(), error);
        }
        QCOMPARE(AssertionLog::reports(), QStringList());
        QCOMPARE(readAll(path), before);
        QCOMPARE(entriesOf(folder), entries);
    }

    // A path of the user's choosing that holds no file yet gets a new journal, which the next run opens with
    // its records.
    void newJournalAtAnotherPathIsMadeAndOpenedAgain()
    {
        const QString folder = _dir.filePath(QStringLiteral("custom%1").arg(++_counter));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(QStringLiteral("state.db"));
        QVERIFY(writeJournal(path, {QStringLiteral("kept")}));

        SyncJournalDb again(path);
        QVERIFY2(again.open(), qPrintable(again.lastError()));
        QVERIFY(again.getFileRecord(QStringLiteral("kept")).isValid());
    }

    void lockedJournalFailsAndKeepsItsData()
    {
        const QString path = newJournal({QStringLiteral("kept")});
        QVERIFY(!path.isEmpty());
        const QByteArray before = readAll(path);

        auto holder = std::make_unique<RawDb>(path);
        QVERIFY(holder->exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM metadata;"));

        SyncJournalDb db(path);
        QVERIFY(!db.open());
        QVERIFY(!db.isOpen());
        const auto failedWrite = db.setFileRecord(fileRecord(QStringLiteral("other")));
        QVERIFY(!failedWrite);
        QCOMPARE(failedWrite.error(), QStringLiteral("Failed to connect database."));
        const auto failedRead = db.getFileRecord(QStringLiteral("kept"));
        QVERIFY(!failedRead.isValid());
        QVERIFY(failedRead.hasError());
        QCOMPARE(readAll(path), before);

        holder.reset();
        // The journal was not closed for good: the next operation connects.
        QVERIFY(db.getFileRecord(QStringLiteral("kept")).isValid());
        QVERIFY(db.isOpen());
    }

    void journalThatCannotOpenReportsFailures()
    {
        SyncJournalDb db(QString{});
        QVERIFY(!db.exists());
        QVERIFY(!db.open());
        QVERIFY(db.getUploadInfos().empty());
        db.clearFileTable();
        db.walCheckpoint();
        QCOMPARE(db.getFileRecord(QStringLiteral("x")).error(), QStringLiteral("Not connected"));
        QCOMPARE(db.getFileRecordByInode(5).error(), QStringLiteral("Not connected"));
        QVERIFY(!db.getFilesBelowPath(QString(), [](const SyncJournalFileRecord &) {}));
        QVERIFY(!db.setFileRecord(fileRecord(QStringLiteral("x"))));
        QVERIFY(!db.deleteFileRecord(QStringLiteral("x")));
        QCOMPARE(db.wipeErrorBlacklist(), -1);
        QCOMPARE(db.errorBlackListEntryCount(), 0);
        QVERIFY(!db.deleteStaleErrorBlacklistEntries({}));
        QVERIFY(!db.deleteStaleUploadInfos({}));
        QVERIFY(db.getAndDeleteStaleDownloadInfos({}).isEmpty());
        QCOMPARE(db.downloadInfoCount(), 0);
        bool ok = true;
        QVERIFY(db.getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(!db.hasHydratedOrDehydratedFiles(QByteArray()).has_value());
        QVERIFY(db.conflictRecordPaths().isEmpty());
        QVERIFY(!db.conflictRecord("x").isValid());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ENSURE: \"_db.isOpen\\(\\)\"")));
        QVERIFY(db.getFileRecordsWithDirtyPlaceholders().isEmpty());
    }

    void partlyFailedDownloadCleanupReturnsWhatItDeleted()
    {
        const QString path = newDbPath();
        {
            SyncJournalDb db(path);
            db.setDownloadInfo(QStringLiteral("a"), downloadInfo(QStringLiteral(".a.~1")));
            db.setDownloadInfo(QStringLiteral("b"), downloadInfo(QStringLiteral(".b.~2")));
            db.setDownloadInfo(QStringLiteral("c"), downloadInfo(QStringLiteral(".c.~3")));
            db.commit(QStringLiteral("test"), false);
        }
        {
            RawDb raw(path);
            QVERIFY(raw.exec("CREATE TRIGGER refuse BEFORE DELETE ON downloadinfo WHEN old.path = 'b' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        }
        SyncJournalDb db(path);
        const auto deleted = db.getAndDeleteStaleDownloadInfos({});
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.first()._tmpfile, QStringLiteral(".a.~1"));
        QVERIFY(!db.getDownloadInfo(QStringLiteral("a"))._valid);
        QVERIFY(db.getDownloadInfo(QStringLiteral("b"))._valid);
        QVERIFY(db.getDownloadInfo(QStringLiteral("c"))._valid);
    }

    void failedStaleCleanupsAreReported()
    {
        const QString path = newDbPath();
        {
            SyncJournalDb db(path);
            SyncJournalDb::UploadInfo upload;
            upload._valid = true;
            db.setUploadInfo(QStringLiteral("u"), upload);
            SyncJournalErrorBlacklistRecord entry;
            entry._file = QStringLiteral("u");
            entry._lastTryModtime = 1;
            entry._lastTryTime = 1;
            db.setErrorBlacklistEntry(entry);
            db.commit(QStringLiteral("test"), false);
        }
        {
            RawDb raw(path);
            QVERIFY(raw.exec("CREATE TRIGGER refuseUpload BEFORE DELETE ON uploadinfo BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                             "CREATE TRIGGER refuseBlacklist BEFORE DELETE ON blacklist BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        }
        SyncJournalDb db(path);
        QVERIFY(!db.deleteStaleUploadInfos({}));
        QVERIFY(db.getUploadInfo(QStringLiteral("u"))._valid);
        QVERIFY(!db.deleteStaleErrorBlacklistEntries({}));
        QVERIFY(db.deleteStaleUploadInfos({QStringLiteral("u")}));

        // A failed wipe closes the connection; the next operation sets it up again.
        QCOMPARE(db.wipeErrorBlacklist(), -1);
        QVERIFY(!db.isOpen());
        QCOMPARE(db.errorBlackListEntryCount(), 1);
        QVERIFY(db.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestJournalFailures)
#include "tst_journalfailures.moc"
