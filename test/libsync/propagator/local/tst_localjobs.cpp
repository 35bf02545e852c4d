/*
 * Runs the propagator's local jobs for creating, removing and renaming entries on a real folder
 * and journal, and checks three things after each run: the item's status, what lies on disk, and
 * which records remain. A test typically writes files, records them in the journal as an earlier
 * sync would have, changes the disk as a user or another program might, then builds an item and
 * runs it. That order matters, because the jobs compare the disk with the records to tell a known
 * file from one saved since. Helper objects set up conditions such as a held file, an immutable
 * folder or a private trash, and undo them when they go out of scope.
 */
#include "common/checksums/checksumheader.h"
#include "common/checksums/computechecksum.h"
#include "common/journal/syncjournaldb.h"
#include "filesystem/filesystem.h"
#include "filesystem/recordedstate.h"
#include "platform/files.h"
#include "propagator/propagateitemjob.h"
#include "support/contentopenrecorder.h"
#include "support/propagatorfixture.h"
#include "support/testutils.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace HVX;
using namespace HVX::Test;

namespace {

// Holds a file open without sharing, as another program that uses it would.
struct FileLock
{
    // Opens the file that must already exist, with no sharing. The open can fail without any sign
    // here, so a test that depends on the lock compares handle with InvalidHandle first. The
    // object has to stay in scope until the job has run.
    explicit FileLock(const QString &path)
        : handle(PlatformLayer::Files::open(FileSystem::toFilesystemPath(path), PlatformLayer::Files::Access::GenericRead, PlatformLayer::Files::Share::None,
            PlatformLayer::Files::Disposition::OpenExisting, true, false)
                     .handle)
    {
    }
    ~FileLock() { PlatformLayer::Files::close(handle); }
    int handle;
};

// Makes a folder immutable while it lives: the system refuses to rename it or to change what it holds, with
// EPERM, also to root. Setting the flag needs root's powers and a file system that keeps it.
class ImmutableFolder
{
public:
    // Whether the flag could be set is known only through isSet(): a test that goes on without it
    // would see the rename succeed.
    explicit ImmutableFolder(const QString &path)
        : _path(path)
        , _isSet(setFlag(true))
    {
    }
    // Clears the flag again, but only if this object set it. While the flag stands nothing in the
    // folder can be deleted, so the object must be declared after whatever cleans the folder up,
    // and so be destroyed before it.
    ~ImmutableFolder()
    {
        if (_isSet) {
            setFlag(false);
        }
    }
    // A copy would clear the flag at its own end while the first object still counts on it.
    Q_DISABLE_COPY(ImmutableFolder)
    bool isSet() const { return _isSet; }

private:
    // Reads the folder's flags, changes the one bit and writes them back. It returns true only if
    // both calls succeeded; a file system without such flags, or a process without the right to
    // set this one, gives false.
    bool setFlag(bool immutable) const
    {
        // The flag is set through a descriptor, for which reading is enough. O_DIRECTORY lets the
        // open fail if the path is not a folder.
        const int fd = ::open(QFile::encodeName(_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            // Only the immutable bit changes. Writing the bare bit instead would drop the other
            // flags the folder carries, and on some file systems the call would be refused for
            // that.
            flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    // Declared before _isSet because members are initialised in this order: setFlag(), called to
    // initialise _isSet, already reads _path.
    QString _path;
    bool _isSet;
};

// The trash of a home on the sync folder's file system while it lives, kept out of the real one.
struct OwnTrash
{
    // The old values are read in the initialiser list, before the body overwrites them. The
    // environment belongs to the whole process, so two of these objects may overlap only if the
    // later one ends first.
    OwnTrash()
        : oldHome(qgetenv("HOME"))
        , oldData(qgetenv("XDG_DATA_HOME"))
    {
        // Whether this worked is not looked at here; isValid() checks that the folder is there.
        QDir().mkpath(home.path() + QStringLiteral("/share"));
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    }
    ~OwnTrash()
    {
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", oldData);
    }
    // To be checked before a test removes anything, since the constructor reports no failure.
    bool isValid() const { return home.isValid() && QFileInfo(home.path() + QStringLiteral("/share")).isDir(); }
    // Path of an entry by the name it has in the trash. A folder trashed whole keeps its inner
    // paths, so "d/s/f.txt" is found below Trash/files/d, while a file trashed by itself lies
    // there under its bare name, "f.txt".
    QString trashed(const QString &name) const { return home.path() + QStringLiteral("/share/Trash/files/") + name; }

    QTemporaryDir home;
    QByteArray oldHome;
    QByteArray oldData;
};

// Puts an entry in the journal as if an earlier sync had left it in its present state on disk.
// Call it after the entry is written and before the test changes it: the difference between this
// record and the later disk is what the removal jobs judge by.
SyncFileItemPtr record(PropagatorFixture &fixture, const QString &path, CSyncEnums::ItemType type, const QByteArray &checksum = {})
{
    auto item = seenOnDisk(fixture, makeItem(path, CSyncEnums::CSYNC_INSTRUCTION_NONE, SyncFileItem::None, type));
    // Folders get no change time; only files are compared by it.
    if (type == CSyncEnums::ItemTypeFile) {
        // The fallback of 0 covers an entry for which no change time can be read, as when
        // removeOfMissingEntry records a file it never wrote.
        item->_changeTime = FileSystem::getChangeTime(FileSystem::toFilesystemPath(fixture.localFile(path))).value_or(0);
    }
    item->_checksumHeader = checksum;
    item->_etag = QStringLiteral("etag");
    fixture.journal()->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(*item));
    return item;
}

// The checksum header of a file's content, as a run that read it records it.
QByteArray sha1Of(const QString &path)
{
    // The header names the algorithm in front of the digest, the same form as the "SHA1:..."
    // values that other tests record. The file is read at once in the calling thread, so this
    // belongs in the preparation, before reads are being recorded.
    return ChecksumHeader(CheckSums::Algorithm::SHA1, ComputeChecksum::computeNowOnFile(path, CheckSums::Algorithm::SHA1)).makeChecksumHeader();
}

// Runs a single item with a fresh propagator and returns the same item, whose status and error the
// job has filled in. Tests that must set options, or start the job by hand, call makePropagator()
// themselves, because the options have to be in place before the run.
SyncFileItemPtr run(PropagatorFixture &fixture, const SyncFileItemPtr &item)
{
    fixture.makePropagator();
    fixture.run({item});
    return item;
}

}

// Each slot builds its own fixture, so neither files nor records pass from one test or data row to
// the next.
class TestLocalJobs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mkdirWithFileInTheWay_data()
    {
        QTest::addColumn<int>("instruction");
        QTest::addColumn<int>("expected");
        // Tells whether a plain file is left in the sync folder, under whatever name: as a
        // conflict copy beside the new folder, or still as "d" when the creation failed.
        QTest::addColumn<bool>("fileKept");
        // Saved after it was recorded: discovery saw it as recorded, and the save came after.
        QTest::addColumn<bool>("savedSince");
        // The record still matches the file, so nothing of the user's is lost by deleting it. In
        // the next row the same instruction must not delete, because the file no longer matches.
        QTest::newRow("type change deletes the file") << int(CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE) << int(SyncFileItem::Success) << false << false;
        QTest::newRow("type change keeps a file saved since discovery as a conflict copy")
            << int(CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE) << int(SyncFileItem::Conflict) << true << true;
        QTest::newRow("conflict moves it aside") << int(CSyncEnums::CSYNC_INSTRUCTION_CONFLICT) << int(SyncFileItem::Conflict) << true << false;
        // A plain creation did not expect anything at this path, so it gives up and leaves the
        // file alone.
        QTest::newRow("otherwise the creation fails") << int(CSyncEnums::CSYNC_INSTRUCTION_NEW) << int(SyncFileItem::NormalError) << true << false;
    }

    void mkdirWithFileInTheWay()
    {
        QFETCH(int, instruction);
        QFETCH(bool, fileKept);
        QFETCH(bool, savedSince);
        PropagatorFixture fixture;
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("d")), "file"));
        // The record is what lets the job tell a known file from one saved since, so it is written
        // before the second save.
        record(fixture, QStringLiteral("d"), CSyncEnums::ItemTypeFile);
        if (savedSince) {
            // The new text has 17 bytes where the recorded one had 4, so the size alone shows the
            // save, even if both writes fall in the same clock tick.
            QVERIFY(writeFile(fixture.localFile(QStringLiteral("d")), "file, saved again"));
        }
        auto item = run(fixture, makeItem(QStringLiteral("d"), static_cast<CSyncEnums::SyncInstruction>(instruction), SyncFileItem::Down,
            CSyncEnums::ItemTypeDirectory));
        QTEST(int(item->_status), "expected");
        const auto files = QDir(fixture.localPath()).entryList(QDir::Files);
        // Counting the files avoids relying on how a conflict copy is named. With the conflict row
        // the result is one file and the folder "d"; with the failed creation the one file is "d"
        // itself.
        QCOMPARE(files.size(), fileKept ? 1 : 0);
        if (item->_status == SyncFileItem::NormalError) {
            QCOMPARE(item->_errorString, QStringLiteral("Could not create folder »%1«").arg(fixture.localFile(QStringLiteral("d"))));
        } else {
            QVERIFY(QFileInfo(fixture.localFile(QStringLiteral("d"))).isDir());
        }
    }

    // A folder that is already there counts as created. What matters is the etag in the record:
    // the item brings "server", but the journal must hold the invalid one, so that a run broken
    // off before the contents are done does not pass for complete.
    void mkdirOfExistingFolder()
    {
        PropagatorFixture fixture;
        QVERIFY(QDir().mkpath(fixture.localFile(QStringLiteral("d"))));
        auto item = makeItem(QStringLiteral("d"), CSyncEnums::CSYNC_INSTRUCTION_NEW, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        item->_etag = QStringLiteral("server");
        fixture.makePropagator();
        // The job is started alone instead of through fixture.run(), so that the record is seen as
        // this job leaves it, before anything that follows for the folder can replace it. The
        // status can be read right after start() because this job ends within the call.
        auto *job = fixture.propagator()->createJob(item);
        job->start();
        QCOMPARE(item->_status, SyncFileItem::Success);
        // The folder job writes the real etag once the folder's contents are done.
        QCOMPARE(fixture.journal()->getFileRecord(QStringLiteral("d")).etag(), QStringLiteral("_invalid_"));
    }

    void mkdirWithCaseClash()
    {
        PropagatorFixture fixture;
        QVERIFY(QDir().mkpath(fixture.localFile(QStringLiteral("Foo"))));
        // Switched on after "Foo" exists and kept until the end of the test. The real file system
        // may tell "foo" from "Foo" and would then happily hold both.
        CaseInsensitiveFileSystem caseInsensitive;
        auto item = run(fixture, makeItem(QStringLiteral("foo"), CSyncEnums::CSYNC_INSTRUCTION_NEW, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory));
        QCOMPARE(item->_status, SyncFileItem::NormalError);
        QVERIFY(item->_errorString.startsWith(QStringLiteral("Cannot create local folder")));
        // One folder with its old spelling: the job neither made a second one nor renamed the
        // first.
        QCOMPARE(QDir(fixture.localPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Foo")});
    }

    // The file was never written, only recorded. A removal whose goal is already reached is a
    // success, and it must still drop the record, or the journal would go on naming an entry that
    // is gone.
    void removeOfMissingEntry()
    {
        PropagatorFixture fixture;
        record(fixture, QStringLiteral("gone.txt"), CSyncEnums::ItemTypeFile);
        auto item = run(fixture, makeItem(QStringLiteral("gone.txt"), CSyncEnums::CSYNC_INSTRUCTION_REMOVE));
        QCOMPARE(item->_status, SyncFileItem::Success);
        QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("gone.txt")).isValid());
    }

    void removeToTrash_data()
    {
        QTest::addColumn<CSyncEnums::ItemType>("type");
        // What the user did after discovery: "saved" a file in the folder, put a "file" or a "link" to a folder in its place.
        QTest::addColumn<QString>("since");
        QTest::newRow("file") << CSyncEnums::ItemTypeFile << QString();
        QTest::newRow("folder") << CSyncEnums::ItemTypeDirectory << QString();
        // What was saved after discovery stays; the rest goes to the trash one by one.
        QTest::newRow("folder with a file saved since") << CSyncEnums::ItemTypeDirectory << QStringLiteral("saved");
        // The new entry in the folder's place is the user's: it stays where it is.
        QTest::newRow("folder replaced by a file since discovery") << CSyncEnums::ItemTypeDirectory << QStringLiteral("file");
        // The link is the dangerous case: a removal that followed it would empty the folder the
        // user moved elsewhere.
        QTest::newRow("folder replaced by a link to a folder since discovery") << CSyncEnums::ItemTypeDirectory << QStringLiteral("link");
    }

    void removeToTrash()
    {
        QFETCH(CSyncEnums::ItemType, type);
        QFETCH(QString, since);
        // Must exist before the run, since the trash is looked up through the environment, and
        // until the last check, since its temporary folder is deleted with it.
        OwnTrash trash;
        QVERIFY(trash.isValid());
        const QTemporaryDir &home = trash.home;

        PropagatorFixture fixture;
        const bool folder = type == CSyncEnums::ItemTypeDirectory;
        if (folder) {
            QVERIFY(QDir().mkpath(fixture.localFile(QStringLiteral("gone"))));
            QVERIFY(writeFile(fixture.localFile(QStringLiteral("gone/inner.txt")), "kept"));
            // The inner file needs its own record. An entry without one counts as saved by the
            // user and would stay, as saved.txt does below.
            record(fixture, QStringLiteral("gone/inner.txt"), CSyncEnums::ItemTypeFile);
        } else {
            QVERIFY(writeFile(fixture.localFile(QStringLiteral("gone")), "kept"));
        }
        record(fixture, QStringLiteral("gone"), type);
        // Made before the user's change below, so that the item describes the entry as discovery
        // met it. Made afterwards it would describe the new entry, and there would be nothing left
        // to notice.
        auto item = seenOnDisk(fixture, makeItem(QStringLiteral("gone"), CSyncEnums::CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down, type));
        const QString gone = fixture.localFile(QStringLiteral("gone"));
        // The user moves the folder there and links to it from its old place.
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        // A path that does not exist yet inside the second temporary folder, because
        // QDir::rename() does not move onto an existing entry.
        const QString movedTo = elsewhere.filePath(QStringLiteral("gone"));
        if (since == QLatin1String("saved")) {
            // No record is written for this file, which is how the removal recognises it as new.
            QVERIFY(writeFile(fixture.localFile(QStringLiteral("gone/saved.txt")), "saved"));
        } else if (since == QLatin1String("file")) {
            QVERIFY(QDir(gone).removeRecursively());
            QVERIFY(writeFile(gone, "new"));
        } else if (since == QLatin1String("link")) {
            QVERIFY(QDir().rename(gone, movedTo));
            QVERIFY(QFile::link(movedTo, gone));
        }
        // Set between making the propagator and running it; this is why the test does not use the
        // run() helper.
        fixture.makePropagator()->syncOptions()._moveToTrash = true;
        const bool success = fixture.run({item});
        if (since == QLatin1String("file") || since == QLatin1String("link")) {
            QCOMPARE(item->_status, SyncFileItem::SoftError);
            // The error has to start with the path of the entry that was left, so the user can
            // find it. The whole message is shown if the check fails.
            QVERIFY2(item->_errorString.startsWith(QStringLiteral("»%1«").arg(gone)), qPrintable(item->_errorString));
            if (since == QLatin1String("file")) {
                QCOMPARE(readFile(gone), QByteArray("new"));
            } else {
                QCOMPARE(QFileInfo(gone).symLinkTarget(), movedTo);
                // The target of the link still holds its file: the removal stopped at the link and
                // did not reach through it.
                QCOMPARE(readFile(movedTo + QStringLiteral("/inner.txt")), QByteArray("kept"));
            }
            QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/share/Trash/files/gone")));
            // The records go although something stays at the path. They describe the old folder,
            // and what stands there now has to look new to the next run.
            QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("gone")).isValid());
            QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("gone/inner.txt")).isValid());
            return;
        }
        if (since == QLatin1String("saved")) {
            QCOMPARE(item->_status, SyncFileItem::SoftError);
            QCOMPARE(readFile(fixture.localFile(QStringLiteral("gone/saved.txt"))), QByteArray("saved"));
            QVERIFY(!QFileInfo::exists(fixture.localFile(QStringLiteral("gone/inner.txt"))));
            // The file lies directly in the trash as "inner.txt" and not as "gone/inner.txt": the
            // folder could not be moved as a whole, because that would have taken saved.txt along.
            QCOMPARE(readFile(home.path() + QStringLiteral("/share/Trash/files/inner.txt")), QByteArray("kept"));
            // Without records the next run uploads what stayed.
            QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("gone")).isValid());
            QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("gone/inner.txt")).isValid());
            return;
        }
        QVERIFY(success);
        QCOMPARE(item->_status, SyncFileItem::Success);
        QVERIFY(!QFileInfo::exists(fixture.localFile(QStringLiteral("gone"))));
        QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("gone")).isValid());
        QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("gone/inner.txt")).isValid());
        // The content lies in the trash, not deleted.
        const QString trashed = home.path() + QStringLiteral("/share/Trash/files/gone") + (folder ? QStringLiteral("/inner.txt") : QString());
        // Here the folder went in one piece, so its file is found under "gone/inner.txt"; a single
        // file is found as "gone".
        QCOMPARE(readFile(trashed), QByteArray("kept"));
    }

    void removeFolderWithLockedFile()
    {
        PropagatorFixture fixture;
        QVERIFY(QDir().mkpath(fixture.localFile(QStringLiteral("d/sub"))));
        // "d/subway" begins with the same letters as "d/sub" but does not lie in it. Keeping the
        // records of "d/sub" by a bare text prefix, without the slash, would wrongly keep those of
        // "d/subway" too.
        QVERIFY(QDir().mkpath(fixture.localFile(QStringLiteral("d/subway"))));
        for (const auto &path : {QStringLiteral("d/a"), QStringLiteral("d/sub/locked"), QStringLiteral("d/subway/b")}) {
            QVERIFY(writeFile(fixture.localFile(path), "x"));
        }
        record(fixture, QStringLiteral("d"), CSyncEnums::ItemTypeDirectory);
        record(fixture, QStringLiteral("d/a"), CSyncEnums::ItemTypeFile);
        record(fixture, QStringLiteral("d/sub"), CSyncEnums::ItemTypeDirectory);
        record(fixture, QStringLiteral("d/sub/locked"), CSyncEnums::ItemTypeFile);
        record(fixture, QStringLiteral("d/subway"), CSyncEnums::ItemTypeDirectory);
        record(fixture, QStringLiteral("d/subway/b"), CSyncEnums::ItemTypeFile);

        FileLock lock(fixture.localFile(QStringLiteral("d/sub/locked")));
        // Without a real lock the whole folder would be removed, and the failure would show up far
        // from its cause.
        QVERIFY(lock.handle != PlatformLayer::Files::InvalidHandle);
        fixture.makePropagator();
        auto item = makeItem(QStringLiteral("d"), CSyncEnums::CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        auto *job = fixture.propagator()->createJob(item);
        job->start();
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        // The error names the file that is held, not the folder "d" that the item is about.
        QCOMPARE(item->_errorString, QStringLiteral("The file »%1« is currently in use").arg(fixture.localFile(QStringLiteral("d/sub/locked"))));
        QVERIFY(QFileInfo::exists(fixture.localFile(QStringLiteral("d/sub/locked"))));
        // One held file does not stop the removal of its neighbours: all that can go goes, and
        // only the held file and the folders above it stay.
        QVERIFY(!QFileInfo::exists(fixture.localFile(QStringLiteral("d/a"))));
        QVERIFY(!QFileInfo::exists(fixture.localFile(QStringLiteral("d/subway"))));
        // Exactly the records of what stayed remain.
        QVERIFY(fixture.journal()->getFileRecord(QStringLiteral("d")).isValid());
        QVERIFY(fixture.journal()->getFileRecord(QStringLiteral("d/sub")).isValid());
        QVERIFY(fixture.journal()->getFileRecord(QStringLiteral("d/sub/locked")).isValid());
        QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("d/a")).isValid());
        QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("d/subway")).isValid());
        QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("d/subway/b")).isValid());
    }

    // The same refusal for a single file. The status is a SoftError, not a NormalError, as the
    // file may be free again later.
    void removeOfLockedFile()
    {
        PropagatorFixture fixture;
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("f")), "x"));
        FileLock lock(fixture.localFile(QStringLiteral("f")));
        auto item = run(fixture, makeItem(QStringLiteral("f"), CSyncEnums::CSYNC_INSTRUCTION_REMOVE));
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QVERIFY(QFileInfo::exists(fixture.localFile(QStringLiteral("f"))));
    }

    // The server's "report.txt" is gone, but the disk has "Report.txt", which a file system that
    // ignores case would offer for that name. Deleting it would destroy a different file, so the
    // job reports an error instead.
    void removeWithCaseClashDeletesNothing()
    {
        PropagatorFixture fixture;
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("Report.txt")), "x"));
        CaseInsensitiveFileSystem caseInsensitive;
        auto item = run(fixture, makeItem(QStringLiteral("report.txt"), CSyncEnums::CSYNC_INSTRUCTION_REMOVE));
        QCOMPARE(item->_status, SyncFileItem::NormalError);
        QVERIFY(QFileInfo::exists(fixture.localFile(QStringLiteral("Report.txt"))));
    }

    void renameKeepsTheChecksum()
    {
        PropagatorFixture fixture;
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("a.txt")), "x"));
        // "SHA1:old" is not the checksum of the content "x". Finding it again under the new name
        // proves that it was carried over from the old record and not computed afresh.
        record(fixture, QStringLiteral("a.txt"), CSyncEnums::ItemTypeFile, "SHA1:old");
        auto item = makeItem(QStringLiteral("a.txt"), CSyncEnums::CSYNC_INSTRUCTION_RENAME);
        item->_renameTarget = QStringLiteral("b.txt");
        run(fixture, item);
        QCOMPARE(item->_status, SyncFileItem::Success);
        QVERIFY(QFileInfo::exists(fixture.localFile(QStringLiteral("b.txt"))));
        QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("a.txt")).isValid());
        QCOMPARE(fixture.journal()->getFileRecord(QStringLiteral("b.txt")).checksumHeader(), QByteArray("SHA1:old"));
    }

    // When case is ignored, the target "A.txt" seems to exist already, but it is the source
    // itself. The check that protects existing targets must let this rename through, unlike the
    // one in renameOntoExistingEntryFails.
    void renameOnlyChangingCase()
    {
        PropagatorFixture fixture;
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("a.txt")), "x"));
        CaseInsensitiveFileSystem caseInsensitive;
        auto item = makeItem(QStringLiteral("a.txt"), CSyncEnums::CSYNC_INSTRUCTION_RENAME);
        item->_renameTarget = QStringLiteral("A.txt");
        run(fixture, item);
        QCOMPARE(item->_status, SyncFileItem::Success);
        // The listing gives the spelling on disk, which an existence check could not tell apart
        // when case is ignored.
        QCOMPARE(QDir(fixture.localPath()).entryList(QDir::Files), QStringList{QStringLiteral("A.txt")});
    }

    // The system's own rename() silently replaces an existing file, so the job has to look for one
    // first. Both contents are compared to show that neither file was touched.
    void renameOntoExistingEntryFails()
    {
        PropagatorFixture fixture;
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("a.txt")), "a"));
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("b.txt")), "b"));
        auto item = makeItem(QStringLiteral("a.txt"), CSyncEnums::CSYNC_INSTRUCTION_RENAME);
        item->_renameTarget = QStringLiteral("b.txt");
        run(fixture, item);
        QCOMPARE(item->_status, SyncFileItem::NormalError);
        QCOMPARE(readFile(fixture.localFile(QStringLiteral("a.txt"))), QByteArray("a"));
        QCOMPARE(readFile(fixture.localFile(QStringLiteral("b.txt"))), QByteArray("b"));
    }

    void renameOfAFolderTheSystemRefusesSaysWhy_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("immutable");

        QTest::newRow("in the root") << "old" << "new" << "old";
        QTest::newRow("three levels down") << "a/b/old" << "a/b/new" << "a/b/old";
        QTest::newRow("into another folder") << "a/old" << "b/c/new" << "a/old";
        // The folder itself could change here, but a rename rewrites the entries of the folder
        // that holds it, so the flag on the parent is enough to refuse it. In the other rows the
        // flag is on the moved folder.
        QTest::newRow("its parent may not change") << "a/b/old" << "a/b/new" << "a/b";
    }

    // The system refuses the rename of a folder (EPERM): the item's error gives the system's reason, and the
    // folder stays where it is with what it holds and its records.
    void renameOfAFolderTheSystemRefusesSaysWhy()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, immutable);
        PropagatorFixture fixture;
        const QString inside = from + QStringLiteral("/f.txt");
        QVERIFY(QDir().mkpath(fixture.localFile(from)));
        QVERIFY(writeFile(fixture.localFile(inside), "f"));
        // The target's parent is made now, for "a/old" to "b/c/new" that is "b/c". Otherwise the
        // rename could fail for want of a folder and give another reason than EPERM. It also has
        // to come before the flag, which would forbid new entries.
        QVERIFY(QDir().mkpath(QFileInfo(fixture.localFile(to)).path()));
        record(fixture, from, CSyncEnums::ItemTypeDirectory);
        record(fixture, inside, CSyncEnums::ItemTypeFile, "SHA1:f");
        // Declared after the fixture, so the flag is cleared before the fixture goes, and set only
        // once the files are in place.
        ImmutableFolder refusing(fixture.localFile(immutable));
        if (!refusing.isSet()) {
            QSKIP("the immutable flag needs root's powers and a file system that keeps it");
        }

        auto folder = makeItem(from, CSyncEnums::CSYNC_INSTRUCTION_RENAME, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        folder->_renameTarget = to;
        run(fixture, folder);
        QCOMPARE(folder->_status, SyncFileItem::NormalError);
        // Compared with the system's own text for EPERM, so a general message such as "could not
        // rename" would not pass.
        QCOMPARE(folder->_errorString, qt_error_string(EPERM));
        QCOMPARE(readFile(fixture.localFile(inside)), QByteArray("f"));
        QVERIFY(!QFileInfo::exists(fixture.localFile(to)));
        QVERIFY(fixture.journal()->getFileRecord(from).isValid());
        // The records of the contents must not have moved ahead of the folder: if they already
        // named the new place, the next run would take the files at the old one for new.
        QCOMPARE(fixture.journal()->getFileRecord(inside).checksumHeader(), QByteArray("SHA1:f"));
        QVERIFY(!fixture.journal()->getFileRecord(to).isValid());
        QVERIFY(!fixture.journal()->getFileRecord(to + QStringLiteral("/f.txt")).isValid());
    }

    void renameFolderWithItsEntries()
    {
        PropagatorFixture fixture;
        QVERIFY(QDir().mkpath(fixture.localFile(QStringLiteral("old/sub"))));
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("old/sub/f.txt")), "f"));
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("old/g.txt")), "g"));
        for (const auto &path : {QStringLiteral("old/sub/f.txt"), QStringLiteral("old/g.txt")}) {
            // The checksum contains the old path, so a record found later under a new name shows
            // which record it came from.
            record(fixture, path, CSyncEnums::ItemTypeFile, "SHA1:" + path.toUtf8());
        }
        record(fixture, QStringLiteral("old"), CSyncEnums::ItemTypeDirectory);
        record(fixture, QStringLiteral("old/sub"), CSyncEnums::ItemTypeDirectory);
        // A folder left out below the moved one stays left out under its new name.
        fixture.journal()->setSelectiveSyncList(
            SyncJournalDb::SelectiveSyncBlackList, {QStringLiteral("old/sub/skipped/"), QStringLiteral("older/")});

        auto folder = makeItem(QStringLiteral("old"), CSyncEnums::CSYNC_INSTRUCTION_RENAME, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        folder->_renameTarget = QStringLiteral("new");
        // One entry already named by its new place, one by the old place that the folder's move took along.
        auto sub = makeItem(QStringLiteral("new/sub"), CSyncEnums::CSYNC_INSTRUCTION_RENAME, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        // Source and target are both the new place, so there is nothing to move on disk. The
        // _journalPath tells under which name the entry was recorded.
        sub->_renameTarget = QStringLiteral("new/sub");
        sub->_journalPath = QStringLiteral("old/sub");
        auto inSub = makeItem(QStringLiteral("old/sub/f.txt"), CSyncEnums::CSYNC_INSTRUCTION_RENAME);
        inSub->_renameTarget = QStringLiteral("new/sub/f.txt");
        // Moved out of the folder: found at its current place below the folder's new name.
        QVERIFY(QDir().mkpath(fixture.localFile(QStringLiteral("elsewhere"))));
        // By the time this item runs, the folder's move has taken the file to "new/g.txt". The job
        // has to translate "old/g.txt" to that place before it can move the file on to
        // "elsewhere/g.txt".
        auto g = makeItem(QStringLiteral("old/g.txt"), CSyncEnums::CSYNC_INSTRUCTION_RENAME);
        g->_renameTarget = QStringLiteral("elsewhere/g.txt");
        fixture.makePropagator();
        // The folder comes first in the list, since the other three items rely on its move having
        // been made.
        QVERIFY(fixture.run({folder, sub, inSub, g}));
        QCOMPARE(readFile(fixture.localFile(QStringLiteral("new/sub/f.txt"))), QByteArray("f"));
        QCOMPARE(readFile(fixture.localFile(QStringLiteral("elsewhere/g.txt"))), QByteArray("g"));
        QVERIFY(!QFileInfo::exists(fixture.localFile(QStringLiteral("new/g.txt"))));
        QVERIFY(!QFileInfo::exists(fixture.localFile(QStringLiteral("old"))));
        // The value still spells the old path, which proves that the record was moved and not
        // written anew.
        QCOMPARE(fixture.journal()->getFileRecord(QStringLiteral("new/sub/f.txt")).checksumHeader(), QByteArray("SHA1:old/sub/f.txt"));
        QVERIFY(fixture.journal()->getFileRecord(QStringLiteral("new")).isValid());
        QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("old")).isValid());
        QVERIFY(fixture.journal()->getFileRecord(QStringLiteral("elsewhere/g.txt")).isValid());
        QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("old/g.txt")).isValid());
        bool ok = false;
        // "old/sub/skipped/" lies below the moved folder and becomes "new/sub/skipped/". "older/"
        // merely starts with the same letters and must stay as it is.
        QCOMPARE(fixture.journal()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok),
            (QSet<QString>{QStringLiteral("new/sub/skipped/"), QStringLiteral("older/")}));
        QVERIFY(ok);
    }

    // Unlike the test above, no items for the entries follow. The folder's move alone must leave
    // the journal matching the disk, or the next run would see the contents as deleted at the old
    // place and new at the other.
    void renamedFolderTakesAllRecordsAlong()
    {
        PropagatorFixture fixture;
        QVERIFY(QDir().mkpath(fixture.localFile(QStringLiteral("old/sub"))));
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("old/sub/f.txt")), "f"));
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("old/g.txt")), "g"));
        record(fixture, QStringLiteral("old"), CSyncEnums::ItemTypeDirectory);
        record(fixture, QStringLiteral("old/sub"), CSyncEnums::ItemTypeDirectory);
        record(fixture, QStringLiteral("old/sub/f.txt"), CSyncEnums::ItemTypeFile, "SHA1:f");
        record(fixture, QStringLiteral("old/g.txt"), CSyncEnums::ItemTypeFile, "SHA1:g");

        // Only the folder's own move runs: the entries' jobs may never come, or come to nothing.
        auto folder = makeItem(QStringLiteral("old"), CSyncEnums::CSYNC_INSTRUCTION_RENAME, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        folder->_renameTarget = QStringLiteral("new");
        fixture.makePropagator();
        QVERIFY(fixture.run({folder}));
        QCOMPARE(readFile(fixture.localFile(QStringLiteral("new/sub/f.txt"))), QByteArray("f"));
        QCOMPARE(fixture.journal()->getFileRecord(QStringLiteral("new/sub/f.txt")).checksumHeader(), QByteArray("SHA1:f"));
        QCOMPARE(fixture.journal()->getFileRecord(QStringLiteral("new/g.txt")).checksumHeader(), QByteArray("SHA1:g"));
        QVERIFY(fixture.journal()->getFileRecord(QStringLiteral("new/sub")).isValid());
        // No old record may stay beside its moved one; the path is given as the message, so a
        // failure tells which one did.
        for (const auto &path : {QStringLiteral("old"), QStringLiteral("old/sub"), QStringLiteral("old/sub/f.txt"), QStringLiteral("old/g.txt")}) {
            QVERIFY2(!fixture.journal()->getFileRecord(path).isValid(), qPrintable(path));
        }
    }
    void removalReadsWhatOnlyTheContentTells_data()
    {
        QTest::addColumn<QString>("changed");
        // "rename": saved by rename (another inode); "in place": rewritten (another change time); "fifo": saved by
        // rename, then swapped for a FIFO as its read opens it.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("sameContent");
        QTest::addColumn<bool>("toTrash");
        // Both files of the recorded content, each saved as "how" says; right before the second of them is opened
        // for its read, the first one read and d/a.txt (which needed no read) are rewritten, size and time kept.
        QTest::addColumn<bool>("rewrittenAtTheSecondRead");
        // Five rows for each of the two files: two ways of saving times two contents, and the
        // FIFO. With the two trash rows and the four rewriting rows below that makes sixteen.
        for (const QString &changed : {QStringLiteral("d/s/f.txt"), QStringLiteral("d/s/t/g.txt")}) {
            // "d/s/f.txt" has two slashes and lies two levels down, "d/s/t/g.txt" has three.
            const QString depth = changed.count(QLatin1Char('/')) == 2 ? QStringLiteral("two levels down") : QStringLiteral("three levels down");
            for (const QString &how : {QStringLiteral("rename"), QStringLiteral("in place")}) {
                for (const bool same : {true, false}) {
                    const QString row = QStringLiteral("%1, %2, %3").arg(depth, how, same ? QStringLiteral("same content") : QStringLiteral("other content"));
                    QTest::newRow(qPrintable(row)) << changed << how << same << false << false;
                }
            }
            QTest::newRow(qPrintable(depth + QStringLiteral(", swapped for a FIFO at its read"))) << changed << QStringLiteral("fifo") << true << false << false;
        }
        QTest::newRow("trash on, two levels down, rename, same content") << QStringLiteral("d/s/f.txt") << QStringLiteral("rename") << true << true << false;
        QTest::newRow("trash on, three levels down, in place, other content") << QStringLiteral("d/s/t/g.txt") << QStringLiteral("in place") << false << true << false;
        for (const bool toTrash : {false, true}) {
            for (const QString &how : {QStringLiteral("rename"), QStringLiteral("in place")}) {
                const QString row = QStringLiteral("%1two and three levels down, %2, the first read rewritten at the second").arg(toTrash ? QStringLiteral("trash on, ") : QString(), how);
                // Both files are saved in these rows, so the path given as "changed" serves only
                // the check that it was read.
                QTest::newRow(qPrintable(row)) << QStringLiteral("d/s/f.txt") << how << true << toTrash << true;
            }
        }
    }

    // A folder's removal compares each entry that discovery did not list with its record. A file of the recorded
    // size and time whose inode or change time is not as recorded is read, on the propagator's pool and never on
    // the main thread, through its handle: with the recorded content it goes, with another it stays, at every
    // depth. A FIFO put in its place as the read opens it is neither waited for nor removed. A verdict of a read
    // holds only while the file is still as read, and an entry that needed no read is looked at again after the
    // reads: a save made while later files of the batch are read stays.
    void removalReadsWhatOnlyTheContentTells()
    {
        QFETCH(QString, changed);
        QFETCH(QString, how);
        QFETCH(bool, sameContent);
        QFETCH(bool, toTrash);
        QFETCH(bool, rewrittenAtTheSecondRead);
        OwnTrash trash;
        QVERIFY(trash.isValid());
        PropagatorFixture fixture;
        QVERIFY(QDir().mkpath(fixture.localFile(QStringLiteral("d/s/t"))));
        const QStringList files{QStringLiteral("d/a.txt"), QStringLiteral("d/s/f.txt"), QStringLiteral("d/s/t/g.txt")};
        // Each file holds its own path as content. Upper case then gives other bytes of the same
        // length, "d/s/f.txt" and "D/S/F.TXT" with 9 each, so the size cannot betray the change.
        for (const QString &path : files) {
            QVERIFY(writeFile(fixture.localFile(path), path.toUtf8()));
        }
        for (const QString &folder : {QStringLiteral("d"), QStringLiteral("d/s"), QStringLiteral("d/s/t")}) {
            record(fixture, folder, CSyncEnums::ItemTypeDirectory);
        }
        for (const QString &path : files) {
            // Real checksums are needed here, unlike in the rename tests, because the removal
            // compares them with what it reads.
            record(fixture, path, CSyncEnums::ItemTypeFile, sha1Of(fixture.localFile(path)));
        }

        const QStringList saved = rewrittenAtTheSecondRead ? QStringList{QStringLiteral("d/s/f.txt"), QStringLiteral("d/s/t/g.txt")} : QStringList{changed};
        const QString local = fixture.localFile(changed);
        const QByteArray content = sameContent ? changed.toUtf8() : changed.toUtf8().toUpper();
        for (const QString &path : saved) {
            const QString file = fixture.localFile(path);
            const auto recorded = fixture.journal()->getFileRecord(path);
            // Past the tick of the recorded change time, so that the change shows in it.
            RecordedState::readMoment(recorded.changeTime());
            const QByteArray bytes = sameContent ? path.toUtf8() : path.toUtf8().toUpper();
            // Writing in place keeps the inode and changes the change time. The other way, also
            // used for the FIFO rows, puts a new file with another inode at the path.
            if (how == QLatin1String("in place")) {
                QVERIFY(writeFile(file, bytes));
            } else {
                QVERIFY(writeFile(file + QStringLiteral(".saving"), bytes));
                // The system's rename() is called directly because it replaces the existing file,
                // as programs do when they save; QFile::rename() refuses an existing target.
                QCOMPARE(::rename(QFile::encodeName(file + QStringLiteral(".saving")).constData(), QFile::encodeName(file).constData()), 0);
            }
            // With the recorded time put back, size and time say nothing has happened. The change
            // time cannot be put back in this way; setting the modification time even renews it.
            QVERIFY(FileSystem::setModTime(FileSystem::toFilesystemPath(file), recorded.modtime()));
            const auto native = FileSystem::toFilesystemPath(file);
            QCOMPARE(FileSystem::getSize(native), recorded.size());
            // Checks the starting point of the test: the size is as recorded, but the inode or the
            // change time is not, so that only a read of the content can decide.
            QVERIFY(FileSystem::getInode(native) != recorded.inode() || FileSystem::getChangeTime(native) != recorded.changeTime());
        }

        // Rewritten in place with another content of its size, its time put back.
        const auto rewrite = [&fixture](const QString &path) {
            const QString file = fixture.localFile(path);
            // Taken before the write, which would replace it with the present time.
            const qint64 mtime = FileSystem::getModTime(FileSystem::toFilesystemPath(file));
            return writeFile(file, path.toUtf8().toUpper()) && FileSystem::setModTime(FileSystem::toFilesystemPath(file), mtime);
        };
        // "read" holds the full paths in the order of their first opening. "rewritten" holds paths
        // relative to the sync folder: the length of localPath() is cut off, so with "/tmp/x/", 7
        // characters, "/tmp/x/d/s/f.txt" becomes "d/s/f.txt". The callback fills both during the
        // run, and the checks look at them after it.
        QStringList read;
        QStringList rewritten;
        ContentOpenRecorder opens([&](const QString &path) {
            // The swap comes after the removal decided to read a regular file. A plain open of a
            // FIFO for reading waits until someone writes, which nobody does here, so a job that
            // did so would hang.
            if (how == QLatin1String("fifo") && path == local && QFile::remove(path)) {
                ::mkfifo(QFile::encodeName(path).constData(), 0600);
            }
            // A further opening of a file already listed must not count as the second file.
            if (!rewrittenAtTheSecondRead || read.contains(path)) {
                return;
            }
            read.append(path);
            if (read.size() == 2) {
                // The first file's read is over; d/a.txt needed none. Without the trash d/a.txt went before the
                // reads.
                rewritten.append(read.first().mid(fixture.localPath().size()));
                // With the trash on, d/a.txt is still in place at this moment although it was
                // already found unchanged. Saving it now tests that the job looks at it again
                // before it moves it.
                if (toTrash) {
                    rewritten.append(QStringLiteral("d/a.txt"));
                }
                for (const QString &path : std::as_const(rewritten)) {
                    if (!rewrite(path)) {
                        rewritten.append(QStringLiteral("(not rewritten) ") + path);
                    }
                }
            }
        });
        auto item = makeItem(QStringLiteral("d"), CSyncEnums::CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down, CSyncEnums::ItemTypeDirectory);
        fixture.makePropagator()->syncOptions()._moveToTrash = toTrash;
        // The result is not used, because whether the run succeeds depends on the row; the item's
        // status is checked below.
        fixture.run({item});
        // The reads run in other threads, and still the item must be reported as finished exactly
        // once.
        QCOMPARE(fixture.finishedCount(), 1);
        QCOMPARE(opens.openedOnTheMainThread(), QStringList());
        // Without this check a removal that decided without reading could pass the rows whose
        // content is the same.
        QVERIFY(opens.opened().contains(local));

        if (rewrittenAtTheSecondRead) {
            // Two reads for three files: d/a.txt matches its record in inode and change time too
            // and is not opened.
            QCOMPARE(read.size(), 2);
            QCOMPARE(rewritten.size(), toTrash ? 2 : 1);
            QCOMPARE(item->_status, SyncFileItem::SoftError);
            for (const QString &path : files) {
                const QString file = fixture.localFile(path);
                if (rewritten.contains(path)) {
                    QCOMPARE(readFile(file), path.toUtf8().toUpper());
                    // The record goes with the verdict: the file on disk is the user's new
                    // version, and a record of the old one would hide that.
                    QVERIFY2(!fixture.journal()->getFileRecord(path).isValid(), qPrintable(path));
                } else {
                    // The other file read, as recorded throughout; without the trash d/a.txt too.
                    QVERIFY2(!QFileInfo::exists(file), qPrintable(path));
                    if (toTrash) {
                        // The folder stays, so what goes is trashed file by file and is found
                        // under its bare name, for example "g.txt".
                        QCOMPARE(readFile(trash.trashed(QFileInfo(path).fileName())), path.toUtf8());
                    }
                }
            }
            QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("d")).isValid());
            return;
        }
        // The FIFO rows also say "same content", but by the time of the read it is no longer the
        // file that was recorded, so they belong to the other branch.
        if (sameContent && how != QLatin1String("fifo")) {
            QCOMPARE(item->_status, SyncFileItem::Success);
            QVERIFY(!QFileInfo::exists(fixture.localFile(QStringLiteral("d"))));
            if (toTrash) {
                // Nothing had to stay, so "d" was trashed as a whole and the file keeps its path
                // inside it, in contrast to the bare names used where something stayed.
                QCOMPARE(readFile(trash.trashed(changed)), content);
            }
        } else {
            QCOMPARE(item->_status, SyncFileItem::SoftError);
            if (how == QLatin1String("fifo")) {
                struct stat status{};
                // lstat() looks at the entry itself without opening it; reading the FIFO would
                // block the test.
                QCOMPARE(::lstat(QFile::encodeName(local).constData(), &status), 0);
                QVERIFY(S_ISFIFO(status.st_mode));
            } else {
                QCOMPARE(readFile(local), content);
            }
            // One file that stays does not hold the others back: they matched their records and
            // are gone from the sync folder.
            for (const QString &path : files) {
                if (path != changed) {
                    QVERIFY2(!QFileInfo::exists(fixture.localFile(path)), qPrintable(path));
                }
            }
            if (toTrash) {
                QCOMPARE(readFile(trash.trashed(QStringLiteral("a.txt"))), QByteArray("d/a.txt"));
            }
        }
        // Gone, or without its record so that the next run uploads what stayed.
        QVERIFY(!fixture.journal()->getFileRecord(changed).isValid());
        QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("d")).isValid());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLocalJobs)
#include "tst_localjobs.moc"
