/*
 * Runs the cloud files platform layer against a sync root in a temporary folder, with this test
 * acting as the provider. Callbacks from the layer go through a static table into one shared,
 * mutex-guarded list; the tests wait until a fetch request shows up there and then answer it with
 * blocks of data, or leave it to end in another way. The sync root is registered and connected
 * once for the whole class, so tests that need to end a connection open a root of their own. The
 * list is emptied before each test row, which is what lets a wait find the request of its own row.
 */
#include "common/utility/handle.h"
#include "platform/cfapi/answers.h"
#include "platform/cfapi/cldapi.h"
#include "platform/cfapi/cloudfilerecord.h"
#include "platform/cfapi/driver.h"
#include "platform/cfapi/syncrootmanager.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/winerror.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace HVX;
namespace CloudFiles = PlatformLayer::CloudFiles;
using PlatformLayer::WinError::hresultFromWin32;

Q_DECLARE_METATYPE(CloudFiles::CallbackType)

namespace {
// What reached the test's provider, by type.
QMutex seenMutex;
// Guarded by seenMutex wherever it is touched. Entries stand in order of arrival and hold the info
// by value, so a request can still be answered after its callback has returned.
QList<QPair<CloudFiles::CallbackType, CloudFiles::CallbackInfo>> seen;

// The type is a template argument because the table takes plain functions: each instance knows
// which callback it stands for without captured state.
template <CloudFiles::CallbackType type>
void remember(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *)
{
    QMutexLocker lock(&seenMutex);
    seen.append({type, *info});
}

// The table is passed on without a count, so the entry of type None closes it and has to stay
// last.
const CloudFiles::CallbackRegistration table[] = {
    {CloudFiles::CallbackType::FetchData, remember<CloudFiles::CallbackType::FetchData>},
    {CloudFiles::CallbackType::CancelFetchData, remember<CloudFiles::CallbackType::CancelFetchData>},
    {CloudFiles::CallbackType::NotifyFileOpenCompletion, remember<CloudFiles::CallbackType::NotifyFileOpenCompletion>},
    {CloudFiles::CallbackType::None, nullptr},
};

// Takes the lock itself and returns a copy, so it must not be called with seenMutex held: the
// mutex is not recursive.
QList<CloudFiles::CallbackType> seenTypes()
{
    QMutexLocker lock(&seenMutex);
    QList<CloudFiles::CallbackType> types;
    for (const auto &entry : std::as_const(seen)) {
        types << entry.first;
    }
    return types;
}

// Answers a request with one block. The data is the content of the whole file, so the offset
// applies to the buffer as well as to the file: offset 8192 and length 4196 send bytes 8192 to
// 12387. The connection and transfer keys are taken from the request and tie the block to it.
CloudFiles::HResult transfer(const CloudFiles::CallbackInfo &request, const QByteArray &data, qint64 offset, qint64 length)
{
    CloudFiles::OperationInfo info;
    info.structSize = CloudFiles::OperationInfoSize;
    info.type = CloudFiles::OperationType::TransferData;
    info.connectionKey = request.connectionKey;
    info.transferKey = request.transferKey;
    CloudFiles::OperationParameters parameters;
    parameters.paramSize = CloudFiles::TransferDataParameterSize;
    parameters.transferData.buffer = data.constData() + offset;
    parameters.transferData.offset = offset;
    parameters.transferData.length = length;
    return CloudFiles::execute(&info, &parameters);
}
}

// The Cloud Files model as the system: registrations that last, placeholders kept on the files, content
// requests that take only what Windows takes, and requests that end when nobody answers.
class TestCloudFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir _registry;
    QTemporaryDir _root;
    // Filled by initTestCase and shared by the tests; it must stay connected until
    // cleanupTestCase.
    CloudFiles::ConnectionKey _connection = 0;

    // Returns the path of the new placeholder, or an empty string if it could not be created. The
    // identity follows from the name, "id-kept.bin" for "kept.bin", so tests can tell what should
    // come back with a request.
    QString placeholder(const QString &name, qint64 size)
    {
        CloudFiles::PlaceholderCreateInfo entry;
        entry.relativeFileName = name;
        entry.fsMetadata.fileAttributes = CloudFiles::FileAttribute::Normal;
        entry.fsMetadata.fileSize = size;
        entry.fileIdentity = "id-" + name.toUtf8();
        return CloudFiles::createPlaceholders(_root.path(), &entry, 1, 0, nullptr) == 0 ? _root.filePath(name) : QString();
    }

    // Returns the first fetch request since init cleared the list. If none arrives before the wait
    // runs out, the result is a default-constructed info, and the caller's comparisons are left to
    // fail.
    CloudFiles::CallbackInfo waitForRequest()
    {
        QTest::qWaitFor([] { return seenTypes().contains(CloudFiles::CallbackType::FetchData); });
        // Locked only after the wait: the condition takes the same mutex, and holding it while
        // waiting would keep remember from adding the request.
        QMutexLocker lock(&seenMutex);
        for (const auto &entry : std::as_const(seen)) {
            if (entry.first == CloudFiles::CallbackType::FetchData) {
                return entry.second;
            }
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before the registration, so that the root is written to the temporary
        // registry and not to another one.
        PlatformLayer::Registry::setDirectory(_registry.path());
        CloudFiles::SyncRootManager::SyncRootInfo info;
        info.id = u"model!root"_qs;
        info.path = _root.path();
        info.displayNameResource = u"Model"_qs;
        info.context = "{context}";
        QCOMPARE(CloudFiles::SyncRootManager::registerSyncRoot(info), 0);
        // The test object is the callback context and process info is asked for here;
        // contentRequests checks that both arrive with the request.
        QCOMPARE(CloudFiles::connectSyncRoot(_root.path(), table, this, CloudFiles::ConnectFlags::RequireProcessInfo, &_connection), 0);
    }

    void cleanupTestCase()
    {
        CloudFiles::disconnectSyncRoot(_connection);
        CloudFiles::SyncRootManager::unregisterSyncRoot(u"model!root"_qs);
    }

    void init()
    {
        // Runs before each data row too, so a request left by the previous row cannot be taken for
        // the current one.
        QMutexLocker lock(&seenMutex);
        seen.clear();
    }

    void registrationsLast()
    {
        // What is registered lives in the registry file, as it does in Windows' own.
        QVERIFY(QFile::exists(PlatformLayer::Registry::hiveFilePath(PlatformLayer::Registry::Hive::LocalMachine)));
        // Nothing creates this path: the root is found for a path below it whether or not
        // something exists there.
        const auto root = CloudFiles::SyncRootManager::syncRootOf(_root.filePath(u"deep/inside"_qs));
        QVERIFY(root);
        QCOMPARE(root->id, u"model!root"_qs);
        QCOMPARE(root->context, QByteArray("{context}"));
        // The path is cleaned first, so that it names a sibling of the root. Uncleaned, its text
        // would still start with the root's path.
        QVERIFY(!CloudFiles::SyncRootManager::syncRootOf(QDir::cleanPath(_root.path() + u"/../elsewhere"_qs)));
        // The folder became the root placeholder.
        QVERIFY(CloudFiles::CloudFileRecord::read(QFile::encodeName(_root.path()).toStdString())->syncRoot);

        QCOMPARE(CloudFiles::SyncRootManager::unregisterSyncRoot(u"never!registered"_qs), hresultFromWin32(PlatformLayer::WinError::NotFound));
        // The key only receives output here, as both connects must fail: the root already has the
        // connection made in initTestCase, and "sub" is not a registered root itself.
        CloudFiles::ConnectionKey key = 0;
        QCOMPARE(CloudFiles::connectSyncRoot(_root.path(), table, this, 0, &key), hresultFromWin32(PlatformLayer::WinError::CloudFileAlreadyConnected));
        QCOMPARE(CloudFiles::connectSyncRoot(_root.filePath(u"sub"_qs), table, this, 0, &key),
            hresultFromWin32(PlatformLayer::WinError::CloudFileNotUnderSyncRoot));
        QCOMPARE(CloudFiles::disconnectSyncRoot(-1), hresultFromWin32(PlatformLayer::WinError::CloudFileProviderNotRunning));
    }

    void placeholdersLiveOnTheFiles()
    {
        const QString file = placeholder(u"kept.bin"_qs, 5000);
        QVERIFY(!file.isEmpty());
        // The record is looked up by the encoded native path, hence the conversion from QString.
        const auto record = CloudFiles::CloudFileRecord::read(QFile::encodeName(file).toStdString());
        QVERIFY(record && record->placeholder && record->partial);
        QCOMPARE(record->identity, QByteArray("id-kept.bin"));
        // A copy without the attributes is a plain file.
        QVERIFY(QFile::copy(file, file + u".copy"_qs));
        QVERIFY(!CloudFiles::CloudFileRecord::read(QFile::encodeName(file + u".copy"_qs).toStdString()));

        // Outside a sync root there are no placeholders.
        QTemporaryDir outside;
        CloudFiles::PlaceholderCreateInfo entry;
        entry.relativeFileName = u"x"_qs;
        QCOMPARE(CloudFiles::createPlaceholders(outside.path(), &entry, 1, 0, nullptr), hresultFromWin32(PlatformLayer::WinError::CloudFileNotUnderSyncRoot));
        // The error is reported twice, as the result of the call and in the entry.
        QCOMPARE(entry.result, hresultFromWin32(PlatformLayer::WinError::CloudFileNotUnderSyncRoot));
    }

    void contentRequests()
    {
        // 12388 bytes: three whole blocks and a rest of 100, so that the rule for the last block
        // comes into play.
        const qint64 size = 3 * 4096 + 100;
        const QString file = placeholder(u"data.bin"_qs, size);
        QByteArray data(size, 'd');
        // The open does not wait for the content. It hands back a pending result, which leaves
        // this thread free to act as the provider.
        const auto pending = CloudFiles::Driver::open(file);
        const auto request = waitForRequest();
        QCOMPARE(request.transferKey, pending.transferKey);
        QCOMPARE(request.normalizedPath, file);
        QCOMPARE(request.fileSize, size);
        QCOMPARE(request.fileIdentity, QByteArray("id-data.bin"));
        QCOMPARE(request.callbackContext, this);
        QVERIFY(request.processInfo);

        const auto invalid = hresultFromWin32(PlatformLayer::WinError::CloudFileInvalidRequest);
        // Windows takes blocks at multiples of 4096 bytes that are such multiples long, but for the last one.
        QCOMPARE(transfer(request, data, 100, 4096), invalid);
        // 4000 is not a multiple of 4096, and the block ends long before byte 12388, so it does
        // not count as the last one.
        QCOMPARE(transfer(request, data, 0, 4000), invalid);
        // Starts on a block boundary, but 4096 + 12388 = 16484 lies past the end of the file.
        QCOMPARE(transfer(request, data, 4096, size), invalid);
        QCOMPARE(transfer(request, data, 0, 8192), 0);
        // The three refused blocks did not end the request, and 8192 of 12388 bytes do not
        // complete it.
        QVERIFY(!pending.result.isFinished());
        // The rest is 12388 - 8192 = 4196 bytes, no multiple of 4096 but accepted because it
        // reaches the end of the file.
        QCOMPARE(transfer(request, data, 8192, size - 8192), 0);
        QVERIFY(QTest::qWaitFor([&] { return pending.result.isFinished(); }));
        QCOMPARE(pending.result.result().status, CloudFiles::Status::Success);
        // Retried because the notification may come after the result. Comparing the whole list
        // also shows that there was one fetch and no cancellation.
        QTRY_COMPARE(seenTypes(), (QList{CloudFiles::CallbackType::FetchData, CloudFiles::CallbackType::NotifyFileOpenCompletion}));
        QFile read(file);
        QVERIFY(read.open(QIODevice::ReadOnly));
        QCOMPARE(read.readAll(), data);
        QVERIFY(!CloudFiles::CloudFileRecord::read(QFile::encodeName(file).toStdString())->partial);
        // The request is over: more data is refused.
        QCOMPARE(transfer(request, data, 0, 4096), invalid);
        // Every call was recorded with its result.
        const auto answers = CloudFiles::Answers::ofTransfer(request.transferKey);
        // Three refused blocks, two accepted and the late one. Index 3 is therefore the first
        // accepted block.
        QCOMPARE(answers.size(), 6);
        QCOMPARE(answers[3].result, 0);
        QCOMPARE(answers[3].path, file);
    }

    // The string selects how the request ends and also names the file, so the rows that share the
    // root do not collide.
    void unansweredRequests_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("time-out") << u"timeout"_qs;
        QTest::newRow("cancelled") << u"cancel"_qs;
        QTest::newRow("provider gone") << u"disconnect"_qs;
    }

    void unansweredRequests()
    {
        QFETCH(QString, end);
        CloudFiles::ConnectionKey connection = _connection;
        QTemporaryDir otherRoot;
        // The disconnect row gets a root and a connection of its own, since ending the shared
        // connection would break the tests and the cleanup that still need it.
        if (end == u"disconnect"_qs) {
            CloudFiles::SyncRootManager::SyncRootInfo info;
            info.id = u"model!other"_qs;
            info.path = otherRoot.path();
            QCOMPARE(CloudFiles::SyncRootManager::registerSyncRoot(info), 0);
            QCOMPARE(CloudFiles::connectSyncRoot(otherRoot.path(), table, this, 0, &connection), 0);
        }
        const QString folder = end == u"disconnect"_qs ? otherRoot.path() : _root.path();
        CloudFiles::PlaceholderCreateInfo entry;
        entry.relativeFileName = end + u".bin"_qs;
        // Ten bytes fit in a single last block, so the transfer at the end of the test is well
        // formed and can only be refused because the request is over.
        entry.fsMetadata.fileSize = 10;
        QCOMPARE(CloudFiles::createPlaceholders(folder, &entry, 1, 0, nullptr), 0);
        // The time-out is a setting of the driver and outlives the row, so it is put back once the
        // request has ended.
        const auto previous = CloudFiles::Driver::requestTimeout();
        if (end == u"timeout"_qs) {
            CloudFiles::Driver::setRequestTimeout(std::chrono::milliseconds(100));
        }
        const auto pending = CloudFiles::Driver::open(folder + u'/' + entry.relativeFileName);
        const auto request = waitForRequest();
        if (end == u"cancel"_qs) {
            CloudFiles::Driver::cancelFetch(request.transferKey);
        } else if (end == u"disconnect"_qs) {
            QCOMPARE(CloudFiles::disconnectSyncRoot(connection), 0);
            CloudFiles::SyncRootManager::unregisterSyncRoot(u"model!other"_qs);
        }
        QVERIFY(QTest::qWaitFor([&] { return pending.result.isFinished(); }));
        CloudFiles::Driver::setRequestTimeout(previous);
        const CloudFiles::NtStatus expected = end == u"timeout"_qs ? CloudFiles::Status::CloudFileRequestTimeout
            : end == u"cancel"_qs                                   ? CloudFiles::Status::CloudFileRequestCanceled
                                                                    : CloudFiles::Status::CloudFileProviderNotRunning;
        QCOMPARE(pending.result.result().status, expected);
        // With the connection gone no cancel callback is expected, so only the other two rows wait
        // for one.
        if (end != u"disconnect"_qs) {
            QTRY_VERIFY(seenTypes().contains(CloudFiles::CallbackType::CancelFetchData));
        }
        // Which error a late answer gets is left open; only success would fail the test.
        QCOMPARE(transfer(request, QByteArray(10, 'x'), 0, 10) == 0, false);
    }
};

QTEST_GUILESS_MAIN(TestCloudFiles)
#include "tst_cloudfiles.moc"
