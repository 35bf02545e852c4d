/*
 * Checks the scriptable test server by talking HTTP to it and comparing status codes, headers and
 * bodies. No server is shared between tests, so files, faults and settings do not carry over from
 * one to the next. Besides requests as a client sends them, the tests use the server's control
 * calls, which set up files, change them behind the client's back, inject faults and read back
 * metadata and the request log. The last test runs this same program a second time to see what
 * becomes of a server whose test is killed.
 */
#include "support/testserver.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>

#include <csignal>

#include <zlib.h>

#include <unistd.h>

using namespace HVX::Test;

namespace {

// Gives a checksum in the form that both the HV-Checksum header and the listing use: the type, a
// colon and the lower-case hexadecimal digits that toHex writes.
QByteArray sha1Header(const QByteArray &data)
{
    return "SHA1:" + QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex();
}

// Asks for five properties, the last three in the server's own namespace. The answers write that
// namespace with the prefix oc, which is why the tests search the bodies for oc:permissions,
// oc:checksum and oc:id.
const QByteArray propfindBody = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop>"
                                "<d:resourcetype/><d:getetag/><id xmlns=\"http://veltaro.eu/ns\"/>"
                                "<permissions xmlns=\"http://veltaro.eu/ns\"/><checksums xmlns=\"http://veltaro.eu/ns\"/>"
                                "</d:prop></d:propfind>\n";

}

// Qt Test runs each private slot as a test of its own. A slot whose name ends in _data is not a
// test: it fills the table for the slot of the same name, which then runs once for each row.
class TestTestServer : public QObject
{
    Q_OBJECT

private:
    // The Authorization entry goes in last and so replaces one given in extra. A test that logs in
    // another way, as servesTlsAndTokens does with a bearer token, has to pass its headers without
    // this helper.
    QMap<QByteArray, QByteArray> auth(QMap<QByteArray, QByteArray> extra = {}) const
    {
        extra.insert("Authorization", TestServer::basicAuthorization());
        return extra;
    }

    // An empty path asks for the space itself. Depth 0 lists just the entry, depth 1 its direct
    // children as well. The preference for a minimal answer is what lets propfindListsSpace expect
    // no 404 section for properties that are missing.
    TestServer::Reply propfind(TestServer &server, const QByteArray &depth, const QString &path = {})
    {
        return server.request("PROPFIND", server.davUrl(TestServer::personalSpaceId, path), propfindBody,
            auth({{"Depth", depth}, {"Prefer", "return=minimal"}, {"Content-Type", "text/xml; charset=utf-8"}}));
    }

    // Picks the personal space out of the user's drives by its id and returns the tag of its root
    // folder, or an empty string when the space is not listed. A change anywhere in the space
    // shows as a different tag here, so the tests read it before and after a change.
    QString rootEtag(TestServer &server)
    {
        const auto r = server.request("GET", server.url().resolved(QUrl(QStringLiteral("graph/v1.0/me/drives"))), {}, auth());
        const auto drives = r.json().value(QStringLiteral("value")).toArray();
        for (const auto &d : drives) {
            if (d.toObject().value(QStringLiteral("id")).toString() == TestServer::personalSpaceId)
                return d.toObject().value(QStringLiteral("root")).toObject().value(QStringLiteral("eTag")).toString();
        }
        return {};
    }

private Q_SLOTS:
    void startsAndProbes()
    {
        TestServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const auto status = server.request("GET", server.url().resolved(QUrl(QStringLiteral("status.php"))));
        QCOMPARE(status.status, 200);
        QVERIFY(status.json().value(QStringLiteral("installed")).toBool());
        QVERIFY(!status.json().value(QStringLiteral("productversion")).toString().isEmpty());

        // Without credentials the API refuses; with the app token it answers.
        QCOMPARE(server.request("GET", server.url().resolved(QUrl(QStringLiteral("graph/v1.0/me")))).status, 401);
        const auto caps = server.request("GET", server.url().resolved(QUrl(QStringLiteral("ocs/v1.php/cloud/capabilities?format=json"))), {},
            auth({{"OCS-APIREQUEST", "true"}}));
        QCOMPARE(caps.status, 200);
        // A missing level yields a value whose toString is empty, so a capability that is not
        // there fails the comparison below instead of crashing the test.
        const auto tus = caps.json()[QStringLiteral("ocs")][QStringLiteral("data")][QStringLiteral("capabilities")][QStringLiteral("files")]
                                    [QStringLiteral("tus_support")][QStringLiteral("version")];
        QCOMPARE(tus.toString(), QStringLiteral("1.0.0"));
    }

    void propfindListsSpace_data()
    {
        QTest::addColumn<QByteArray>("depth");
        QTest::addColumn<int>("responses");
        QTest::newRow("depth 0") << QByteArray("0") << 1;
        // Three responses: the folder itself, a.txt and the folder "sub dir".
        QTest::newRow("depth 1") << QByteArray("1") << 3;
    }

    void propfindListsSpace()
    {
        QFETCH(QByteArray, depth);
        QFETCH(int, responses);
        TestServer server;
        // A name that ends in a slash makes a folder, here an empty one; the others make files
        // with the given content.
        QVERIFY(server.reset({{QStringLiteral("alice"), {{QStringLiteral("a.txt"), "alpha"}, {QStringLiteral("sub dir/"), {}}}}}));
        const auto r = propfind(server, depth);
        QCOMPARE(r.status, 207);
        QCOMPARE(r.header("Content-Type"), QByteArray("application/xml; charset=utf-8"));
        QCOMPARE(r.body.count("<d:response>"), responses);
        // The folder's own response comes first; hrefs are percent-encoded server paths.
        const QByteArray selfHref = "<d:href>/dav/spaces/" + QUrl::toPercentEncoding(TestServer::personalSpaceId) + "/</d:href>";
        // Both searches must hit the same place, so the first response has to be the folder's own.
        // Were that one missing, the left side would be -1 and the comparison would fail too,
        // since the count above has shown that there is a response.
        QCOMPARE(r.body.indexOf(QByteArray("<d:response>" + selfHref)), r.body.indexOf("<d:response>"));
        if (responses > 1) {
            QVERIFY(r.body.contains("/sub%20dir/</d:href>"));
            QVERIFY(r.body.contains(sha1Header("alpha")));
            QVERIFY(r.body.contains("<oc:permissions>RDNVW</oc:permissions>"));
        }
        QVERIFY(!r.body.contains("404 Not Found")); // return=minimal
        QCOMPARE(propfind(server, depth, QStringLiteral("missing")).status, 404);
    }

    void putAndGetWithChecksum()
    {
        TestServer server;
        const QByteArray data = "content of the file\n";
        const QUrl url = server.davUrl(TestServer::personalSpaceId, QStringLiteral("doc.txt"));
        const QString etagBefore = rootEtag(server);

        auto put = server.request("PUT", url, data, auth({{"HV-Checksum", sha1Header(data)}, {"X-HV-Mtime", "1700000000"}}));
        QCOMPARE(put.status, 201);
        QVERIFY(!put.header("HV-ETag").isEmpty());
        QVERIFY(!put.header("HV-FileId").isEmpty());
        QCOMPARE(put.header("X-HV-Mtime"), QByteArray("accepted"));
        // The upload is below the root folder, and still the root's tag has to change: a client
        // can find out from that one tag that something in the space is new.
        QVERIFY(rootEtag(server) != etagBefore);

        const auto get = server.request("GET", url, {}, auth());
        QCOMPARE(get.status, 200);
        QCOMPARE(get.body, data);
        QCOMPARE(get.header("HV-Checksum"), sha1Header(data));
        // The upload answers with the tag that later downloads carry, so a client need not ask
        // again after an upload to know it.
        QCOMPARE(get.header("ETag"), put.header("HV-ETag"));
        // This is 1700000000 seconds after the epoch, the time sent in X-HV-Mtime: the file keeps
        // the client's time, not the time of the upload.
        QCOMPARE(get.header("Last-Modified"), QByteArray("Tue, 14 Nov 2023 22:13:20 GMT"));

        // The content is 20 bytes long, so an open range from 8 covers bytes 8 to 19, the 12 bytes
        // that begin with "of the file". The number after the slash stays the size of the whole
        // file.
        const auto range = server.request("GET", url, {}, auth({{"Range", "bytes=8-"}}));
        QCOMPARE(range.status, 206);
        QCOMPARE(range.body, data.mid(8));
        QCOMPARE(range.header("Content-Range"), QByteArray("bytes 8-19/20"));

        // A wrong checksum and a stale entity tag are refused and leave the file as it was.
        QCOMPARE(server.request("PUT", url, "other", auth({{"HV-Checksum", sha1Header("different")}})).status, 400);
        QCOMPARE(server.request("PUT", url, "other", auth({{"If-Match", "\"stale\""}})).status, 412);
        QFile onDisk(server.spacePath(QStringLiteral("alice")) + QStringLiteral("/doc.txt"));
        QVERIFY(onDisk.open(QIODevice::ReadOnly));
        QCOMPARE(onDisk.readAll(), data);

        // The tag from the first upload still matches, so the two refused uploads did not touch it
        // either. Replacing answers 204 where creating answered 201; the file keeps its id and
        // gets a new tag.
        const auto replaced = server.request("PUT", url, "other", auth({{"If-Match", put.header("HV-ETag")}}));
        QCOMPARE(replaced.status, 204);
        QCOMPARE(replaced.header("HV-FileId"), put.header("HV-FileId"));
        QVERIFY(replaced.header("HV-ETag") != put.header("HV-ETag"));

        // A server that trusts the client: the body is kept whatever checksum it carries, and the checksum the
        // server gives is of what it received.
        QVERIFY(server.configure({{QStringLiteral("checkChecksums"), false}}));
        QCOMPARE(server.request("PUT", url, "trusted", auth({{"HV-Checksum", sha1Header("different")}})).status, 204);
        const auto trusted = server.request("GET", url, {}, auth());
        QCOMPARE(trusted.body, QByteArray("trusted"));
        QCOMPARE(trusted.header("HV-Checksum"), sha1Header("trusted"));
        QVERIFY(server.configure({{QStringLiteral("checkChecksums"), true}}));
        // The upload that was just taken with 204 is refused again, so the setting acts on a
        // running server in both directions.
        QCOMPARE(server.request("PUT", url, "checked", auth({{"HV-Checksum", sha1Header("different")}})).status, 400);
    }

    void faultInjection()
    {
        TestServer server;
        QVERIFY(server.reset({{QStringLiteral("alice"), {{QStringLiteral("f.txt"), "x"}}}}));
        const QUrl url = server.davUrl(TestServer::personalSpaceId, QStringLiteral("f.txt"));

        QVERIFY(server.addFault({{QStringLiteral("method"), QStringLiteral("GET")}, {QStringLiteral("path"), QStringLiteral("/f\\.txt$")},
                    {QStringLiteral("status"), 503}, {QStringLiteral("times"), 2}})
            > 0);
        // With times set to 2 the fault answers exactly two matching requests; the third finds it
        // used up and gets the file.
        QCOMPARE(server.request("GET", url, {}, auth()).status, 503);
        QCOMPARE(server.request("GET", url, {}, auth()).status, 503);
        QCOMPARE(server.request("GET", url, {}, auth()).status, 200);

        // Without a status the request is handled as usual and only the headers of its answer are
        // edited. Without a path the fault fits a GET for whatever address.
        QVERIFY(server.addFault({{QStringLiteral("method"), QStringLiteral("GET")}, {QStringLiteral("removeHeaders"), QJsonArray{QStringLiteral("ETag"), QStringLiteral("HV-ETag")}},
                    {QStringLiteral("headers"), QJsonObject{{QStringLiteral("HV-ErrorString"), QStringLiteral("injected")}}}})
            > 0);
        const auto stripped = server.request("GET", url, {}, auth());
        QCOMPARE(stripped.status, 200);
        QVERIFY(stripped.header("ETag").isEmpty());
        QCOMPARE(stripped.header("HV-ErrorString"), QByteArray("injected"));

        // Qt sends a request again once when a kept-alive connection closes, so drop both attempts.
        QVERIFY(server.addFault({{QStringLiteral("method"), QStringLiteral("GET")}, {QStringLiteral("drop"), true}, {QStringLiteral("times"), 2}}) > 0);
        const auto dropped = server.request("GET", url, {}, auth());
        // Status 0 means that no HTTP answer arrived at all; the reason is then in errorString.
        QCOMPARE(dropped.status, 0);
        QVERIFY(!dropped.errorString.isEmpty());

        QVERIFY(server.addFault({{QStringLiteral("method"), QStringLiteral("PROPFIND")}, {QStringLiteral("reorder"), true}}) > 0);
        const auto reordered = propfind(server, "1");
        QCOMPARE(reordered.status, 207);
        // The space holds just one file, and a file's href has no slash at its end, so the second
        // search can only find the folder's own response. Normally that one comes first; here the
        // file has to stand before it.
        QVERIFY(reordered.body.indexOf("/f.txt</d:href>") < reordered.body.indexOf("/</d:href>"));

        QVERIFY(server.addFault({{QStringLiteral("method"), QStringLiteral("PROPFIND")}, {QStringLiteral("removeProps"), QJsonArray{QStringLiteral("checksums"), QStringLiteral("id")}}}) > 0);
        const auto thinned = propfind(server, "1");
        QCOMPARE(thinned.status, 207);
        // Left out, they are reported as not found.
        QVERIFY(!thinned.body.contains("<oc:checksum>"));
        QVERIFY(!thinned.body.contains("<oc:id>"));
        QVERIFY(thinned.body.contains("getetag"));

        // Added entries are listed after the folder's href exactly as given.
        QVERIFY(server.addFault({{QStringLiteral("method"), QStringLiteral("PROPFIND")},
                    {QStringLiteral("extraEntries"), QJsonArray{QStringLiteral("%2E%2E/"), QStringLiteral("../x.txt")}}})
            > 0);
        const auto odd = propfind(server, "1");
        QCOMPARE(odd.status, 207);
        QVERIFY(odd.body.contains("/%2E%2E/</d:href>"));
        // The name without a slash at its end is listed as a file: its resourcetype is empty,
        // where WebDAV marks a folder with a collection element.
        QVERIFY(odd.body.contains("/../x.txt</d:href><d:propstat><d:prop><d:resourcetype/>"));
        QVERIFY(odd.body.contains("/f.txt</d:href>"));

        // Another device's change is made before the held request is handled: the DELETE meets the new tag.
        const QByteArray tag = '"' + server.metadata(QStringLiteral("alice"), QStringLiteral("f.txt")).value(QStringLiteral("etag")).toString().toUtf8() + '"';
        QVERIFY(server.addFault({{QStringLiteral("method"), QStringLiteral("DELETE")},
                    {QStringLiteral("change"), QJsonObject{{QStringLiteral("space"), QStringLiteral("alice")}, {QStringLiteral("path"), QStringLiteral("f.txt")},
                                                   {QStringLiteral("content"), QStringLiteral("changed meanwhile")}}}})
            > 0);
        QCOMPARE(server.request("DELETE", url, {}, auth({{"If-Match", tag}})).status, 412);
        QCOMPARE(server.request("GET", url, {}, auth()).body, QByteArray("changed meanwhile"));
        QVERIFY(server.clearFaults());
        QCOMPARE(server.request("GET", url, {}, auth()).status, 200);
    }

    void requestLogRecordsHeaders()
    {
        TestServer server;
        // Starts from an empty log, so that the size of 1 below counts the PROPFIND and nothing
        // before it.
        QVERIFY(server.clearRequestLog());
        server.request("PROPFIND", server.davUrl(TestServer::personalSpaceId), propfindBody, auth({{"Depth", "0"}, {"X-Request-ID", "abc-123"}}));
        const QJsonArray log = server.requestLog();
        QCOMPARE(log.size(), 1);
        const QJsonObject entry = log.first().toObject();
        QCOMPARE(entry.value(QStringLiteral("method")).toString(), QStringLiteral("PROPFIND"));
        QCOMPARE(entry.value(QStringLiteral("status")).toInt(), 207);
        // The log keeps header names in lower case, whatever case they were sent in: X-Request-ID
        // is found as x-request-id. The values stay as sent.
        QCOMPARE(entry.value(QStringLiteral("headers")).toObject().value(QStringLiteral("x-request-id")).toString(), QStringLiteral("abc-123"));
        QCOMPARE(entry.value(QStringLiteral("headers")).toObject().value(QStringLiteral("depth")).toString(), QStringLiteral("0"));
        // Control calls are not logged.
        QCOMPARE(server.requestLog(entry.value(QStringLiteral("seq")).toInteger()).size(), 0);
    }

    void changesBehindTheClientsBack()
    {
        TestServer server;
        // The folder dir has not been made before; the call creates it on the way to the file.
        const QJsonObject created = server.putRemoteFile(QStringLiteral("alice"), QStringLiteral("dir/new.txt"), "remote", 1600000000);
        QVERIFY(!created.value(QStringLiteral("fileId")).toString().isEmpty());
        const QString etag = rootEtag(server);
        const QJsonObject moved = server.moveRemote(QStringLiteral("alice"), QStringLiteral("dir/new.txt"), QStringLiteral("moved.txt"));
        // The id stays with the file when it moves, which is what lets a client see a move rather
        // than a deletion and a new file.
        QCOMPARE(moved.value(QStringLiteral("fileId")), created.value(QStringLiteral("fileId")));
        QVERIFY(rootEtag(server) != etag);
        const QJsonObject meta = server.metadata(QStringLiteral("alice"), QStringLiteral("moved.txt"));
        QCOMPARE(meta.value(QStringLiteral("mtime")).toInteger(), 1600000000);
        // The six bytes of "remote"; size and modification time have both come through the move.
        QCOMPARE(meta.value(QStringLiteral("size")).toInt(), 6);

        QVERIFY(server.setLocked(QStringLiteral("alice"), QStringLiteral("moved.txt"), true));
        QCOMPARE(server.request("DELETE", server.davUrl(TestServer::personalSpaceId, QStringLiteral("moved.txt")), {}, auth()).status, 423);
        QVERIFY(server.setQuota(QStringLiteral("alice"), 10));
        // The 20 bytes of the upload are more than the whole quota of 10, so the answer is 507
        // whatever the space already holds.
        QCOMPARE(server.request("PUT", server.davUrl(TestServer::personalSpaceId, QStringLiteral("big.txt")), QByteArray(20, 'x'), auth()).status, 507);
    }

    // A DELETE or MOVE with If-Match goes ahead only while the entry has that entity tag; a folder's tag
    // changes with anything below it.
    void conditionalDeleteAndMove()
    {
        TestServer server;
        const QString alice = QStringLiteral("alice");
        QVERIFY(server.reset({{alice, {{QStringLiteral("f.txt"), "f"}, {QStringLiteral("d/sub/g.txt"), "g"}}}}));
        const auto url = [&server](const QString &path) { return server.davUrl(TestServer::personalSpaceId, path); };
        // The metadata holds the bare tag, while If-Match takes it in double quotes. The return
        // type is written out so that the sum becomes a byte array at once: where Qt's string
        // builder is in use, a deduced type would hold references to temporaries that are gone
        // after the return.
        const auto ifMatch = [](const QJsonObject &meta) -> QByteArray { return '"' + meta.value(QStringLiteral("etag")).toString().toUtf8() + '"'; };

        const QJsonObject file = server.metadata(alice, QStringLiteral("f.txt"));
        // From here on the variable file holds an outdated tag. The DELETE and the MOVE that carry
        // it are both refused, and the file has to be at its old path afterwards.
        QVERIFY(!server.putRemoteFile(alice, QStringLiteral("f.txt"), "changed").isEmpty());
        QCOMPARE(server.request("DELETE", url(QStringLiteral("f.txt")), {}, auth({{"If-Match", ifMatch(file)}})).status, 412);
        // The destination is a path on the server without scheme or host, with the id of the space
        // percent-encoded as in the hrefs of a listing.
        const QByteArray moveTo = QByteArray("/dav/spaces/" + QUrl::toPercentEncoding(TestServer::personalSpaceId) + "/moved.txt");
        QCOMPARE(server.request("MOVE", url(QStringLiteral("f.txt")), {}, auth({{"If-Match", ifMatch(file)}, {"Destination", moveTo}})).status, 412);
        QVERIFY(!server.metadata(alice, QStringLiteral("f.txt")).isEmpty());
        // The metadata is read afresh for this request, so the condition carries the current tag
        // and the deletion goes through.
        QCOMPARE(server.request("DELETE", url(QStringLiteral("f.txt")), {}, auth({{"If-Match", ifMatch(server.metadata(alice, QStringLiteral("f.txt")))}})).status, 204);
        QVERIFY(server.metadata(alice, QStringLiteral("f.txt")).isEmpty());
        // Gone is gone, whatever the condition.
        QCOMPARE(server.request("DELETE", url(QStringLiteral("f.txt")), {}, auth({{"If-Match", ifMatch(file)}})).status, 404);

        const QJsonObject folder = server.metadata(alice, QStringLiteral("d"));
        QVERIFY(!server.putRemoteFile(alice, QStringLiteral("d/sub/new.txt"), "new").isEmpty());
        // The new file is two levels down, in d/sub, and d itself was not touched; its tag changes
        // all the same. This is what makes the conditional DELETE of a folder useful: with the old
        // tag it is refused, and a file that the client has not seen yet survives.
        QVERIFY(server.metadata(alice, QStringLiteral("d")).value(QStringLiteral("etag")) != folder.value(QStringLiteral("etag")));
        QCOMPARE(server.request("DELETE", url(QStringLiteral("d")), {}, auth({{"If-Match", ifMatch(folder)}})).status, 412);
        QVERIFY(!server.metadata(alice, QStringLiteral("d/sub/new.txt")).isEmpty());
        QCOMPARE(server.request("DELETE", url(QStringLiteral("d")), {}, auth({{"If-Match", ifMatch(server.metadata(alice, QStringLiteral("d")))}})).status, 204);
        QVERIFY(server.metadata(alice, QStringLiteral("d")).isEmpty());
    }

    // If-Match compares strongly with the tag as listed: a weak tag never matches, a suffixed one only as listed.
    void conditionsCompareStrongly_data()
    {
        // The form is the value for the listedEtags setting, listed is the tag as the server then
        // shows it, refused holds the conditions that must give 412, and accepted is the one that
        // must go through. In all of them %1 stands for the bare tag, which is known only once the
        // file exists.
        QTest::addColumn<QString>("form");
        QTest::addColumn<QByteArray>("listed");
        QTest::addColumn<QList<QByteArray>>("refused");
        QTest::addColumn<QByteArray>("accepted");
        QTest::newRow("strong") << QStringLiteral("strong") << QByteArray("\"%1\"") << QList<QByteArray>{"W/\"%1\""} << QByteArray("\"%1\"");
        // No form of the tag can be accepted here, not even the one the server lists itself. The
        // empty value tells the test to send * instead.
        QTest::newRow("weak") << QStringLiteral("weak") << QByteArray("W/\"%1\"") << QList<QByteArray>{"W/\"%1\"", "\"%1\""} << QByteArray();
        // For a bare tag abc the server lists "abc-gzip" with the suffix inside the quotes; "abc"
        // and W/"abc-gzip" are both refused.
        QTest::newRow("suffix") << QStringLiteral("gzip") << QByteArray("\"%1-gzip\"") << QList<QByteArray>{"\"%1\"", "W/\"%1-gzip\""}
                                << QByteArray("\"%1-gzip\"");
    }

    void conditionsCompareStrongly()
    {
        QFETCH(QString, form);
        QFETCH(QByteArray, listed);
        QFETCH(QList<QByteArray>, refused);
        QFETCH(QByteArray, accepted);
        TestServer server;
        const QString alice = QStringLiteral("alice");
        QVERIFY(server.reset({{alice, {{QStringLiteral("f.txt"), "f"}}}}));
        QVERIFY(server.configure({{QStringLiteral("listedEtags"), form}}));
        const auto url = server.davUrl(TestServer::personalSpaceId, QStringLiteral("f.txt"));
        const QByteArray tag = server.metadata(alice, QStringLiteral("f.txt")).value(QStringLiteral("etag")).toString().toUtf8();
        // Takes the pattern by value because QByteArray::replace works in place; the row's own
        // strings keep their %1.
        const auto expand = [&tag](QByteArray pattern) { return pattern.replace("%1", tag); };

        const auto listing = propfind(server, "0", QStringLiteral("f.txt"));
        QCOMPARE(listing.status, 207);
        // The XML carries the quotes as entities: the tag "abc" stands in the body as
        // &quot;abc&quot;. The ETag header below has them plain.
        const QByteArray escaped = expand(listed).replace("\"", "&quot;");
        QVERIFY2(listing.body.contains(QByteArray("<d:getetag>" + escaped + "</d:getetag>")), listing.body.constData());
        QCOMPARE(server.request("GET", url, {}, auth()).header("ETag"), expand(listed));
        for (const QByteArray &condition : std::as_const(refused)) {
            // The file has to outlive each of these requests, since a DELETE of something already
            // gone would give 404 and not 412.
            QCOMPARE(server.request("DELETE", url, {}, auth({{"If-Match", expand(condition)}})).status, 412);
        }
        QVERIFY(!server.metadata(alice, QStringLiteral("f.txt")).isEmpty());
        // The condition * fits any entry that exists, whatever its tag, so even a file whose
        // listed tag is weak can be deleted with a condition.
        QCOMPARE(server.request("DELETE", url, {}, auth({{"If-Match", accepted.isEmpty() ? QByteArray("*") : expand(accepted)}})).status, 204);
    }

    // The listing and the download report the configured checksum types only, in the server's order, each in
    // the client's form: lower-case hexadecimal, Adler-32 without leading zeros.
    void listedChecksumTypes_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("default") << QStringList() << QStringList{QStringLiteral("SHA1"), QStringLiteral("MD5"), QStringLiteral("ADLER32")};
        QTest::newRow("only ADLER32") << QStringList{QStringLiteral("ADLER32")} << QStringList{QStringLiteral("ADLER32")};
        // Configured as MD5, SHA1 but listed as SHA1, MD5: the setting chooses the types and has
        // no say in their order.
        QTest::newRow("MD5 and SHA1") << QStringList{QStringLiteral("MD5"), QStringLiteral("SHA1")}
                                      << QStringList{QStringLiteral("SHA1"), QStringLiteral("MD5")};
    }

    void listedChecksumTypes()
    {
        QFETCH(QStringList, types);
        QFETCH(QStringList, listed);
        TestServer server;
        const QString alice = QStringLiteral("alice");
        QVERIFY(server.reset({{alice, {{QStringLiteral("f.txt"), "f"}}}}));
        // The default row leaves the setting alone. It could not pass its empty list on, because
        // the server refuses one, as unknownListedChecksumTypeIsRefused checks.
        if (!types.isEmpty()) {
            QVERIFY(server.configure({{QStringLiteral("listedChecksums"), QJsonArray::fromStringList(types)}}));
        }
        const auto listing = propfind(server, "0", QStringLiteral("f.txt"));
        QCOMPARE(listing.status, 207);
        const QRegularExpression checksum(QStringLiteral("<oc:checksum>([^<]*)</oc:checksum>"));
        const auto match = checksum.match(QString::fromUtf8(listing.body));
        QVERIFY2(match.hasMatch(), listing.body.constData());
        // One element holds all the sums, each as type, colon and value, with spaces between them.
        const QStringList sums = match.captured(1).split(QLatin1Char(' '));
        const QByteArray content("f");
        // Adler-32 starts from 1. For the single byte "f", 0x66, both halves become 0x67, so the
        // sum is 0x00670067 and is written as 670067, without the two zeros in front.
        const QMap<QString, QByteArray> expected{
            {QStringLiteral("SHA1"), QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex()},
            {QStringLiteral("MD5"), QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()},
            {QStringLiteral("ADLER32"), QByteArray::number(quint32(adler32(1, reinterpret_cast<const Bytef *>(content.constData()), 1)), 16)}};
        QStringList names;
        for (const QString &sum : sums) {
            const QString name = sum.section(QLatin1Char(':'), 0, 0);
            names << name;
            // A type that is not in the map gives an empty expected value, so an unexpected
            // checksum fails here; order and number are checked afterwards through the names.
            QCOMPARE(sum.section(QLatin1Char(':'), 1).toUtf8(), expected.value(name));
        }
        QCOMPARE(names, listed);
        const auto download = server.request("GET", server.davUrl(TestServer::personalSpaceId, QStringLiteral("f.txt")), {}, auth());
        // The download header has room for one sum only, the first of those listed.
        QCOMPARE(QString::fromUtf8(download.header("HV-Checksum")), sums.first());
    }

    void unknownListedChecksumTypeIsRefused()
    {
        TestServer server;
        QVERIFY(!server.configure({{QStringLiteral("listedChecksums"), QJsonArray{QStringLiteral("CRC32")}}}));
        // An empty list is refused just like an unknown type; it does not mean that no checksums
        // are listed.
        QVERIFY(!server.configure({{QStringLiteral("listedChecksums"), QJsonArray()}}));
    }

    void idsSurviveRestart()
    {
        // Declared before the servers and so destroyed after them: the directory is removed only
        // when no server uses it any more.
        QTemporaryDir dir;
        TestServer::Options options;
        options.root = dir.path();
        QJsonObject before;
        {
            // The inner block ends the first server before the second one starts on the same root.
            // The metadata has to be read inside it, while that server still answers.
            TestServer server(options);
            QVERIFY(server.isRunning());
            server.putRemoteFile(QStringLiteral("project"), QStringLiteral("keep.txt"), "data");
            before = server.metadata(QStringLiteral("project"), QStringLiteral("keep.txt"));
        }
        TestServer again(options);
        QVERIFY(again.isRunning());
        const QJsonObject after = again.metadata(QStringLiteral("project"), QStringLiteral("keep.txt"));
        QCOMPARE(after.value(QStringLiteral("fileId")), before.value(QStringLiteral("fileId")));
        // Ids, tags and checksums come from what is kept under the root. If they were made anew at
        // each start, a client would take every file for changed after a restart.
        QCOMPARE(after.value(QStringLiteral("etag")), before.value(QStringLiteral("etag")));
        QCOMPARE(after.value(QStringLiteral("checksums")), before.value(QStringLiteral("checksums")));
    }

    void servesTlsAndTokens()
    {
        TestServer::Options options;
        options.tls = true;
        TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QCOMPARE(server.url().scheme(), QStringLiteral("https"));
        QVERIFY(!server.certificate().isNull());
        const QJsonObject tokens = server.issueTokens();
        const QByteArray bearer = "Bearer " + tokens.value(QStringLiteral("access_token")).toString().toUtf8();
        // The headers are given without auth, which would put the basic login in place of the
        // token. That the answer names the user shows that the token alone identifies the account.
        const auto me = server.request("GET", server.url().resolved(QUrl(QStringLiteral("graph/v1.0/me"))), {}, {{"Authorization", bearer}});
        QCOMPARE(me.status, 200);
        QCOMPARE(me.json().value(QStringLiteral("onPremisesSamAccountName")).toString(), TestServer::user);
    }

    // A test that is killed runs no destructor (a sanitizer report, a crash): the servers that it started end all
    // the same, else they would hold the test's output open until its runner gives up.
    void serverEndsWithAKilledTest()
    {
        // The branch for the second run of this program. The variable is set only for that
        // process, so a normal run goes on below.
        if (qEnvironmentVariableIsSet("HVX_TEST_HOLD_SERVER")) {
            // The test to be killed: it starts a server, says where, and waits.
            TestServer server;
            QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
            // The line has three parts, such as "server 40123 4567" for port and process id.
            // Qt::endl also flushes; without that the line could stay in the buffer while this
            // process sleeps, and the parent would wait in vain.
            QTextStream(stdout) << "server " << server.url().port() << ' ' << server.processId() << Qt::endl;
            // A handled signal makes pause return, hence the loop. It has no way out: this process
            // ends only when it is killed.
            for (;;) {
                ::pause();
            }
        }
        QProcess test;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HVX_TEST_HOLD_SERVER"), QStringLiteral("1"));
        test.setProcessEnvironment(environment);
        test.setStandardErrorFile(QProcess::nullDevice());
        // Runs just this one test function in the child; the variable set above leads it into the
        // waiting branch and keeps it from starting a child of its own.
        test.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(QTest::currentTestFunction())});
        QStringList started;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Qt Test writes its own messages to the same output, so lines that do not begin
                // with "server " are passed over.
                while (test.canReadLine()) {
                    const QString line = QString::fromUtf8(test.readLine()).trimmed();
                    if (line.startsWith(QLatin1String("server "))) {
                        started = line.split(QLatin1Char(' '));
                    }
                }
                // Waiting also ends when the child has stopped early, so that such a failure shows
                // at once and not after the full minute; the size check below then fails.
                return started.size() == 3 || test.state() == QProcess::NotRunning;
            },
            60000));
        QCOMPARE(started.size(), 3);
        const quint16 port = started.at(1).toUShort();
        const qint64 serverPid = started.at(2).toLongLong();
        // Takes a connection as the sign that the server lives. Each call uses a fresh socket,
        // which closes when the call returns.
        const auto listening = [port] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(5000);
        };
        // Without this check a port that was never reachable would pass below for a server that
        // has ended.
        QVERIFY(listening());

        // SIGKILL cannot be caught, so the child gets no chance to stop its server in a
        // destructor.
        QCOMPARE(::kill(static_cast<pid_t>(test.processId()), SIGKILL), 0);
        QVERIFY(test.waitForFinished(30000));
        // The server may take a moment to notice that its test is gone, so the port is tried again
        // and again. The result is kept rather than verified at once, because a failing QVERIFY
        // returns from the function and would skip the clean-up below.
        const bool ended = QTest::qWaitFor([&] { return !listening(); }, 30000);
        if (!ended) {
            // Still listening, so still that server: it must not outlive this test either.
            ::kill(static_cast<pid_t>(serverPid), SIGKILL);
        }
        QVERIFY(ended);
    }
};

// Uses QCoreApplication, so the tests need no display. The include after it brings in the
// meta-object code, which a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(TestTestServer)
#include "tst_testserver.moc"
