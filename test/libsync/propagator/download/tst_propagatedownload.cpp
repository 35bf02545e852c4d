/*
 * Runs downloads of the sync propagator against a local test server and checks what they leave in
 * the local folder, in the journal and in the sync items. A test usually puts files on the server,
 * builds items as discovery would, lets a fixture's propagator work through them, and then reads
 * back status, files and rows. Server faults, stale partial files and local edits made after the
 * item was built steer it into the error paths. The order of those steps carries meaning, since an
 * item is a snapshot of both sides at the moment it is made. Server and account are shared by all
 * tests, while folder and journal belong to the fixture of one test.
 */
#include "abstractnetworkjob/abstractnetworkjob.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "filesystem/filesystem.h"
#include "platform/files.h"
#include "networktestsupport/testaccount.h"
#include "propagator/download/disksyncqueue.h"
#include "propagator/download/downloadtmpfilename.h"
#include "support/contentopenrecorder.h"
#include "support/propagatorfixture.h"
#include "support/smallvolume.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace HVX;
using namespace HVX::Test;
using namespace std::chrono_literals;

namespace {

// The bytes depend only on position and seed, so content(1000) equals the first 1000 bytes of
// content(4000) and can stand for a partial download. With seed 'a', index 0 gives 'a', index 1
// gives 'h' (7), and index 13 gives 'o', because 91 + 1 = 92 and 92 % 26 = 14. The i / 13 term
// shifts the pattern, which repeats after 338 bytes rather than after 26.
QByteArray content(int size, char seed = 'a')
{
    QByteArray data;
    data.reserve(size);
    for (int i = 0; i < size; ++i) {
        data.append(static_cast<char>(seed + (i * 7 + i / 13) % 26));
    }
    return data;
}

// Every entry below the folder, hidden ones included, relative to it.
QStringList entriesBelow(const QString &folder)
{
    QStringList result;
    // Hidden and System have to be asked for: the temporary files start with a dot, and FIFOs or
    // dangling links count as system entries. Without these flags, leftovers would escape the
    // tests that compare the whole folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        result.append(QDir(folder).relativeFilePath(it.next()));
    }
    // QDirIterator promises no order, so the list is sorted to be comparable with a literal one or
    // with another folder's.
    result.sort();
    return result;
}

const QString space = QStringLiteral("alice");

}

// The slots share one server and one account. The state a test changes on the local side lives in
// its own fixture, and init() resets the server before each test function and each data row.
class TestPropagateDownload : public QObject
{
    Q_OBJECT

    TestServer _server;
    AccountPtr _account;

    // The caller owns the fixture, and with it the local folder and the journal. Calling
    // makePropagator() again on the same fixture stands for a later sync run that finds the files
    // and rows of the earlier one.
    std::unique_ptr<PropagatorFixture> newFixture()
    {
        return std::make_unique<PropagatorFixture>(_account, _server.davUrl(TestServer::personalSpaceId));
    }

    // The item discovery makes of a server entry that is new or changed on the server.
    SyncFileItemPtr remoteItem(const QString &path, CSyncEnums::SyncInstruction instruction = CSyncEnums::CSYNC_INSTRUCTION_NEW)
    {
        // The metadata is read once, here. A file put on the server afterwards leaves the item
        // with the old ETag, size and checksum, which is how a change after discovery is staged.
        // For the same reason the file must be on the server before this is called.
        const auto meta = _server.metadata(space, path);
        const bool isDir = meta.value(QStringLiteral("isDir")).toBool();
        auto item = makeItem(path, instruction, SyncFileItem::Down, isDir ? CSyncEnums::ItemTypeDirectory : CSyncEnums::ItemTypeFile);
        item->_etag = Utility::normalizeEtag(meta.value(QStringLiteral("etag")).toString());
        item->_fileId = meta.value(QStringLiteral("fileId")).toString().toUtf8();
        item->_modtime = meta.value(QStringLiteral("mtime")).toInteger();
        if (!isDir) {
            item->_size = meta.value(QStringLiteral("size")).toInteger();
            // The header has the form type, colon, hex digest. Tests that want the content
            // downloaded rather than settled by checksum clear this field afterwards.
            item->_checksumHeader = "SHA1:" + meta.value(QStringLiteral("checksums")).toObject().value(QStringLiteral("SHA1")).toString().toUtf8();
        }
        return item;
    }

    // The same item as discovery sees it when a local file is there.
    SyncFileItemPtr changedItem(PropagatorFixture &fixture, const QString &path, CSyncEnums::SyncInstruction instruction)
    {
        auto item = remoteItem(path, instruction);
        const QFileInfo local(fixture.localFile(path));
        // Size and time are what the propagator later holds against the file on disk to notice a
        // local change. The local file must therefore be in its final state before this call;
        // writing to it afterwards turns the test into one of a file changed since discovery.
        item->_previousSize = local.size();
        item->_previousModtime = local.lastModified().toSecsSinceEpoch();
        return item;
    }

    // A partial download left by an earlier run: the temporary file and its journal row.
    QString leavePartialDownload(PropagatorFixture &fixture, const QString &path, const QByteArray &partial, const QString &etag)
    {
        // The row ties the temporary name to the ETag of the version its bytes came from. With the
        // item's own ETag the partial file can be resumed, with another one it has to be
        // discarded. An empty return means the file could not be written and no row was set, so
        // callers check it where the partial matters.
        const QString tmpName = createDownloadTmpFileName(path);
        if (!writeFile(fixture.localFile(tmpName), partial)) {
            return {};
        }
        SyncJournalDb::DownloadInfo info;
        info._tmpfile = tmpName;
        info._etag = etag.toUtf8();
        info._valid = true;
        fixture.journal()->setDownloadInfo(path, info);
        return tmpName;
    }

    // Returns the GET entries in the order of the server's log. Requests made before the run under
    // test count as well, so a test that runs twice clears the log in between.
    QJsonArray gets()
    {
        QJsonArray result;
        const auto log = _server.requestLog();
        for (const auto &entry : log) {
            if (entry.toObject().value(QStringLiteral("method")).toString() == QStringLiteral("GET")) {
                result.append(entry);
            }
        }
        return result;
    }

private Q_SLOTS:
    // When a check in initTestCase fails, Qt Test runs none of the test functions, so a server
    // that did not start shows up once, with its own error text, instead of as a failure in each
    // test.
    void initTestCase()
    {
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        _account = makeTestAccount(_server.url());
    }

    void init()
    {
        QVERIFY(_server.reset());
        // The time-out is a static that outlives a test. The time-out row of statusTable lowers it
        // to 300 ms, and without this line the tests after it would run with that value.
        AbstractNetworkJob::httpTimeout = AbstractNetworkJob::DefaultHttpTimeout;
    }

    void tmpFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isTmp");

        // The first two rows feed the result of the creating function to the recognising one, so
        // the two must agree, also where a long name was shortened. The literal rows fix the
        // pattern: a leading dot, at least one character of name, ".~", then one to eight hex
        // digits up to the end.
        QTest::newRow("made for a file") << createDownloadTmpFileName(u"report.pdf"_qs) << true;
        QTest::newRow("made for a long name") << createDownloadTmpFileName(QString(300, QLatin1Char('n'))) << true;
        QTest::newRow("eight digits") << u".a.txt.~0123abcd"_qs << true;
        QTest::newRow("nine digits") << u".a.txt.~0123abcde"_qs << false;
        QTest::newRow("no digits") << u".a.txt.~"_qs << false;
        QTest::newRow("not hex") << u".a.txt.~12g4"_qs << false;
        QTest::newRow("no leading dot") << u"a.txt.~1f"_qs << false;
        QTest::newRow("no name") << u".~1f"_qs << false;
        QTest::newRow("a user's file") << u"backup.txt"_qs << false;
    }

    // The names of downloads' temporary files are told apart from the users' files.
    void tmpFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, isTmp);
        // Only the last path component is judged. Without a slash lastIndexOf() gives -1, so
        // mid(0) keeps the whole name.
        const QString fileName = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        QCOMPARE(isDownloadTmpFileName(fileName), isTmp);
    }

    // The temporary name fits the file system's name limit in bytes, keeps the folder, and is cut between two
    // characters only where it must be.
    void tmpFileNameLengths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("kept");
        // The rows expect a budget of limit minus 13 bytes for the kept part. For 255 that is 242:
        // a dot, 242 bytes, ".~" and eight digits make 253, below the limit. Two-byte letters keep
        // 121 (242 bytes), three-byte ones 80 (240, as 81 would need 243). For limit 143 the
        // budget is 130 bytes, or 65 two-byte letters.
        QTest::newRow("300 ASCII") << QString(300, u'n') << qsizetype(255) << QString(242, u'n');
        QTest::newRow("242 ASCII stays whole") << QString(242, u'n') << qsizetype(255) << QString(242, u'n');
        QTest::newRow("short name stays whole") << u"dir/report.pdf"_qs << qsizetype(255) << u"report.pdf"_qs;
        QTest::newRow("é x127, 254 bytes") << QString(127, QChar(0xE9)) << qsizetype(255) << QString(121, QChar(0xE9));
        QTest::newRow("ü x123, 246 bytes") << u"a/b/"_qs + QString(123, QChar(0xFC)) << qsizetype(255) << QString(121, QChar(0xFC));
        QTest::newRow("日 x85, 255 bytes") << QString(85, QChar(0x65E5)) << qsizetype(255) << QString(80, QChar(0x65E5));
        // The leading "a" puts the cut inside an emoji: 1 + 60 * 4 = 241 bytes, and the next one
        // would end at 245. It takes two QChars, so a cut that counts QChars could leave half a
        // surrogate pair.
        QTest::newRow("emoji not split") << QString(u"a"_qs + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(70))
                                         << qsizetype(255) << QString(u"a"_qs + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(60));
        // Each group is an "e" followed by a combining accent, 1 + 2 = 3 bytes. After "x" and 80
        // groups 241 bytes are used, so one more bare "e" would still fit the 242. The expected
        // name stops before it, because a letter must not lose its accent.
        QTest::newRow("accent kept with its letter") << QString(u"x"_qs + QString::fromUtf8("e\xCC\x81").repeated(90)) << qsizetype(255)
                                                     << QString(u"x"_qs + QString::fromUtf8("e\xCC\x81").repeated(80));
        QTest::newRow("smaller limit") << QString(100, QChar(0xE9)) << qsizetype(143) << QString(65, QChar(0xE9));
    }
    void tmpFileNameLengths()
    {
        QFETCH(QString, path);
        QFETCH(qsizetype, limit);
        QFETCH(QString, kept);
        const QString tmp = createDownloadTmpFileName(path, limit);
        // For a path without a folder this is -1, which makes left(0) empty and mid(0) the whole
        // name, so both checks hold without a special case.
        const qsizetype slash = path.lastIndexOf(u'/');
        QCOMPARE(tmp.left(slash + 1), path.left(slash + 1));
        const QString name = tmp.mid(slash + 1);
        // The size is taken in UTF-8 because the file system counts bytes: 80 characters of three
        // bytes are 80 in QString::size() but 240 here.
        QVERIFY2(name.toUtf8().size() < limit, qPrintable(name));
        QVERIFY(isDownloadTmpFileName(name));
        // The last ".~" separates the kept part from the digits, so the comparison does not depend
        // on which digits were chosen. The dot in front is added on the expected side because it
        // is part of the temporary name, not of the kept one.
        QCOMPARE(name.left(name.lastIndexOf(u".~"_qs)), u'.' + kept);
    }

    // Covers the plain case with an empty file, nested and empty folders, spaces and non-ASCII
    // names. Names ending in a slash are folders; the folder of the last entry is not listed by
    // itself, yet the walk over the server's folder below finds it and makes an item for it.
    void downloadTreeIntoEmptyFolder()
    {
        QVERIFY(_server.reset({{space,
            {{QStringLiteral("top.txt"), "top level"}, {QStringLiteral("empty.txt"), ""}, {QStringLiteral("docs/"), {}},
                {QStringLiteral("docs/readme.md"), "# Readme"}, {QStringLiteral("docs/deep/"), {}}, {QStringLiteral("docs/deep/deeper/"), {}},
                {QStringLiteral("docs/deep/deeper/note with spaces.txt"), "spaces"}, {QStringLiteral("docs/empty folder/"), {}},
                {QStringLiteral("Ünïcode/ファイル.txt"), "unicode"}}}}));
        // The explicit modification time lies far in the past, so the check on the local file
        // further down cannot pass by chance with the time of the download.
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("docs/big.bin"), content(300 * 1000), 1600000000).isEmpty());
        // Several blocks of the download device: written and hashed on its worker threads.
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("large.bin"), content(2200 * 1000, 'k')).isEmpty());

        SyncFileItemSet items;
        for (const auto &path : entriesBelow(_server.spacePath(space))) {
            items.insert(remoteItem(path));
        }
        auto fixture = newFixture();
        fixture->makePropagator();
        QVERIFY(fixture->run(items));

        // The exit code of diff is 0 only when both trees are equal. QProcess::execute() returns a
        // negative value when diff cannot be started, so a machine without it fails the test
        // instead of passing it.
        QCOMPARE(QProcess::execute(QStringLiteral("diff"), {QStringLiteral("-r"), _server.spacePath(space), fixture->localPath()}), 0);
        QCOMPARE(entriesBelow(fixture->localPath()), entriesBelow(_server.spacePath(space)));
        QCOMPARE(QFileInfo(fixture->localFile(QStringLiteral("docs/big.bin"))).lastModified().toSecsSinceEpoch(), 1600000000);
        // The set holds shared pointers, so the items looked at here are the ones the propagator
        // has worked on, and their status and ETag are its results.
        QCOMPARE(fixture->_completed.size(), static_cast<qsizetype>(items.size()));
        for (const auto &item : items) {
            QCOMPARE(item->_status, SyncFileItem::Success);
            const auto record = fixture->journal()->getFileRecord(item->localName());
            QVERIFY2(record.isValid(), qPrintable(item->localName()));
            QCOMPARE(record.etag(), item->_etag);
            // Folders carry neither checksum nor size from remoteItem(), so those two fields of
            // the record are compared for files only.
            if (!item->isDirectory()) {
                QVERIFY(record.checksumHeader().startsWith("SHA1:"));
                QCOMPARE(record.size(), item->_size);
            }
        }
        // A row left here would make the next run look for a partial file of a download that has
        // already been completed.
        QCOMPARE(fixture->journal()->downloadInfoCount(), 0);
    }

    // Between any two batches of the disk queue, where a crash could cut the run, every file that the journal
    // records is in place with the server's content, and its data and its folder went to the disk before.
    void journalRecordsOnlyWhatIsOnTheDisk()
    {
        // Forty small files spread over the folders d0 to d3, plus one large file in d0. Number 5,
        // for example, is d1/f5.bin with 1000 + 97 * 5 = 1485 bytes. The sizes all differ, so
        // content placed under the wrong name is noticed.
        QMap<QString, QByteArray> files;
        for (int i = 0; i < 40; ++i) {
            files.insert(QStringLiteral("d%1/f%2.bin").arg(i % 4).arg(i), content(1000 + 97 * i, char('a' + i % 20)));
        }
        files.insert(QStringLiteral("d0/large.bin"), content(2 * 1024 * 1024 + 3, 'q'));
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QVERIFY(!_server.putRemoteFile(space, it.key(), it.value()).isEmpty());
        }
        SyncFileItemSet items;
        for (const auto &path : entriesBelow(_server.spacePath(space))) {
            items.insert(remoteItem(path));
        }
        auto fixture = newFixture();
        auto *p = fixture->makePropagator();

        // Files are flushed under their temporary name, before they take their final one. The
        // capture gives the final name back: ".f5.bin.~1a2b" yields "f5.bin". The names here are
        // short enough not to be cut, otherwise the capture would not match the target.
        static const QRegularExpression temporaryName(QStringLiteral("^\\.(.+)\\.~[0-9a-f]+$"));
        QSet<QString> dataOnDisk;
        QSet<QString> foldersOnDisk;
        QStringList problems;
        int recordsSeen = 0;
        // Connected before the run starts, so that no batch is missed. The handler first judges
        // the records that exist now against the earlier batches and only then adds the present
        // batch to the sets. The other way round, a record made too early would be excused by the
        // very batch that should have come before it.
        connect(&p->diskSyncQueue(), &DiskSyncQueue::batchWritten, this, [&](const QStringList &flushedFiles, const QStringList &flushedFolders) {
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
                if (!fixture->journal()->getFileRecord(it.key()).isValid()) {
                    continue;
                }
                ++recordsSeen;
                const QString target = fixture->localFile(it.key());
                if (!dataOnDisk.contains(target)) {
                    problems << QStringLiteral("recorded before its data was flushed: ") + it.key();
                }
                if (!foldersOnDisk.contains(QFileInfo(target).absolutePath())) {
                    problems << QStringLiteral("recorded before its folder was flushed: ") + it.key();
                }
                // The final name is read, not the temporary one, so a record written before the
                // file was moved into place is reported too.
                if (readFile(target) != it.value()) {
                    problems << QStringLiteral("recorded without its content: ") + it.key();
                }
            }
            for (const auto &flushed : flushedFiles) {
                const QFileInfo info(flushed);
                const auto match = temporaryName.match(info.fileName());
                if (match.hasMatch()) {
                    dataOnDisk.insert(info.absolutePath() + QLatin1Char('/') + match.captured(1));
                }
            }
            for (const auto &flushed : flushedFolders) {
                foldersOnDisk.insert(flushed);
            }
        });
        QVERIFY(fixture->run(items));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // Guards against an empty pass: had no record existed at any batch, the handler would have
        // had nothing to check and the list of problems would be empty for that reason alone.
        QVERIFY(recordsSeen > 0);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QVERIFY2(fixture->journal()->getFileRecord(it.key()).isValid(), qPrintable(it.key()));
            QCOMPARE(readFile(fixture->localFile(it.key())), it.value());
        }
        QCOMPARE(fixture->journal()->downloadInfoCount(), 0);
    }

    // The resumed part cannot have been hashed as it arrived: the whole file is checked from the disk.
    void resumeInterruptedDownload()
    {
        const QByteArray data = content(2500 * 1000);
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("big.bin"), data).isEmpty());
        // The connection breaks after 1,200,000 of 2,500,000 bytes. The faults are not cleared
        // before the second run, so the test counts on this one being used up by the first GET.
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "big\\.bin$"}, {"dropAfterBytes", 1200 * 1000}}) >= 0);

        auto fixture = newFixture();
        auto first = remoteItem(QStringLiteral("big.bin"));
        fixture->makePropagator();
        QVERIFY(!fixture->run({first}));
        QVERIFY(first->_status != SyncFileItem::Success);
        QVERIFY(!QFileInfo::exists(fixture->localFile(QStringLiteral("big.bin"))));
        const auto info = fixture->journal()->getDownloadInfo(QStringLiteral("big.bin"));
        QVERIFY(info._valid);
        QVERIFY(info._tmpfile.startsWith(QStringLiteral(".big.bin.~")));
        // How much reached the file depends on what had been written when the connection broke, so
        // only its bounds are checked. The range expected of the second run is built from this
        // measured size.
        const qint64 partialSize = QFileInfo(fixture->localFile(info._tmpfile)).size();
        QVERIFY(partialSize > 0);
        QVERIFY(partialSize < data.size());

        // Removes the GET of the first run from the log, so that the one counted below is the
        // resuming one.
        QVERIFY(_server.clearRequestLog());
        // A new propagator on the same fixture finds the journal row and the temporary file of the
        // first run. The item is made anew as well, since the first one carries the status and
        // error of the failed run.
        fixture->makePropagator();
        auto second = remoteItem(QStringLiteral("big.bin"));
        QVERIFY(fixture->run({second}));
        QCOMPARE(readFile(fixture->localFile(QStringLiteral("big.bin"))), data);
        const auto requests = gets();
        QCOMPARE(requests.size(), 1);
        // The request must begin exactly where the partial file ends: with 1,000,000 bytes on disk
        // the header reads "bytes=1000000-". A lower start would repeat bytes, a higher one would
        // leave a gap.
        QCOMPARE(requests.first().toObject().value(QStringLiteral("headers")).toObject().value(QStringLiteral("range")).toString(),
            QStringLiteral("bytes=%1-").arg(partialSize));
        QCOMPARE(entriesBelow(fixture->localPath()), QStringList{QStringLiteral("big.bin")});
        QCOMPARE(fixture->journal()->downloadInfoCount(), 0);
    }

    // The row's ETag differs from the one in the item, so the old bytes must not be continued.
    // That shows twice: the request has no range header, and the old temporary file is gone from
    // the folder at the end.
    void partialOfAnOlderVersionIsDiscarded()
    {
        const QByteArray data = content(5000);
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("f.bin"), data).isEmpty());
        auto fixture = newFixture();
        const QString tmpName = leavePartialDownload(*fixture, QStringLiteral("f.bin"), "stale bytes of an older version", QStringLiteral("old-etag"));
        QVERIFY(!tmpName.isEmpty());
        fixture->makePropagator();
        QVERIFY(fixture->run({remoteItem(QStringLiteral("f.bin"))}));
        QCOMPARE(readFile(fixture->localFile(QStringLiteral("f.bin"))), data);
        QVERIFY(!gets().first().toObject().value(QStringLiteral("headers")).toObject().contains(QStringLiteral("range")));
        QCOMPARE(entriesBelow(fixture->localPath()), QStringList{QStringLiteral("f.bin")});
    }

    // The partial file already has the item's 3000 bytes and its ETag, as after a run that ended
    // between the last byte and the move into place. What remains is to check and place it, and
    // asking for a range that starts at the end of the file would be pointless.
    void completePartialNeedsNoRequest()
    {
        const QByteArray data = content(3000);
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("f.bin"), data).isEmpty());
        auto fixture = newFixture();
        auto item = remoteItem(QStringLiteral("f.bin"));
        QVERIFY(!leavePartialDownload(*fixture, QStringLiteral("f.bin"), data, item->_etag).isEmpty());
        fixture->makePropagator();
        QVERIFY(fixture->run({item}));
        QCOMPARE(readFile(fixture->localFile(QStringLiteral("f.bin"))), data);
        QVERIFY(gets().isEmpty());
    }

    // Checked against the checksum computed while the body arrived, in one piece or block by block.
    void corruptDownloadIsRefused_data()
    {
        QTest::addColumn<QByteArray>("serverContent");
        QTest::newRow("small") << QByteArray("the server's version");
        QTest::newRow("several blocks") << content(2 * 1024 * 1024 + 5);
    }
    void corruptDownloadIsRefused()
    {
        QFETCH(QByteArray, serverContent);
        auto fixture = newFixture();
        QVERIFY(writeFile(fixture->localFile(QStringLiteral("f.txt")), "the local version"));
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("f.txt"), serverContent).isEmpty());
        // The fault changes a header of the reply and leaves the body intact, so the refusal comes
        // from comparing the announced checksum with the computed one.
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "f\\.txt$"},
                    {"headers", QJsonObject{{"HV-Checksum", "SHA1:0000000000000000000000000000000000000000"}}}})
            >= 0);
        auto item = changedItem(*fixture, QStringLiteral("f.txt"), CSyncEnums::CSYNC_INSTRUCTION_SYNC);
        auto *p = fixture->makePropagator();
        // A run that ends with a soft error is accepted here whichever value run() returns. The
        // status itself is pinned by the next line.
        QVERIFY(!fixture->run({item}) || item->_status == SyncFileItem::SoftError);
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QVERIFY(!item->_errorString.isEmpty());
        QVERIFY(p->_anotherSyncNeeded);
        QCOMPARE(readFile(fixture->localFile(QStringLiteral("f.txt"))), QByteArray("the local version"));
        QCOMPARE(entriesBelow(fixture->localPath()), QStringList{QStringLiteral("f.txt")});
    }

    // A reply that does not match the request fails the item and leaves the local file alone.
    void mismatchingRepliesLeaveTheLocalFile_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        // A value of -1 keeps the size taken from the server. Any other value replaces it, to set
        // the item at odds with the reply.
        QTest::addColumn<qint64>("announcedSize");
        QTest::addColumn<QString>("message");
        // Content-Length and Content-Range disagree: no version of the file at all.
        QTest::newRow("length at odds with the range") << QJsonObject{{"headers", QJsonObject{{"Content-Range", "bytes 0-3/20"}}}} << qint64(7)
                                                       << QStringLiteral("We received an unexpected download Content-Length.");
        QTest::newRow("missing etag") << QJsonObject{{"removeHeaders", QJsonArray{"ETag", "HV-ETag"}}} << qint64(-1)
                                      << QStringLiteral("No E-Tag received from server, check Proxy/Gateway");
        // The request asks for the file from its beginning, while the reply claims to start at
        // byte 3. Writing those bytes at offset 0 would shift the content.
        QTest::newRow("wrong range start") << QJsonObject{{"headers", QJsonObject{{"Content-Range", "bytes 3-19/20"}}}} << qint64(-1)
                                           << QStringLiteral("Server returned wrong content-range");
    }

    void mismatchingRepliesLeaveTheLocalFile()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(qint64, announcedSize);
        QFETCH(QString, message);
        auto fixture = newFixture();
        QVERIFY(writeFile(fixture->localFile(QStringLiteral("f.txt")), "the local version"));
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("f.txt"), "the server's version").isEmpty());
        if (!fault.isEmpty()) {
            // Method and path are the same in all rows and are added here, so a row states only
            // what is wrong with the reply.
            fault.insert(QStringLiteral("method"), QStringLiteral("GET"));
            fault.insert(QStringLiteral("path"), QStringLiteral("f\\.txt$"));
            QVERIFY(_server.addFault(fault) >= 0);
        }
        auto item = changedItem(*fixture, QStringLiteral("f.txt"), CSyncEnums::CSYNC_INSTRUCTION_SYNC);
        if (announcedSize >= 0) {
            item->_size = announcedSize;
        }
        fixture->makePropagator();
        QVERIFY(!fixture->run({item}));
        QCOMPARE(item->_status, SyncFileItem::NormalError);
        QCOMPARE(item->_errorString, message);
        QCOMPARE(readFile(fixture->localFile(QStringLiteral("f.txt"))), QByteArray("the local version"));
        // The empty temporary file goes with its row; nothing is left to grow the folder.
        QCOMPARE(entriesBelow(fixture->localPath()), QStringList{QStringLiteral("f.txt")});
        QCOMPARE(fixture->journal()->downloadInfoCount(), 0);
    }

    // A reply of another version than discovery listed (another length, told alike by all its headers, or
    // another ETag than the partial file's): the server's file changed since. The item ends soft for the next
    // run, held back by no blacklist row, and nothing of the old version is kept for a resume.
    void anotherVersionOnTheServerEndsSoft_data()
    {
        QTest::addColumn<bool>("resumed");
        QTest::newRow("another length than listed") << false;
        QTest::newRow("resumed, the server's file replaced") << true;
    }

    void anotherVersionOnTheServerEndsSoft()
    {
        QFETCH(bool, resumed);
        auto fixture = newFixture();
        QVERIFY(writeFile(fixture->localFile(QStringLiteral("f.txt")), "the local version"));
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("f.txt"), "the server's version").isEmpty());
        auto item = changedItem(*fixture, QStringLiteral("f.txt"), CSyncEnums::CSYNC_INSTRUCTION_SYNC);
        if (resumed) {
            // The order makes the case: the item and the partial file belong to the first version,
            // and only then is the file replaced. The new text starts with the same 12 bytes as
            // the partial one, so the joined bytes would look right, and it takes the reply's ETag
            // to tell the versions apart.
            QVERIFY(!leavePartialDownload(*fixture, QStringLiteral("f.txt"), "the server's", item->_etag).isEmpty());
            QVERIFY(!_server.putRemoteFile(space, QStringLiteral("f.txt"), "the server's newer version").isEmpty());
        } else {
            // The server holds 20 bytes and its headers agree with each other, so only the size
            // listed in the item is out of step. This differs from the row of the previous test
            // where the headers contradict one another, which ends as a normal error.
            item->_size = 7;
        }
        auto *p = fixture->makePropagator();
        QVERIFY(!fixture->run({item}));
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QCOMPARE(item->_errorString, QStringLiteral("»f.txt« changed on the server since discovery and was not downloaded"));
        QVERIFY(p->_anotherSyncNeeded);
        QVERIFY(!fixture->journal()->errorBlacklistEntry(QStringLiteral("f.txt")).isValid());
        QCOMPARE(readFile(fixture->localFile(QStringLiteral("f.txt"))), QByteArray("the local version"));
        QCOMPARE(entriesBelow(fixture->localPath()), QStringList{QStringLiteral("f.txt")});
        QCOMPARE(fixture->journal()->downloadInfoCount(), 0);
    }

    void bothSidesChangedMakesConflictCopy()
    {
        auto fixture = newFixture();
        QVERIFY(QDir().mkpath(fixture->localFile(QStringLiteral("dir"))));
        QVERIFY(writeFile(fixture->localFile(QStringLiteral("dir/report.txt")), "my local edits"));
        // The conflict copy's name is built from the local file's modification time, so a fixed
        // time lets the test compute the same name below. It has to be set before changedItem(),
        // or the file would count as changed since discovery.
        QVERIFY(FileSystem::setModTime(FileSystem::toFilesystemPath(fixture->localFile(QStringLiteral("dir/report.txt"))), 1700000000));
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("dir/report.txt"), "edits on the server").isEmpty());
        auto item = changedItem(*fixture, QStringLiteral("dir/report.txt"), CSyncEnums::CSYNC_INSTRUCTION_CONFLICT);
        fixture->makePropagator();
        QVERIFY(fixture->run({item}));
        QCOMPARE(item->_status, SyncFileItem::Conflict);
        QCOMPARE(readFile(fixture->localFile(QStringLiteral("dir/report.txt"))), QByteArray("edits on the server"));
        const QString conflictName = Utility::makeConflictFileName(QStringLiteral("dir/report.txt"), Utility::qDateTimeFromTime_t(1700000000), QString());
        QCOMPARE(readFile(fixture->localFile(conflictName)), QByteArray("my local edits"));
        const auto record = fixture->journal()->conflictRecord(conflictName.toUtf8());
        QVERIFY(record.isValid());
        QCOMPARE(record.basePath, QByteArray("dir/report.txt"));
        // The copy sorts before the original because after "dir/report" it goes on with a space,
        // which comes before the dot of ".txt".
        QCOMPARE(entriesBelow(fixture->localPath()), (QStringList{QStringLiteral("dir"), conflictName, QStringLiteral("dir/report.txt")}));
    }

    void conflictWithEqualContentNeedsNoCopy_data()
    {
        QTest::addColumn<bool>("withChecksum");
        QTest::newRow("equal checksum, no download") << true;
        QTest::newRow("downloaded bytes equal") << false;
    }

    void conflictWithEqualContentNeedsNoCopy()
    {
        QFETCH(bool, withChecksum);
        auto fixture = newFixture();
        QVERIFY(writeFile(fixture->localFile(QStringLiteral("same.txt")), "identical bytes"));
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("same.txt"), "identical bytes").isEmpty());
        auto item = changedItem(*fixture, QStringLiteral("same.txt"), CSyncEnums::CSYNC_INSTRUCTION_CONFLICT);
        if (!withChecksum) {
            // Without a checksum to compare the content is downloaded, and it equals the local file.
            item->_checksumHeader.clear();
        }
        fixture->makePropagator();
        QVERIFY(fixture->run({item}));
        QCOMPARE(item->_status, SyncFileItem::Success);
        // With a checksum in the item the local file can be compared without a transfer, so no GET
        // may appear. Without one the content has to be fetched first, in a single GET. In both
        // cases the file ends as a success with a record, not as a conflict.
        QCOMPARE(gets().size(), withChecksum ? 0 : 1);
        QCOMPARE(entriesBelow(fixture->localPath()), QStringList{QStringLiteral("same.txt")});
        QVERIFY(fixture->journal()->getFileRecord(QStringLiteral("same.txt")).isValid());
    }

    void conflictComparesTheLocalFileThroughItsHandle_data()
    {
        // What is at the local file's name when the download is in: "equal" or "different" bytes, "fifo" or
        // "link" since discovery, or a "fifo swapped in" as the comparison opens it.
        QTest::addColumn<QString>("local");
        QTest::newRow("equal bytes") << QStringLiteral("equal");
        QTest::newRow("different bytes") << QStringLiteral("different");
        QTest::newRow("a FIFO since discovery") << QStringLiteral("fifo");
        QTest::newRow("a link to another file since discovery") << QStringLiteral("link");
        QTest::newRow("a FIFO swapped in at the comparison") << QStringLiteral("fifo swapped in");
        QTest::newRow("equal bytes, saved over with its size and time kept right after the comparison") << QStringLiteral("saved after the comparison");
    }

    // A conflict whose local file may hold the downloaded bytes: the file is compared through its handle, on
    // the propagator's pool and never on the main thread. Equal bytes need no conflict copy, others get one;
    // a link or a FIFO in the file's place is neither followed nor waited for, and stays where it is. A save
    // between the comparison and the placement is the user's and stays.
    void conflictComparesTheLocalFileThroughItsHandle()
    {
        QFETCH(QString, local);
        auto fixture = newFixture();
        const QString path = fixture->localFile(QStringLiteral("same.txt"));
        const QByteArray downloaded = "identical bytes";
        // Both texts are 15 bytes long, so size alone cannot settle the comparison and the bytes
        // have to be read.
        QVERIFY(writeFile(path, local == QLatin1String("different") ? QByteArray("different bytes") : downloaded));
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("same.txt"), downloaded).isEmpty());
        auto item = changedItem(*fixture, QStringLiteral("same.txt"), CSyncEnums::CSYNC_INSTRUCTION_CONFLICT);
        // Without a checksum the content is downloaded and then compared.
        item->_checksumHeader.clear();
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = elsewhere.filePath(QStringLiteral("target.txt"));
        // The swap comes after changedItem(), so discovery still saw a regular file. Opening a
        // FIFO for reading normally blocks until somebody opens it for writing, which nobody does
        // here, so code that simply opened the path would hang.
        if (local == QLatin1String("fifo")) {
            QVERIFY(QFile::remove(path));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (local == QLatin1String("link")) {
            QVERIFY(writeFile(target, "another file's bytes"));
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(target, path));
        }
        // The callback runs as a file's content is opened, which is the latest moment to put
        // something else at the name. The FIFO is made only if the remove succeeded, as mkfifo()
        // fails on an existing name.
        ContentOpenRecorder opens([&](const QString &opened) {
            if (local == QLatin1String("fifo swapped in") && opened == path && QFile::remove(opened)) {
                ::mkfifo(QFile::encodeName(opened).constData(), 0600);
            }
        });
        const QByteArray save = "IDENTICAL BYTES";
        int compared = 0;
        PlatformLayer::Files::setAfterContentComparisonForTesting([&](const std::filesystem::path &native) {
            // The counter comes last in the condition, so it counts only comparisons of this file
            // in the row that saves over it. The first call sees 0 and goes on to save; a later
            // one would return early but still raise the counter, and the check for exactly 1
            // would fail.
            if (local != QLatin1String("saved after the comparison") || FileSystem::fromFilesystemPath(native) != path || compared++ > 0) {
                return;
            }
            // The save has the same 15 bytes in length, and the old time is put back after the
            // file is closed, so that the final write cannot change it again. Size and time then
            // look untouched although the content is new, and a check of those two alone would
            // lose the user's bytes.
            const qint64 mtime = FileSystem::getModTime(native);
            QFile file(path);
            if (file.open(QIODevice::ReadWrite) && file.write(save) == save.size()) {
                file.close();
                FileSystem::setModTime(native, mtime);
            }
        });
        // The hook is global and its lambda refers to locals of this function. A failing check
        // returns from the function at once, so the guard, not a line at the end, has to take the
        // hook out before those locals are gone.
        const auto unhook = qScopeGuard([] { PlatformLayer::Files::setAfterContentComparisonForTesting({}); });
        auto *p = fixture->makePropagator();
        // The return value is not looked at because the rows end differently. That the run came to
        // its end, once, is checked through the finished count.
        fixture->run({item});
        QCOMPARE(fixture->finishedCount(), 1);
        QCOMPARE(opens.openedOnTheMainThread(), QStringList());
        QVERIFY(!opens.opened().contains(target));
        const QStringList copies = QDir(fixture->localPath()).entryList({QStringLiteral("same (conflicted copy*")}, QDir::AllEntries | QDir::System);
        if (local == QLatin1String("saved after the comparison")) {
            QCOMPARE(compared, 1);
            // As a conflict copy, or in place.
            QVERIFY(readFile(path) == save || (copies.size() == 1 && readFile(fixture->localFile(copies.first())) == save));
            return;
        }
        if (local == QLatin1String("equal") || local == QLatin1String("different")) {
            QVERIFY(opens.opened().contains(path));
            QCOMPARE(readFile(path), downloaded);
            QCOMPARE(item->_status, local == QLatin1String("equal") ? SyncFileItem::Success : SyncFileItem::Conflict);
            QCOMPARE(copies.size(), local == QLatin1String("equal") ? 0 : 1);
            if (!copies.isEmpty()) {
                QCOMPARE(readFile(fixture->localFile(copies.first())), QByteArray("different bytes"));
            }
            return;
        }
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QCOMPARE(item->_errorString, QStringLiteral("The file has changed since discovery"));
        QVERIFY(p->_anotherSyncNeeded);
        QCOMPARE(copies, QStringList());
        struct stat status{};
        // lstat() describes the entry itself. stat() would follow the link and report its target,
        // so a link still in place could not be told from a regular file.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
        if (local == QLatin1String("link")) {
            QVERIFY(S_ISLNK(status.st_mode));
            QCOMPARE(QFileInfo(path).symLinkTarget(), target);
            QCOMPARE(readFile(target), QByteArray("another file's bytes"));
        } else {
            QVERIFY(S_ISFIFO(status.st_mode));
        }
    }

    // The propagation is aborted while the conflict shortcut's read of the local file is held. The main thread
    // stays free meanwhile; the abort waits for the read, which ends early; the job counts as active no more,
    // nothing is downloaded, and the local file stays as it is.
    void abortWhileTheConflictShortcutReads()
    {
        auto fixture = newFixture();
        const QString path = fixture->localFile(QStringLiteral("same.txt"));
        QVERIFY(writeFile(path, "identical bytes"));
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("same.txt"), "identical bytes").isEmpty());
        auto item = changedItem(*fixture, QStringLiteral("same.txt"), CSyncEnums::CSYNC_INSTRUCTION_CONFLICT);
        QVERIFY(_server.clearRequestLog());
        // The two flags are atomic because the callback, the releasing thread and the main thread
        // share them.
        std::atomic<bool> held{false};
        std::atomic<bool> released{false};
        ContentOpenRecorder opens([&](const QString &opened) {
            // exchange() returns the previous value, so only the first open of this file is held.
            // Any other file, and any later open of this one, passes straight through.
            if (opened != path || held.exchange(true)) {
                return;
            }
            // A guard against a read on the main thread: the test fails then, it does not hang.
            for (int waited = 0; waited < 10000 && !released; ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        auto *p = fixture->makePropagator();
        // start() is used rather than run(), because the test has to act while the propagation is
        // under way. The wait after it keeps the event loop turning until the read is held.
        p->start({item});
        QVERIFY(QTest::qWaitFor([&] { return held.load(); }));
        QCOMPARE(p->_activeJobList.size(), 1);
        // The read can go on only after about 200 ms, when abort() has already been called.
        // Reading the flag directly after abort() therefore tells whether it waited: had it
        // returned at once, the flag would still be false.
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            released = true;
        });
        p->abort();
        const bool releasedWhenAborted = released;
        // The thread is joined before the flag is checked. A failing QVERIFY returns from the
        // function, and destroying a std::thread that is still joinable ends the whole process.
        releaser.join();
        QVERIFY(releasedWhenAborted);
        QVERIFY(!fixture->waitForFinished(10000));
        QCOMPARE(fixture->finishedCount(), 1);
        QVERIFY(p->_activeJobList.isEmpty());
        QCOMPARE(opens.openedOnTheMainThread(), QStringList());
        QCOMPARE(gets().size(), 0);
        QCOMPARE(readFile(path), QByteArray("identical bytes"));
        QCOMPARE(entriesBelow(fixture->localPath()), QStringList{QStringLiteral("same.txt")});
    }

    void localChangeSinceDiscoveryIsKept()
    {
        auto fixture = newFixture();
        QVERIFY(writeFile(fixture->localFile(QStringLiteral("f.txt")), "as discovery saw it"));
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("f.txt"), "the server's version").isEmpty());
        auto item = changedItem(*fixture, QStringLiteral("f.txt"), CSyncEnums::CSYNC_INSTRUCTION_SYNC);
        // The item was made from the old text, and this one is 29 bytes instead of 19. The change
        // therefore shows in the size, even if both writes fall into the same second of the
        // modification time.
        QVERIFY(writeFile(fixture->localFile(QStringLiteral("f.txt")), "changed by the user meanwhile"));
        auto *p = fixture->makePropagator();
        fixture->run({item});
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QCOMPARE(item->_errorString, QStringLiteral("The file has changed since discovery"));
        QVERIFY(p->_anotherSyncNeeded);
        QCOMPARE(readFile(fixture->localFile(QStringLiteral("f.txt"))), QByteArray("changed by the user meanwhile"));
    }

    void newFileDoesNotReplaceOneCreatedMeanwhile()
    {
        auto fixture = newFixture();
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("f.txt"), "the server's version").isEmpty());
        // Built with remoteItem(), so the item knows of no local file. The file written next must
        // be treated as the user's and kept, although the item says the name is new.
        auto item = remoteItem(QStringLiteral("f.txt"));
        QVERIFY(writeFile(fixture->localFile(QStringLiteral("f.txt")), "created by the user after discovery"));
        fixture->makePropagator();
        fixture->run({item});
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QCOMPARE(readFile(fixture->localFile(QStringLiteral("f.txt"))), QByteArray("created by the user after discovery"));
    }

    void statusTable_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        // With partial set, 1000 of the 4000 bytes wait in a temporary file. The partialKept
        // column then tells whether the answer leaves them usable: a 404 or 416 drops them, a
        // plain 503 or a time-out keeps them for a later run.
        QTest::addColumn<bool>("partial");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("partialKept");
        QTest::addColumn<bool>("anotherSync");
        QTest::newRow("404") << QJsonObject{{"status", 404}} << true << int(SyncFileItem::SoftError) << QStringLiteral("The file was deleted from server")
                             << false << false;
        QTest::newRow("416") << QJsonObject{{"status", 416}} << true << int(SyncFileItem::SoftError) << QString() << false << true;
        // The three 503 rows differ in the body only. The storage exception alone is fatal to the
        // run, the same exception with the message about temporary unavailability is an error of
        // the item, and so is a 503 without a body.
        QTest::newRow("503 storage exception")
            << QJsonObject{{"status", 503}, {"body", "<d:error><s:exception>Sabre\\DAV\\Exception\\ServiceUnavailable</s:exception></d:error>"}}
            << false << int(SyncFileItem::FatalError) << QString() << false << false;
        QTest::newRow("503 storage temporarily unavailable")
            << QJsonObject{{"status", 503},
                   {"body", "<d:error><s:exception>Sabre\\DAV\\Exception\\ServiceUnavailable</s:exception>"
                            "<s:message>Storage is temporarily not available</s:message></d:error>"}}
            << false << int(SyncFileItem::NormalError) << QString() << false << false;
        QTest::newRow("503 plain") << QJsonObject{{"status", 503}} << true << int(SyncFileItem::NormalError) << QString() << true << false;
        QTest::newRow("time-out") << QJsonObject{{"stall", true}} << true << int(SyncFileItem::FatalError) << QStringLiteral("Connection Timeout") << true
                                  << false;
    }

    void statusTable()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(bool, partial);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, partialKept);
        QFETCH(bool, anotherSync);
        const QByteArray data = content(4000);
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("f.bin"), data).isEmpty());
        auto fixture = newFixture();
        auto item = remoteItem(QStringLiteral("f.bin"));
        const QString tmpName = partial ? leavePartialDownload(*fixture, QStringLiteral("f.bin"), data.left(1000), item->_etag) : QString();
        fault.insert(QStringLiteral("method"), QStringLiteral("GET"));
        fault.insert(QStringLiteral("path"), QStringLiteral("f\\.bin$"));
        QVERIFY(_server.addFault(fault) >= 0);
        if (fault.contains(QStringLiteral("stall"))) {
            // Shortened so that the stalled request gives up soon.
            AbstractNetworkJob::httpTimeout = 300ms;
        }

        auto *p = fixture->makePropagator();
        QVERIFY(!fixture->run({item}));
        QVERIFY(_server.clearFaults());
        QCOMPARE(int(item->_status), status);
        if (!message.isEmpty()) {
            QCOMPARE(item->_errorString, message);
        }
        QCOMPARE(p->_anotherSyncNeeded, anotherSync);
        QVERIFY(!QFileInfo::exists(fixture->localFile(QStringLiteral("f.bin"))));
        if (partial) {
            // File and journal row must share one fate. A row without its file, or a file without
            // its row, would be of no use to a resume.
            QCOMPARE(QFileInfo::exists(fixture->localFile(tmpName)), partialKept);
            QCOMPARE(fixture->journal()->getDownloadInfo(QStringLiteral("f.bin"))._valid, partialKept);
        } else {
            // Without an earlier partial file, even the temporary file of the failed attempt must
            // be gone.
            QCOMPARE(entriesBelow(fixture->localPath()), QStringList());
        }
    }

    // A download that fills the disk says so and names the file, whether the body is written while it
    // arrives or, for a small file, whole at the end.
    void fullDiskIsNamed_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("filler");
        QTest::addColumn<int>("status");
        // The volume has 2 MiB, or 2048 KiB. The first body is 2560 KiB and overruns it on its own
        // while arriving. The second is only 512 KiB, but the filler of 1792 KiB leaves it at most
        // 256 KiB. The two paths also end in different statuses.
        QTest::newRow("written while it arrives") << 2560 * 1024 << 0 << int(SyncFileItem::NormalError);
        QTest::newRow("written whole at the end") << 512 * 1024 << 1792 * 1024 << int(SyncFileItem::SoftError);
    }

    void fullDiskIsNamed()
    {
        QFETCH(int, size);
        QFETCH(int, filler);
        QFETCH(int, status);
        if (::geteuid() != 0) {
            QSKIP("mounting the small file system needs root");
        }
        const QByteArray data = content(size);
        QVERIFY(!_server.putRemoteFile(space, QStringLiteral("big.bin"), data).isEmpty());
        auto fixture = newFixture();
        // Mounted over the fixture's local folder, so the filler has to be written after this line
        // to land on the volume. Being declared after the fixture, the volume is destroyed before
        // it.
        Test::SmallVolume volume(fixture->localPath(), 2 * 1024 * 1024);
        QVERIFY2(volume.isMounted(), strerror(errno));
        if (filler > 0) {
            QVERIFY(writeFile(fixture->localFile(QStringLiteral("filler")), QByteArray(filler, 'f')));
        }

        auto item = remoteItem(QStringLiteral("big.bin"));
        QVERIFY(!fixture->run({item}));
        QCOMPARE(int(item->_status), status);
        QVERIFY2(item->_errorString.contains(QStringLiteral("The disk is full")), qPrintable(item->_errorString));
        QVERIFY2(item->_errorString.contains(QStringLiteral("big.bin")), qPrintable(item->_errorString));
        QVERIFY(!QFileInfo::exists(fixture->localFile(QStringLiteral("big.bin"))));
    }

    void notFoundSchedulesRemoteDiscovery()
    {
        auto fixture = newFixture();
        QVERIFY(QDir().mkpath(fixture->localFile(QStringLiteral("gone"))));
        auto folder = makeItem(QStringLiteral("gone"), CSyncEnums::CSYNC_INSTRUCTION_NONE, SyncFileItem::None, CSyncEnums::ItemTypeDirectory);
        folder->_etag = QStringLiteral("folder-etag");
        QVERIFY(fixture->journal()->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(*folder)));
        // Built by hand because the server has no such file to take metadata from. The request for
        // it is then answered with a 404.
        auto item = makeItem(QStringLiteral("gone/f.txt"), CSyncEnums::CSYNC_INSTRUCTION_NEW);
        item->_etag = QStringLiteral("etag");
        item->_size = 10;
        fixture->makePropagator();
        QVERIFY(!fixture->run({item}));
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        // The folder's stored ETag is replaced by one that no server folder has, so the next
        // discovery sees a difference and lists the folder again instead of trusting the journal,
        // which still expects the missing file.
        QCOMPARE(fixture->journal()->getFileRecord(QStringLiteral("gone")).etag(), QStringLiteral("_invalid_"));
    }

    // With a stalling server, how many transfers run at once, and what an abort leaves behind.
    void limitsAndAbortWithStallingServer_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expectedActive");
        // With 6 given to makePropagator(), files of 200,000 bytes run three at a time and files
        // of 1000 bytes six. Eight files are more than either number, so some must still be
        // waiting when the abort comes.
        QTest::newRow("transfers") << 200 * 1000 << 3;
        QTest::newRow("small files") << 1000 << 6;
    }

    void limitsAndAbortWithStallingServer()
    {
        QFETCH(int, size);
        QFETCH(int, expectedActive);
        SyncFileItemSet items;
        for (int i = 0; i < 8; ++i) {
            QVERIFY(!_server.putRemoteFile(space, QStringLiteral("f%1.bin").arg(i), content(size)).isEmpty());
        }
        for (int i = 0; i < 8; ++i) {
            items.insert(remoteItem(QStringLiteral("f%1.bin").arg(i)));
        }
        // Up to six requests are open at once and each has to hang, hence a fault that applies
        // always. If one were answered, its job would finish and the next would take its place.
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "\\.bin$"}, {"stall", true}, {"times", "always"}}) >= 0);

        auto fixture = newFixture();
        auto *p = fixture->makePropagator(6);
        p->start(SyncFileItemSet(items));
        QVERIFY(QTest::qWaitFor([&] { return p->_activeJobList.size() == expectedActive; }));
        // Reaching the expected number is not enough, as it could be passed on the way up. The
        // pause gives further jobs time to start, and the second look finds them.
        QTest::qWait(200);
        QCOMPARE(p->_activeJobList.size(), expectedActive);

        p->abort();
        QVERIFY(!fixture->waitForFinished(10000));
        QVERIFY(_server.clearFaults());
        QCOMPARE(fixture->finishedCount(), 1);
        QVERIFY(p->_activeJobList.isEmpty());
        qsizetype aborted = 0;
        for (const auto &item : items) {
            // Files whose transfer never started keep NoStatus, and those cut off end with a soft
            // error. The number of the latter must equal the number active at the abort: 3 of 8,
            // or 6 of 8.
            if (item->_status != SyncFileItem::NoStatus) {
                QCOMPARE(item->_status, SyncFileItem::SoftError);
                ++aborted;
            }
        }
        QCOMPARE(aborted, expectedActive);
        // Empty temporary files of aborted transfers are removed with their rows.
        QCOMPARE(entriesBelow(fixture->localPath()), QStringList());
        QCOMPARE(fixture->journal()->downloadInfoCount(), 0);
    }
};

// Provides a main() with a QCoreApplication, so no display is needed. As the class with Q_OBJECT
// is defined in this source file, its moc output has to be included after it, or the meta-object
// code would be missing at link time.
QTEST_GUILESS_MAIN(TestPropagateDownload)
#include "tst_propagatedownload.moc"
