/*
 * Exercises the helpers a propagator offers its jobs: moving a conflicting local file aside,
 * finding names that differ only in case, judging free disk space and writing metadata to the
 * journal. A test that needs a propagator builds its own PropagatorFixture, puts files and journal
 * records in place, then calls the propagator directly and checks the disk, the journal and the
 * emitted signals. The metadata job test goes through whole runs instead, with a makePropagator()
 * before each run(). The disk space test passes its numbers to a plain function and needs no
 * fixture.
 */
#include "account/account.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "filesystem/filesystem.h"
#include "platform/files.h"
#include "propagator/propagateitemjob.h"
#include "propagator/diskspace.h"
#include "propagator/propagatorcompositejob.h"
#include "support/propagatorfixture.h"
#include "support/testutils.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace HVX::Test;

namespace {

// QDateTime takes this date and time as local time, so the seconds differ between time zones while
// the expected copy names can spell the moment as "2024-01-02 030405" everywhere.
const qint64 conflictTime = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)).toSecsSinceEpoch();

}

class TestPropagatorServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createConflict_data()
    {
        QTest::addColumn<bool>("uploadConflictFiles");
        // Whether createConflict() gets a composite job to which it can append the copy's upload;
        // without one it gets a null pointer.
        QTest::addColumn<bool>("withComposite");
        QTest::addColumn<QString>("conflictName");
        QTest::addColumn<bool>("anotherSync");
        // What holds the copy's plain name already, if anything.
        QTest::addColumn<QString>("taken");
        // The user's name is part of the copy's name only when conflict files are uploaded, so
        // this row expects the time stamp alone.
        QTest::newRow("kept local") << false << true << QStringLiteral("a/b (conflicted copy 2024-01-02 030405).txt") << false << QString();
        QTest::newRow("uploaded") << true << true << QStringLiteral("a/b (conflicted copy Ann 2024-01-02 030405).txt") << false << QString();
        // With no composite to take the upload, the copy can't go up in this run, so another sync
        // has to be requested.
        QTest::newRow("uploaded next run") << true << false << QStringLiteral("a/b (conflicted copy Ann 2024-01-02 030405).txt") << true
                                           << QString();
        QTest::newRow("name of a file") << false << true << QStringLiteral("a/b (conflicted copy 2024-01-02 030405) (2).txt") << false
                                        << QStringLiteral("file");
        // QFileInfo::exists() follows links and reports false for a dangling one, so a check built
        // on it alone would take this name for free. The link must count as taken and push the
        // copy on to " (2)".
        QTest::newRow("name of a link to nothing") << false << true << QStringLiteral("a/b (conflicted copy 2024-01-02 030405) (2).txt")
                                                   << false << QStringLiteral("link");
        // Nothing lies on disk under the plain name here; the journal record alone makes it taken.
        QTest::newRow("name of a record, uploaded") << true << true << QStringLiteral("a/b (conflicted copy Ann 2024-01-02 030405) (2).txt")
                                                    << false << QStringLiteral("record");
    }

    void createConflict()
    {
        QFETCH(bool, uploadConflictFiles);
        QFETCH(bool, withComposite);
        QFETCH(QString, conflictName);
        PropagatorFixture fixture;
        fixture.account()->setCapabilities(Capabilities(QUrl(), {{QStringLiteral("uploadConflictFiles"), uploadConflictFiles}}));
        fixture.account()->setDavDisplayName(QStringLiteral("Ann"));
        QVERIFY(QDir().mkpath(fixture.localFile(QStringLiteral("a"))));
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("a/b.txt")), "local"));
        // The file's own time and the item's _previousModtime are the same moment, so the stamp in
        // the copy's name and the base time in the conflict record can both be checked against
        // conflictTime.
        QVERIFY(FileSystem::setModTime(FileSystem::toFilesystemPath(fixture.localFile(QStringLiteral("a/b.txt"))), conflictTime));
        QFETCH(QString, taken);
        // The name the copy would get if nothing were in the way. It is built with the same rule
        // for the user's name as the rows above, so that the obstacle lands exactly on the first
        // candidate.
        const QString plainName = Utility::makeConflictFileName(
            QStringLiteral("a/b.txt"), Utility::qDateTimeFromTime_t(conflictTime), uploadConflictFiles ? QStringLiteral("Ann") : QString());
        if (taken == QLatin1String("file")) {
            QVERIFY(writeFile(fixture.localFile(plainName), "the user's own"));
        } else if (taken == QLatin1String("link")) {
            // The target is never created, which leaves the link dangling.
            QVERIFY(QFile::link(fixture.localFile(QStringLiteral("a/nothing")), fixture.localFile(plainName)));
        } else if (taken == QLatin1String("record")) {
            // A synced copy that the user removed: this run may still delete it on the server.
            QVERIFY(fixture.journal()->setFileRecord(
                SyncJournalFileRecord::fromSyncFileItem(*makeItem(plainName, CSyncEnums::CSYNC_INSTRUCTION_NONE))));
        }

        auto *p = fixture.makePropagator();
        auto item = makeItem(QStringLiteral("a/b.txt"), CSyncEnums::CSYNC_INSTRUCTION_CONFLICT);
        // The length of "local". The queued upload must report it as its own _size further down.
        item->_previousSize = 5;
        item->_previousModtime = conflictTime;
        auto *composite = withComposite ? new PropagatorCompositeJob(p, QStringLiteral("a")) : nullptr;
        // Has to watch before createConflict() runs, because the signal comes during that call.
        QSignalSpy newItems(p, &HalvioPropagator::newItem);
        QString error;
        QVERIFY(p->createConflict(item, composite, &error));
        // The conflict is settled by a move, not a copy: the original path must be free
        // afterwards, with the old bytes under the new name.
        QVERIFY(!QFileInfo::exists(fixture.localFile(QStringLiteral("a/b.txt"))));
        QCOMPARE(readFile(fixture.localFile(conflictName)), QByteArray("local"));
        // Conflict records are looked up by the name of the copy, as UTF-8, and lead back to the
        // original path and its modification time.
        const auto record = fixture.journal()->conflictRecord(conflictName.toUtf8());
        QCOMPARE(record.basePath, QByteArray("a/b.txt"));
        QCOMPARE(record.baseModtime, conflictTime);
        QTEST(p->_anotherSyncNeeded, "anotherSync");
        // Whatever held the plain name must come through untouched: the user's file keeps its
        // bytes and the link still points to its missing target.
        if (taken == QLatin1String("file")) {
            QCOMPARE(readFile(fixture.localFile(plainName)), QByteArray("the user's own"));
        } else if (taken == QLatin1String("link")) {
            QCOMPARE(QFileInfo(fixture.localFile(plainName)).symLinkTarget(), fixture.localFile(QStringLiteral("a/nothing")));
        }
        // An upload is queued in this run only if both conditions hold. "kept local" lacks the
        // first and "uploaded next run" the second, so neither may emit newItem nor add a task.
        const bool queued = uploadConflictFiles && withComposite;
        QCOMPARE(newItems.count(), queued ? 1 : 0);
        if (composite) {
            QCOMPARE(composite->_tasksToDo.size(), queued ? 1u : 0u);
        }
        if (queued) {
            const auto upload = newItems.first().first().value<SyncFileItemPtr>();
            QCOMPARE(upload->localName(), conflictName);
            QCOMPARE(upload->_direction, SyncFileItem::Up);
            // The server doesn't know the copy yet, so it goes up as a new file with the size and
            // time of the local file it was made from.
            QCOMPARE(upload->instruction(), CSyncEnums::CSYNC_INSTRUCTION_NEW);
            QCOMPARE(upload->_size, 5);
            QCOMPARE(upload->_modtime, conflictTime);
        }
    }

    void conflictOfLockedFileFails()
    {
        PropagatorFixture fixture;
        const QString path = fixture.localFile(QStringLiteral("locked.txt"));
        QVERIFY(writeFile(path, "in use"));
        // An open handle with Share::None stands in for another program that has the file in use.
        const auto lock = PlatformLayer::Files::open(FileSystem::toFilesystemPath(path), PlatformLayer::Files::Access::GenericRead,
            PlatformLayer::Files::Share::None, PlatformLayer::Files::Disposition::OpenExisting, true, false);
        QVERIFY(lock.handle != PlatformLayer::Files::InvalidHandle);
        auto *p = fixture.makePropagator();
        QSignalSpy locked(p, &HalvioPropagator::seenLockedFile);
        QString error;
        QVERIFY(!p->createConflict(makeItem(QStringLiteral("locked.txt"), CSyncEnums::CSYNC_INSTRUCTION_CONFLICT), nullptr, &error));
        // Released before the file is read back below, so that the exclusive handle can't stand in
        // the way of that read.
        PlatformLayer::Files::close(lock.handle);
        // The message names the full local path, although the item carries only the path relative
        // to the sync folder.
        QCOMPARE(error, QStringLiteral("The file »%1« is currently in use").arg(path));
        QCOMPARE(locked.count(), 1);
        QCOMPARE(readFile(path), QByteArray("in use"));
    }

    void localFileNameClash()
    {
        PropagatorFixture fixture;
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("README.md")), "x"));
        auto *p = fixture.makePropagator();
        // As long as case matters, "Readme.md" is simply another, absent file and no clash is
        // reported.
        QVERIFY(!p->localFileNameClash(QStringLiteral("Readme.md")));
        // Switches the answers below for as long as the object lives, here to the end of the test.
        CaseInsensitiveFileSystem caseInsensitive;
        const auto clash = p->localFileNameClash(QStringLiteral("Readme.md"));
        QVERIFY(clash);
        QCOMPARE(*clash, fixture.localFile(QStringLiteral("README.md")));
        // An exact match is the file itself and not a clash; a name with no counterpart isn't one
        // either.
        QVERIFY(!p->localFileNameClash(QStringLiteral("README.md")));
        QVERIFY(!p->localFileNameClash(QStringLiteral("missing.md")));
        QVERIFY(!p->hasCaseClashAccessibilityProblem(QStringLiteral("README.md")));
        // Two spellings side by side need a disk that tells case apart. Only this second file
        // turns the answer for "README.md" from false to true.
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("readme.md")), "y"));
        QVERIFY(p->hasCaseClashAccessibilityProblem(QStringLiteral("README.md")));
    }

    void diskSpace_data()
    {
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<qint64>("committed");
        QTest::addColumn<HalvioPropagator::DiskSpaceResult>("expected");
        QTest::newRow("critical") << qint64(40'000'000) << qint64(0) << HalvioPropagator::DiskSpaceCritical;
        // Running downloads count against the free space: 260,000,000 - 20,000,000 leaves
        // 240,000,000, which is too little, while the same free space with nothing committed
        // passes in the next row.
        QTest::newRow("below limit with running downloads") << qint64(260'000'000) << qint64(20'000'000) << HalvioPropagator::DiskSpaceFailure;
        QTest::newRow("enough") << qint64(260'000'000) << qint64(0) << HalvioPropagator::DiskSpaceOk;
        // A negative value means that the free space couldn't be determined, and that must not
        // hold up downloads.
        QTest::newRow("unknown") << qint64(-1) << qint64(0) << HalvioPropagator::DiskSpaceOk;
    }

    void diskSpace()
    {
        QFETCH(qint64, freeBytes);
        QFETCH(qint64, committed);
        // Pins the limit the "critical" row relies on: 40,000,000 lies below it.
        QCOMPARE(criticalFreeSpaceLimit(), 50'000'000);
        QTEST(diskSpaceResult(freeBytes, committed), "expected");
    }

    void updateMetadata()
    {
        PropagatorFixture fixture;
        auto *p = fixture.makePropagator();
        auto item = makeItem(QStringLiteral("f.txt"), CSyncEnums::CSYNC_INSTRUCTION_NEW);
        item->_etag = QStringLiteral("e1");

        // Must be announced before the call. QTest also fails the test if the warning never
        // arrives, so this checks that the skip is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Skipping updateMetadata on:")));
        // A file missing on disk is no error: the call succeeds but leaves no record.
        QVERIFY(p->updateMetadata(*item));
        QVERIFY(!fixture.journal()->getFileRecord(QStringLiteral("f.txt")).isValid());

        QVERIFY(writeFile(fixture.localFile(QStringLiteral("f.txt")), "content"));
        fixture.vfs()->_convertResult = Vfs::ConvertToPlaceholderResult::Locked;
        QSignalSpy locked(p, &HalvioPropagator::seenLockedFile);
        const auto result = p->updateMetadata(*item);
        QVERIFY(result);
        // A locked placeholder is reported to the caller as Ok. The lock shows in the signal and
        // in the record, which is written at once but marked dirty.
        QCOMPARE(*result, Vfs::ConvertToPlaceholderResult::Ok);
        QCOMPARE(locked.count(), 1);
        const auto record = fixture.journal()->getFileRecord(QStringLiteral("f.txt"));
        QVERIFY(record.hasDirtyPlaceholder());
        QCOMPARE(record.etag(), QStringLiteral("e1"));
        QCOMPARE(record.inode(), *FileSystem::getInode(FileSystem::toFilesystemPath(fixture.localFile(QStringLiteral("f.txt")))));

        // _convertResult is still Locked, yet the error wins and is passed on unchanged.
        fixture.vfs()->_convertError = QStringLiteral("cannot convert");
        const auto failed = p->updateMetadata(*item);
        QVERIFY(!failed);
        QCOMPARE(failed.error(), QStringLiteral("cannot convert"));
    }

    void updateMetadataJobKeepsTheChecksum()
    {
        PropagatorFixture fixture;
        QVERIFY(writeFile(fixture.localFile(QStringLiteral("f.txt")), "content"));
        auto previous = makeItem(QStringLiteral("f.txt"), CSyncEnums::CSYNC_INSTRUCTION_NONE);
        // The new item below brings neither a checksum nor the ignored-files flag, so finding both
        // afterwards proves that they were carried over from this record.
        previous->_checksumHeader = "SHA1:abc";
        previous->_serverHasIgnoredFiles = true;
        QVERIFY(fixture.journal()->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(*previous)));

        auto item = makeItem(QStringLiteral("f.txt"), CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA);
        item->_etag = QStringLiteral("new");
        fixture.makePropagator();
        QVERIFY(fixture.run({item}));
        QCOMPARE(item->_status, SyncFileItem::Success);
        const auto record = fixture.journal()->getFileRecord(QStringLiteral("f.txt"));
        QCOMPARE(record.checksumHeader(), QByteArray("SHA1:abc"));
        QCOMPARE(record.etag(), QStringLiteral("new"));
        QVERIFY(record.serverHasIgnoredFiles());

        auto failing = makeItem(QStringLiteral("f.txt"), CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA);
        fixture.vfs()->_convertError = QStringLiteral("broken");
        fixture.makePropagator();
        QVERIFY(!fixture.run({failing}));
        // Run as a job, the same conversion error ends the item as fatal and gets a prefix in
        // front of its text.
        QCOMPARE(failing->_status, SyncFileItem::FatalError);
        QCOMPARE(failing->_errorString, QStringLiteral("Could not update file: broken"));
    }
};

QTEST_GUILESS_MAIN(TestPropagatorServices)
#include "tst_propagatorservices.moc"
