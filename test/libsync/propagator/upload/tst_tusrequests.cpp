/*
 * Checks the pure parts of TUS uploads, with no server: the metadata value, the headers of the
 * creation, chunk and offset requests, and the reading of the offset a server answers with. The
 * first two tests compare finished values and requests. The last one runs a table of answers
 * through confirmedOffset(), which decides from where an upload may go on.
 */
#include "propagator/upload/tusrequests.h"

#include <QtTest/QTest>

using namespace HVX;

class TestTusRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each pair is a key, a space and the base64 of its value. The time is encoded as decimal
    // text, and the checksum's colon becomes a space first: "SHA1:0a1b" is sent as "SHA1 0a1b".
    void uploadMetadata()
    {
        const QByteArray metadata = TusRequests::uploadMetadata(QStringLiteral("/dir/ä b.txt"), "SHA1:0a1b", 1700000000);
        // Splitting at commas is sound because base64 never contains one.
        const QList<QByteArray> pairs = metadata.split(',');
        QCOMPARE(pairs.size(), 3);
        QCOMPARE(pairs.at(0), QByteArray("filename ") + QByteArray("/dir/ä b.txt").toBase64());
        QCOMPARE(pairs.at(1), QByteArray("checksum ") + QByteArray("SHA1 0a1b").toBase64());
        QCOMPARE(pairs.at(2), QByteArray("mtime MTcwMDAwMDAwMA=="));
    }

    void chunkAndCreationRequests()
    {
        const QMap<QByteArray, QByteArray> common{{"Content-Type", "application/octet-stream"}, {"X-HV-Mtime", "12"}, {"If-Match", "\"e\""}};
        // Offset 10 and length 5. The content type of the common headers must give way to the one
        // TUS asks for, while the other common headers pass through.
        const QNetworkRequest chunk = TusRequests::chunkRequest(common, 10, 5);
        QCOMPARE(chunk.rawHeader("Content-Type"), QByteArray("application/offset+octet-stream"));
        QCOMPARE(chunk.rawHeader("Content-Length"), QByteArray("5"));
        QCOMPARE(chunk.rawHeader("Upload-Offset"), QByteArray("10"));
        QCOMPARE(chunk.rawHeader("Tus-Resumable"), QByteArray("1.0.0"));
        QCOMPARE(chunk.rawHeader("X-HV-Mtime"), QByteArray("12"));
        QCOMPARE(chunk.rawHeader("If-Match"), QByteArray("\"e\""));
        // The total length belongs to the creation alone.
        QVERIFY(!chunk.hasRawHeader("Upload-Length"));

        // An empty file still needs its zeros spelled out in all three headers.
        const QNetworkRequest creation = TusRequests::creationRequest(common, 0, 0, "filename eA==");
        QCOMPARE(creation.rawHeader("Upload-Offset"), QByteArray("0"));
        QCOMPARE(creation.rawHeader("Upload-Length"), QByteArray("0"));
        QCOMPARE(creation.rawHeader("Content-Length"), QByteArray("0"));
        QCOMPARE(creation.rawHeader("Upload-Metadata"), QByteArray("filename eA=="));

        const QNetworkRequest head = TusRequests::offsetRequest();
        // The whole list is compared, so any additional header on the offset query fails here.
        QCOMPARE(head.rawHeaderList(), QList<QByteArray>{"Tus-Resumable"});
    }

    void confirmedOffset_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<quint64>("from");
        QTest::addColumn<quint64>("sent");
        QTest::addColumn<bool>("offsetQuery");
        // The file is 100 bytes long in every row. After a body was sent, the offset must be above
        // "from" and at most from + sent; a query may return anything from 0 to the file's size.
        QTest::addColumn<qint64>("expected"); // -1: an error
        QTest::newRow("whole chunk") << QByteArray("40") << quint64(0) << quint64(40) << false << qint64(40);
        // The server may keep less than it was sent; the upload then goes on from 25.
        QTest::newRow("part of a chunk") << QByteArray("25") << quint64(0) << quint64(40) << false << qint64(25);
        QTest::newRow("last chunk") << QByteArray("100") << quint64(80) << quint64(20) << false << qint64(100);
        // The one case where an offset equal to "from" is fine, because nothing was sent.
        QTest::newRow("empty file") << QByteArray("0") << quint64(0) << quint64(0) << false << qint64(0);
        QTest::newRow("missing") << QByteArray() << quint64(0) << quint64(40) << false << qint64(-1);
        QTest::newRow("not a number") << QByteArray("12a") << quint64(0) << quint64(40) << false << qint64(-1);
        QTest::newRow("negative") << QByteArray("-1") << quint64(0) << quint64(40) << false << qint64(-1);
        QTest::newRow("not advancing") << QByteArray("40") << quint64(40) << quint64(30) << false << qint64(-1);
        QTest::newRow("going back") << QByteArray("10") << quint64(40) << quint64(30) << false << qint64(-1);
        // 40 + 30 is 70, so 80 claims bytes that never went out, even though it lies within the
        // file.
        QTest::newRow("more than sent") << QByteArray("80") << quint64(40) << quint64(30) << false << qint64(-1);
        QTest::newRow("past the file") << QByteArray("101") << quint64(80) << quint64(20) << false << qint64(-1);
        // The largest quint64 value: it parses as a number, but would turn into -1 if cast to
        // qint64 before the range check.
        QTest::newRow("wrapping") << QByteArray("18446744073709551615") << quint64(0) << quint64(40) << false << qint64(-1);
        // A query may fall behind "from", since the server's own count is what it asks for.
        QTest::newRow("query at start") << QByteArray("0") << quint64(40) << quint64(0) << true << qint64(0);
        QTest::newRow("query in between") << QByteArray("55") << quint64(40) << quint64(0) << true << qint64(55);
        QTest::newRow("query past the file") << QByteArray("200") << quint64(40) << quint64(0) << true << qint64(-1);
        QTest::newRow("query without offset") << QByteArray() << quint64(40) << quint64(0) << true << qint64(-1);
    }

    void confirmedOffset()
    {
        QFETCH(QByteArray, header);
        QFETCH(quint64, from);
        QFETCH(quint64, sent);
        QFETCH(bool, offsetQuery);
        QFETCH(qint64, expected);
        const auto result = TusRequests::confirmedOffset(header, from, sent, 100, offsetQuery);
        if (expected < 0) {
            QVERIFY(result.isError());
            // A failure must also carry a text, not just the error state.
            QVERIFY(!result.error().isEmpty());
        } else {
            QVERIFY(!result.isError());
            QCOMPARE(*result, quint64(expected));
        }
    }
};

QTEST_GUILESS_MAIN(TestTusRequests)
#include "tst_tusrequests.moc"
