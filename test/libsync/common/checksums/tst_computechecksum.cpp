/*
 * Checks checksum computation over files, devices and streamed pieces against one shared table of
 * known digests. The same contents pass through the blocking call, the incremental calculator and
 * the asynchronous object, so the three ways have to agree. The asynchronous tests attach a signal
 * spy before starting and then run the event loop until the answer arrives, because the work is
 * done on the global thread pool. Other tests cover input that cannot be opened or read,
 * cancelling in the middle of a read, hashing only the first bytes, and who deletes the device and
 * when. Files are written into one temporary directory that the tests share.
 */
#include "common/checksums/checksumcalculator.h"
#include "common/checksums/computechecksum.h"
#include "filesystem/listedfile.h"
#include "platform/files.h"

#include "support/testutils.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <atomic>

#include <sys/stat.h>

using namespace HVX;
using Algorithm = CheckSums::Algorithm;

namespace {

// Larger than several Adler-32 read blocks and not a multiple of them.
QByteArray bigContent()
{
    QByteArray data(3 * 1024 * 1024 + 123, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) {
        // The i / 7 term stretches the pattern to 896 bytes, where 896 * 31 + 128 is 109 * 256 and
        // the value is back at 0. With i * 31 alone it would repeat after 256 bytes, larger
        // power-of-two blocks would be identical, and a swapped pair of them would go unnoticed.
        data[i] = static_cast<char>((i * 31 + i / 7) % 256);
    }
    return data;
}

// Records the thread it is destroyed on.
class TrackedBuffer : public QBuffer
{
public:
    // The pointer behind deletedOn is written by the destructor, possibly on another thread, so
    // the variable has to outlive the buffer.
    TrackedBuffer(const QByteArray &data, QThread **deletedOn)
        : _deletedOn(deletedOn)
    {
        setData(data);
    }
    ~TrackedBuffer() override { *_deletedOn = QThread::currentThread(); }

private:
    QThread **_deletedOn;
};

// A device whose opening fails in a predictable way. The error string set here has to turn up in
// the logged warning, which the test matches.
class UnopenableBuffer : public QBuffer
{
public:
    bool open(OpenMode) override
    {
        setErrorString(QStringLiteral("refused"));
        return false;
    }
};

}

class TestComputeChecksum : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;

    // Supplies columns and rows to several data functions. The tests fetch the columns by name, so
    // renaming one here breaks them at run time, not at compile time.
    void digestTable()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Algorithm>("algorithm");
        QTest::addColumn<QByteArray>("checksum");

        const QByteArray empty;
        const QByteArray abc("abc");
        const QByteArray big = bigContent();
        const struct
        {
            const char *name;
            QByteArray content;
            Algorithm algorithm;
            // Lower-case hex. For Adler-32 of "abc" the low half is 1 + 97 + 98 + 99 = 295, or
            // 0x127, and the high half adds the running sums 98 + 196 + 295 = 589, or 0x24d, which
            // gives "24d0127". Empty content leaves the start value 1.
            QByteArray checksum;
        } cases[] = {
            {"empty SHA3-256", empty, Algorithm::SHA3_256, "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
            {"empty SHA256", empty, Algorithm::SHA256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
            {"empty SHA1", empty, Algorithm::SHA1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
            {"empty MD5", empty, Algorithm::MD5, "d41d8cd98f00b204e9800998ecf8427e"},
            {"empty ADLER32", empty, Algorithm::ADLER32, "1"},
            {"abc SHA3-256", abc, Algorithm::SHA3_256, "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
            {"abc SHA256", abc, Algorithm::SHA256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
            {"abc SHA1", abc, Algorithm::SHA1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
            {"abc MD5", abc, Algorithm::MD5, "900150983cd24fb0d6963f7d28e17f72"},
            // Seven digits: no zero padding.
            {"abc ADLER32", abc, Algorithm::ADLER32, "24d0127"},
            {"big SHA3-256", big, Algorithm::SHA3_256, "db47acccc061a4e7605b1d09c563db607461f1a80e898cfc9e4815dedb35abeb"},
            {"big SHA256", big, Algorithm::SHA256, "364f1839054d341bcb94b5a93df1e2b5d1885cd416b20686302dc2143eb4b791"},
            {"big SHA1", big, Algorithm::SHA1, "05c8a7b72cb9840d13c48b3ee339d7cfeace07ba"},
            {"big MD5", big, Algorithm::MD5, "d32f3eb8be101da606e547136765314a"},
            {"big ADLER32", big, Algorithm::ADLER32, "f33f3551"},
            {"dummy", abc, Algorithm::DUMMY_FOR_TESTS, "0x1"},
        };
        for (const auto &c : cases) {
            QTest::newRow(c.name) << c.content << c.algorithm << c.checksum;
        }
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_dir.isValid()); }

    void computeNowOnFile_data() { digestTable(); }
    void computeNowOnFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(Algorithm, algorithm);
        QFETCH(QByteArray, checksum);

        // The rows reuse one file name, so a write has to replace the old content completely.
        // Bytes left over from a longer row would change the digest.
        const QString path = Test::writeFile(_dir.path(), QStringLiteral("sync.bin"), content);
        QVERIFY(!path.isEmpty());
        QCOMPARE(ComputeChecksum::computeNowOnFile(path, algorithm), checksum);
    }

    // Data that streams by in pieces of any size gives the checksum of the whole.
    void calculatorFedInPieces_data() { digestTable(); }
    void calculatorFedInPieces()
    {
        QFETCH(QByteArray, content);
        QFETCH(Algorithm, algorithm);
        QFETCH(QByteArray, checksum);

        // The last size is larger than the content, so everything goes in with one call. For empty
        // content the inner loop does not run, and result() has to give the digest of nothing
        // without addData() ever being called.
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(65536), content.size() + 1}) {
            ChecksumCalculator calculator(algorithm);
            QVERIFY(calculator.isValid());
            for (qsizetype at = 0; at < content.size(); at += piece) {
                // The final piece is cut to what is left: the big content in pieces of 65536 takes
                // 48 full ones and then 123 bytes.
                calculator.addData(content.constData() + at, std::min(piece, content.size() - at));
            }
            QCOMPARE(calculator.result(), checksum);
            // The calculation is over: more data changes nothing.
            calculator.addData("x", 1);
            QCOMPARE(calculator.result(), checksum);
        }
    }

    void computeNowReadsFromCurrentPosition()
    {
        QBuffer buffer;
        buffer.setData("xabc");
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // Steps over the "x", so the expected digests are those of "abc". Rewinding to the start
        // inside computeNow would hash "xabc" instead.
        QVERIFY(buffer.seek(1));
        QCOMPARE(ComputeChecksum::computeNow(&buffer, Algorithm::SHA1), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
        // The first computation has moved the position forward, so it has to be set again or the
        // second one would start after the data.
        QVERIFY(buffer.seek(1));
        QCOMPARE(ComputeChecksum::computeNow(&buffer, Algorithm::ADLER32), QByteArray("24d0127"));
    }

    void computeNowWithoutChecksum_data()
    {
        QTest::addColumn<Algorithm>("algorithm");
        QTest::newRow("NONE") << Algorithm::NONE;
        QTest::newRow("PARSE_ERROR") << Algorithm::PARSE_ERROR;
    }
    void computeNowWithoutChecksum()
    {
        QFETCH(Algorithm, algorithm);
        QBuffer buffer;
        buffer.setData("abc");
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QVERIFY(ComputeChecksum::computeNow(&buffer, algorithm).isEmpty());
        // The unchanged position shows that the device is not read at all when there is no
        // algorithm to feed.
        QCOMPARE(buffer.pos(), 0);
    
        ChecksumCalculator calculator(algorithm);
        QVERIFY(!calculator.isValid());
        // Adding data to an invalid calculator has to be harmless, so a caller may stream into it
        // without asking isValid() first.
        calculator.addData("abc", 3);
        QVERIFY(calculator.result().isEmpty());
    }

    void computeNowOnUnreadableDevice_data()
    {
        QTest::addColumn<Algorithm>("algorithm");
        QTest::newRow("SHA1") << Algorithm::SHA1;
        QTest::newRow("ADLER32") << Algorithm::ADLER32;
    }
    void computeNowOnUnreadableDevice()
    {
        QFETCH(Algorithm, algorithm);
        // A device that was never opened cannot be read: an empty result, not a checksum of nothing.
        QBuffer buffer;
        // Left unopened on purpose: the data is there, but reading it fails.
        buffer.setData("abc");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to compoute checksum")));
        QVERIFY(ComputeChecksum::computeNow(&buffer, algorithm).isEmpty());
    }

    void computeNowOnFileThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::newRow("missing") << QStringLiteral("does-not-exist");
        QTest::newRow("directory") << QStringLiteral("folder");
        // Neither is followed nor waited for: what is read is only ever a file of its own name.
        QTest::newRow("link to a file") << QStringLiteral("link");
        QTest::newRow("FIFO without a writer") << QStringLiteral("fifo");
    }
    void computeNowOnFileThatCannotBeOpened()
    {
        QFETCH(QString, relativePath);
        // This setup runs again for each row in the same directory, so it has to cope with what
        // the previous row left behind.
        QVERIFY(QDir(_dir.path()).mkpath(QStringLiteral("folder")));
        QVERIFY(!Test::writeFile(_dir.path(), QStringLiteral("target.txt"), "abc").isEmpty());
        // Creating a link or a FIFO fails when the name is already taken, so both are removed
        // first. On the first row there is nothing to remove, and the result is ignored.
        QFile::remove(_dir.filePath(QStringLiteral("link")));
        QVERIFY(QFile::link(_dir.filePath(QStringLiteral("target.txt")), _dir.filePath(QStringLiteral("link"))));
        QFile::remove(_dir.filePath(QStringLiteral("fifo")));
        // The owner may read and write the FIFO, so permissions are not what stops the open. A
        // plain blocking open for reading would wait here for a writer and hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(_dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not open file .* for reading and computing checksum")));
        QVERIFY(ComputeChecksum::computeNowOnFile(_dir.filePath(relativePath), Algorithm::SHA1).isEmpty());
    }

    void startOnFile_data()
    {
        digestTable();
        // These rows extend the shared table with types that yield no checksum. The empty expected
        // value is also what tells the test to look for PARSE_ERROR in the signal.
        QTest::newRow("PARSE_ERROR") << QByteArray("abc") << Algorithm::PARSE_ERROR << QByteArray();
        QTest::newRow("NONE") << QByteArray("abc") << Algorithm::NONE << QByteArray();
    }
    void startOnFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(Algorithm, algorithm);
        QFETCH(QByteArray, checksum);

        const QString path = Test::writeFile(_dir.path(), QStringLiteral("async.bin"), content);
        QVERIFY(!path.isEmpty());
        ComputeChecksum calculator;
        calculator.setChecksumType(algorithm);
        QCOMPARE(calculator.checksumType(), algorithm);
        // Attached before start(), so that the answer cannot arrive unrecorded.
        QSignalSpy spy(&calculator, &ComputeChecksum::done);
        calculator.start(path);
        QVERIFY(spy.wait());
        QCOMPARE(spy.count(), 1);
        // Without a checksum the answer is PARSE_ERROR, whatever was asked for.
        QCOMPARE(spy.at(0).at(0).value<Algorithm>(), checksum.isEmpty() ? Algorithm::PARSE_ERROR : algorithm);
        QCOMPARE(spy.at(0).at(1).toByteArray(), checksum);
    }

    void startOnMissingFile()
    {
        ComputeChecksum calculator;
        calculator.setChecksumType(Algorithm::SHA1);
        QSignalSpy spy(&calculator, &ComputeChecksum::done);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not open file .* for reading and computing checksum")));
        calculator.start(_dir.filePath(QStringLiteral("missing")));
        QVERIFY(spy.wait());
        // A failure is reported through the same signal as a success, so a caller waiting for done
        // is not left hanging. The type, not the missing signal, tells that it went wrong.
        QCOMPARE(spy.at(0).at(0).value<Algorithm>(), Algorithm::PARSE_ERROR);
        QVERIFY(spy.at(0).at(1).toByteArray().isEmpty());
    }

    void startOnDeviceOwnsAndDeletesIt()
    {
        QThread *deletedOn = nullptr;
        ComputeChecksum calculator;
        calculator.setChecksumType(Algorithm::MD5);
        QSignalSpy spy(&calculator, &ComputeChecksum::done);
        calculator.start(std::make_unique<TrackedBuffer>(QByteArray("abc"), &deletedOn));
        QVERIFY(spy.wait());
        QCOMPARE(spy.at(0).at(0).value<Algorithm>(), Algorithm::MD5);
        QCOMPARE(spy.at(0).at(1).toByteArray(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
        // Checked as soon as the signal has arrived, without waiting for the pool: the device has
        // to be gone before the answer is delivered, and it has to be deleted on the worker's
        // thread.
        QVERIFY(deletedOn);
        QVERIFY(deletedOn != QThread::currentThread());
    }

    void startOnDeviceThatCannotBeOpened()
    {
        ComputeChecksum calculator;
        calculator.setChecksumType(Algorithm::SHA256);
        QSignalSpy spy(&calculator, &ComputeChecksum::done);
        // The quoted word is the error string of UnopenableBuffer, so the warning has to pass on
        // the device's own reason.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not open device .* for reading to compute a checksum \"refused\"")));
        calculator.start(std::make_unique<UnopenableBuffer>());
        QVERIFY(spy.wait());
        QCOMPARE(spy.at(0).at(0).value<Algorithm>(), Algorithm::PARSE_ERROR);
        QVERIFY(spy.at(0).at(1).toByteArray().isEmpty());
    }

    void restartGivesOneAnswerPerStart()
    {
        const QString path = Test::writeFile(_dir.path(), QStringLiteral("again.bin"), "abc");
        ComputeChecksum calculator;
        calculator.setChecksumType(Algorithm::SHA1);
        QSignalSpy spy(&calculator, &ComputeChecksum::done);
        for (int run = 1; run <= 3; ++run) {
            calculator.start(path);
            QVERIFY(spy.wait());
            // wait() returns at the first signal. Letting the pool finish and then handling queued
            // events gives a surplus answer the chance to show up before the count is compared.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            QCOMPARE(spy.count(), run);
        }
    }

    // The flag raised while a large file is read (a pause, a quit): the computation gives up at its next block
    // instead of reading the file to its end. Also where only the file's first bytes are asked for.
    void cancelledDuringTheRead_data()
    {
        QTest::addColumn<qint64>("length");
        QTest::newRow("the whole file") << qint64(-1);
        // Shorter than the 64 MiB file but far beyond the third read, so it is the flag that ends
        // the reading and not the length.
        QTest::newRow("its first bytes") << qint64(48 * 1024 * 1024);
    }

    void cancelledDuringTheRead()
    {
        QFETCH(qint64, length);
        constexpr qint64 size = 64 * 1024 * 1024;
        const QString path = Test::writeFile(_dir.path(), QStringLiteral("large.bin"), QByteArray(size, 'c'));
        QVERIFY(!path.isEmpty());
        const auto file = ListedFile::open(path, 0);
        QVERIFY(file);
        std::atomic<bool> cancelled{false};
        std::atomic<qint64> read{0};
        std::atomic<int> reads{0};
        // Called for the content reads with the number of bytes wanted. Raising the flag from in
        // here places the cancel inside a read without depending on timing.
        PlatformLayer::Files::setOnContentReadForTesting([&](int, qint64, qint64 wanted) {
            read += wanted;
            // During the third read.
            if (++reads == 3) {
                cancelled = true;
            }
        });
        // The hook is global and refers to local variables. A failing check returns from the
        // function early, so the hook is removed by a scope guard and not by a last statement.
        const auto unhook = qScopeGuard([] { PlatformLayer::Files::setOnContentReadForTesting({}); });
        QCOMPARE(ComputeChecksum::computeNow(**file, Algorithm::SHA1, &cancelled, length), QByteArray());
        QVERIFY(cancelled);
        // The flag went up during the third read, so it has to be noticed before a fourth one
        // begins.
        QCOMPARE(reads.load(), 3);
        // The limit is 64 MiB / 16 = 4 MiB for the three reads together. Much larger blocks would
        // make a cancel slow to take effect and fail here.
        QVERIFY2(read < size / 16, qPrintable(QString::number(read.load())));
    }

    // Only the first bytes asked for are hashed; a file that ends before them gives no checksum.
    void firstBytesOfTheFile()
    {
        const QByteArray data = bigContent();
        const QString path = Test::writeFile(_dir.path(), QStringLiteral("first.bin"), data);
        const auto file = ListedFile::open(path, 0);
        QVERIFY(file);
        // The odd 7 bytes keep the length off a block boundary, so the last read has to be
        // shortened. Rounding up to a whole block would hash too much.
        const qint64 length = 1024 * 1024 + 7;
        QCOMPARE(ComputeChecksum::computeNow(**file, Algorithm::SHA1, nullptr, length),
            QCryptographicHash::hash(data.left(length), QCryptographicHash::Sha1).toHex());
        // One byte more than the file has. The result has to be empty, not the digest of the
        // shorter content, which would pass for an answer about the length asked for.
        QCOMPARE(ComputeChecksum::computeNow(**file, Algorithm::SHA1, nullptr, data.size() + 1), QByteArray());
    }

    void deletingWhileRunningDropsTheResult()
    {
        QThread *deletedOn = nullptr;
        auto calculator = new ComputeChecksum;
        calculator->setChecksumType(Algorithm::SHA3_256);
        QSignalSpy spy(calculator, &ComputeChecksum::done);
        // The big content keeps the task busy for a while, which makes it likely that the object
        // is deleted while the task is running.
        calculator->start(std::make_unique<TrackedBuffer>(bigContent(), &deletedOn));
        delete calculator;
        // The order matters: once the pool is idle nothing more can be posted, and the events
        // handled afterwards would bring out a late signal before the count is checked.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
        // The task still finished and released its device.
        QVERIFY(deletedOn);
    }
};

QTEST_GUILESS_MAIN(TestComputeChecksum)
#include "tst_computechecksum.moc"
