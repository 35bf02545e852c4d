#include "common/checksums/computechecksum.h"
#include "common/journal/syncjournaldb.h"
#include "common/journal/syncjournalfilerecord.h"
#include "common/journal/syncjournalerrorblacklistrecord.h"
#include "filesystem/filesystem.h"
#include "filesystem/recordedstate.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "propagator/halviopropagator.h"
#include "support/testutils.h"
#include "syncengine/syncengine.h"
#include "uploadfixture.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QMutex>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

using namespace HVX;
using Test::UploadFixture;

Q_DECLARE_METATYPE(UploadFixture::Protocol)

namespace {
QByteArray content(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        data[i] = static_cast<char>(seed + i * 7 % 251);
    }
    return data;
}

QByteArray sha1Header(const QByteArray &data)
{
    return "SHA1:" + QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex();
}

constexpr qint64 mebibyte = 1024 * 1024;

// The critical lines logged while it lives; the test's own handler still gets every line.
class CriticalLines
{
public:
    CriticalLines() { _previous = qInstallMessageHandler(&CriticalLines::handle); }
    ~CriticalLines()
    {
        qInstallMessageHandler(_previous);
        lines().clear();
    }
    static QStringList &lines()
    {
        static QStringList lines;
        return lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtCriticalMsg) {
            QMutexLocker lock(&_mutex);
            lines().append(message);
        }
        _previous(type, context, message);
    }
    static inline QtMessageHandler _previous = nullptr;
    static inline QMutex _mutex;
};
}

// Uploads against the test server: whole trees, resumed TUS uploads, re-uploads after a conflict and files
// that change while they are sent.
class TestUpload : public QObject
{
    Q_OBJECT

    Test::TestServer _server;

    // The SHA1 that the server computed of what it holds, as a checksum header.
    QByteArray serverChecksum(const QString &path)
    {
        const auto meta = _server.metadata(QStringLiteral("alice"), path);
        return "SHA1:" + meta.value(QStringLiteral("checksums")).toObject().value(QStringLiteral("SHA1")).toString().toLatin1();
    }

    void addProtocols()
    {
        QTest::addColumn<UploadFixture::Protocol>("protocol");
        QTest::newRow("single request") << UploadFixture::Protocol::SingleRequest;
        QTest::newRow("tus") << UploadFixture::Protocol::Tus;
        QTest::newRow("tus in chunks") << UploadFixture::Protocol::TusChunked;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(_server.isRunning(), qPrintable(_server.errorString())); }
    void init() { QVERIFY(_server.reset()); }

    void uploadTree_data() { addProtocols(); }

    void uploadTree()
    {
        QFETCH(UploadFixture::Protocol, protocol);
        UploadFixture fixture(_server, protocol);
        fixture.writeLocal(QStringLiteral("top.txt"), "top level");
        fixture.writeLocal(QStringLiteral("empty.bin"), QByteArray());
        fixture.writeLocal(QStringLiteral("docs/big.bin"), content(350000, 'a'));
        fixture.writeLocal(QStringLiteral("docs/deeper/ä ö.txt"), "umlauts");
        QDir().mkpath(fixture.sync().localFile(QStringLiteral("docs/empty folder")));

        SyncFileItemSet items;
        for (const QString &path : {QStringLiteral("top.txt"), QStringLiteral("empty.bin"), QStringLiteral("docs"), QStringLiteral("docs/big.bin"),
                 QStringLiteral("docs/deeper"), QStringLiteral("docs/deeper/ä ö.txt"), QStringLiteral("docs/empty folder")}) {
            items.insert(fixture.uploadItem(path));
        }
        QVERIFY(fixture.run(items));

        QString difference;
        QVERIFY2(fixture.sameTrees(&difference), qPrintable(difference));
        for (const auto &item : items) {
            QCOMPARE(item->_status, SyncFileItem::Success);
            const auto record = fixture.sync().journal()->getFileRecord(item->localName());
            QVERIFY2(record.isValid(), qPrintable(item->localName()));
            QVERIFY(!record.fileId().isEmpty());
            QVERIFY(!record.remotePerm().isNull());
            const auto meta = _server.metadata(QStringLiteral("alice"), item->localName());
            QCOMPARE(QString::fromUtf8(record.fileId()), meta.value(QStringLiteral("fileId")).toString());
            if (!item->isDirectory()) {
                QCOMPARE(record.etag(), meta.value(QStringLiteral("etag")).toString());
                QCOMPARE(meta.value(QStringLiteral("mtime")).toInteger(), item->_modtime);
                QCOMPARE(record.checksumHeader(), sha1Header(Test::readFile(fixture.sync().localFile(item->localName()))));
                QVERIFY(!fixture.sync().journal()->getUploadInfo(item->localName())._valid);
            } else {
                // A new folder is recorded without entity tag, so that its contents are listed next time.
                QVERIFY(record.etag().isEmpty());
            }
        }

        const QStringList requests = fixture.requests();
        if (protocol == UploadFixture::Protocol::SingleRequest) {
            QCOMPARE(requests.count(QStringLiteral("PUT")), 4);
            QVERIFY(!requests.contains(QStringLiteral("POST")));
        } else {
            QCOMPARE(requests.count(QStringLiteral("POST")), 4);
            QVERIFY(!requests.contains(QStringLiteral("PUT")));
            // 350000 bytes in chunks of 100000: the creation and three PATCHes.
            QCOMPARE(requests.count(QStringLiteral("PATCH")), protocol == UploadFixture::Protocol::TusChunked ? 3 : 0);
        }
        QCOMPARE(requests.count(QStringLiteral("MKCOL")), 3);
    }

    // A chunked upload that broke off is continued by the next run from the offset the server holds.
    void resumeInterruptedTus()
    {
        UploadFixture fixture(_server, UploadFixture::Protocol::TusChunked);
        const QByteArray data = content(350000, 'r');
        fixture.writeLocal(QStringLiteral("resume.bin"), data);
        QVERIFY(_server.addFault({{QStringLiteral("method"), QStringLiteral("PATCH")}, {QStringLiteral("path"), QStringLiteral("tus/uploads")},
                                     {QStringLiteral("status"), 500}})
            >= 0);
        auto item = fixture.uploadItem(QStringLiteral("resume.bin"));
        QVERIFY(!fixture.run({item}));
        QCOMPARE(item->_status, SyncFileItem::NormalError);
        const auto info = fixture.sync().journal()->getUploadInfo(QStringLiteral("resume.bin"));
        QVERIFY(info._valid);
        QVERIFY(info._url.isValid());
        QCOMPARE(fixture.requests(), (QStringList{QStringLiteral("POST"), QStringLiteral("PATCH")}));

        auto again = fixture.uploadItem(QStringLiteral("resume.bin"));
        QVERIFY(fixture.run({again}));
        QCOMPARE(again->_status, SyncFileItem::Success);
        QCOMPARE(Test::readFile(fixture.remoteFile(QStringLiteral("resume.bin"))), data);
        const QStringList requests = fixture.requests();
        QCOMPARE(requests.first(), QStringLiteral("HEAD"));
        QVERIFY(!requests.contains(QStringLiteral("POST")));
        QCOMPARE(requests.count(QStringLiteral("PATCH")), 3);
        QVERIFY(!fixture.sync().journal()->getUploadInfo(QStringLiteral("resume.bin"))._valid);
    }

    // An upload URL the server has forgotten is dropped and the upload starts over.
    void expiredUploadUrl_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("not found") << 404;
        QTest::newRow("gone") << 410;
    }

    void expiredUploadUrl()
    {
        QFETCH(int, status);
        UploadFixture fixture(_server, UploadFixture::Protocol::TusChunked);
        const QByteArray data = content(250000, 'e');
        fixture.writeLocal(QStringLiteral("expired.bin"), data);
        auto item = fixture.uploadItem(QStringLiteral("expired.bin"));
        auto info = item->toUploadInfo();
        item->_checksumHeader = info._contentChecksum = sha1Header(data);
        info._url = _server.url().resolved(QUrl(QStringLiteral("tus/uploads/forgotten")));
        fixture.sync().journal()->setUploadInfo(QStringLiteral("expired.bin"), info);
        QVERIFY(_server.addFault({{QStringLiteral("method"), QStringLiteral("HEAD")}, {QStringLiteral("path"), QStringLiteral("tus/uploads")},
                                     {QStringLiteral("status"), status}})
            >= 0);

        QVERIFY(fixture.run({item}));
        QCOMPARE(item->_status, SyncFileItem::Success);
        QCOMPARE(Test::readFile(fixture.remoteFile(QStringLiteral("expired.bin"))), data);
        const QStringList requests = fixture.requests();
        QCOMPARE(requests.mid(0, 2), (QStringList{QStringLiteral("HEAD"), QStringLiteral("POST")}));
        QVERIFY(!fixture.sync().journal()->getUploadInfo(QStringLiteral("expired.bin"))._valid);
    }

    // After a conflict the item carries the server's checksum of the old content; the upload must send the
    // checksum of what is on disk now.
    void reuploadAfterConflict_data() { addProtocols(); }

    void reuploadAfterConflict()
    {
        QFETCH(UploadFixture::Protocol, protocol);
        const QByteArray old = "the content this client uploaded before";
        QVERIFY(_server.reset({{QStringLiteral("alice"), {{QStringLiteral("c.txt"), old}}}}));
        const auto meta = _server.metadata(QStringLiteral("alice"), QStringLiteral("c.txt"));
        UploadFixture fixture(_server, protocol);
        const QByteArray fresh = "changed again after that upload";
        fixture.writeLocal(QStringLiteral("c.txt"), fresh);

        SyncJournalDb::UploadInfo uploaded;
        uploaded._valid = true;
        uploaded._size = old.size();
        uploaded._modtime = 1600000000;
        uploaded._contentChecksum = sha1Header(old);
        fixture.sync().journal()->setUploadInfo(QStringLiteral("c.txt"), uploaded);

        auto item = fixture.uploadItem(QStringLiteral("c.txt"), CSyncEnums::CSYNC_INSTRUCTION_SYNC);
        item->_checksumHeader = sha1Header(old);
        item->_etag = meta.value(QStringLiteral("etag")).toString();
        QVERIFY(fixture.run({item}));
        QCOMPARE(item->_status, SyncFileItem::Success);
        QCOMPARE(Test::readFile(fixture.remoteFile(QStringLiteral("c.txt"))), fresh);
        QCOMPARE(fixture.sync().journal()->getFileRecord(QStringLiteral("c.txt")).checksumHeader(), sha1Header(fresh));
    }

    // A file that changes after all of it was sent as it was hashed: the server holds a state the file had, and
    // the record says which (its size, its checksum), so that the next run sees the change and sends it again.
    void changedWhileUploading_data() { addProtocols(); }

    void changedWhileUploading()
    {
        QFETCH(UploadFixture::Protocol, protocol);
        UploadFixture fixture(_server, protocol);
        const QByteArray data = content(150000, 'c');
        const QString local = fixture.writeLocal(QStringLiteral("moving.bin"), data);
        auto item = fixture.uploadItem(QStringLiteral("moving.bin"));
        auto *p = fixture.sync().makePropagator();
        bool touched = false;
        connect(p, &HalvioPropagator::progress, this, [&](const SyncFileItem &, qint64 bytes) {
            if (bytes == data.size() && !touched) {
                touched = true;
                QVERIFY(Test::writeFile(local, data + "more"));
            }
        });
        fixture.sync().run({item});
        QVERIFY(touched);
        QCOMPARE(item->_status, SyncFileItem::Success);
        QVERIFY(p->_anotherSyncNeeded);
        const auto record = fixture.sync().journal()->getFileRecord(QStringLiteral("moving.bin"));
        QVERIFY(record.isValid());
        QCOMPARE(record.size(), data.size());
        QCOMPARE(record.checksumHeader(), sha1Header(data));
        QVERIFY(!fixture.sync().journal()->getUploadInfo(QStringLiteral("moving.bin"))._valid);
        QCOMPARE(Test::readFile(fixture.remoteFile(QStringLiteral("moving.bin"))), data);
    }

    // A file that shrinks while its body is sent is a local change: its upload ends at once, the other items
    // of the run go on, and the next run sends what the file holds then.
    void shrinkingWhileUploading_data()
    {
        QTest::addColumn<UploadFixture::Protocol>("protocol");
        QTest::addColumn<quint64>("chunkSize");
        // The file shrinks once this much of it was sent.
        QTest::addColumn<qint64>("shrinkAfter");
        QTest::newRow("single request") << UploadFixture::Protocol::SingleRequest << quint64(0) << qint64(0);
        QTest::newRow("tus") << UploadFixture::Protocol::Tus << quint64(0) << qint64(0);
        QTest::newRow("tus, during the creation") << UploadFixture::Protocol::TusChunked << quint64(12 * mebibyte) << qint64(0);
        QTest::newRow("tus, during a later chunk") << UploadFixture::Protocol::TusChunked << quint64(6 * mebibyte) << 6 * mebibyte;
        // The first progress comes before the body is opened.
        QTest::newRow("single request, before the body is read") << UploadFixture::Protocol::SingleRequest << quint64(0) << qint64(-1);
        QTest::newRow("tus, before the body is read") << UploadFixture::Protocol::Tus << quint64(0) << qint64(-1);
    }

    void shrinkingWhileUploading()
    {
        QFETCH(UploadFixture::Protocol, protocol);
        QFETCH(quint64, chunkSize);
        QFETCH(qint64, shrinkAfter);
        UploadFixture fixture(_server, protocol, chunkSize);
        // Large enough that the body in flight is far from read to its end when its first progress arrives.
        const QByteArray data = content(16 * 1024 * 1024, 's');
        const QString local = fixture.writeLocal(QStringLiteral("shrinking.bin"), data);
        fixture.writeLocal(QStringLiteral("other.txt"), "other");
        auto item = fixture.uploadItem(QStringLiteral("shrinking.bin"));
        auto other = fixture.uploadItem(QStringLiteral("other.txt"));
        auto *p = fixture.sync().makePropagator();
        bool shrunk = false;
        connect(p, &HalvioPropagator::progress, this, [&](const SyncFileItem &progressItem, qint64 bytes) {
            if (!shrunk && progressItem.localName() == item->localName() && bytes > shrinkAfter) {
                shrunk = true;
                QVERIFY(QFile::resize(local, data.size() / 2));
            }
        });
        fixture.sync().run({item, other});
        QVERIFY(shrunk);
        QCOMPARE(fixture.sync().finishedCount(), 1);
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QVERIFY2(item->_errorString.startsWith(QStringLiteral("Local file changed during sync")), qPrintable(item->_errorString));
        QVERIFY(p->_anotherSyncNeeded);
        QCOMPARE(other->_status, SyncFileItem::Success);
        QCOMPARE(Test::readFile(fixture.remoteFile(QStringLiteral("other.txt"))), QByteArray("other"));
        // Nothing of the broken-off body took the file's place on the server, and nothing is recorded as uploaded.
        QVERIFY(!QFileInfo::exists(fixture.remoteFile(QStringLiteral("shrinking.bin"))));
        QVERIFY(!fixture.sync().journal()->getFileRecord(QStringLiteral("shrinking.bin")).isValid());

        FileSystem::setModTime(FileSystem::toFilesystemPath(local), QDateTime::currentSecsSinceEpoch() - 3600);
        auto again = fixture.uploadItem(QStringLiteral("shrinking.bin"));
        QVERIFY(fixture.run({again}));
        QCOMPARE(again->_status, SyncFileItem::Success);
        QCOMPARE(Test::readFile(fixture.remoteFile(QStringLiteral("shrinking.bin"))), data.left(data.size() / 2));
    }

    // A file the user removes or renames after discovery ends its upload as removed, without a critical
    // line: that is an ordinary race. Nothing takes its place on the server and nothing is recorded.
    void removedSinceDiscovery_data()
    {
        QTest::addColumn<UploadFixture::Protocol>("protocol");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("removed") << UploadFixture::Protocol::SingleRequest << false;
        QTest::newRow("renamed") << UploadFixture::Protocol::Tus << true;
    }

    void removedSinceDiscovery()
    {
        QFETCH(UploadFixture::Protocol, protocol);
        QFETCH(bool, renamed);
        UploadFixture fixture(_server, protocol);
        const QByteArray data = content(5000, 'g');
        const QString local = fixture.writeLocal(QStringLiteral("going.bin"), data);
        auto item = fixture.uploadItem(QStringLiteral("going.bin"));
        // As discovery computed it.
        item->_checksumHeader = sha1Header(data);
        QVERIFY(renamed ? QFile::rename(local, fixture.sync().localFile(QStringLiteral("gone.bin"))) : QFile::remove(local));
        CriticalLines critical;
        fixture.run({item});
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QVERIFY2(critical.lines().isEmpty(), qPrintable(critical.lines().join(QLatin1Char('\n'))));
        QVERIFY(!QFileInfo::exists(fixture.remoteFile(QStringLiteral("going.bin"))));
        QVERIFY(!fixture.sync().journal()->getFileRecord(QStringLiteral("going.bin")).isValid());
        QCOMPARE(fixture.requests(), QStringList());
    }

    // One open of the local file per upload, off the thread of the windows, whether the checksum is taken
    // from discovery or read, and however many bodies the upload sends.
    void uploadOpensItsFileOnce_data()
    {
        QTest::addColumn<UploadFixture::Protocol>("protocol");
        QTest::addColumn<bool>("checksumFromDiscovery");
        for (const bool discovered : {false, true}) {
            const char *checksum = discovered ? "discovery's checksum" : "checksum read";
            QTest::addRow("single request, %s", checksum) << UploadFixture::Protocol::SingleRequest << discovered;
            QTest::addRow("tus, %s", checksum) << UploadFixture::Protocol::Tus << discovered;
            QTest::addRow("tus in four pieces, %s", checksum) << UploadFixture::Protocol::TusChunked << discovered;
        }
    }

    void uploadOpensItsFileOnce()
    {
        QFETCH(UploadFixture::Protocol, protocol);
        QFETCH(bool, checksumFromDiscovery);
        UploadFixture fixture(_server, protocol);
        const QByteArray data = content(350000, 'o');
        fixture.writeLocal(QStringLiteral("once.bin"), data);
        auto item = fixture.uploadItem(QStringLiteral("once.bin"));
        if (checksumFromDiscovery) {
            item->_checksumHeader = sha1Header(data);
        }
        std::atomic<int> onTheMainThread{0};
        std::atomic<int> readsOnTheMainThread{0};
        std::atomic<qint64> read{0};
        QThread *mainThread = QThread::currentThread();
        PlatformLayer::Files::setBeforeContentOpenForTesting([&](const std::filesystem::path &) {
            if (QThread::currentThread() == mainThread) {
                ++onTheMainThread;
            }
        });
        // Every read of the handle: the checksum's, the bodies'.
        PlatformLayer::Files::setOnContentReadForTesting([&](int, qint64, qint64 length) {
            read += length;
            if (QThread::currentThread() == mainThread) {
                ++readsOnTheMainThread;
            }
        });
        const auto unhook = qScopeGuard([] {
            PlatformLayer::Files::setBeforeContentOpenForTesting({});
            PlatformLayer::Files::setOnContentReadForTesting({});
        });
        const qint64 opensBefore = PlatformLayer::Files::contentOpens();
        QVERIFY(fixture.run({item}));
        QCOMPARE(item->_status, SyncFileItem::Success);
        QCOMPARE(PlatformLayer::Files::contentOpens() - opensBefore, 1);
        QCOMPARE(onTheMainThread.load(), 0);
        QVERIFY(read >= data.size());
        QCOMPARE(readsOnTheMainThread.load(), 0);
        QCOMPARE(Test::readFile(fixture.remoteFile(QStringLiteral("once.bin"))), data);
        QCOMPARE(fixture.sync().journal()->getFileRecord(QStringLiteral("once.bin")).checksumHeader(), sha1Header(data));
    }

    // A file rewritten in place (the same inode, size and time, other bytes) while its body is read: the body
    // mixes old and new bytes under the checksum of the old ones. Its last byte does not go out, so that even a
    // server that trusts the client's checksum keeps nothing of it; the item is changed during sync, and the
    // next run sends the file as it is then.
    void rewriteWhileSentGoesUpAsNoState_data()
    {
        QTest::addColumn<UploadFixture::Protocol>("protocol");
        // The file is rewritten when its read reaches this offset.
        QTest::addColumn<qint64>("at");
        for (const auto protocol : {UploadFixture::Protocol::SingleRequest, UploadFixture::Protocol::TusChunked}) {
            const char *name = protocol == UploadFixture::Protocol::SingleRequest ? "single request" : "tus pieces";
            QTest::addRow("%s, at the start", name) << protocol << mebibyte;
            QTest::addRow("%s, in the middle", name) << protocol << 4 * mebibyte;
            QTest::addRow("%s, at the end", name) << protocol << 7 * mebibyte;
        }
    }

    void rewriteWhileSentGoesUpAsNoState()
    {
        QFETCH(UploadFixture::Protocol, protocol);
        QFETCH(qint64, at);
        QVERIFY(_server.configure({{QStringLiteral("checkChecksums"), false}}));
        const auto checking = qScopeGuard([this] { QVERIFY(_server.configure({{QStringLiteral("checkChecksums"), true}})); });
        UploadFixture fixture(_server, protocol, 2 * mebibyte);
        const QByteArray data = content(8 * mebibyte, 'w');
        const QByteArray other = content(8 * mebibyte, 'W');
        const QString local = fixture.writeLocal(QStringLiteral("rewritten.bin"), data);
        const auto fsPath = FileSystem::toFilesystemPath(local);
        const qint64 mtime = FileSystem::getModTime(fsPath);
        auto item = fixture.uploadItem(QStringLiteral("rewritten.bin"));
        // Discovery's: the body's reads are the upload's first.
        item->_checksumHeader = sha1Header(data);
        std::atomic<bool> rewritten{false};
        PlatformLayer::Files::setOnContentReadForTesting([&](int, qint64 offset, qint64) {
            if (offset < at || rewritten.exchange(true)) {
                return;
            }
            QFile file(local);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(other), other.size());
            file.close();
            FileSystem::setModTime(fsPath, mtime);
        });
        auto unhook = qScopeGuard([] { PlatformLayer::Files::setOnContentReadForTesting({}); });
        auto *p = fixture.sync().makePropagator();
        fixture.sync().run({item});
        unhook.dismiss();
        PlatformLayer::Files::setOnContentReadForTesting({});
        QVERIFY(rewritten);
        QVERIFY(item->_status != SyncFileItem::Success);
        QVERIFY2(item->_errorString.startsWith(QStringLiteral("Local file changed during sync")), qPrintable(item->_errorString));
        QVERIFY(p->_anotherSyncNeeded);
        QVERIFY(!QFileInfo::exists(fixture.remoteFile(QStringLiteral("rewritten.bin"))));
        QVERIFY(!fixture.sync().journal()->getFileRecord(QStringLiteral("rewritten.bin")).isValid());

        auto again = fixture.uploadItem(QStringLiteral("rewritten.bin"));
        QVERIFY(fixture.run({again}));
        QCOMPARE(again->_status, SyncFileItem::Success);
        QCOMPARE(Test::readFile(fixture.remoteFile(QStringLiteral("rewritten.bin"))), other);
        QCOMPARE(serverChecksum(QStringLiteral("rewritten.bin")), sha1Header(other));
    }

    // A file appended to while it uploads (a program's log): each run sends a state the file had, its first
    // bytes as they were when the upload opened it, with the checksum of those bytes, and records that state,
    // so that the run after sends the next one.
    void appendedWhileSentGoesUpAsItWas_data() { addProtocols(); }

    void appendedWhileSentGoesUpAsItWas()
    {
        QFETCH(UploadFixture::Protocol, protocol);
        const auto minimumAge = SyncEngine::minimumFileAgeForUpload;
        SyncEngine::minimumFileAgeForUpload = std::chrono::seconds(0);
        const auto restoreAge = qScopeGuard([minimumAge] { SyncEngine::minimumFileAgeForUpload = minimumAge; });
        UploadFixture fixture(_server, protocol, mebibyte);
        const QString local = fixture.writeLocal(QStringLiteral("growing.log"), content(3 * mebibyte, 'l'));
        // Appended at reads of the upload past its first MiB: while its checksum is computed and its body read.
        std::atomic<int> appends{0};
        std::atomic<bool> appending{true};
        PlatformLayer::Files::setOnContentReadForTesting([&](int, qint64 offset, qint64) {
            if (!appending || offset < mebibyte || appends >= 3) {
                return;
            }
            QFile file(local);
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write(content(65536, static_cast<char>('a' + ++appends))), 65536);
        });
        const auto unhook = qScopeGuard([] { PlatformLayer::Files::setOnContentReadForTesting({}); });
        for (int run = 0; run < 3; ++run) {
            appends = 0;
            appending = run < 2;
            auto *journal = fixture.sync().journal();
            auto item = fixture.uploadItem(QStringLiteral("growing.log"), run == 0 ? CSyncEnums::CSYNC_INSTRUCTION_NEW : CSyncEnums::CSYNC_INSTRUCTION_SYNC);
            item->_etag = journal->getFileRecord(QStringLiteral("growing.log")).etag();
            auto *p = fixture.sync().makePropagator();
            QVERIFY(fixture.sync().run({item}));
            QCOMPARE(item->_status, SyncFileItem::Success);
            const QByteArray onServer = Test::readFile(fixture.remoteFile(QStringLiteral("growing.log")));
            const QByteArray now = Test::readFile(local);
            QCOMPARE(onServer, now.left(onServer.size()));
            const auto record = journal->getFileRecord(QStringLiteral("growing.log"));
            QCOMPARE(record.size(), onServer.size());
            QCOMPARE(record.checksumHeader(), sha1Header(onServer));
            QCOMPARE(serverChecksum(QStringLiteral("growing.log")), sha1Header(onServer));
            if (appending) {
                QVERIFY(appends > 0);
                QVERIFY(onServer.size() < now.size());
                QVERIFY(p->_anotherSyncNeeded);
            } else {
                QCOMPARE(onServer, now);
            }
        }
    }

    // On a file system that keeps change times in whole seconds, a rewrite to another size in the second of
    // discovery, with the time put back, shows only in the size: discovery's checksum is not of the bytes sent.
    void discoveryChecksumOfAnotherSizeIsNotSent_data() { addProtocols(); }

    void discoveryChecksumOfAnotherSizeIsNotSent()
    {
        QFETCH(UploadFixture::Protocol, protocol);
        PlatformLayer::Faults::inject(PlatformLayer::Faults::Point::WholeSecondChangeTimes, 1, 0, -1);
        const auto clear = qScopeGuard([] { PlatformLayer::Faults::clear(); });
        UploadFixture fixture(_server, protocol);
        const QByteArray data = content(200000, 'd');
        const QByteArray other = content(150000, 'D');
        const QString local = fixture.writeLocal(QStringLiteral("resized.bin"), data);
        const auto fsPath = FileSystem::toFilesystemPath(local);
        const qint64 mtime = FileSystem::getModTime(fsPath);
        SyncFileItemPtr item;
        bool sameSecond = false;
        for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
            QVERIFY(Test::writeFile(local, data));
            FileSystem::setModTime(fsPath, mtime);
            item = fixture.uploadItem(QStringLiteral("resized.bin"));
            item->_checksumHeader = sha1Header(data);
            QVERIFY(Test::writeFile(local, other));
            FileSystem::setModTime(fsPath, mtime);
            sameSecond = FileSystem::getChangeTime(fsPath).value_or(0) == item->_changeTime;
        }
        QVERIFY(sameSecond);
        QVERIFY(fixture.run({item}));
        QCOMPARE(item->_status, SyncFileItem::Success);
        QCOMPARE(Test::readFile(fixture.remoteFile(QStringLiteral("resized.bin"))), other);
        QCOMPARE(serverChecksum(QStringLiteral("resized.bin")), sha1Header(other));
        QCOMPARE(fixture.sync().journal()->getFileRecord(QStringLiteral("resized.bin")).checksumHeader(), sha1Header(other));
    }

    // What the upload finds at the path when it opens the file. An item made during the run (a conflict copy)
    // has no inode yet: any regular file is taken, never a link or a FIFO. What is not the file is a change
    // here: nothing is sent and nothing holds the file back from the next run. A file in use is as before.
    void openFindsAtThePath_data()
    {
        QTest::addColumn<QString>("found");
        QTest::newRow("a regular file, no inode listed") << QStringLiteral("file");
        QTest::newRow("a link to a file, no inode listed") << QStringLiteral("link");
        QTest::newRow("a FIFO, no inode listed") << QStringLiteral("fifo");
        QTest::newRow("a file in use") << QStringLiteral("locked");
    }

    void openFindsAtThePath()
    {
        QFETCH(QString, found);
        UploadFixture fixture(_server, UploadFixture::Protocol::SingleRequest);
        const QByteArray data = "the copy's own content";
        const QString local = fixture.writeLocal(QStringLiteral("copy.txt"), data);
        auto item = fixture.uploadItem(QStringLiteral("copy.txt"));
        const QString target = fixture.writeLocal(QStringLiteral("target.txt"), "a file the link leads to");
        const QByteArray native = QFile::encodeName(local);
        int lockHandle = PlatformLayer::Files::InvalidHandle;
        const auto release = qScopeGuard([&] { PlatformLayer::Files::close(lockHandle); });
        if (found == QLatin1String("link")) {
            QVERIFY(QFile::remove(local));
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), native.constData()), 0);
        } else if (found == QLatin1String("fifo")) {
            QVERIFY(QFile::remove(local));
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (found == QLatin1String("locked")) {
            const auto held = PlatformLayer::Files::open(FileSystem::toFilesystemPath(local), PlatformLayer::Files::Access::GenericRead,
                PlatformLayer::Files::Share::None, PlatformLayer::Files::Disposition::OpenExisting, false, false);
            QVERIFY(held.handle != PlatformLayer::Files::InvalidHandle);
            lockHandle = held.handle;
        }
        if (found != QLatin1String("locked")) {
            item->_inode = 0;
            item->_changeTime = RecordedState::ChangeTimeUnknown;
        }
        auto *p = fixture.sync().makePropagator();
        QSignalSpy locked(p, &HalvioPropagator::seenLockedFile);
        fixture.sync().run({item});
        auto *journal = fixture.sync().journal();
        const bool blacklisted = journal->errorBlacklistEntry(QStringLiteral("copy.txt")).isValid();
        if (found == QLatin1String("file")) {
            QCOMPARE(item->_status, SyncFileItem::Success);
            QCOMPARE(Test::readFile(fixture.remoteFile(QStringLiteral("copy.txt"))), data);
            QCOMPARE(journal->getFileRecord(QStringLiteral("copy.txt")).inode(), FileSystem::getInode(FileSystem::toFilesystemPath(local)).value_or(0));
            return;
        }
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QVERIFY(!QFileInfo::exists(fixture.remoteFile(QStringLiteral("copy.txt"))));
        QVERIFY(!journal->getFileRecord(QStringLiteral("copy.txt")).isValid());
        QCOMPARE(fixture.requests(), QStringList());
        if (found == QLatin1String("locked")) {
            QCOMPARE(item->_errorString, QStringLiteral("The file »%1« is currently in use").arg(local));
            QCOMPARE(locked.count(), 1);
            QVERIFY(blacklisted);
            return;
        }
        QCOMPARE(locked.count(), 0);
        QVERIFY(p->_anotherSyncNeeded);
        QVERIFY(!blacklisted);
    }

    // The file's change time moves while it is sent, its size and time stay. An attribute change leaves the
    // content as read: the upload completes, decided by the content read from the upload's handle on the pool
    // (once, not again for each later piece), and the record takes the new change time so that the next run
    // reads nothing. A rewrite that kept size and time is a change: when it came after the last byte went out as
    // hashed, the record holds the state that was sent with its change time, which the next run sees moved;
    // when it came between two pieces, nothing is recorded as uploaded.
    void changeTimeMovedWhileSent_data()
    {
        QTest::addColumn<UploadFixture::Protocol>("protocol");
        QTest::addColumn<bool>("rewritten");
        for (const bool rewritten : {false, true}) {
            const char *how = rewritten ? "rewritten with size and time kept" : "attributes changed";
            QTest::addRow("single request, %s", how) << UploadFixture::Protocol::SingleRequest << rewritten;
            QTest::addRow("tus in pieces, %s during the first", how) << UploadFixture::Protocol::TusChunked << rewritten;
        }
    }

    void changeTimeMovedWhileSent()
    {
        QFETCH(UploadFixture::Protocol, protocol);
        QFETCH(bool, rewritten);
        UploadFixture fixture(_server, protocol);
        const QByteArray data = content(350000, 't');
        const QString local = fixture.writeLocal(QStringLiteral("moved.bin"), data);
        const auto fsPath = FileSystem::toFilesystemPath(local);
        const qint64 mtime = FileSystem::getModTime(fsPath);
        auto item = fixture.uploadItem(QStringLiteral("moved.bin"));
        auto *p = fixture.sync().makePropagator();
        bool changed = false;
        // The whole body handed over, or the first piece under way.
        const qint64 at = protocol == UploadFixture::Protocol::SingleRequest ? data.size() : 1;
        connect(p, &HalvioPropagator::progress, this, [&](const SyncFileItem &, qint64 bytes) {
            if (changed || bytes < at) {
                return;
            }
            changed = true;
            QTRY_VERIFY(RecordedState::now() > item->_changeTime);
            if (rewritten) {
                QFile file(local);
                QVERIFY(file.open(QIODevice::ReadWrite));
                QCOMPARE(file.write(content(1000, 'x')), 1000);
                file.close();
                FileSystem::setModTime(fsPath, mtime);
            } else {
                QVERIFY(QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
            }
        });
        const qint64 readsBefore = RecordedState::contentReads();
        fixture.sync().run({item});
        QVERIFY(changed);
        QCOMPARE(RecordedState::contentReads() - readsBefore, 1);
        const auto record = fixture.sync().journal()->getFileRecord(QStringLiteral("moved.bin"));
        if (!rewritten) {
            QCOMPARE(item->_status, SyncFileItem::Success);
            QCOMPARE(Test::readFile(fixture.remoteFile(QStringLiteral("moved.bin"))), data);
            QVERIFY(record.isValid());
            const qint64 now = FileSystem::getChangeTime(fsPath).value_or(0);
            QVERIFY(record.changeTime() == now || record.changeTime() == RecordedState::ChangeTimeCheckOnce);
            return;
        }
        QVERIFY(p->_anotherSyncNeeded);
        const QByteArray onServer = Test::readFile(fixture.remoteFile(QStringLiteral("moved.bin")));
        if (protocol == UploadFixture::Protocol::SingleRequest) {
            QCOMPARE(item->_status, SyncFileItem::Success);
            QCOMPARE(onServer, data);
            QVERIFY(record.isValid());
            QCOMPARE(record.checksumHeader(), sha1Header(data));
            QVERIFY(record.changeTime() != FileSystem::getChangeTime(fsPath).value_or(0));
            return;
        }
        QCOMPARE(item->_status, SyncFileItem::Message);
        QVERIFY(!record.isValid());
        QVERIFY(onServer.isNull() || onServer == data);
    }
};

QTEST_GUILESS_MAIN(TestUpload)
#include "tst_upload.moc"
