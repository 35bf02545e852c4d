/*
 * Tests how BandwidthManager shares a limit between upload devices and how an UploadDevice hands
 * out its range of a file. The manager's timer handlers are called directly, so each test controls
 * the order itself: set a limit, open devices, let a timer expire, then drain the devices and
 * count the bytes. Devices read their file ahead in the background, and the helpers wait for that
 * first, so that a short read is due to a quota or a choke and not to a slow disk. Each test gets
 * a new fixture, propagator and file of 1000000 bytes.
 */
#include "filesystem/listedfile.h"
#include "propagator/bandwidth/bandwidthmanager.h"
#include "propagator/upload/uploaddevice.h"
#include "support/propagatorfixture.h"
#include "support/testutils.h"

#include <QtCore/QCryptographicHash>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>
#include <vector>

using namespace HVX;

class TestBandwidthManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::PropagatorFixture> _fixture;
    QString _file;

    static std::shared_ptr<const ListedFile> listed(const QString &path)
    {
        // A file that can't be opened becomes a null pointer.
        auto file = ListedFile::open(path, 0);
        return file ? *file : nullptr;
    }

    // A body of the file at the path, in an upload of the whole file as it is.
    static std::unique_ptr<UploadDevice> makeDevice(const QString &path, qint64 start, qint64 size, BandwidthManager *manager)
    {
        const auto file = listed(path);
        const QByteArray content = Test::readFile(path);
        // Checksum and length are taken from the whole content, even when start and size select
        // only a part of it.
        const QByteArray sha1 = QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex();
        auto hash = std::make_shared<UploadHash>(file, CheckSums::Algorithm::SHA1, sha1, content.size());
        return std::make_unique<UploadDevice>(file, start, size, hash, manager);
    }

    // The pool reads the rest of the range ahead.
    static bool readAheadSoon(UploadDevice &device)
    {
        // After a seek nothing is held ahead, and it takes a read to start the reading again. That
        // read must come back empty: a byte returned here would be consumed and missing from what
        // the test compares later.
        if (device.readAhead() == 0 && !device.atEnd()) {
            // Rewound: nothing is read again until the bytes are asked for.
            if (!device.read(1).isEmpty()) {
                return false;
            }
        }
        // qWaitFor keeps the event loop running while it waits and gives up with false after its
        // timeout. For an empty range both sides are 0 and it succeeds at once.
        return QTest::qWaitFor([&] { return device.readAhead() == device.size() - device.bytesRead(); });
    }

    // Once it read its range ahead.
    std::unique_ptr<UploadDevice> openDevice(BandwidthManager *manager, qint64 start = 0, qint64 size = 1000000)
    {
        // A null result means that the open failed or that the range was not read ahead in time.
        auto device = makeDevice(_file, start, size, manager);
        if (!device->open(QIODevice::ReadOnly) || !readAheadSoon(*device)) {
            return nullptr;
        }
        return device;
    }

    // Reads whatever the device hands out now.
    static qint64 drain(UploadDevice *device)
    {
        // The buffer is larger than the test file, so it never limits a read. The loop ends at 0
        // or -1, and the sum is what quota and choke allowed.
        QByteArray buffer(2000000, Qt::Uninitialized);
        qint64 total = 0;
        for (;;) {
            const qint64 count = device->read(buffer.data(), buffer.size());
            if (count <= 0) {
                return total;
            }
            total += count;
        }
    }

private Q_SLOTS:
    void init()
    {
        _fixture = std::make_unique<Test::PropagatorFixture>();
        QVERIFY(_fixture->isValid());
        _fixture->makePropagator();
        _file = Test::writeFile(_fixture->localPath(), QStringLiteral("big.bin"), QByteArray(1000000, 'x'));
        QVERIFY(!_file.isEmpty());
    }

    // Qt Test calls this once the test function has returned, so the devices in its local
    // variables are destroyed before the fixture.
    void cleanup() { _fixture.reset(); }

    void relativeCycle_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("waitTime");
        QTest::addColumn<int>("delay");
        // The numbers fit a wait of 2000 * (100 - percent) / percent, cut to whole milliseconds,
        // and a delay of twice the wait plus 2000. For 75 that is 2000 * 25 / 75 = 666 and 2 * 666
        // + 2000 = 3332.
        QTest::newRow("75 per cent") << qint64(-75) << 75 << 666 << 3332;
        QTest::newRow("50 per cent") << qint64(-50) << 50 << 2000 << 6000;
        // The percentage is kept between 10 and 90, so 5 is calculated as 10, and 100 in the next
        // row as 90.
        QTest::newRow("below 10 per cent") << qint64(-5) << 10 << 18000 << 38000;
        QTest::newRow("above 90 per cent") << qint64(-100) << 90 << 222 << 2444;
    }

    void relativeCycle()
    {
        QFETCH(qint64, limit);
        QFETCH(int, percent);
        QFETCH(int, waitTime);
        QFETCH(int, delay);
        const auto cycle = BandwidthManager::relativeCycle(limit);
        QCOMPARE(cycle.percent, percent);
        QCOMPARE(cycle.waitTimeMsec, waitTime);
        QCOMPARE(cycle.delayMsec, delay);
    }

    void relativeQuotas()
    {
        // 75 per cent of 1000000 is 750000, half of that 375000, plus 1. The extra byte keeps a
        // share above 0 however little was measured.
        QCOMPARE(BandwidthManager::relativeUploadQuota(75, 1000000, 2), 375001);
        // Downloads keep 20480 bytes back once there is more than that to share.
        QCOMPARE(BandwidthManager::relativeDownloadQuota(75, 1000000, 2), (750000 - 20480) / 2 + 1);
        // Exactly 20480 is not more than the reserve, so nothing is kept back: 20480 / 2 + 1 =
        // 10241.
        QCOMPARE(BandwidthManager::relativeDownloadQuota(100, 20480, 2), 10241);
    }

    void flagsFollowTheLimit()
    {
        auto *manager = new BandwidthManager(_fixture->propagator());
        auto device = openDevice(manager);
        QVERIFY(device);
        QVERIFY(!device->isBandwidthLimited());
        QVERIFY(!device->isChoked());

        // The sign selects the kind of limit: positive is a number of bytes, negative a
        // percentage, and 0 means no limit.
        manager->setCurrentUploadLimit(80000);
        QVERIFY(device->isBandwidthLimited());
        QVERIFY(!device->isChoked());
        // Limited without a quota yet: nothing is read until the next tick.
        QCOMPARE(drain(device.get()), 0);

        manager->setCurrentUploadLimit(-75);
        QVERIFY(device->isBandwidthLimited());
        // A relative limit also chokes the devices, since no quota can be calculated before
        // something was measured.
        QVERIFY(device->isChoked());

        // A device that registers after the limit was set has to take over the current state, or
        // it would send without a limit.
        auto late = openDevice(manager);
        QVERIFY(late->isBandwidthLimited());
        QVERIFY(late->isChoked());

        manager->setCurrentUploadLimit(0);
        QVERIFY(!device->isBandwidthLimited() && !device->isChoked());
        QVERIFY(!late->isBandwidthLimited() && !late->isChoked());
        // The earlier drain got nothing, so the whole file is still there to read.
        QCOMPARE(drain(device.get()), 1000000);
    }

    void absoluteQuotaIsShared()
    {
        auto *manager = new BandwidthManager(_fixture->propagator());
        manager->setCurrentUploadLimit(80000);
        std::vector<std::unique_ptr<UploadDevice>> devices;
        for (int i = 0; i < 3; ++i) {
            devices.push_back(openDevice(manager));
            QVERIFY(devices.back());
        }
        manager->absoluteLimitTimerExpired();
        for (const auto &device : devices) {
            // 80000 / 3 is cut to 26666; the 2 bytes left over are not handed out.
            QCOMPARE(drain(device.get()), 26666);
        }
        // A device that is gone no longer takes a share.
        devices.pop_back();
        manager->absoluteLimitTimerExpired();
        for (const auto &device : devices) {
            QCOMPARE(drain(device.get()), 40000);
        }
    }

    void relativeUploadCycle()
    {
        auto *manager = new BandwidthManager(_fixture->propagator());
        manager->setCurrentUploadLimit(-75);
        auto measured = openDevice(manager);
        auto other = openDevice(manager);

        // The end of the delay starts a measurement: one device runs without a limit while the
        // others are choked, so that its speed shows what the line can carry.
        manager->relativeUploadDelayTimerExpired();
        QVERIFY(!measured->isChoked() && !measured->isBandwidthLimited());
        QVERIFY(other->isChoked());
        QCOMPARE(drain(other.get()), 0);
        // With 400000 read and 200000 reported as sent, the measured amount is (400000 + 200000) /
        // 2 = 300000.
        QCOMPARE(measured->read(400000).size(), 400000);
        // The network layer reports what it sent; progress is the mean of read and sent.
        measured->slotJobUploadProgress(200000, 1000000);

        // The end of the measurement turns it into quotas: 300000 * 75 / 100 = 225000, divided by
        // 2 devices and plus 1, gives 112501 for each, the measured device included.
        manager->relativeUploadMeasuringTimerExpired();
        QVERIFY(other->isBandwidthLimited() && !other->isChoked());
        // 75 per cent of the 300000 bytes measured, shared by two devices.
        QCOMPARE(drain(other.get()), 112501);
        QCOMPARE(drain(measured.get()), 112501);

        // The next turn measures the other device.
        manager->relativeUploadDelayTimerExpired();
        QVERIFY(!other->isChoked() && !other->isBandwidthLimited());
    }

    void measuredDeviceDestroyed()
    {
        auto *manager = new BandwidthManager(_fixture->propagator());
        manager->setCurrentUploadLimit(-50);
        auto device = openDevice(manager);
        auto other = openDevice(manager);
        manager->relativeUploadDelayTimerExpired();
        // The device goes away in the middle of its measurement, so the manager must let go of it
        // before the timer handler runs.
        device.reset();
        // Nothing is measured now: the cycle only waits.
        manager->relativeUploadMeasuringTimerExpired();
        // Without a measurement there is no quota to hand out, so the other device stays choked.
        QVERIFY(other->isChoked());
    }

    void uploadDeviceRange_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("expectedSize");
        QTest::newRow("whole file") << qint64(0) << qint64(1000000) << qint64(1000000);
        QTest::newRow("middle") << qint64(100) << qint64(50) << qint64(50);
        // The range is cut at the end of the file: 1000000 - 999990 leaves 10 bytes. A start
        // beyond the end gives an empty range, which still opens.
        QTest::newRow("past the end") << qint64(999990) << qint64(50) << qint64(10);
        QTest::newRow("beyond the end") << qint64(2000000) << qint64(50) << qint64(0);
    }

    void uploadDeviceRange()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, size);
        QFETCH(qint64, expectedSize);
        auto *manager = new BandwidthManager(_fixture->propagator());
        auto device = openDevice(manager, start, size);
        QVERIFY(device);
        QCOMPARE(device->size(), expectedSize);
        QCOMPARE(device->readAll().size(), expectedSize);
        QVERIFY(device->atEnd());
        char byte;
        // At the end a read may return 0 or -1; both are accepted.
        QVERIFY(device->read(&byte, 1) <= 0);
        // Handing out the last byte leaves the manager: later quotas go to the others only.
        manager->setCurrentUploadLimit(1000);
        QVERIFY(!device->isBandwidthLimited());
    }

    void uploadDeviceSeek()
    {
        const QString name = Test::writeFile(_fixture->localPath(), QStringLiteral("small.txt"), "0123456789");
        // Without a manager there are no limits. The range covers the file's bytes 2 to 6, and
        // seek counts from the start of the range: position 1 is the character 3.
        auto owned = makeDevice(name, 2, 5, nullptr);
        UploadDevice &device = *owned;
        QVERIFY(device.open(QIODevice::ReadOnly));
        QVERIFY(readAheadSoon(device));
        QCOMPARE(device.readAll(), QByteArray("23456"));
        QVERIFY(device.seek(1));
        QVERIFY(readAheadSoon(device));
        QCOMPARE(device.read(2), QByteArray("34"));
        // The position just behind the last byte is valid and means the end; one further, or a
        // negative one, is refused.
        QVERIFY(device.seek(5));
        QVERIFY(device.atEnd());
        QVERIFY(!device.seek(6));
        QVERIFY(!device.seek(-1));
        QVERIFY(device.seek(0));
        QVERIFY(readAheadSoon(device));
        QCOMPARE(device.readAll(), QByteArray("23456"));
        QCOMPARE(device.write("x"), qint64(-1));
    }

    void uploadDeviceChoked()
    {
        const QString name = Test::writeFile(_fixture->localPath(), QStringLiteral("small.txt"), "0123456789");
        auto owned = makeDevice(name, 0, 10, nullptr);
        UploadDevice &device = *owned;
        QVERIFY(device.open(QIODevice::ReadOnly));
        QVERIFY(readAheadSoon(device));
        device.setChoked(true);
        // All 10 bytes are already held ahead, so the empty result comes from the choke alone.
        QCOMPARE(device.read(10), QByteArray());
        // The spy is created after the read-ahead finished, so signals from that phase are not
        // counted.
        QSignalSpy readyRead(&device, &QIODevice::readyRead);
        device.setChoked(false);
        QVERIFY(readyRead.isEmpty()); // queued, not during the call
        QVERIFY(readyRead.wait(1000));
        QCOMPARE(device.read(10), QByteArray("0123456789"));
    }

    void uploadDeviceProgress()
    {
        auto device = makeDevice(_file, 0, 10, nullptr);
        device->slotJobUploadProgress(5, 10);
        QCOMPARE(device->readWithProgress(), 5);
        // A report with 0 bytes sent or a total of 0 is skipped, so the 5 from the first report
        // stays.
        device->slotJobUploadProgress(0, 10);
        device->slotJobUploadProgress(7, 0);
        QCOMPARE(device->readWithProgress(), 5);
    }

    // The network layer sends a body again (a kept-alive connection closed under it) by rewinding the
    // device after it was read to the end: a limited device still gets its quota, or the upload waits for good.
    void rewoundDeviceGetsQuotaAgain()
    {
        auto *manager = new BandwidthManager(_fixture->propagator());
        manager->setCurrentUploadLimit(80000);
        // The range is smaller than the 80000 of one tick, so a single tick is enough to read it
        // to the end.
        auto device = openDevice(manager, 0, 50000);
        QVERIFY(device);
        manager->absoluteLimitTimerExpired();
        QCOMPARE(drain(device.get()), 50000);
        QVERIFY(device->atEnd());
        // Reading to the end takes the device out of the manager, so each seek back has to bring
        // it in again. The second round shows that this works repeatedly.
        for (int resend = 0; resend < 2; ++resend) {
            QVERIFY(device->seek(0));
            QVERIFY(readAheadSoon(*device));
            manager->absoluteLimitTimerExpired();
            QCOMPARE(drain(device.get()), 50000);
        }
    }

    void uploadDeviceOpenFailures()
    {
        // Without a file the open has to fail and leave an error text for the caller to show.
        UploadDevice missing(nullptr, 0, 10, nullptr, nullptr);
        QVERIFY(!missing.open(QIODevice::ReadOnly));
        QVERIFY(!missing.errorString().isEmpty());
        auto writing = makeDevice(_file, 0, 10, nullptr);
        // The file is there, but any mode that includes writing is refused.
        QVERIFY(!writing->open(QIODevice::ReadWrite));
    }
};

QTEST_GUILESS_MAIN(TestBandwidthManager)
#include "tst_bandwidthmanager.moc"
