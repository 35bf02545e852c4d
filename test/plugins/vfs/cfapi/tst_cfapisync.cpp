/*
 * Runs the cfapi plugin through whole sync runs against a local test server and checks what
 * reaches the disk, the journal, the server's request log and the log of answers given to the
 * system. Before each test, init() resets the server, starts a new folder and syncs once, so a
 * test begins with online-only placeholders and empty logs. Tests then act as another program
 * through Driver, or change pins and remote files and call sync() again. Hydration finishes
 * asynchronously, so the journal is polled after an open, while the outcome of the open itself is
 * awaited.
 */
#include "cfapifolder.h"

#include "account/account.h"
#include "capabilities/capabilities.h"
#include "common/journal/syncjournaldb.h"
#include "filestatustracker/syncfilestatustracker.h"
#include "filesystem/filesystem.h"
#include "networkjobs/jsonjob/jsonapijob.h"
#include "platform/cfapi/answers.h"
#include "platform/cfapi/cloudfilerecord.h"
#include "platform/cfapi/driver.h"
#include "support/testserver.h"
#include "support/testutils.h"
#include "syncengine/syncengine.h"
#include "syncoptions/syncoptions.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <sys/stat.h>

using namespace HVX;
namespace CloudFiles = PlatformLayer::CloudFiles;
namespace Driver = CloudFiles::Driver;
using Answer = CloudFiles::Answers::Answer;

namespace {
const QString personal = QStringLiteral("alice");
// Comes to 9438418 bytes: two blocks of 4194304 and a remainder of 1049810. That gives the block
// checks at least three blocks and a last one that is not a multiple of 4096.
constexpr qint64 bigSize = 9 * 1024 * 1024 + 1234;

// The i / 1000 term keeps the pattern from repeating every 256 bytes, so a block written at the
// wrong offset changes the content. Byte 0 is 0, for instance, while byte 4194304 is 98, because
// 4194304 * 31 ends in a zero byte and 4194 & 0xFF is 98.
QByteArray bigContent()
{
    // May stay uninitialised because the loop below writes every byte.
    QByteArray data(bigSize, Qt::Uninitialized);
    for (qint64 i = 0; i < bigSize; ++i) {
        data[i] = char((i * 31 + i / 1000) & 0xFF);
    }
    return data;
}

using Test::contentAbsent;
using Test::recordOf;
}

// A folder in the cfapi mode, set up as a folder sets up its virtual files, synchronised against the personal
// space of the test server; its placeholders are opened, pinned and renamed by other programs through the
// system's side of the Cloud Files model.
class TestCfApiSync : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    // The server's content at the start of each test, one folder per space.
    QTemporaryDir _spaces;
    // Fetched once in initTestCase() and given to the new account of each test, which spares a
    // request per test.
    QVariantMap _capabilities;
    // Rebuilt for each test. It owns the account, the journal and the engine that the helpers
    // below reach through it, so they work only between init() and cleanup().
    std::unique_ptr<Test::CfApiFolder> _folder;
    QSharedPointer<Vfs> _vfs;

    QString path(const QString &relative) const { return _folder->path(relative); }

    // Runs one synchronisation and returns the success flag that finished carries as its first
    // argument. A run that has not ended after 60 seconds counts as failed.
    bool sync()
    {
        // The spy has to exist before startSync(): a run that ends inside that call has already
        // emitted finished, and wait() would then sit out its time for a second signal. The
        // isEmpty() check below covers that case.
        QSignalSpy finished(_folder->engine.get(), &SyncEngine::finished);
        _folder->engine->startSync();
        return (!finished.isEmpty() || finished.wait(60000)) && finished.first().first().toBool();
    }

    // Requests of the log as "METHOD path below the space".
    QStringList requests()
    {
        QStringList out;
        for (const auto &entry : _server.requestLog()) {
            // Drops the first four fields of the URL path, the empty one before the leading slash
            // included: /x/y/z/big.bin becomes big.bin. A request for the space itself leaves
            // nothing, which is why the expected entry is "PROPFIND " with a trailing blank.
            out << entry[u"method"_qs].toString() + u' ' + QUrl(entry[u"url"_qs].toString()).path().section(u'/', 4);
        }
        return out;
    }

    // Opens a file as the given requester and waits for the outcome. After 60 seconds without one
    // it returns CloudFileRequestTimeout itself, the same status that a timed-out request reports.
    // Tests that must act while the download runs call Driver::open() directly instead.
    Driver::OpenOutcome open(const QString &relative, const Driver::Requester &requester = {}, qint64 *transferKey = nullptr)
    {
        const auto pending = Driver::open(path(relative), requester);
        // Stored before the wait, so the caller can look up the answers of the transfer even when
        // the open fails or times out.
        if (transferKey) {
            *transferKey = pending.transferKey;
        }
        if (!Test::waitFor(pending.result, 60000)) {
            return {CloudFiles::Status::CloudFileRequestTimeout, false};
        }
        return pending.result.result();
    }

    // Reads the record anew on each call, so QTRY_COMPARE can poll it until the plugin has updated
    // the journal.
    CSyncEnums::ItemType journalType(const QString &relative) { return _folder->journal->getFileRecord(relative).type(); }

    // Keeps the order in which ofTransfer() lists the answers. The offset checks and the use of
    // blocks.last() as the final answer depend on that order.
    static QList<Answer> answersOf(qint64 transferKey, Answer::Kind kind)
    {
        QList<Answer> out;
        for (const Answer &answer : CloudFiles::Answers::ofTransfer(transferKey)) {
            if (answer.kind == kind) {
                out << answer;
            }
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The tests work with files written moments earlier, so no minimum age may hold them back.
        SyncEngine::minimumFileAgeForUpload = std::chrono::seconds(0);
        Test::useCloudFilesMachine();
        const QString space = _spaces.filePath(personal);
        QVERIFY(QDir().mkpath(space + u"/dir"_qs) && QDir().mkpath(space + u"/sub"_qs));
        QVERIFY(QDir(_spaces.path()).mkdir(u"project"_qs) && QDir(_spaces.path()).mkdir(u"shares"_qs));
        // The set covers a file below the block size, one of several blocks, one in a subfolder
        // and an empty one. The folder "sub" stays empty until pinChangesPropagate() puts a file
        // there.
        for (const auto &[name, content] : {std::pair{u"a.txt"_qs, QByteArray("alpha")}, {u"big.bin"_qs, bigContent()},
                 {u"dir/b.txt"_qs, QByteArray("beta")}, {u"empty.txt"_qs, QByteArray()}}) {
            QVERIFY(Test::writeFile(space + u'/' + name, content));
        }
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        // A temporary folder, needed only for its account; init() builds the real ones with the
        // address of the space.
        _folder = std::make_unique<Test::CfApiFolder>(_server.url());
        auto *job = new JsonApiJob(_folder->account, u"ocs/v2.php/cloud/capabilities"_qs, {}, {}, this);
        QSignalSpy done(job, &AbstractNetworkJob::finishedSignal);
        // The lambda uses the local job by reference, which holds because this function waits for
        // the signal before it returns. The spy was connected first, but the lambda still runs
        // within the same emission, so the capabilities are filled in when wait() returns.
        connect(job, &AbstractNetworkJob::finishedSignal, this,
            [&] { _capabilities = job->data()[u"ocs"_qs][u"data"_qs][u"capabilities"_qs].toObject().toVariantMap(); });
        job->start();
        QVERIFY(done.wait(20000));
        QVERIFY(!_capabilities.isEmpty());
        _folder.reset();
    }

    // Brings server and folder to the same starting point for each test. The server is reset
    // before the folder is made, and the account has its capabilities and the engine its plugin
    // and excludes before the plugin starts and the first run begins.
    void init()
    {
        QVERIFY(_server.resetFromDirectory(_spaces.path()));
        _folder = std::make_unique<Test::CfApiFolder>(_server.url(), _server.davUrl(Test::TestServer::personalSpaceId), Test::TestServer::personalSpaceId);
        _folder->account->setCapabilities(Capabilities(_folder->account->url(), _capabilities));
        auto vfs = VfsPluginManager::instance().createVfsFromPlugin(Vfs::Mode::WindowsCfApi);
        QVERIFY(vfs);
        _vfs = QSharedPointer<Vfs>(vfs.release());
        _folder->engine->setSyncOptions(SyncOptions(_vfs));
        // renames() depends on these patterns: they make a.txt~ an excluded name, the condition
        // under which a rename is refused.
        QVERIFY(_folder->engine->loadDefaultExcludes());
        // Passes the engine's status changes on to the plugin, which takes them through its
        // fileStatusChanged slot.
        connect(&_folder->engine->syncFileStatusTracker(), &SyncFileStatusTracker::fileStatusChanged, _vfs.get(), &Vfs::fileStatusChanged);
        QCOMPARE(_folder->start(*_vfs), QString());
        QVERIFY(_server.clearRequestLog());
        // This run creates the placeholders. The answers and requests it causes are cleared right
        // after, so the exact comparisons in the tests count just what the test itself sets off.
        QVERIFY(sync());
        CloudFiles::Answers::clear();
        QVERIFY(_server.clearRequestLog());
    }

    // Undoes the global changes a test may have made, then takes the folder apart. The plugin
    // disconnects before it unregisters, and the engine goes before the plugin because its sync
    // options were built on it. The folder with the journal goes last.
    void cleanup()
    {
        // cancelledHydration() lowers this to 500 ms, and the setting belongs to the driver, not
        // to the folder, so it would carry over into the next test.
        Driver::setRequestTimeout(std::chrono::milliseconds(60000));
        QVERIFY(_server.clearFaults());
        _vfs->stop();
        _vfs->unregisterFolder();
        _folder->engine.reset();
        _vfs.reset();
        _folder.reset();
    }

    // Compares each placeholder with the server's metadata: size and modification time must be
    // right although the content is absent. The file id, in UTF-8, is the identity stored in the
    // placeholder. The empty file counts as dehydrated like the others.
    void syncsAsPlaceholders()
    {
        for (const QString &file : {u"a.txt"_qs, u"big.bin"_qs, u"dir/b.txt"_qs, u"empty.txt"_qs}) {
            const QJsonObject meta = _server.metadata(personal, file);
            const QFileInfo info(path(file));
            QVERIFY2(info.isFile(), qPrintable(file));
            QCOMPARE(info.size(), meta[u"size"_qs].toInteger());
            QCOMPARE(info.lastModified().toSecsSinceEpoch(), meta[u"mtime"_qs].toInteger());
            QVERIFY(contentAbsent(path(file)));
            QVERIFY(_vfs->isDehydratedPlaceholder(path(file)));
            QCOMPARE(recordOf(path(file))->identity, meta[u"fileId"_qs].toString().toUtf8());
            QCOMPARE(_vfs->pinState(file), PinStateEnums::PinState::Inherited);
            QCOMPARE(journalType(file), CSyncEnums::ItemTypeVirtualFile);
        }
        // Folders are placeholders themselves, with nothing to fetch.
        for (const QString &folder : {u"dir"_qs, u"sub"_qs}) {
            QVERIFY(QFileInfo(path(folder)).isDir());
            QVERIFY(recordOf(path(folder))->placeholder);
            QCOMPARE(_vfs->availability(folder).get(), PinStateEnums::VfsItemAvailability::Mixed);
        }
        // Nothing came down, and the next run has nothing to do.
        QVERIFY(sync());
        // One PROPFIND for the space itself and no GET: an unchanged server is recognised at the
        // top, without listing dir or sub.
        QCOMPARE(requests(), QStringList{u"PROPFIND "_qs});
        QCOMPARE(journalType(u"a.txt"_qs), CSyncEnums::ItemTypeVirtualFile);
    }

    // Follows one download from the open to the journal, then checks that a sync run leaves the
    // hydrated file alone.
    void openHydratesInBlocks()
    {
        qint64 key = 0;
        // Taken before the open, since writing the content into the placeholder must not change
        // the modification time.
        const qint64 mtime = QFileInfo(path(u"big.bin"_qs)).lastModified().toSecsSinceEpoch();
        const auto outcome = open(u"big.bin"_qs, {}, &key);
        QCOMPARE(outcome.status, CloudFiles::Status::Success);
        QVERIFY(outcome.fetched);
        QCOMPARE(Test::readFile(path(u"big.bin"_qs)), bigContent());
        QCOMPARE(QFileInfo(path(u"big.bin"_qs)).lastModified().toSecsSinceEpoch(), mtime);
        QVERIFY(!_vfs->isDehydratedPlaceholder(path(u"big.bin"_qs)));

        const auto blocks = answersOf(key, Answer::Kind::TransferData);
        const auto progress = answersOf(key, Answer::Kind::ProviderProgress);
        QVERIFY(blocks.size() >= 3);
        // Each data block is paired with one progress report, so the loop can compare both lists
        // by index.
        QCOMPARE(progress.size(), blocks.size());
        qint64 offset = 0;
        for (int i = 0; i < blocks.size(); ++i) {
            QCOMPARE(blocks[i].result, 0);
            QCOMPARE(blocks[i].completionStatus, CloudFiles::Status::Success);
            QCOMPARE(blocks[i].offset, offset);
            // The last block is exempt, as it ends where the file ends. Every earlier one must be
            // a multiple of 4096 and at least nine tenths of 4194304 bytes, so 3776512 (922 *
            // 4096) would be the smallest length to pass.
            if (i + 1 < blocks.size()) {
                QCOMPARE(blocks[i].length % 4096, 0);
                QVERIFY(blocks[i].length * 10 >= 4194304 * 9);
            }
            offset += blocks[i].length;
            // Progress is cumulative and includes the block just sent: after two blocks of 4194304
            // bytes it must say 8388608 of 9438418.
            QCOMPARE(progress[i].completed, offset);
            QCOMPARE(progress[i].total, bigSize);
        }
        QCOMPARE(offset, bigSize);
        QCOMPARE(requests(), QStringList{u"GET big.bin"_qs});

        // The journal learns that the file is local now; the next run changes nothing.
        QTRY_COMPARE(journalType(u"big.bin"_qs), CSyncEnums::ItemTypeFile);
        QVERIFY(_server.clearRequestLog());
        QVERIFY(sync());
        QCOMPARE(requests(), QStringList{u"PROPFIND "_qs});
        QCOMPARE(journalType(u"big.bin"_qs), CSyncEnums::ItemTypeFile);
        QCOMPARE(Test::readFile(path(u"big.bin"_qs)), bigContent());

        // A small file is handed over in one block when its last byte arrives; an open of a local file fetches nothing.
        const auto small = open(u"a.txt"_qs, {}, &key);
        QCOMPARE(small.status, CloudFiles::Status::Success);
        const auto smallBlocks = answersOf(key, Answer::Kind::TransferData);
        QCOMPARE(smallBlocks.size(), 1);
        QCOMPARE(smallBlocks[0].length, 5);
        QCOMPARE(Test::readFile(path(u"a.txt"_qs)), QByteArray("alpha"));
        QVERIFY(!open(u"a.txt"_qs).fetched);
        // An empty file has nothing to fetch.
        const auto empty = open(u"empty.txt"_qs);
        QCOMPARE(empty.status, CloudFiles::Status::Success);
        QVERIFY(!empty.fetched);
    }

    // An empty message accepts any wording after the file name. The third row breaks off after
    // 5000000 of 9438418 bytes, more than one block of 4194304, so data may already have been
    // handed over when the failure comes.
    void failedHydration_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("gone from the server") << u"a.txt"_qs << QJsonObject{{u"status"_qs, 404}} << u"File not found"_qs;
        QTest::newRow("server error") << u"a.txt"_qs << QJsonObject{{u"status"_qs, 503}} << QString();
        QTest::newRow("connection lost halfway")
            << u"big.bin"_qs << QJsonObject{{u"dropAfterBytes"_qs, 5000000}, {u"times"_qs, 2}} << QString();
    }

    // Makes the GET fail as the row says and checks that the file stays online-only on disk and in
    // the journal.
    void failedHydration()
    {
        QFETCH(QString, file);
        QFETCH(QJsonObject, fault);
        QFETCH(QString, message);
        fault.insert(u"method"_qs, u"GET"_qs);
        fault.insert(u"path"_qs, QString(u".*/"_qs + QRegularExpression::escape(file) + u'$'));
        QVERIFY(_server.addFault(fault) >= 0);
        // An expected message that does not appear fails the test, so this line also checks that
        // the failure is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Hydration failed cfapiCallback\\(.*"_qs + QRegularExpression::escape(file) + u".*"_qs + message));
        qint64 key = 0;
        const auto outcome = open(file, {}, &key);
        QCOMPARE(outcome.status, CloudFiles::Status::CloudFileNotInSync);
        // Windows hears of the failure for the whole file, whatever came before.
        const auto blocks = answersOf(key, Answer::Kind::TransferData);
        QVERIFY(!blocks.isEmpty());
        // Blocks sent before the failure may precede it, so the last answer is the one to check.
        // It must cover the file from offset 0 over its full size, 5 bytes for a.txt. A result of
        // 0 means that the system accepted the report.
        const Answer &failure = blocks.last();
        QCOMPARE(failure.completionStatus, CloudFiles::Status::CloudFileNotInSync);
        QCOMPARE(failure.offset, 0);
        QCOMPARE(failure.length, QFileInfo(path(file)).size());
        QCOMPARE(failure.result, 0);
        QVERIFY(_vfs->isDehydratedPlaceholder(path(file)));
        QCOMPARE(journalType(file), CSyncEnums::ItemTypeVirtualFile);
    }

    // The client would wait for itself if it opened its own placeholder, so neither kind of
    // request may get as far as a download. Both must fail without a single request to the server.
    void requestsOfTheClientItself()
    {
        // The client's own explicit request is answered at once as failed, never left waiting.
        Driver::Requester self;
        self.process = Driver::Requester::thisProcess();
        self.implicit = false;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"^implicit hydration triggered by the client itself. Will lead to a deadlock. Cancel"_qs));
        qint64 key = 0;
        const auto outcome = open(u"a.txt"_qs, self, &key);
        QCOMPARE(outcome.status, CloudFiles::Status::CloudFileNotInSync);
        // Exactly one answer, the failure: the opening program is released at once and no data
        // follows.
        QCOMPARE(answersOf(key, Answer::Kind::TransferData).size(), 1);
        // Its implicit hydration is blocked by the system, as the connection asked.
        self.implicit = true;
        QCOMPARE(open(u"a.txt"_qs, self).status, CloudFiles::Status::CloudFileAccessDenied);
        QVERIFY(_server.requestLog().isEmpty());

        // A request that comes without process information is served.
        Driver::Requester anonymous;
        // Without a process the callback has no application details, and the log line must then
        // show "NULL", PID 0 and an empty AppID.
        anonymous.process.reset();
        QTest::ignoreMessage(QtInfoMsg,
            QRegularExpression(u"^void HVX::CfApiWrapper::cfApiFetchDataCallback\\(.*\\) cfapiCallback\\(\".*a.txt\", [0-9a-f]+, "
                               "reason=QVariant\\(QString, \"CF_CALLBACK_DEHYDRATION_REASON_NONE\"\\)\\) requested by application: \"NULL\" PID: 0 AppID: \"\"$"_qs));
        QCOMPARE(open(u"a.txt"_qs, anonymous).status, CloudFiles::Status::Success);
    }

    void cancelledHydration_data()
    {
        QTest::addColumn<bool>("byTimeout");
        QTest::newRow("the program gives up") << false;
        QTest::newRow("the request times out") << true;
    }

    // Stops a download that is under way, either by the program or by the driver's time limit.
    // Both ways must end in the same cleanup and leave the placeholder dehydrated; they differ
    // only in the status the program sees.
    void cancelledHydration()
    {
        QFETCH(bool, byTimeout);
        // The stalled reply keeps the transfer open, so the cancellation cannot lose a race
        // against a finished download.
        QVERIFY(_server.addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u".*/big\\.bin$"_qs}, {u"stall"_qs, true}}) >= 0);
        if (byTimeout) {
            Driver::setRequestTimeout(std::chrono::milliseconds(500));
        }
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^Cancel fetch data of cfapiCallback"_qs));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^Cancel hydration cfapiCallback"_qs));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Hydration failed cfapiCallback.*Aborted."_qs));
        // The request is gone by then: the failure answer has nobody to reach.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"^Couldn't report error cfapiCallback.* : -2147024516"_qs));
        // Not the open() helper, which would block until the outcome and leave no moment to
        // cancel.
        const auto pending = Driver::open(path(u"big.bin"_qs));
        // Once the GET is in the log the download has really started; cancelling earlier could
        // miss the network job.
        QTRY_VERIFY_WITH_TIMEOUT(!_server.requestLog().isEmpty(), 20000);
        if (!byTimeout) {
            Driver::cancelFetch(pending.transferKey);
        }
        QVERIFY(Test::waitFor(pending.result));
        QCOMPARE(pending.result.result().status, byTimeout ? CloudFiles::Status::CloudFileRequestTimeout : CloudFiles::Status::CloudFileRequestCanceled);
        // Polled, because the plugin may report the failure after the program has its outcome. The
        // attempt is recorded although it reaches nobody, and it is the single answer because no
        // data arrived.
        QTRY_COMPARE(answersOf(pending.transferKey, Answer::Kind::TransferData).size(), 1);
        QVERIFY(_vfs->isDehydratedPlaceholder(path(u"big.bin"_qs)));
    }

    // Renames the file while its download is held up for 1500 ms. The transfer must still complete
    // into the renamed file, while the journal entry is left as it was.
    void hydratedFileMovedMeanwhile()
    {
        QVERIFY(_server.addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u".*/big\\.bin$"_qs}, {u"stallMs"_qs, 1500}}) >= 0);
        const QRegularExpression moved(u"^Hydration succeeded but the file appears to be moved cfapiCallback"_qs);
        QTest::ignoreMessage(QtWarningMsg, moved);
        Test::LogWatch log;
        const auto pending = Driver::open(path(u"big.bin"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(!_server.requestLog().isEmpty(), 20000);
        // A plain rename on disk, not Driver::rename(), so the plugin is not asked for its
        // consent.
        QVERIFY(QFile::rename(path(u"big.bin"_qs), path(u"moved.bin"_qs)));
        QVERIFY(Test::waitFor(pending.result));
        QCOMPARE(pending.result.result().status, CloudFiles::Status::Success);
        // The data went to the file wherever it is; the journal still knows the old name as online only.
        QCOMPARE(Test::readFile(path(u"moved.bin"_qs)), bigContent());
        // The journal check must wait for this warning. The old name is recorded as virtual from
        // the start, so checking earlier would pass before the plugin had dealt with the end of
        // the download.
        QTRY_VERIFY(log.seen(moved));
        QCOMPARE(journalType(u"big.bin"_qs), CSyncEnums::ItemTypeVirtualFile);
    }

    // Each of the three driver calls below must lead to a log line from its own handler. The
    // expected lines end with 0 after the path, where a fetch has its hexadecimal key.
    void notificationsAreLogged()
    {
        const QString file = path(u"dir/b.txt"_qs);
        for (const char *handler : {"cfApiNotifyFileCloseCompletion", "cfApiValidateData", "cfApiCancelFetchPlaceHolders"}) {
            // The two-argument arg() fills both places in one step, so nothing in the first text
            // can be taken for a marker.
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"CfApiWrapper::%1\\(.*\\) cfapiCallback\\(\".*%2\", 0\\) requested by application: "_qs
                                                                   .arg(QString::fromLatin1(handler), QRegularExpression::escape(u"b.txt"_qs))));
        }
        QVERIFY(Test::waitFor(Driver::close(file)));
        QVERIFY(Test::waitFor(Driver::validateData(file)));
        QVERIFY(Test::waitFor(Driver::cancelFetchPlaceholders(path(u"dir"_qs) + u"/b.txt"_qs)));
        // None of them changes the file.
        QVERIFY(_vfs->isDehydratedPlaceholder(file));
    }

    // Hydrates one file, wipes, and checks that disk and journal agree on what is left.
    void wipingVirtualFiles()
    {
        QCOMPARE(open(u"a.txt"_qs).status, CloudFiles::Status::Success);
        // The journal catches up after the open returns. Wiping before that could find a.txt still
        // recorded as virtual.
        QTRY_COMPARE(journalType(u"a.txt"_qs), CSyncEnums::ItemTypeFile);
        _vfs->wipeDehydratedVirtualFiles();
        // Online-only files go with their records; the local one stays.
        QVERIFY(!QFileInfo::exists(path(u"big.bin"_qs)));
        QVERIFY(!QFileInfo::exists(path(u"dir/b.txt"_qs)));
        QVERIFY(!_folder->journal->getFileRecord(u"big.bin"_qs).isValid());
        QCOMPARE(Test::readFile(path(u"a.txt"_qs)), QByteArray("alpha"));
        QCOMPARE(journalType(u"a.txt"_qs), CSyncEnums::ItemTypeFile);
    }

    // Pins one file from outside and later ones through the plugin, with a sync run after each
    // change that makes it take effect. The steps build on one another: a.txt must be local before
    // it can be freed.
    void pinChangesPropagate()
    {
        // "Always keep on this device": the next run downloads the file into its placeholder.
        Driver::setPinState(path(u"a.txt"_qs), CloudFiles::PinState::Pinned);
        QVERIFY(sync());
        // init() left the log empty, so these two entries are the whole run: the listing, then the
        // one download the pin calls for.
        QCOMPARE(requests(), (QStringList{u"PROPFIND "_qs, u"GET a.txt"_qs}));
        QCOMPARE(Test::readFile(path(u"a.txt"_qs)), QByteArray("alpha"));
        QVERIFY(!_vfs->isDehydratedPlaceholder(path(u"a.txt"_qs)));
        QCOMPARE(_vfs->pinState(u"a.txt"_qs), PinStateEnums::PinState::AlwaysLocal);
        QCOMPARE(journalType(u"a.txt"_qs), CSyncEnums::ItemTypeFile);

        // "Free up space": the next run dehydrates it again, without a transfer.
        QVERIFY(_vfs->setPinState(u"a.txt"_qs, PinStateEnums::PinState::OnlineOnly));
        QVERIFY(_server.clearRequestLog());
        QVERIFY(sync());
        QCOMPARE(requests(), QStringList{u"PROPFIND "_qs});
        QVERIFY(_vfs->isDehydratedPlaceholder(path(u"a.txt"_qs)));
        // The size still reads 5 although the content is gone, as for a placeholder that was never
        // opened.
        QCOMPARE(QFileInfo(path(u"a.txt"_qs)).size(), 5);
        QVERIFY(contentAbsent(path(u"a.txt"_qs)));
        QCOMPARE(journalType(u"a.txt"_qs), CSyncEnums::ItemTypeVirtualFile);
        QCOMPARE(_vfs->availability(u"a.txt"_qs).get(), PinStateEnums::VfsItemAvailability::OnlineOnly);

        // A folder kept locally brings its files down, and new ones arrive whole.
        QVERIFY(_vfs->setPinState(u"dir"_qs, PinStateEnums::PinState::AlwaysLocal));
        // Put on the server after the pin, so it has no placeholder yet. The run must download it
        // directly, while b.txt already has one to fill.
        _server.putRemoteFile(personal, u"dir/new.txt"_qs, "fresh");
        QVERIFY(sync());
        QCOMPARE(Test::readFile(path(u"dir/b.txt"_qs)), QByteArray("beta"));
        QCOMPARE(Test::readFile(path(u"dir/new.txt"_qs)), QByteArray("fresh"));
        QVERIFY(!_vfs->isDehydratedPlaceholder(path(u"dir/new.txt"_qs)));

        // Below a folder kept online only a new file is a placeholder kept online only.
        QVERIFY(_vfs->setPinState(u"sub"_qs, PinStateEnums::PinState::OnlineOnly));
        _server.putRemoteFile(personal, u"sub/later.txt"_qs, "later");
        QVERIFY(sync());
        QVERIFY(_vfs->isDehydratedPlaceholder(path(u"sub/later.txt"_qs)));
        // A new file takes over the pin of its folder here, whereas the files of the first run
        // report Inherited.
        QCOMPARE(_vfs->pinState(u"sub/later.txt"_qs), PinStateEnums::PinState::OnlineOnly);
    }

    // The first row is the one refused: an online-only file, moved to an excluded name, inside the
    // root. Each other row changes one of these conditions, or passes scope flags of 0, and is
    // accepted. Flags of -1 mean that none are passed and the driver chooses them.
    void renames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("hydrateFirst");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("online-only file to an excluded name") << u"a.txt"_qs << u"a.txt~"_qs << false << -1 << false;
        QTest::newRow("local file to an excluded name") << u"a.txt"_qs << u"a.txt~"_qs << true << -1 << true;
        QTest::newRow("online-only file out of the root") << u"a.txt"_qs << u"../outside-a.txt~"_qs << false << -1 << true;
        QTest::newRow("online-only file to another name") << u"a.txt"_qs << u"dir/c.txt"_qs << false << -1 << true;
        QTest::newRow("no scope flags") << u"a.txt"_qs << u"a.txt~"_qs << false << 0 << true;
    }

    // Renames through the driver, which asks the plugin first, and checks that the answer decides
    // what happens on disk.
    void renames()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, hydrateFirst);
        QFETCH(int, flags);
        QFETCH(bool, accepted);
        if (hydrateFirst) {
            QCOMPARE(open(source).status, CloudFiles::Status::Success);
        }
        // Resolves the ".." of the row that leaves the root, so the target becomes a file next to
        // the folder.
        const QString to = QDir::cleanPath(path(target));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^"_qs + (accepted ? u"Accepting"_qs : u"Rejecting"_qs) + u" rename of cfapiCallback"_qs));
        // Hydrating first leaves transfer answers behind. Clearing them here lets the test demand
        // that the rename acknowledgement is the only answer.
        CloudFiles::Answers::clear();
        const auto renamed = Driver::rename(path(source), to, flags < 0 ? std::nullopt : std::optional<uint32_t>(flags));
        QVERIFY(Test::waitFor(renamed));
        QCOMPARE(renamed.result().status, accepted ? CloudFiles::Status::Success : CloudFiles::Status::CloudFileNotSupported);
        const auto answers = CloudFiles::Answers::all();
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].kind, Answer::Kind::AckRename);
        QCOMPARE(answers[0].completionStatus, renamed.result().status);
        QCOMPARE(QFileInfo::exists(path(source)), !accepted);
        QCOMPARE(QFileInfo::exists(to), accepted);
        // The target outside the root would otherwise outlive the folder and be in the way of a
        // later run. After a refused rename there is nothing to remove, and the result is ignored.
        QFile::remove(to);
    }
};

// Runs the tests on a QCoreApplication, without a GUI. The .moc include that follows is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCfApiSync)
#include "tst_cfapisync.moc"
