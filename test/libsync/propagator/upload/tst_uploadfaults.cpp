/*
 * Sets a live test server to refuse requests or answer wrongly, runs upload and folder items
 * against it, and checks what is left on the item, in the journal and on the server. Before each
 * data row init() puts the one shared server back to the same small space. The test then builds a
 * fixture, writes local files, adds a fault or changes the server's state, and runs the items.
 * Table rows let the same checks cover plain PUT and TUS.
 */
#include "common/journal/syncjournaldb.h"
#include "common/journal/syncjournalerrorblacklistrecord.h"
#include "common/journal/syncjournalfilerecord.h"
#include "propagator/halviopropagator.h"
#include "common/utility/utility.h"
#include "support/testutils.h"
#include "uploadfixture.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>

using namespace HVX;
using Test::UploadFixture;

Q_DECLARE_METATYPE(UploadFixture::Protocol)

// How uploads and folder creation end when the server refuses, or answers what cannot be followed.
class TestUploadFaults : public QObject
{
    Q_OBJECT

    Test::TestServer _server;

    bool addFault(const QJsonObject &rule) { return _server.addFault(rule) >= 0; }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(_server.isRunning(), qPrintable(_server.errorString())); }
    void init()
    {
        // old.txt gives the 412 cases a file that already exists with other content, 14 bytes
        // long, which the quota case counts in. The name with a trailing slash makes the folder
        // that the 403 case writes into.
        QVERIFY(_server.reset({{QStringLiteral("alice"), {{QStringLiteral("old.txt"), "server version"}, {QStringLiteral("ro/"), QByteArray()}}}}));
        // A null quota lifts the limit, so the 30 or 113 bytes that one case sets do not hold back
        // the uploads of the next.
        _server.control("POST", QStringLiteral("quota"), {{QStringLiteral("space"), QStringLiteral("alice")}, {QStringLiteral("quota"), QJsonValue::Null}});
    }

    // The server's answers and the item status each gives.
    void statusTable_data()
    {
        QTest::addColumn<UploadFixture::Protocol>("protocol");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("anotherSync");
        // Both protocols get the same six rows: an answer must give the same item status however
        // the data was sent. Another sync is expected for 412, 423 and 409, and not for 507, 403
        // and 413.
        for (const auto protocol : {UploadFixture::Protocol::SingleRequest, UploadFixture::Protocol::Tus}) {
            const char *name = protocol == UploadFixture::Protocol::Tus ? "tus" : "put";
            QTest::addRow("%s 412 changed on the server", name) << protocol << 412 << int(SyncFileItem::SoftError) << true;
            QTest::addRow("%s 423 locked", name) << protocol << 423 << int(SyncFileItem::Message) << true;
            QTest::addRow("%s 507 over quota", name) << protocol << 507 << int(SyncFileItem::DetailError) << false;
            QTest::addRow("%s 409 conflict", name) << protocol << 409 << int(SyncFileItem::SoftError) << true;
            QTest::addRow("%s 403 not allowed", name) << protocol << 403 << int(SyncFileItem::NormalError) << false;
            QTest::addRow("%s 413 too large", name) << protocol << 413 << int(SyncFileItem::NormalError) << false;
        }
    }

    void statusTable()
    {
        QFETCH(UploadFixture::Protocol, protocol);
        QFETCH(int, httpStatus);
        QFETCH(int, status);
        QFETCH(bool, anotherSync);
        UploadFixture fixture(_server, protocol);
        QString path = QStringLiteral("new.txt");
        // The fault has to hit the request that opens the upload: with TUS that is the POST that
        // creates it, otherwise the PUT.
        const QString verb = protocol == UploadFixture::Protocol::Tus ? QStringLiteral("POST") : QStringLiteral("PUT");
        // 412, 423, 507 and 403 come from real state on the server, so its own checks give the
        // answer. The rest, 409 and 413, are forced by a rule.
        switch (httpStatus) {
        case 412:
            path = QStringLiteral("old.txt");
            break;
        case 423:
            QVERIFY(_server.setLocked(QStringLiteral("alice"), path, true));
            break;
        case 507:
            QVERIFY(_server.setQuota(QStringLiteral("alice"), 30));
            break;
        case 403:
            path = QStringLiteral("ro/new.txt");
            QVERIFY(_server.setPermissions(QStringLiteral("alice"), QStringLiteral("ro"), QStringLiteral("RDNV")));
            break;
        default:
            QVERIFY(addFault({{QStringLiteral("method"), verb}, {QStringLiteral("path"), QStringLiteral(".")}, {QStringLiteral("status"), httpStatus}}));
        }
        fixture.writeLocal(path, QByteArray(100, 'l'));
        auto item = fixture.uploadItem(path, httpStatus == 412 ? CSyncEnums::CSYNC_INSTRUCTION_SYNC : CSyncEnums::CSYNC_INSTRUCTION_NEW);
        if (httpStatus == 412) {
            // The etag differs from the server's, as if the file had been changed there since the
            // last sync, and so the server refuses the upload's condition.
            item->_etag = QStringLiteral("an-older-etag");
        }

        // A message is no failure of the run; the item's status tells.
        fixture.run({item});
        QCOMPARE(int(item->_httpErrorCode), httpStatus);
        QCOMPARE(int(item->_status), status);
        QCOMPARE(fixture.propagator()->_anotherSyncNeeded, anotherSync);
        QVERIFY(!fixture.sync().journal()->getFileRecord(path).isValid());
        // Valid for 507, 409, 403 and 413, and not for 423 and 412. The status alone cannot decide
        // this: 409 and 412 both end as SoftError, yet 409 leaves an entry.
        const auto blacklist = fixture.sync().journal()->errorBlacklistEntry(path);
        // A message only is not held against the file, nor a change on the server that the next run resolves.
        QCOMPARE(blacklist.isValid(), status != int(SyncFileItem::Message) && httpStatus != 412);
        if (httpStatus == 507) {
            QCOMPARE(item->_errorString, QStringLiteral("Upload of %1 exceeds the quota for the folder").arg(Utility::octetsToString(100)));
            // The refusal of 100 bytes shows that less than that is free, so 100 - 1 = 99 is kept
            // as the most that may still fit in the folder.
            QCOMPARE(fixture.propagator()->_folderQuota.value(QStringLiteral(".")), 99);
            QCOMPARE(blacklist._errorCategory, SyncJournalErrorBlacklistRecord::Category::InsufficientRemoteStorage);
        }
        if (httpStatus == 413) {
            QCOMPARE(blacklist._ignoreDuration, qint64(86400));
        }
        if (httpStatus == 412) {
            QCOMPARE(Test::readFile(fixture.remoteFile(path)), QByteArray("server version"));
        }
    }

    // A refused condition holds nothing against the file: the row of an earlier failure goes, so that it
    // neither holds the file back from the next run nor makes a repeat of the refusal a hard error.
    void refusedConditionWipesAnEarlierBlacklistRow_data()
    {
        QTest::addColumn<UploadFixture::Protocol>("protocol");
        QTest::newRow("put") << UploadFixture::Protocol::SingleRequest;
        QTest::newRow("tus") << UploadFixture::Protocol::Tus;
    }

    void refusedConditionWipesAnEarlierBlacklistRow()
    {
        QFETCH(UploadFixture::Protocol, protocol);
        UploadFixture fixture(_server, protocol);
        const QString path = QStringLiteral("old.txt");
        fixture.writeLocal(path, "edited here");
        auto *journal = fixture.sync().journal();
        // Set up as a row that is due again: the last try was 100 seconds ago and the wait is 25,
        // so it ran out 75 seconds ago and the file may be uploaded.
        SyncJournalErrorBlacklistRecord earlier;
        earlier._file = path;
        earlier._errorString = QStringLiteral("an earlier failure");
        earlier._retryCount = 2;
        earlier._ignoreDuration = 25;
        earlier._lastTryTime = QDateTime::currentSecsSinceEpoch() - 100;
        earlier._lastTryModtime = 1700000000;
        journal->setErrorBlacklistEntry(earlier);
        // Shows that the row was stored; otherwise the check at the end would pass with nothing
        // wiped.
        QVERIFY(journal->errorBlacklistEntry(path).isValid());

        auto item = fixture.uploadItem(path, CSyncEnums::CSYNC_INSTRUCTION_SYNC);
        item->_etag = QStringLiteral("an-older-etag");
        // The propagator runs here with no discovery before it, so the item has to be told of the
        // row by hand.
        item->_hasBlacklistEntry = true;
        QVERIFY(!fixture.run({item}));
        QCOMPARE(int(item->_httpErrorCode), 412);
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        QVERIFY(fixture.propagator()->_anotherSyncNeeded);
        QVERIFY(!journal->errorBlacklistEntry(path).isValid());
        QCOMPARE(Test::readFile(fixture.remoteFile(path)), QByteArray("server version"));
    }

    // A known quota stops an upload that cannot fit before any request.
    void quotaKnownFromEarlierRefusal()
    {
        UploadFixture fixture(_server, UploadFixture::Protocol::SingleRequest);
        fixture.writeLocal(QStringLiteral("a.bin"), QByteArray(100, 'a'));
        fixture.writeLocal(QStringLiteral("b.bin"), QByteArray(100, 'b'));
        fixture.writeLocal(QStringLiteral("c.bin"), QByteArray(99, 'c'));
        // 14 bytes are taken by old.txt, which leaves 99, exactly the size of c.bin.
        QVERIFY(_server.setQuota(QStringLiteral("alice"), 99 + 14));
        // The propagator is made here and run through sync(), because the fixture's run() would
        // make a fresh one and lose the quota put in below.
        auto *p = fixture.sync().makePropagator(1);
        p->_folderQuota.insert(QStringLiteral("."), 99);
        auto b = fixture.uploadItem(QStringLiteral("b.bin"));
        auto c = fixture.uploadItem(QStringLiteral("c.bin"));
        // The order of the two does not matter: b.bin needs 100 and at most 99 are known to be
        // free, while c.bin fits exactly. The run as a whole fails because of b.bin.
        QVERIFY(!fixture.sync().run({b, c}));
        QCOMPARE(b->_status, SyncFileItem::DetailError);
        QCOMPARE(int(b->_httpErrorCode), 507);
        QCOMPARE(c->_status, SyncFileItem::Success);
        // The one PUT is that of c.bin, so the 507 on b.bin was set without asking the server.
        QCOMPARE(fixture.requests().count(QStringLiteral("PUT")), 1);
        // A finished upload is taken off the known quota: 99 - 99 = 0.
        QCOMPARE(p->_folderQuota.value(QStringLiteral(".")), 0);
    }

    // Offsets that would make the upload loop or wrap around end the item and drop the resume data.
    void badUploadOffset_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QJsonObject>("change");
        const QJsonObject missing{{QStringLiteral("removeHeaders"), QJsonArray{QStringLiteral("Upload-Offset")}}};
        const auto offset = [](const char *value) {
            return QJsonObject{{QStringLiteral("headers"), QJsonObject{{QStringLiteral("Upload-Offset"), QString::fromLatin1(value)}}}};
        };
        // The file has 250000 bytes and goes in chunks of 100000, so a good answer to the POST is
        // 100000. An answer of 0 would send the same bytes again, 1000000000 lies past the end,
        // and -1 would become a huge number if read as unsigned.
        QTest::newRow("creation without offset") << QStringLiteral("POST") << missing;
        QTest::newRow("creation not advancing") << QStringLiteral("POST") << offset("0");
        QTest::newRow("creation past the file") << QStringLiteral("POST") << offset("1000000000");
        QTest::newRow("creation negative") << QStringLiteral("POST") << offset("-1");
        QTest::newRow("chunk without offset") << QStringLiteral("PATCH") << missing;
        // After the POST the upload stands at 100000 and the first PATCH should bring it to
        // 200000. Answering 100000 again would repeat the chunk for good, and 10 would send it
        // back.
        QTest::newRow("chunk not advancing") << QStringLiteral("PATCH") << offset("100000");
        QTest::newRow("chunk going back") << QStringLiteral("PATCH") << offset("10");
    }

    void badUploadOffset()
    {
        QFETCH(QString, verb);
        QFETCH(QJsonObject, change);
        UploadFixture fixture(_server, UploadFixture::Protocol::TusChunked);
        fixture.writeLocal(QStringLiteral("offset.bin"), QByteArray(250000, 'o'));
        QJsonObject rule = change;
        rule.insert(QStringLiteral("method"), verb);
        rule.insert(QStringLiteral("path"), QStringLiteral("."));
        QVERIFY(addFault(rule));
        auto item = fixture.uploadItem(QStringLiteral("offset.bin"));
        QVERIFY(!fixture.run({item}));
        QCOMPARE(item->_status, SyncFileItem::NormalError);
        QVERIFY(item->_errorString.contains(QStringLiteral("offset")));
        QVERIFY(!fixture.sync().journal()->getUploadInfo(QStringLiteral("offset.bin"))._valid);
        const QStringList requests = fixture.requests();
        QCOMPARE(requests.count(verb), 1);
        // The run stops at the bad answer with no HEAD and no retry: one request when the POST is
        // bad, the good POST and the bad PATCH otherwise.
        QCOMPARE(requests.size(), verb == QLatin1String("POST") ? 1 : 2);
    }

    // A failing chunk is recovered once from the server's offset; failing again at the same offset ends the item.
    void chunkRecovery()
    {
        UploadFixture fixture(_server, UploadFixture::Protocol::TusChunked);
        const QByteArray data(250000, 'k');
        fixture.writeLocal(QStringLiteral("k.bin"), data);
        // Without a "times" entry the rule is used up by the first PATCH, which is why the later
        // ones pass.
        QVERIFY(addFault({{QStringLiteral("method"), QStringLiteral("PATCH")}, {QStringLiteral("path"), QStringLiteral(".")}, {QStringLiteral("status"), 409}}));
        auto item = fixture.uploadItem(QStringLiteral("k.bin"));
        QVERIFY(fixture.run({item}));
        QCOMPARE(Test::readFile(fixture.remoteFile(QStringLiteral("k.bin"))), data);
        // The POST carries the bytes up to 100000, the first PATCH is refused, the HEAD reads back
        // 100000, and two more PATCHes bring the upload to 200000 and 250000.
        QCOMPARE(fixture.requests(), (QStringList{QStringLiteral("POST"), QStringLiteral("PATCH"), QStringLiteral("HEAD"), QStringLiteral("PATCH"),
                                         QStringLiteral("PATCH")}));

        QVERIFY(addFault({{QStringLiteral("method"), QStringLiteral("PATCH")}, {QStringLiteral("path"), QStringLiteral(".")}, {QStringLiteral("status"), 409},
            {QStringLiteral("times"), QStringLiteral("always")}}));
        fixture.writeLocal(QStringLiteral("l.bin"), data);
        auto again = fixture.uploadItem(QStringLiteral("l.bin"));
        QVERIFY(!fixture.run({again}));
        QCOMPARE(again->_status, SyncFileItem::SoftError);
        // The list starts after the requests of k.bin, as the call above moved the log position.
        // The HEAD gives the same offset as before, so the second refusal ends the item with no
        // second HEAD.
        QCOMPARE(fixture.requests(), (QStringList{QStringLiteral("POST"), QStringLiteral("PATCH"), QStringLiteral("HEAD"), QStringLiteral("PATCH")}));
    }

    // The depth-0 listing that completes an upload or a folder must describe exactly that entry.
    void finalListing_data()
    {
        QTest::addColumn<UploadFixture::Protocol>("protocol");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("emptyListing");
        for (const auto protocol : {UploadFixture::Protocol::SingleRequest, UploadFixture::Protocol::Tus}) {
            const char *name = protocol == UploadFixture::Protocol::Tus ? "tus" : "put";
            QTest::addRow("%s file, no entry", name) << protocol << QStringLiteral("f.txt") << true;
            QTest::addRow("%s file, another entry", name) << protocol << QStringLiteral("f.txt") << false;
        }
        QTest::newRow("folder, no entry") << UploadFixture::Protocol::SingleRequest << QStringLiteral("folder") << true;
        QTest::newRow("folder, another entry") << UploadFixture::Protocol::SingleRequest << QStringLiteral("folder") << false;
    }

    void finalListing()
    {
        QFETCH(UploadFixture::Protocol, protocol);
        QFETCH(QString, path);
        QFETCH(bool, emptyListing);
        UploadFixture fixture(_server, protocol);
        // A folder needs nothing but to exist locally. For a file the permissions header is also
        // taken off the reply, whichever method it answers, so that the forged listing below is
        // asked for at all.
        if (path == QLatin1String("folder")) {
            QDir().mkpath(fixture.sync().localFile(path));
        } else {
            fixture.writeLocal(path, "listed");
            // Without permissions in the reply the upload asks for them.
            QVERIFY(addFault({{QStringLiteral("method"), QStringLiteral("*")}, {QStringLiteral("path"), QStringLiteral(".")},
                {QStringLiteral("removeHeaders"), QJsonArray{QStringLiteral("HV-Perm")}}}));
        }
        const QString davPath = QStringLiteral("/dav/spaces/") + Test::TestServer::personalSpaceId;
        QByteArray body = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:v=\"http://veltaro.eu/ns\">";
        if (!emptyListing) {
            // The other entry is called f.txt.other or folder.other: it begins with the wanted
            // path, so a check of the start of the path alone would accept it.
            body += "<d:response><d:href>" + davPath.toUtf8() + "/" + path.toUtf8()
                + ".other</d:href><d:propstat><d:prop><v:permissions>RDNVW</v:permissions><v:fileid>x</v:fileid>"
                  "<d:getetag>\"e\"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
        }
        body += "</d:multistatus>";
        QVERIFY(addFault({{QStringLiteral("method"), QStringLiteral("PROPFIND")}, {QStringLiteral("path"), QStringLiteral(".")}, {QStringLiteral("status"), 207},
            {QStringLiteral("body"), QString::fromUtf8(body)},
            {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Content-Type"), QStringLiteral("application/xml; charset=utf-8")}}}}));

        auto item = fixture.uploadItem(path);
        QVERIFY(!fixture.run({item}));
        // The item has to end once: the failure must not be reported by both the upload and the
        // listing that follows it.
        QCOMPARE(fixture.sync().finishedCount(), 1);
        QVERIFY(item->_status == SyncFileItem::NormalError || item->_status == SyncFileItem::FatalError);
        QVERIFY2(item->_errorString.contains(path), qPrintable(item->_errorString));
        QVERIFY(!fixture.sync().journal()->getFileRecord(path).isValid());
    }
};

QTEST_GUILESS_MAIN(TestUploadFaults)
#include "tst_uploadfaults.moc"
