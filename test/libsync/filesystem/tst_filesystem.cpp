/*
 * Runs the file system helpers on real files and compares their answers with plain stat calls or
 * known values: canonical paths, change detection, reads checked against the change time,
 * comparison of contents, sizes and times, recursive removal and tags. One temporary folder serves
 * all tests and is not emptied between them, so a test writes the files it needs under names of
 * its own, and names meant to be missing must not be created by any other test. Where a helper is
 * expected to log, the message is announced with ignoreMessage before the call, and the test fails
 * if it does not come.
 */
#include "common/checksums/checksumheader.h"
#include "common/checksums/computechecksum.h"
#include "common/journal/syncjournalfilerecord.h"
#include "common/utility/handle.h"
#include "filesystem/filechangedinfo.h"
#include "filesystem/filesystem.h"
#include "filesystem/recordedstate.h"
#include "filesystem/tags.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "syncfileitem/syncfileitem.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include "support/testutils.h"

#include <QtCore/QThread>

#include <sys/stat.h>

using namespace HVX;
using HVX::Test::writeFile;
using namespace HVX::FileSystem;

namespace {
// Uses lstat, so a link gives its own inode and not that of its target. The struct starts zeroed,
// so a failed call gives 0.
quint64 inodeOf(const QString &path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}
}

class TestFileSystem : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    QString path(const QString &name) const { return _dir.filePath(name); }
    // The same entry as path() names, in the type that most of the helpers take.
    std::filesystem::path fsPath(const QString &name) const { return toFilesystemPath(path(name)); }

private Q_SLOTS:
    // When this fails, Qt Test runs none of the test functions, so they need not check the folder
    // again.
    void initTestCase() { QVERIFY(_dir.isValid()); }

    void canonicalPath()
    {
        QDir(_dir.path()).mkpath(QStringLiteral("real/sub"));
        QVERIFY(QFile::link(path(QStringLiteral("real")), path(QStringLiteral("link"))));
        // The temporary folder may itself be reached through a link, so the expected paths are
        // built on its canonical form.
        const QString realRoot = QFileInfo(_dir.path()).canonicalFilePath();
        QCOMPARE(FileSystem::canonicalPath(path(QStringLiteral("link/sub"))), realRoot + QStringLiteral("/real/sub"));
        // Only the part that exists can be resolved: link/sub becomes real/sub, and missing/deeper
        // is appended as given.
        QCOMPARE(FileSystem::canonicalPath(path(QStringLiteral("link/sub/missing/deeper"))), realRoot + QStringLiteral("/real/sub/missing/deeper"));
        // Dots are taken out as well, also when the last part does not exist.
        QCOMPARE(FileSystem::canonicalPath(path(QStringLiteral("link/./sub/../sub/x"))), realRoot + QStringLiteral("/real/sub/x"));
        QCOMPARE(FileSystem::canonicalPath(QStringLiteral("/")), QStringLiteral("/"));
    }

    void fileChanged_data()
    {
        QTest::addColumn<bool>("sameInode");
        QTest::addColumn<bool>("withInode");
        QTest::addColumn<qint64>("sizeDelta");
        QTest::addColumn<qint64>("mtimeDelta");
        QTest::addColumn<bool>("withMtime");
        QTest::addColumn<bool>("changed");
        QTest::newRow("same") << true << true << qint64(0) << qint64(0) << true << false;
        QTest::newRow("other inode") << false << true << qint64(0) << qint64(0) << true << true;
        // An absent inode and an absent modification time are treated differently: without an
        // inode that comparison is left out, while without a time the file counts as changed, as
        // the last row shows.
        QTest::newRow("no inode skips the test") << false << false << qint64(0) << qint64(0) << true << false;
        QTest::newRow("size") << true << true << qint64(1) << qint64(0) << true << true;
        // The recorded time is one second earlier than the real one. Any difference counts, not
        // just a newer file.
        QTest::newRow("mtime") << true << true << qint64(0) << qint64(-1) << true << true;
        QTest::newRow("no mtime") << true << true << qint64(0) << qint64(0) << false << true;
    }
    void fileChanged()
    {
        QFETCH(bool, sameInode);
        QFETCH(bool, withInode);
        QFETCH(qint64, sizeDelta);
        QFETCH(qint64, mtimeDelta);
        QFETCH(bool, withMtime);
        QFETCH(bool, changed);
        const QString f = path(QStringLiteral("changed.txt"));
        QVERIFY(writeFile(f, "12345"));
        // A fixed time in the past lets the rows state their expected time exactly, whenever the
        // test runs.
        QVERIFY(setModTime(toFilesystemPath(f), 1700000000));
        FileChangedInfo info;
        // The file holds 5 bytes, so a delta of 1 records 6 and has to be seen as a change.
        info.size = 5 + sizeDelta;
        if (withMtime) {
            info.modtime = 1700000000 + mtimeDelta;
        }
        if (withInode) {
            // One more than the real inode is enough, as the number is only compared and never
            // looked up.
            info.inode = sameInode ? inodeOf(f) : inodeOf(f) + 1;
        }
        info.type = CSyncEnums::ItemTypeFile;
        QCOMPARE(FileSystem::fileChanged(toFilesystemPath(f), info), changed);
    }

    // A file read in the tick of its change time could be written again in it unseen: its record asks for a look
    // at the content. A change time in whole seconds is of a file system whose tick is the second.
    void readInChangeTick_data()
    {
        QTest::addColumn<qint64>("changeTime");
        QTest::addColumn<qint64>("readAt");
        QTest::addColumn<bool>("inTick");
        // A whole second in nanoseconds. Used unchanged as a change time it has no fraction, which
        // marks a file system with whole seconds; 3000 or more added to it makes a finer time.
        const qint64 second = 1700000000LL * 1000000000LL;
        QTest::newRow("changed after the read began") << second + 5000 << second + 4000 << true;
        // Equal moments count as within the tick, as a write could still follow the read without
        // moving the change time.
        QTest::newRow("changed at the read's moment") << second + 4000 << second + 4000 << true;
        QTest::newRow("changed before") << second + 3000 << second + 4000 << false;
        // The read is 999999999 ns after the change time and still in the same second. One
        // nanosecond more, in the next row, is the next second, and a later write would then show.
        QTest::newRow("whole seconds, read in that second") << second << second + 999999999 << true;
        QTest::newRow("whole seconds, read in the next second") << second << second + 1000000000 << false;
    }
    void readInChangeTick()
    {
        QFETCH(qint64, changeTime);
        QFETCH(qint64, readAt);
        QFETCH(bool, inTick);
        QCOMPARE(RecordedState::readInChangeTick(changeTime, readAt), inTick);
    }

    // A read begins after the tick of a fresh change time, so that a write after it shows.
    void readMomentIsPastTheChangeTick()
    {
        const QString f = path(QStringLiteral("fresh.txt"));
        QVERIFY(writeFile(f, "fresh"));
        const auto changeTime = FileSystem::getChangeTime(toFilesystemPath(f));
        QVERIFY(changeTime);
        // The file was written just now, so a moment taken without regard to its change time could
        // still lie in the same tick. readMoment gets the change time and returns a moment past
        // it.
        QVERIFY(!RecordedState::readInChangeTick(*changeTime, RecordedState::readMoment(*changeTime)));
    }

    // With change times in whole seconds, a read in the second of the file's change time vouches for nothing: a
    // write after it in that second would not show. Both reads that the propagator acts on refuse it, however
    // well the content matches; a read in a later second, or of a finer change time, is as seen.
    void readInTheChangeSecondIsNotAsSeen_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<bool>("wholeSeconds");
        QTest::addColumn<bool>("laterSecond");
        QTest::addColumn<bool>("asSeen");
        // Both functions go through the same three cases, which gives six rows.
        for (const QString &read : {QStringLiteral("contentAsSeen"), QStringLiteral("equalsAsSeen")}) {
            QTest::newRow(qPrintable(read + QStringLiteral(", whole seconds, written in the current second"))) << read << true << false << false;
            QTest::newRow(qPrintable(read + QStringLiteral(", whole seconds, written in an earlier second"))) << read << true << true << true;
            QTest::newRow(qPrintable(read + QStringLiteral(", finer change times"))) << read << false << false << true;
        }
    }
    void readInTheChangeSecondIsNotAsSeen()
    {
        QFETCH(QString, read);
        QFETCH(bool, wholeSeconds);
        QFETCH(bool, laterSecond);
        QFETCH(bool, asSeen);
        if (wholeSeconds) {
            // Makes the platform layer report change times in whole seconds, whatever the file
            // system itself can do.
            PlatformLayer::Faults::inject(PlatformLayer::Faults::Point::WholeSecondChangeTimes, 1, 0, -1);
        }
        // Clears the fault on every way out, including the early return of a failed check.
        // Otherwise it would reach into later rows and tests.
        const auto noFaults = qScopeGuard([] { PlatformLayer::Faults::clear(); });
        constexpr qint64 second = 1000000000;
        const QString f = path(QStringLiteral("as-seen.txt"));
        const QString other = path(QStringLiteral("as-seen-other.txt"));
        // Has the same content as the file under test, so a refusal can only come from the time of
        // the read.
        QVERIFY(writeFile(other, "the content"));
        // A read that is to fall into the second of the write is tried again when that second passed meanwhile.
        for (int attempt = 1;; ++attempt) {
            QVERIFY(writeFile(f, "the content"));
            const auto seen = metadataOf(toFilesystemPath(f));
            QVERIFY(seen.changeTime);
            // Confirms that the change times are as coarse or as fine as the row wants; otherwise
            // the answer below would belong to another case.
            QCOMPARE(*seen.changeTime % second == 0, wholeSeconds);
            if (laterSecond) {
                // Both sides are divided down to whole seconds, so the loop ends as soon as the
                // clock has moved to a later second than the change time, which takes a second at
                // most.
                while (RecordedState::now() / second == *seen.changeTime / second) {
                    QThread::msleep(5);
                }
            }
            bool answer = false;
            if (read == QLatin1String("contentAsSeen")) {
                // Taken from the file itself, so the checksum matches and the content gives no
                // cause to refuse.
                const QByteArray checksum =
                    ChecksumHeader(CheckSums::Algorithm::SHA1, ComputeChecksum::computeNowOnFile(f, CheckSums::Algorithm::SHA1)).makeChecksumHeader();
                answer = contentAsSeen(f, seen, checksum, nullptr);
            } else {
                // The result has more to say than yes or no. Anything but Equal, a refused read
                // included, counts as not as seen.
                answer = equalsAsSeen(f, seen, other, nullptr) == Equality::Equal;
            }
            // Only the row that needs the read in the second of the write can miss its case. If
            // the write falls just before the turn of a second and the read just after it, the
            // answer says nothing and the file is written anew. The clock is looked at after the
            // read, so an unchanged second covers the whole read.
            if (!wholeSeconds || laterSecond || RecordedState::now() / second == *seen.changeTime / second) {
                QCOMPARE(answer, asSeen);
                return;
            }
            // The third miss ends the test, so the loop cannot run without end.
            QVERIFY2(attempt < 3, "the read never fell into the second of the write");
        }
    }

    void fileChangedMissingAndTypes()
    {
        const auto missing = fsPath(QStringLiteral("gone"));
        // The fields are size, modification time, inode and type. A file that was recorded and is
        // gone counts as changed.
        QVERIFY(FileSystem::fileChanged(missing, {0, 5, std::nullopt, CSyncEnums::ItemTypeFile}));
        // The unsupported type without a time stands for "nothing was there", so a missing file is
        // what was expected.
        QVERIFY(!FileSystem::fileChanged(missing, {0, std::nullopt, std::nullopt, CSyncEnums::ItemTypeUnsupported}));

        QDir(_dir.path()).mkpath(QStringLiteral("folder"));
        const auto folder = fsPath(QStringLiteral("folder"));
        QVERIFY(setModTime(folder, 1600000000));
        // A folder counts as size 0, whatever size the system reports for it. The next line shows
        // that a record with another size is a change.
        QVERIFY(!FileSystem::fileChanged(folder, {0, 1600000000, std::nullopt, CSyncEnums::ItemTypeDirectory}));
        QVERIFY(FileSystem::fileChanged(folder, {5, 1600000000, std::nullopt, CSyncEnums::ItemTypeDirectory}));
        QVERIFY(FileSystem::fileChanged(folder, {0, 1600000000, std::nullopt, CSyncEnums::ItemTypeFile}));

        QVERIFY(writeFile(path(QStringLiteral("plain")), ""));
        QVERIFY(setModTime(fsPath(QStringLiteral("plain")), 1600000000));
        // The file is empty and has the recorded time, so size and time agree with the folder's
        // record and the type alone has to tell them apart.
        QVERIFY(FileSystem::fileChanged(fsPath(QStringLiteral("plain")), {0, 1600000000, std::nullopt, CSyncEnums::ItemTypeDirectory}));
        QVERIFY(!FileSystem::fileChanged(fsPath(QStringLiteral("plain")), {0, 1600000000, std::nullopt, CSyncEnums::ItemTypeFile}));
    }

    // What an item or a journal record says of an unchanged file, and of one that is gone.
    void fileChangedInfoFromWhatWasSeen_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("knownInode");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("expectInode");
        QTest::addColumn<bool>("expectModtime");
        QTest::addColumn<bool>("changed");
        QTest::newRow("item") << "item" << true << true << true << true << false;
        // An inode of 0 means that it is not known. It becomes an empty optional, so the
        // comparison is left out and the file still counts as unchanged.
        QTest::newRow("item, inode 0") << "item" << false << true << false << true << false;
        QTest::newRow("record") << "record" << true << true << true << true << false;
        QTest::newRow("record, inode 0") << "record" << false << true << false << true << false;
        QTest::newRow("record, file gone") << "record" << true << false << true << true << true;
        // An invalid record carries neither inode nor time and says that no file was known. A file
        // found there is therefore new, and finding none is no change.
        QTest::newRow("invalid record, new file") << "invalid record" << true << true << false << false << true;
        QTest::newRow("invalid record, no file") << "invalid record" << true << false << false << false << false;
    }
    void fileChangedInfoFromWhatWasSeen()
    {
        QFETCH(QString, source);
        QFETCH(bool, knownInode);
        QFETCH(bool, fileExists);
        QFETCH(bool, expectInode);
        QFETCH(bool, expectModtime);
        QFETCH(bool, changed);
        const QString f = path(QStringLiteral("seen.txt"));
        QVERIFY(writeFile(f, "12345"));
        QVERIFY(setModTime(toFilesystemPath(f), 1700000000));
        // Read while the file still exists, as the rows with a missing file remove it further
        // down.
        const quint64 inode = inodeOf(f);
        QVERIFY(inode != 0);

        SyncFileItem item(QStringLiteral("seen.txt"));
        item._type = CSyncEnums::ItemTypeFile;
        item._size = 5;
        item._modtime = 1700000000;
        item._inode = knownInode ? inode : 0;
        item._etag = QStringLiteral("e");
        FileChangedInfo info;
        if (source == QLatin1String("item")) {
            info = FileChangedInfo::fromSyncFileItem(item);
        } else if (source == QLatin1String("record")) {
            // The record is made from the same item, so both sources should lead to the same
            // information.
            info = FileChangedInfo::fromSyncJournalFileRecord(SyncJournalFileRecord::fromSyncFileItem(item));
        } else {
            info = FileChangedInfo::fromSyncJournalFileRecord(SyncJournalFileRecord());
        }
        QCOMPARE(info.inode.has_value(), expectInode);
        if (expectInode) {
            QCOMPARE(*info.inode, inode);
        }
        QCOMPARE(info.modtime.has_value(), expectModtime);
        if (expectModtime) {
            QCOMPARE(*info.modtime, qint64(1700000000));
        }

        // The file goes only after the information was gathered, the way it happens when a file is
        // deleted between two looks.
        if (!fileExists) {
            QVERIFY(QFile::remove(f));
        }
        QCOMPARE(FileSystem::fileChanged(toFilesystemPath(f), info), changed);
    }

    void fileEquals_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");
        const QByteArray big(40000, 'x');
        QByteArray bigOther = big;
        // Writing to the copy detaches it, so big keeps its content. Both stay 40000 bytes long,
        // so the size cannot settle it, and the comparison has to read as far as byte 35000 to
        // find the difference.
        bigOther[35000] = 'y';
        QTest::newRow("empty") << QByteArray() << QByteArray() << true;
        QTest::newRow("same") << QByteArray("abc") << QByteArray("abc") << true;
        QTest::newRow("size") << QByteArray("abc") << QByteArray("abcd") << false;
        QTest::newRow("big same") << big << big << true;
        QTest::newRow("big differs in the last block") << big << bigOther << false;
    }
    void fileEquals()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        QVERIFY(writeFile(path(QStringLiteral("eq-a")), a));
        QVERIFY(writeFile(path(QStringLiteral("eq-b")), b));
        QCOMPARE(FileSystem::fileEquals(path(QStringLiteral("eq-a")), path(QStringLiteral("eq-b"))), equal);
    }
    void fileEqualsMissing()
    {
        QVERIFY(writeFile(path(QStringLiteral("eq-a")), "x"));
        // A file that cannot be opened makes the two unequal, with a warning, instead of passing
        // as a match.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^fileEquals: Failed to open ")));
        QVERIFY(!FileSystem::fileEquals(path(QStringLiteral("eq-a")), path(QStringLiteral("nothing"))));
    }

    void inodeSizeAndTimes()
    {
        const QString f = path(QStringLiteral("stats.txt"));
        QVERIFY(writeFile(f, "1234567"));
        QCOMPARE(getInode(toFilesystemPath(f)), std::optional<quint64>(inodeOf(f)));
        QCOMPARE(getInode(fsPath(QStringLiteral("missing"))), std::nullopt);
        // A link is an entry of its own, as a local listing sees it.
        const QString link = _dir.filePath(QStringLiteral("stats-link"));
        QVERIFY(QFile::link(f, link));
        struct stat linkStat = {};
        QCOMPARE(::lstat(QFile::encodeName(link).constData(), &linkStat), 0);
        QCOMPARE(getInode(toFilesystemPath(link)), std::optional<quint64>(linkStat.st_ino));
        // Shows that the check before it means something: link and target do have different
        // inodes, so getInode cannot have followed the link.
        QVERIFY(linkStat.st_ino != inodeOf(f));
        QCOMPARE(getSize(toFilesystemPath(f)), 7);
        QCOMPARE(getSize(QFileInfo(f)), 7);
        QTest::ignoreMessage(QtWarningMsg, "Called getFileSize on a directory");
        // A folder gives 0 and a warning, a missing file gives 0 and a critical message. Callers
        // cannot tell either from an empty file by the number alone; getSizeIfExists returns
        // nothing for a missing one.
        QCOMPARE(getSize(toFilesystemPath(_dir.path())), 0);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Error getting size for")));
        QCOMPARE(getSize(fsPath(QStringLiteral("missing"))), 0);
        // For a file the caller expects may be gone: nothing, and no message.
        QCOMPARE(getSizeIfExists(toFilesystemPath(f)), std::optional<qint64>(7));
        QCOMPARE(getSizeIfExists(fsPath(QStringLiteral("missing"))), std::nullopt);
        // Here a regular file stands where a folder would have to be. The system reports this with
        // another error than a plain missing name, and it has to count as not there too.
        QCOMPARE(getSizeIfExists(toFilesystemPath(f + QStringLiteral("/below"))), std::nullopt);

        QVERIFY(setModTime(toFilesystemPath(f), 1234567890));
        QCOMPARE(getModTime(toFilesystemPath(f)), 1234567890);
        QCOMPARE(QFileInfo(f).lastModified().toSecsSinceEpoch(), 1234567890);
        // For a missing file the current time comes back, not 0 or an error. The minute of
        // tolerance covers a slow run.
        QVERIFY(qAbs(getModTime(fsPath(QStringLiteral("missing"))) - QDateTime::currentSecsSinceEpoch()) < 60);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error setting mtime for .* failed: rc")));
        QVERIFY(!setModTime(fsPath(QStringLiteral("missing")), 5));
    }

    void timeConversion_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("epoch") << qint64(0);
        QTest::newRow("now") << QDateTime::currentSecsSinceEpoch();
        // Seconds before 1970 are negative and must keep their sign on the way there and back.
        QTest::newRow("before 1970") << qint64(-86400);
        QTest::newRow("2100") << qint64(4102444800);
        QTest::newRow("2263") << qint64(9246182400);
        QTest::newRow("2300") << qint64(10413792000);
    }

    // Times past the end of signed 64-bit nanoseconds (2262-04-11) are set and read back as they are, as the
    // file system stores them.
    void farFutureModificationTimes_data()
    {
        QTest::addColumn<qint64>("seconds");
        // 9183110400 seconds are about 9.18e18 nanoseconds, just below the signed 64-bit limit of
        // about 9.22e18. The 2263 row, at about 9.25e18, is just above it, so the rows lie on both
        // sides of the limit.
        QTest::newRow("2261") << qint64(9183110400);
        QTest::newRow("2263") << qint64(9246182400);
        QTest::newRow("2300") << qint64(10413792000);
    }
    void farFutureModificationTimes()
    {
        QFETCH(qint64, seconds);
        const QString f = path(QStringLiteral("future.txt"));
        QVERIFY(writeFile(f, "x"));
        QVERIFY(setModTime(toFilesystemPath(f), seconds));
        struct stat st = {};
        // Asks the system directly. If setModTime and getModTime were wrong in the same way,
        // comparing them with each other would not show it.
        QCOMPARE(::stat(QFile::encodeName(f).constData(), &st), 0);
        QCOMPARE(qint64(st.st_mtim.tv_sec), seconds);
        QCOMPARE(getModTime(toFilesystemPath(f)), seconds);
    }
    void timeConversion()
    {
        QFETCH(qint64, seconds);
        // Checks the round trip alone: what the value between the two looks like is left to the
        // conversion functions.
        QCOMPARE(fileTimeToTime_t(time_tToFileTime(seconds)), seconds);
    }

    void removeRecursively()
    {
        const QString root = path(QStringLiteral("tree"));
        QDir().mkpath(root + QStringLiteral("/a/b"));
        QVERIFY(writeFile(root + QStringLiteral("/top.txt"), "1"));
        // A listing that leaves out hidden names would miss this file, and its folder could then
        // not be removed.
        QVERIFY(writeFile(root + QStringLiteral("/.hidden"), "1"));
        QVERIFY(writeFile(root + QStringLiteral("/a/b/deep.txt"), "1"));
        QVERIFY(writeFile(root + QStringLiteral("/a/ro.txt"), "1"));
        // The read-only mark must not keep the file from being removed.
        FileSystem::setFileReadOnly(root + QStringLiteral("/a/ro.txt"), true);
        // A link to a folder outside: removed as an entry, its target untouched.
        QDir().mkpath(path(QStringLiteral("outside")));
        QVERIFY(writeFile(path(QStringLiteral("outside/keep.txt")), "k"));
        QVERIFY(QFile::link(path(QStringLiteral("outside")), root + QStringLiteral("/a/link")));

        QList<RemoveEntry> removed, locked;
        QList<RemoveError> errors;
        QVERIFY(FileSystem::removeRecursively(root, removed, locked, errors));
        QVERIFY(locked.isEmpty());
        QVERIFY(errors.isEmpty());
        QVERIFY(!QFileInfo::exists(root));
        QVERIFY(QFile::exists(path(QStringLiteral("outside/keep.txt"))));
        // Five entries are files or the link (top.txt, .hidden, deep.txt, ro.txt, link) and three
        // are folders (a/b, a and the root itself).
        QCOMPARE(removed.size(), 8);
        QCOMPARE(removed.last().path, root);
        QVERIFY(removed.last().isDir);
        // A folder's contents come before the folder.
        const auto indexOf = [&removed](const QString &p) {
            // Gives the position in the list of removed entries, or the length of the list for a
            // path that is not in it.
            return std::find_if(removed.cbegin(), removed.cend(), [&p](const RemoveEntry &e) { return e.path == p; }) - removed.cbegin();
        };
        QVERIFY(indexOf(root + QStringLiteral("/a/b/deep.txt")) < indexOf(root + QStringLiteral("/a/b")));
        QVERIFY(indexOf(root + QStringLiteral("/a/b")) < indexOf(root + QStringLiteral("/a")));
        // The link points to a folder but is reported as a plain entry, in line with being removed
        // without being entered.
        QVERIFY(!removed.at(indexOf(root + QStringLiteral("/a/link"))).isDir);
    }

    void removeRecursivelyWithLockedFile()
    {
        const QString root = path(QStringLiteral("locked-tree"));
        QDir().mkpath(root + QStringLiteral("/sub"));
        QVERIFY(writeFile(root + QStringLiteral("/free.txt"), "1"));
        QVERIFY(writeFile(root + QStringLiteral("/sub/held.txt"), "1"));
        // Opened without any sharing, so the removal finds the file locked. The handle has to stay
        // open until the last check of this test.
        const auto held = Utility::Handle::createHandle(toFilesystemPath(root + QStringLiteral("/sub/held.txt")),
            {PlatformLayer::Files::Access::GenericRead, PlatformLayer::Files::Share::None, PlatformLayer::Files::Disposition::OpenExisting, true, false});
        QVERIFY(held);

        QList<RemoveEntry> removed, locked;
        QList<RemoveError> errors;
        // The answer is false although errors stays empty: a locked file is listed apart from real
        // failures, so a caller has to look at both lists.
        QVERIFY(!FileSystem::removeRecursively(root, removed, locked, errors));
        QCOMPARE(locked.size(), 1);
        QCOMPARE(locked.first().path, root + QStringLiteral("/sub/held.txt"));
        // The folder sub and the root still hold the locked file, so they stay and are reported
        // neither as removed nor as errors.
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().path, root + QStringLiteral("/free.txt"));
        QVERIFY(errors.isEmpty());
        QVERIFY(QFile::exists(root + QStringLiteral("/sub/held.txt")));
    }

    // What the rules keep stays with the folders above it; a kept folder is not entered.
    void removeRecursivelyKeepsWhatTheRulesKeep()
    {
        const QString root = path(QStringLiteral("kept-tree"));
        QDir().mkpath(root + QStringLiteral("/a/b"));
        QDir().mkpath(root + QStringLiteral("/c"));
        QDir().mkpath(root + QStringLiteral("/fresh"));
        for (const auto &file : {"/top.txt", "/a/gone.txt", "/a/b/keep.txt", "/a/b/gone.txt", "/c/gone.txt", "/fresh/inside.txt"}) {
            QVERIFY(writeFile(root + QLatin1String(file), "1"));
        }
        QStringList asked;
        FileSystem::RemoveRules rules;
        // Keeps one file by name and one whole folder. Each question is noted relative to the
        // root, so the test can tell later which entries were asked about.
        rules.keep = [&](const RemoveEntry &entry) {
            asked << entry.path.mid(root.size());
            return entry.path.endsWith(QStringLiteral("/keep.txt")) || (entry.isDir && entry.path.endsWith(QStringLiteral("/fresh")));
        };
        QStringList removedBy;
        // Takes the place of the built-in removal of a file: it notes the path and then passes the
        // call on.
        rules.remove = [&](const QString &file, QString *error) {
            removedBy << file.mid(root.size());
            return FileSystem::remove(file, error);
        };

        QList<RemoveEntry> removed, kept, locked;
        QList<RemoveError> errors;
        // Whatever is kept leaves the root standing, so the answer is false here too, without an
        // error or a locked file.
        QVERIFY(!FileSystem::removeRecursively(root, rules, removed, kept, locked, errors));
        QVERIFY(errors.isEmpty());
        QVERIFY(locked.isEmpty());
        // These are keep.txt and the folder fresh. The folders a/b, a and the root stay because of
        // them but are not counted as kept.
        QCOMPARE(kept.size(), 2);
        QVERIFY(QFile::exists(root + QStringLiteral("/a/b/keep.txt")));
        QVERIFY(QFile::exists(root + QStringLiteral("/fresh/inside.txt")));
        // The folder c lost its only file and nothing in it was kept, so it goes as well.
        for (const auto &gone : {"/top.txt", "/a/gone.txt", "/a/b/gone.txt", "/c"}) {
            QVERIFY2(!QFileInfo::exists(root + QLatin1String(gone)), gone);
        }
        QVERIFY(!asked.contains(QStringLiteral("/fresh/inside.txt")));
        // The order in which a folder lists its entries is not fixed, so the list is sorted before
        // it is compared.
        removedBy.sort();
        // The folder c is gone but missing from this list: rules.remove is called for files, not
        // for folders.
        QCOMPARE(removedBy, (QStringList{QStringLiteral("/a/b/gone.txt"), QStringLiteral("/a/gone.txt"), QStringLiteral("/c/gone.txt"), QStringLiteral("/top.txt")}));
    }

    void removeRecursivelyMissingFolder()
    {
        QList<RemoveEntry> removed, locked;
        QList<RemoveError> errors;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error removing folder")));
        QVERIFY(!FileSystem::removeRecursively(path(QStringLiteral("no-such-folder")), removed, locked, errors));
        // A root that does not exist is an error of its own, reported once and as a folder, not a
        // removal with nothing to do.
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().entry.isDir);
        QCOMPARE(errors.first().error, QStringLiteral("Could not remove folder"));
    }

    void tags()
    {
        const QString f = path(QStringLiteral("tagged"));
        QDir().mkpath(f);
        const auto p = toFilesystemPath(f);
        const QString tag = QStringLiteral("eu.veltaro.syncroot");
        QCOMPARE(Tags::get(p, tag), std::nullopt);
        // Accents and signs outside ASCII must come back unchanged.
        QVERIFY(!Tags::set(p, tag, QStringLiteral("réseau ✓")).isError());
        QCOMPARE(Tags::get(p, tag), std::optional<QString>(QStringLiteral("réseau ✓")));
        QVERIFY(!Tags::set(p, tag, QString()).isError());
        // An empty value is a tag that is there. It comes back as an empty string, while a tag
        // that was never set or was removed gives no value.
        QCOMPARE(Tags::get(p, tag), std::optional<QString>(QString()));
        QVERIFY(!Tags::remove(p, tag).isError());
        QCOMPARE(Tags::get(p, tag), std::nullopt);
        // Removing a tag that is already gone is a success, so callers need not look first.
        QVERIFY(!Tags::remove(p, tag).isError());
    }

    void tagErrors()
    {
        const auto missing = fsPath(QStringLiteral("untaggable"));
        const auto set = Tags::set(missing, QStringLiteral("t"), QStringLiteral("v"));
        // On a missing file both set and remove report an error through their result; remove also
        // logs a warning.
        QVERIFY(set.isError());
        QVERIFY(!set.error().isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to remove tag \"t\" from")));
        QVERIFY(Tags::remove(missing, QStringLiteral("t")).isError());

        QVERIFY(writeFile(path(QStringLiteral("big")), ""));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ASSERT: \"value.size\\(\\) < MaxValueSize\"")));
        // Each 'v' takes one byte, so the value is exactly MaxValueSize long and just fails the
        // check for being smaller. That check logs a critical message but does not stop the call,
        // and the value is stored and read back in full.
        const QString big(Tags::MaxValueSize, QLatin1Char('v'));
        QVERIFY(!Tags::set(fsPath(QStringLiteral("big")), QStringLiteral("t"), big).isError());
        QCOMPARE(Tags::get(fsPath(QStringLiteral("big")), QStringLiteral("t")), std::optional<QString>(big));
    }
};

// Runs the tests with a QCoreApplication, as nothing here needs a display.
QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
