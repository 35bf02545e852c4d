/*
 * Checks how a hydration device passes written bytes on to Windows, and that one content request
 * gets one job. A callback table connected to a temporary sync root records content requests and
 * leaves them unanswered. Opening a dehydrated placeholder yields such a request, whose transfer
 * key the test gives to a device. What the device sent is then read from the answer log of that
 * key and compared as offsets and lengths. The request list is shared with the callback and
 * guarded by a mutex.
 */
#include "cfapifolder.h"
#include "cfapihydrationjob.h"
#include "hydrationdevice.h"
#include "vfs_cfapi.h"

#include "platform/cfapi/answers.h"
#include "platform/cfapi/cldapi.h"
#include "platform/cfapi/driver.h"
#include "platform/cfapi/syncrootmanager.h"
#include "platform/faults.h"
#include "support/testutils.h"

#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

using namespace HVX;
namespace CloudFiles = PlatformLayer::CloudFiles;
using Answer = CloudFiles::Answers::Answer;

Q_DECLARE_METATYPE(QList<qint64>)

namespace {
// The content requests that reach the test's own provider, which leaves the answering to the test.
QMutex requestsMutex;
// Cleared before a placeholder is opened, so that the first entry belongs to the file just opened.
QList<CloudFiles::CallbackInfo> requests;

// Stores a copy and returns without answering, so the opener's future stays pending until a test
// writes the content or cancels the fetch.
void recordRequest(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *)
{
    QMutexLocker lock(&requestsMutex);
    requests.append(*info);
}

// The None entry ends the table: no length is passed along with it to connectSyncRoot.
const CloudFiles::CallbackRegistration table[] = {
    {CloudFiles::CallbackType::FetchData, recordRequest},
    {CloudFiles::CallbackType::None, nullptr},
};

// Byte i is 7 * i plus the number of its 4 KiB block, cut to 8 bits. The product alone repeats
// every 256 bytes; the block number makes neighbouring blocks differ: byte 0 is 0, byte 4096 is
// (28672 + 1) & 0xFF = 1. A block handed over at a wrong offset therefore shows in the final
// comparison.
QByteArray pattern(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        data[i] = char((i * 7 + i / 4096) & 0xFF);
    }
    return data;
}
}

// The device that hands a download to Windows, on a root whose content requests the test answers itself.
class TestCfApiHydrationDevice : public QObject
{
    Q_OBJECT

    QTemporaryDir _root;
    // Filled in by initTestCase() and needed again to disconnect.
    CloudFiles::ConnectionKey _connection = 0;

    // A dehydrated placeholder of the size, opened by another program: the request that waits for its content.
    CfApiWrapper::CallBackContext openPlaceholder(const QString &name, qint64 size, QFuture<CloudFiles::Driver::OpenOutcome> *result)
    {
        CloudFiles::PlaceholderCreateInfo entry;
        entry.relativeFileName = name;
        entry.fsMetadata.fileAttributes = CloudFiles::FileAttribute::Normal;
        entry.fsMetadata.fileSize = size;
        entry.fileIdentity = name.toUtf8();
        if (CloudFiles::createPlaceholders(_root.path(), &entry, 1, 0, nullptr) != 0) {
            return {};
        }
        {
            QMutexLocker lock(&requestsMutex);
            requests.clear();
        }
        const auto pending = CloudFiles::Driver::open(_root.filePath(name));
        *result = pending.result;
        // The lock is taken anew for each poll and not held while waiting; otherwise
        // recordRequest() could not append and the wait would run into its timeout.
        const bool requested = QTest::qWaitFor([] {
            QMutexLocker lock(&requestsMutex);
            return !requests.isEmpty();
        });
        QMutexLocker lock(&requestsMutex);
        if (!requested) {
            return {};
        }
        // Copied while the lock is still held. The vfs member is not assigned here, as these tests
        // write to the device directly and start no job.
        CfApiWrapper::CallBackContext context;
        context.path = requests.first().normalizedPath;
        context.transferKey = requests.first().transferKey;
        context.connectionKey = requests.first().connectionKey;
        context.fileIdentity = requests.first().fileIdentity;
        return context;
    }

    // Flattens the accepted data blocks into offset, length, offset, length and so on. Refused
    // blocks are left out, and the reported progress is appended to the second list if the caller
    // gives one.
    static QList<qint64> transfers(qint64 transferKey, QList<qint64> *progress = nullptr)
    {
        QList<qint64> out;
        for (const Answer &answer : CloudFiles::Answers::ofTransfer(transferKey)) {
            if (answer.kind == Answer::Kind::TransferData && answer.result == 0) {
                out << answer.offset << answer.length;
            } else if (answer.kind == Answer::Kind::ProviderProgress && progress) {
                *progress << answer.completed;
            }
        }
        return out;
    }

private Q_SLOTS:
    // The root has to be registered before it can be connected; cleanupTestCase() undoes both in
    // reverse order.
    void initTestCase()
    {
        Test::useCloudFilesMachine();
        CloudFiles::SyncRootManager::SyncRootInfo info;
        info.id = u"test!device"_qs;
        info.path = _root.path();
        QCOMPARE(CloudFiles::SyncRootManager::registerSyncRoot(info), 0);
        QCOMPARE(CloudFiles::connectSyncRoot(_root.path(), table, nullptr, CloudFiles::ConnectFlags::RequireProcessInfo, &_connection), 0);
    }

    void cleanupTestCase()
    {
        CloudFiles::disconnectSyncRoot(_connection);
        CloudFiles::SyncRootManager::unregisterSyncRoot(u"test!device"_qs);
    }

    // Runs after failed tests too, so an injected fault does not reach the next one.
    void cleanup() { PlatformLayer::Faults::clear(); }

    // The writes are lengths, the expected list holds offset and length pairs. A block leaves the
    // device when the buffer reaches nine tenths of 4 MiB (3774873.6 bytes) or the file is
    // complete. Before the end of the file its length is a multiple of 4096.
    void handOver_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<qint64>>("writes");
        QTest::addColumn<QList<qint64>>("expected");

        QTest::newRow("small file, one block at its end") << qint64(100000) << QList<qint64>(10, 10000) << QList<qint64>{0, 100000};
        // 231 writes of 16 KiB first reach nine tenths of 4 MiB.
        QTest::newRow("small writes") << qint64(10485760) << QList<qint64>(640, 16384)
                                      << QList<qint64>{0, 3784704, 3784704, 3784704, 7569408, 2916352};
        // Four writes make 4000000 bytes, of which 976 * 4096 = 3997696 go out. The remaining 2304
        // bytes lead the next block: 2304 + 4000000 = 4002304, which may be uneven because it ends
        // the file.
        QTest::newRow("odd writes keep their tail") << qint64(8000000) << QList<qint64>(8, 1000000)
                                                    << QList<qint64>{0, 3997696, 3997696, 4002304};
        // A block is not cut at 4 MiB: of 5000000 bytes, 1220 * 4096 = 4997120 leave at once and
        // 2880 wait for the second write.
        QTest::newRow("one write beyond 4 MiB") << qint64(10485760) << QList<qint64>{5000000, 5485760}
                                                << QList<qint64>{0, 4997120, 4997120, 5488640};
        // The file is complete after the first write, so the empty one must return 0 and add no
        // second block.
        QTest::newRow("empty tail write") << qint64(4096) << QList<qint64>{4096, 0} << QList<qint64>{0, 4096};
    }

    void handOver()
    {
        QFETCH(qint64, size);
        QFETCH(QList<qint64>, writes);
        QFETCH(QList<qint64>, expected);
        QFuture<CloudFiles::Driver::OpenOutcome> result;
        const auto context = openPlaceholder(u"file-%1"_qs.arg(QTest::currentDataTag()), size, &result);
        QVERIFY(context.transferKey != 0);
        const QByteArray content = pattern(size);
        CfApiWrapper::HydrationDevice device(context, size);
        QVERIFY(device.open(QIODevice::WriteOnly));
        qint64 offset = 0;
        for (const qint64 length : std::as_const(writes)) {
            // The full length is reported even when part or all of it is only buffered.
            QCOMPARE(device.write(content.constData() + offset, length), length);
            offset += length;
        }
        QVERIFY(Test::waitFor(result));
        QCOMPARE(result.result().status, CloudFiles::Status::Success);
        QList<qint64> progress;
        QCOMPARE(transfers(context.transferKey, &progress), expected);
        // Progress after every block, counting what was handed over.
        QList<qint64> ends;
        // Offset plus length is the end of a block: 3784704 + 3784704 = 7569408 for the second one
        // of the small writes.
        for (int i = 0; i < expected.size(); i += 2) {
            ends << expected[i] + expected[i + 1];
        }
        QCOMPARE(progress, ends);
        QCOMPARE(Test::readFile(context.path), content);
    }

    // The logged number is the injected 0x8007017C read as a signed 32-bit value, -2147024516.
    // "Unknown error" is what QIODevice returns while no error string is set.
    void failedCalls_data()
    {
        QTest::addColumn<int>("point");
        QTest::addColumn<QString>("critical");
        QTest::addColumn<qint64>("written");
        QTest::addColumn<QString>("errorString");
        // A refused block fails the write, with the formatted error as the device's error.
        QTest::newRow("transfer") << int(PlatformLayer::Faults::Point::TransferData)
                                  << u"^Couldn't send transfer info cfapiCallback\\(.*transfer\", [0-9a-f]+\\) : -2147024516 \"WindowsError: 0x8007017c"_qs
                                  << qint64(-1) << u"WindowsError: 0x8007017c: The cloud operation is invalid."_qs;
        // A refused progress report changes nothing for the data.
        QTest::newRow("progress") << int(PlatformLayer::Faults::Point::ReportProviderProgress)
                                  << u"^Couldn't report provider progress cfapiCallback\\(.*progress\", [0-9a-f]+\\) : -2147024516"_qs << qint64(100)
                                  << u"Unknown error"_qs;
    }

    void failedCalls()
    {
        QFETCH(int, point);
        QFETCH(QString, critical);
        QFETCH(qint64, written);
        QFETCH(QString, errorString);
        QFuture<CloudFiles::Driver::OpenOutcome> result;
        const auto context = openPlaceholder(QString::fromLatin1(QTest::currentDataTag()), 100, &result);
        CfApiWrapper::HydrationDevice device(context, 100);
        QVERIFY(device.open(QIODevice::WriteOnly));
        // Injected only after the placeholder is open, so that the fault meets the device's own
        // call.
        PlatformLayer::Faults::inject(PlatformLayer::Faults::Point(point), 0x8007017Cu);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(critical));
        QCOMPARE(device.write(QByteArray(100, 'x')), written);
        QCOMPARE(device.errorString(), errorString);
        // After a refused block nothing completes the request; without the cancellation the opener
        // would go on waiting.
        if (written < 0) {
            CloudFiles::Driver::cancelFetch(context.transferKey);
        }
        QVERIFY(Test::waitFor(result));
        QCOMPARE(result.result().status, written < 0 ? CloudFiles::Status::CloudFileRequestCanceled : CloudFiles::Status::Success);
    }

    void oneJobPerRequest()
    {
        Test::CfApiFolder folder;
        VfsCfApi vfs;
        QCOMPARE(folder.start(vfs), QString());
        CfApiWrapper::CallBackContext context;
        context.vfs = &vfs;
        context.path = folder.path(u"f"_qs);
        context.transferKey = 42;
        std::unique_ptr<CfApiHydrationJob> first(CfApiWrapper::HydrationDevice::requestHydration(context, 10, nullptr));
        QVERIFY(first);
        // The key is logged in hexadecimal: 42 is 2a.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Ignoring hydration request for running hydration cfapiCallback\\(.*, 2a\\)"_qs));
        // The first job is still alive and holds key 42, so the same key gives a null pointer
        // instead of a second job.
        QVERIFY(!CfApiWrapper::HydrationDevice::requestHydration(context, 10, nullptr));
        // Another request for the same file is served on its own.
        context.transferKey = 43;
        std::unique_ptr<CfApiHydrationJob> second(CfApiWrapper::HydrationDevice::requestHydration(context, 10, nullptr));
        QVERIFY(second);
        QVERIFY(second.get() != first.get());
        QCOMPARE(second->context().transferKey, qint64(43));
        vfs.stop();
    }
};

QTEST_GUILESS_MAIN(TestCfApiHydrationDevice)
#include "tst_cfapihydrationdevice.moc"
