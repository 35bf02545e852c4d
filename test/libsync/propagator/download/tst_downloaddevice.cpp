#include "common/checksums/computechecksum.h"
#include "propagator/download/downloaddevice.h"

#include "support/testutils.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace HVX;
using Algorithm = CheckSums::Algorithm;

namespace {

QByteArray content(qint64 size, int seed = 0)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 131 + i / 4099 + seed) % 251);
    }
    return data;
}

// Writes the data in the pieces a network reply hands out; false when the device refused a piece.
bool writeInPieces(QIODevice &device, const QByteArray &data, qsizetype piece)
{
    for (qsizetype at = 0; at < data.size(); at += piece) {
        const qsizetype length = std::min(piece, data.size() - at);
        if (device.write(data.constData() + at, length) != length) {
            return false;
        }
    }
    return true;
}

}

class TestDownloadDevice : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(_dir.isValid()); }

    // Small files are held whole at close, to be written where they are made durable; larger ones are
    // written block by block on the worker threads.
    void writesAndHashes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<Algorithm>("algorithm");
        QTest::newRow("empty") << qint64(0) << Algorithm::SHA1;
        QTest::newRow("one piece") << qint64(5000) << Algorithm::SHA1;
        QTest::newRow("exactly one block") << DownloadDevice::blockSize << Algorithm::MD5;
        QTest::newRow("many blocks") << 9 * DownloadDevice::blockSize + 12345 << Algorithm::SHA1;
        QTest::newRow("many blocks, Adler-32") << 3 * DownloadDevice::blockSize + 1 << Algorithm::ADLER32;
    }
    void writesAndHashes()
    {
        QFETCH(qint64, size);
        QFETCH(Algorithm, algorithm);

        const QString path = _dir.filePath(QStringLiteral("written-%1").arg(QTest::currentDataTag()));
        const QByteArray data = content(size);
        DownloadDevice device;
        device.setFileName(path);
        device.setChecksumType(algorithm);
        QVERIFY(device.open(QIODevice::WriteOnly));
        QVERIFY(writeInPieces(device, data, 16384));
        QCOMPARE(device.size(), size);
        device.close();

        QVERIFY(device.writeError().isEmpty());
        QCOMPARE(device.holdsData(), size < DownloadDevice::blockSize);
        QCOMPARE(QFileInfo::exists(path), !device.holdsData());
        if (device.holdsData()) {
            QCOMPARE(device.heldData(), data);
            QVERIFY(Test::writeFile(path, device.heldData()));
        }
        QCOMPARE(Test::readFile(path), data);
        QCOMPARE(device.checksumType(), algorithm);
        QCOMPARE(device.checksum(), ComputeChecksum::computeNowOnFile(path, algorithm));
    }

    // A new file is on the disk only from its first block on, and only after the hook that runs before its
    // creation, which the download uses to commit the file's record first.
    void fileAppearsAfterTheHook()
    {
        const QString path = _dir.filePath(QStringLiteral("late.bin"));
        QStringList events;
        DownloadDevice device;
        device.setFileName(path);
        device.setCreationHooks([&] { events << (QFileInfo::exists(path) ? QStringLiteral("before, exists") : QStringLiteral("before")); },
            [&] { events << (QFileInfo::exists(path) ? QStringLiteral("after, exists") : QStringLiteral("after")); });
        QVERIFY(device.open(QIODevice::WriteOnly));
        QVERIFY(writeInPieces(device, content(70000), 8192));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(events.isEmpty());
        QVERIFY(writeInPieces(device, content(DownloadDevice::blockSize), 65536));
        QCOMPARE(events, (QStringList{QStringLiteral("before"), QStringLiteral("after, exists")}));
        device.close();
        QCOMPARE(events.size(), 2);
        QCOMPARE(QFileInfo(path).size(), 70000 + DownloadDevice::blockSize);
        QVERIFY(!device.holdsData());

        // A small one never needs the disk here.
        DownloadDevice small;
        small.setFileName(_dir.filePath(QStringLiteral("small.bin")));
        small.setCreationHooks([&] { events << QStringLiteral("small"); }, {});
        QVERIFY(small.open(QIODevice::WriteOnly));
        QVERIFY(writeInPieces(small, content(70000), 8192));
        small.close();
        QCOMPARE(events.size(), 2);
        QVERIFY(small.holdsData());
        QVERIFY(!QFileInfo::exists(_dir.filePath(QStringLiteral("small.bin"))));
    }

    // A transfer that stalls has what arrived written to the file, so that a process that dies meanwhile
    // leaves it for the resume.
    void stalledTransferReachesTheFile()
    {
        const QString path = _dir.filePath(QStringLiteral("stalled.bin"));
        const QByteArray data = content(DownloadDevice::blockSize + 300000);
        DownloadDevice device;
        device.setFileName(path);
        QVERIFY(device.open(QIODevice::WriteOnly));
        QVERIFY(writeInPieces(device, data.left(5000), 1000));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(path).size(), 5000, 10000);
        QVERIFY(writeInPieces(device, data.mid(5000), 65536));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(path).size(), data.size(), 10000);
        device.close();
        QCOMPARE(Test::readFile(path), data);
    }

    // A resumed download appends to the partial file; its checksum cannot cover the whole file. When the
    // server sends the whole file after all, the device starts over and the checksum covers it again.
    void appendAndStartOver()
    {
        const QString path = _dir.filePath(QStringLiteral("partial.bin"));
        const QByteArray data = content(3 * DownloadDevice::blockSize + 77);
        QVERIFY(Test::writeFile(path, data.left(1000)));
        DownloadDevice device;
        device.setFileName(path);
        device.setChecksumType(Algorithm::SHA1);
        QVERIFY(device.open(QIODevice::WriteOnly | QIODevice::Append));
        QCOMPARE(device.size(), 1000);
        QCOMPARE(device.pos(), 1000);
        QVERIFY(writeInPieces(device, data.mid(1000), 16384));
        device.close();
        QCOMPARE(Test::readFile(path), data);
        QVERIFY(device.checksum().isEmpty());

        QVERIFY(device.open(QIODevice::WriteOnly | QIODevice::Append));
        device.close();
        QVERIFY(device.open(QIODevice::WriteOnly));
        QVERIFY(writeInPieces(device, data.left(5000), 4096));
        device.close();
        QVERIFY(device.holdsData());
        QCOMPARE(device.heldData(), data.left(5000));
        QVERIFY(Test::writeFile(path, device.heldData()));
        QCOMPARE(device.checksum(), ComputeChecksum::computeNowOnFile(path, Algorithm::SHA1));
    }

    // A disk that takes nothing more: the failure comes back from a write or from closing, never as success.
    void writeFailures_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("small file, at close") << qint64(3000);
        QTest::newRow("large file, on the worker") << 20 * DownloadDevice::blockSize;
    }
    void writeFailures()
    {
        QFETCH(qint64, size);
        if (!QFileInfo(QStringLiteral("/dev/full")).isWritable()) {
            QSKIP("needs /dev/full");
        }
        DownloadDevice device;
        device.setFileName(QStringLiteral("/dev/full"));
        device.setChecksumType(Algorithm::SHA1);
        QVERIFY(device.open(QIODevice::WriteOnly | QIODevice::Append));
        const bool allTaken = writeInPieces(device, content(size), 65536);
        device.close();
        QVERIFY(!device.writeError().isEmpty());
        QVERIFY(device.checksum().isEmpty());
        if (size > DownloadDevice::blockSize) {
            QVERIFY2(!allTaken, "a write after the failure must be refused");
        }
    }

    void folderThatIsGone()
    {
        DownloadDevice device;
        device.setFileName(_dir.filePath(QStringLiteral("no-such-folder/f.bin")));
        QVERIFY(device.open(QIODevice::WriteOnly));
        QVERIFY(!writeInPieces(device, content(2 * DownloadDevice::blockSize), 65536));
        device.close();
        QVERIFY(!device.writeError().isEmpty());
        QVERIFY(!device.open(QIODevice::WriteOnly | QIODevice::Append));
        QVERIFY(!device.errorString().isEmpty());
    }

    void abandonedFileIsNotCreated()
    {
        const QString path = _dir.filePath(QStringLiteral("abandoned.bin"));
        DownloadDevice device;
        device.setFileName(path);
        QVERIFY(device.open(QIODevice::WriteOnly));
        QVERIFY(writeInPieces(device, "abc", 3));
        device.abandon();
        QVERIFY(!device.isOpen());
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestDownloadDevice)
#include "tst_downloaddevice.moc"
