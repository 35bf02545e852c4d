/*
 * Checks the HTTP log end to end: real requests go to a loopback server and the log lines they
 * cause are parsed back and compared. A message handler copies the log category's messages into
 * one shared list, which must be cleared before a request whose lines are to be counted. Most
 * network tests go through a helper that sends, logs, waits for the finish and returns the
 * captured lines, while a second helper pulls the request or response object out of a line. The
 * later data-driven tests call the redaction, text type, login detection and verb functions
 * directly, without network traffic. Configuration and registry are pointed at a temporary
 * directory before any test runs.
 */
#include "accessmanager/accessmanager.h"
#include "configfile/configfile.h"
#include "httplogger/httplogger.h"
#include "httplogger/httprecord.h"
#include "logger/logger.h"
#include "platform/registry.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMutex>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

namespace {
// The lines the HTTP log wrote, caught on their way to the logger.
QStringList httpLines;
// Set when the test handler is installed; captured messages are passed on through it, so test
// output keeps the log lines as well.
QtMessageHandler previousHandler = nullptr;

void catchHttpLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // qstrcmp accepts null pointers, so a message without a category simply does not match and is
    // just forwarded.
    if (qstrcmp(context.category, "sync.httplogger") == 0) {
        httpLines.append(message);
    }
    previousHandler(type, context, message);
}

// A JSON document of exactly 3 MiB: the opening is 11 bytes, 2 are kept back for the closing quote
// and brace, and 3145728 - 11 - 2 = 3145715 filler bytes go between. The expected text for the
// large body relies on this exact size.
const QByteArray bigJson = [] {
    QByteArray data = "{\"filler\":\"";
    data.append(QByteArray(3 * 1048576 - data.size() - 2, 'f'));
    data.append("\"}");
    return data;
}();

// A loopback HTTP server that answers each request by its path, one request per connection.
class Responder : public QTcpServer
{
public:
    // No port is given to listen(), so the system picks a free one, and url() reads it back
    // through serverPort(). Parallel runs therefore do not compete for a fixed port.
    Responder()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // drained until it returns null.
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The socket is also the context object, so the lambda is disconnected when the
                // socket is destroyed.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path)); }

private:
    // Runs on each arrival of data and answers once the whole request is in. Until the blank line
    // after the headers and the announced number of body bytes have arrived, it returns and leaves
    // the partial bytes in the buffer for the next call.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = _buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        // Splitting at the line feed leaves a carriage return at the end of the header lines;
        // trimmed() removes it from the length below. The request line is cut at spaces, so its
        // second part, the path, is unaffected.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        qsizetype length = 0;
        for (const QByteArray &line : lines) {
            if (line.toLower().startsWith("content-length:")) {
                // 15 is the length of the "content-length:" prefix. The line is lowered just for
                // the comparison, so any capitalisation of the header name works. Without this
                // header the length stays 0, as for a plain GET.
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        // The 4 is the blank-line separator itself. With the separator at offset 200 and a length
        // of 18, the request is complete at 222 bytes; answering earlier would close the
        // connection while the client is still sending its body.
        if (buffer.size() < end + 4 + length) {
            return;
        }
        const QByteArray path = lines.first().split(' ').value(1);
        // This ends the life of the entry that the buffer reference points to, so the path is
        // copied out first and the buffer must not be used below.
        _buffers.remove(socket);
        // These defaults also answer a path that matches no branch: status 200, no type and an
        // empty body.
        QByteArray status = "200 OK";
        QByteArray headers;
        QByteArray body;
        if (path == "/ok") {
            headers = "Content-Type: application/json; charset=utf-8\r\nSet-Cookie: session=s3cr3t; HttpOnly\r\n";
            body = "{\"hello\":\"world\"}";
        } else if (path == "/redirect") {
            status = "302 Found";
            headers = "Location: /ok\r\n";
        } else if (path == "/missing") {
            status = "404 Not Found";
            headers = "Content-Type: text/plain\r\n";
            body = "not here";
        } else if (path == "/token") {
            headers = "Content-Type: application/json\r\n";
            body = "{\"access_token\":\"secret-access\",\"refresh_token\":\"secret-refresh\",\"token_type\":\"Bearer\"}";
        } else if (path == "/image") {
            headers = "Content-Type: image/png\r\n";
            body = QByteArray(300, '\x89');
        } else if (path == "/untyped") {
            body = "no type";
        } else if (path == "/big") {
            headers = "Content-Type: application/json\r\n";
            body = bigJson;
        }
        // Content-Length is computed from the body, so changing a canned answer needs no edit
        // here, though tests that spell out body sizes would need one.
        socket->write("HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes after the pending bytes are written, so even the 3 MiB body is delivered whole.
        socket->disconnectFromHost();
    }

    // Bytes received so far for a request that is still incomplete, keyed by its socket.
    QHash<QTcpSocket *, QByteArray> _buffers;
};

// Skips the verb and id in front of the first brace, parses the rest as JSON and returns the
// object stored under kind, "request" or "response". A line that does not parse, or has the other
// kind, gives an empty object, so a caller sees default values rather than an error; several
// checks pass an impossible default for that reason.
QJsonObject recordOf(const QString &line, const QString &kind)
{
    const qsizetype brace = line.indexOf(QLatin1Char('{'));
    const QJsonDocument doc = QJsonDocument::fromJson(line.mid(brace).toUtf8());
    return doc.object().value(kind).toObject();
}
}

// The tests share one network manager, one server and the global list of lines. Qt Test runs
// initTestCase first and then the slots in order of declaration, and a slot with a matching _data
// function runs once per row. A test that changes the logging setting has to restore it for those
// that follow.
class TestHttpLogger : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager _nam;
    Responder _server;

    // Sends a request the way the access manager does and waits for its end; returns the lines it wrote.
    QStringList run(QNetworkRequest request, QNetworkAccessManager::Operation operation = QNetworkAccessManager::GetOperation, const QByteArray &body = {})
    {
        // Drops lines left by an earlier request, since callers compare exact line counts.
        httpLines.clear();
        // The buffer must outlive the upload, because the manager reads from the device while the
        // event loop runs. The reply is deleted before this function returns, so it never sees a
        // destroyed buffer.
        QBuffer buffer;
        buffer.setData(body);
        buffer.open(QIODevice::ReadOnly);
        QNetworkReply *reply = operation == QNetworkAccessManager::PostOperation ? _nam.post(request, &buffer)
                                                                                  : _nam.sendCustomRequest(request, HttpLogger::requestVerb(operation, request));
        // Called before the event loop gets to run again, so the log is attached before the reply
        // can make progress over the network. The body device is passed for a POST and null
        // otherwise.
        HttpLogger::logRequest(reply, operation, operation == QNetworkAccessManager::PostOperation ? &buffer : nullptr);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A reply that has already finished would not emit the signal again, and waiting for it
        // would run into the 30 second timeout.
        if (!reply->isFinished() && !finished.wait(30000)) {
            // QFAIL expands to a plain return, which does not fit a function returning a value.
            // This call records the failure and the function still goes on to clean up and return
            // the lines it has.
            QTest::qFail("the request did not finish", __FILE__, __LINE__);
        }
        delete reply;
        return httpLines;
    }

    // The tests choose their own X-Request-ID so that the id expected at the start of both lines
    // is known beforehand.
    static QNetworkRequest request(const QUrl &url, const QByteArray &id)
    {
        QNetworkRequest r(url);
        r.setRawHeader("X-Request-ID", id);
        return r;
    }

private Q_SLOTS:
    // The handler is installed before logging is switched on, so no HTTP line can slip past the
    // list. The last check stops the run early if the setting did not enable the category.
    void initTestCase()
    {
        QVERIFY(_server.isListening());
        previousHandler = qInstallMessageHandler(catchHttpLines);
        ConfigFile().configureHttpLogging(true);
        QVERIFY(lcHttpLogger().isInfoEnabled());
    }

    void requestAndResponse()
    {
        QNetworkRequest r = request(_server.url(QStringLiteral("/ok")), "id-1");
        r.setRawHeader("Authorization", "Bearer my-token");
        r.setRawHeader("Proxy-Authorization", "Basic cHJveHk6c2VjcmV0");
        r.setRawHeader("Cookie", "session=s3cr3t");
        const QStringList lines = run(r);
        // One line for the request and one for the response; the checks below index both, so the
        // count is verified first.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("REQUEST id-1 {\"request\":{")), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("RESPONSE id-1 {\"response\":{")), qPrintable(lines.at(1)));
        for (const QString &line : lines) {
            // Compact, with the keys in order: written again from its own parse, the document is the same.
            const QByteArray json = line.mid(line.indexOf(QLatin1Char('{'))).toUtf8();
            // The comparison is byte for byte, so added whitespace, a different key order or text
            // after the document would fail it.
            QCOMPARE(QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact), json);
            QVERIFY2(!line.contains(QLatin1String("my-token")) && !line.contains(QLatin1String("cHJveHk6c2VjcmV0")) && !line.contains(QLatin1String("s3cr3t")),
                qPrintable(line));
        }

        const QJsonObject req = recordOf(lines.at(0), QStringLiteral("request"));
        QCOMPARE(req.value(QStringLiteral("info")).toObject(),
            QJsonObject({{QStringLiteral("cached"), false}, {QStringLiteral("id"), QStringLiteral("id-1")}, {QStringLiteral("method"), QStringLiteral("GET")},
                {QStringLiteral("url"), _server.url(QStringLiteral("/ok")).toString()}}));
        const QJsonObject reqHeader = req.value(QStringLiteral("header")).toObject();
        QCOMPARE(reqHeader.value(QStringLiteral("authorization")).toString(), QStringLiteral("Bearer [redacted]"));
        QCOMPARE(reqHeader.value(QStringLiteral("proxy-authorization")).toString(), QStringLiteral("Basic [redacted]"));
        QCOMPARE(reqHeader.value(QStringLiteral("cookie")).toString(), QStringLiteral("[redacted]"));
        QCOMPARE(reqHeader.value(QStringLiteral("x-request-id")).toString(), QStringLiteral("id-1"));
        // A request without a body has a length of 0 and no data key at all; comparing the whole
        // object proves the absence too.
        QCOMPARE(req.value(QStringLiteral("body")).toObject(), QJsonObject({{QStringLiteral("length"), 0}}));

        const QJsonObject resp = recordOf(lines.at(1), QStringLiteral("response"));
        const QJsonObject info = resp.value(QStringLiteral("info")).toObject();
        QCOMPARE(info.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        QVERIFY(!info.contains(QStringLiteral("redirects")));
        QVERIFY(!info.contains(QStringLiteral("cached")));
        const QJsonObject reply = info.value(QStringLiteral("reply")).toObject();
        QCOMPARE(reply.value(QStringLiteral("status")).toInt(), 200);
        QCOMPARE(reply.value(QStringLiteral("version")).toString(), QStringLiteral("HTTP 1.1"));
        QCOMPARE(reply.value(QStringLiteral("cached")).toBool(), false);
        QVERIFY(!reply.contains(QStringLiteral("error")));
        // The default of -1 makes a missing duration fail, while 0 ms, quite possible on loopback,
        // passes.
        QVERIFY(reply.value(QStringLiteral("duration")).toInteger(-1) >= 0);
        QVERIFY(reply.value(QStringLiteral("durationString")).toString().startsWith(QStringLiteral("duration(")));
        QVERIFY(reply.value(QStringLiteral("durationString")).toString().endsWith(QStringLiteral("ms)")));
        const QJsonObject respHeader = resp.value(QStringLiteral("header")).toObject();
        QCOMPARE(respHeader.value(QStringLiteral("set-cookie")).toString(), QStringLiteral("[redacted]"));
        QCOMPARE(respHeader.value(QStringLiteral("content-type")).toString(), QStringLiteral("application/json; charset=utf-8"));
        // The JSON body is 17 bytes long and is written as a string holding the text, not as a
        // nested object.
        QCOMPARE(resp.value(QStringLiteral("body")).toObject(),
            QJsonObject({{QStringLiteral("length"), 17}, {QStringLiteral("data"), QStringLiteral("{\"hello\":\"world\"}")}}));
    }

    void redirect()
    {
        const QStringList lines = run(request(_server.url(QStringLiteral("/redirect")), "id-2"));
        // The redirect is followed inside one reply, which gives two request lines and a single
        // response line.
        QCOMPARE(lines.size(), 3);
        const QJsonArray redirects = {_server.url(QStringLiteral("/ok")).toString()};
        const QJsonObject first = recordOf(lines.at(0), QStringLiteral("request")).value(QStringLiteral("info")).toObject();
        const QJsonObject second = recordOf(lines.at(1), QStringLiteral("request")).value(QStringLiteral("info")).toObject();
        const QJsonObject response = recordOf(lines.at(2), QStringLiteral("response")).value(QStringLiteral("info")).toObject();
        QVERIFY(!first.contains(QStringLiteral("redirects")));
        // The second request line keeps the original address in url and lists the target under
        // redirects. The server sends the relative Location "/ok", so the expected entry is the
        // resolved, absolute address.
        QCOMPARE(second.value(QStringLiteral("redirects")).toArray(), redirects);
        QCOMPARE(second.value(QStringLiteral("url")).toString(), _server.url(QStringLiteral("/redirect")).toString());
        QCOMPARE(response.value(QStringLiteral("redirects")).toArray(), redirects);
        QCOMPARE(response.value(QStringLiteral("reply")).toObject().value(QStringLiteral("status")).toInt(), 200);
    }

    void errors()
    {
        QStringList lines = run(request(_server.url(QStringLiteral("/missing")), "id-3"));
        QCOMPARE(lines.size(), 2);
        QJsonObject reply = recordOf(lines.at(1), QStringLiteral("response")).value(QStringLiteral("info")).toObject().value(QStringLiteral("reply")).toObject();
        QCOMPARE(reply.value(QStringLiteral("status")).toInt(), 404);
        // An HTTP error status also counts as an error of the reply, so both the status and the
        // error text are present.
        QVERIFY(!reply.value(QStringLiteral("error")).toString().isEmpty());

        // No server: the reply finishes without sending; a request line still comes first.
        QTcpServer closed;
        // Listening briefly and closing again yields a port number on which nothing is likely to
        // answer, so the connection is refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        lines = run(request(QUrl(QStringLiteral("http://127.0.0.1:%1/none").arg(port)), QByteArray()));
        QCOMPARE(lines.size(), 2);
        // With an empty id the separators before and after it remain, hence two spaces.
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("REQUEST  {")), qPrintable(lines.at(0)));
        // The default is true, so a missing cached key fails the check instead of passing as
        // false.
        QCOMPARE(recordOf(lines.at(0), QStringLiteral("request")).value(QStringLiteral("info")).toObject().value(QStringLiteral("cached")).toBool(true), false);
        reply = recordOf(lines.at(1), QStringLiteral("response")).value(QStringLiteral("info")).toObject().value(QStringLiteral("reply")).toObject();
        // No HTTP status was received, which is written as 0; the default of -1 tells that apart
        // from a missing key.
        QCOMPARE(reply.value(QStringLiteral("status")).toInt(-1), 0);
        QVERIFY(reply.contains(QStringLiteral("error")));
    }

    // Expected body text for each canned answer. A non-text or untyped body is replaced by a
    // summary, and an empty type leaves two spaces in "7 bytes of  data". The token answer is
    // JSON, yet is summarised because of its token keys. Of the large body the first 1048576 bytes
    // are kept: 3145728 - 1048576 = 2097152 elided.
    void bodies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("data");
        QTest::newRow("image") << "/image" << "300 bytes of image/png data";
        QTest::newRow("no content type") << "/untyped" << "7 bytes of  data";
        QTest::newRow("token response") << "/token" << "87 bytes of application/json data";
        QTest::newRow("large JSON") << "/big" << QString::fromUtf8(bigJson.left(1048576) + "...(2097152 bytes elided)");
    }

    void bodies()
    {
        QFETCH(QString, path);
        QFETCH(QString, data);
        const QStringList lines = run(request(_server.url(path), "id-4"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(recordOf(lines.at(1), QStringLiteral("response")).value(QStringLiteral("body")).toObject().value(QStringLiteral("data")).toString(), data);
    }

    void tokenRequestIsSummarised()
    {
        QNetworkRequest r = request(_server.url(QStringLiteral("/token")), "id-5");
        // This type normally has its body written out, as plainPostBodyIsWritten shows; here the
        // refresh_token field is what causes the summary.
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        const QByteArray form = "grant_type=refresh_token&refresh_token=secret-refresh&client_id=pelmordocs";
        const QStringList lines = run(r, QNetworkAccessManager::PostOperation, form);
        QCOMPARE(lines.size(), 2);
        const QJsonObject body = recordOf(lines.at(0), QStringLiteral("request")).value(QStringLiteral("body")).toObject();
        QCOMPARE(body.value(QStringLiteral("length")).toInt(), form.size());
        QCOMPARE(body.value(QStringLiteral("data")).toString(), QStringLiteral("%1 bytes of application/x-www-form-urlencoded data").arg(form.size()));
        // Both lines are searched, because the server answers with tokens of its own that must
        // stay out of the response line as well.
        for (const QString &line : lines) {
            QVERIFY2(!line.contains(QLatin1String("secret")), qPrintable(line));
        }
    }

    void plainPostBodyIsWritten()
    {
        QNetworkRequest r = request(_server.url(QStringLiteral("/ok")), "id-6");
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        // The field codec begins with the same letters as the login field code, so this also shows
        // that a mere prefix does not suppress the body.
        const QStringList lines = run(r, QNetworkAccessManager::PostOperation, "name=value&codec=x");
        QCOMPARE(recordOf(lines.at(0), QStringLiteral("request")).value(QStringLiteral("body")).toObject().value(QStringLiteral("data")).toString(),
            QStringLiteral("name=value&codec=x"));
    }

    // Nothing here calls logRequest: the access manager itself has to produce both lines. The
    // request carries no id either, so the test reads the one found in the record, requires it to
    // be non-empty and expects the same id at the start of both lines.
    void accessManagerLogsEveryReply()
    {
        httpLines.clear();
        AccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(_server.url(QStringLiteral("/ok"))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        delete reply;
        QCOMPARE(httpLines.size(), 2);
        const QString id = recordOf(httpLines.at(0), QStringLiteral("request")).value(QStringLiteral("info")).toObject().value(QStringLiteral("id")).toString();
        QVERIFY(!id.isEmpty());
        QVERIFY2(httpLines.at(0).startsWith(QStringLiteral("REQUEST %1 ").arg(id)), qPrintable(httpLines.at(0)));
        QVERIFY2(httpLines.at(1).startsWith(QStringLiteral("RESPONSE %1 ").arg(id)), qPrintable(httpLines.at(1)));
    }

    // Logging is off while the reply is created and handed to the log, then on again before the
    // event loop lets it finish. That no line appears shows that the choice is made when
    // logRequest is called, not at the finish. Switching back on before the first check that can
    // return early also keeps later tests working.
    void offWhenTheReplyWasCreated()
    {
        ConfigFile().configureHttpLogging(false);
        httpLines.clear();
        QNetworkReply *reply = _nam.get(request(_server.url(QStringLiteral("/ok")), "id-7"));
        HttpLogger::logRequest(reply, QNetworkAccessManager::GetOperation, nullptr);
        ConfigFile().configureHttpLogging(true);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        delete reply;
        QVERIFY(httpLines.isEmpty());
    }

    void unmaskedWhenSwitchedOff()
    {
        // The child finds the variable set and goes straight to the checks below, so it starts no
        // further process. The parent cannot set it for itself, since its other tests expect
        // masked headers.
        if (!qEnvironmentVariableIsSet("VELTARO_HTTPLOGGER_NO_REDACT")) {
            // The switch is read once per process: a child with the variable set runs this test.
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VELTARO_HTTPLOGGER_NO_REDACT"), QString());
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("unmaskedWhenSwitchedOff")});
            QVERIFY(child.waitForFinished(60000));
            // Qt Test returns the number of failed tests as exit code, so 0 means success;
            // otherwise the child's own output becomes the failure message.
            QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
            return;
        }
        QNetworkRequest r = request(_server.url(QStringLiteral("/ok")), "id-8");
        r.setRawHeader("Authorization", "Bearer my-token");
        const QStringList lines = run(r);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(recordOf(lines.at(0), QStringLiteral("request")).value(QStringLiteral("header")).toObject().value(QStringLiteral("authorization")).toString(),
            QStringLiteral("Bearer my-token"));
        QCOMPARE(recordOf(lines.at(1), QStringLiteral("response")).value(QStringLiteral("header")).toObject().value(QStringLiteral("set-cookie")).toString(),
            QStringLiteral("session=s3cr3t; HttpOnly"));
    }

    // Only the exact prefix "Bearer" keeps its name. Any other non-empty authorization value comes
    // out as Basic, so "Negotiate abc" and the lower-case "bearer abc" both give "Basic
    // [redacted]". An empty value stays empty, cookies lose their whole value and other headers
    // pass unchanged. Header names are given in lower case.
    void redactHeaders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("bearer") << "authorization" << "Bearer abc" << "Bearer [redacted]";
        QTest::newRow("basic") << "authorization" << "Basic abc" << "Basic [redacted]";
        QTest::newRow("other scheme") << "authorization" << "Negotiate abc" << "Basic [redacted]";
        QTest::newRow("lower-case bearer") << "authorization" << "bearer abc" << "Basic [redacted]";
        QTest::newRow("empty") << "authorization" << "" << "";
        QTest::newRow("proxy bearer") << "proxy-authorization" << "Bearer abc" << "Bearer [redacted]";
        QTest::newRow("proxy basic") << "proxy-authorization" << "Basic abc" << "Basic [redacted]";
        QTest::newRow("cookie") << "cookie" << "a=b" << "[redacted]";
        QTest::newRow("set-cookie") << "set-cookie" << "a=b" << "[redacted]";
        QTest::newRow("other header") << "accept" << "*/*" << "*/*";
    }

    void redactHeaders()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, written);
        QJsonObject header{{name, value}};
        // The object is changed in place, so the same key is read back afterwards.
        HttpRecord::redactHeaders(header);
        QCOMPARE(header.value(name).toString(), written);
    }

    // Parameters after a semicolon do not matter, but case does: "application/JSON" is not text. A
    // longer name that merely starts with a known type, such as "application/xmlfoo", is rejected
    // too, as is an empty type.
    void textBody_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("text");
        QTest::newRow("text/plain") << "text/plain" << true;
        QTest::newRow("text/html charset") << "text/html; charset=utf-8" << true;
        QTest::newRow("json") << "application/json" << true;
        QTest::newRow("json charset") << "application/json; charset=utf-8" << true;
        QTest::newRow("jrd+json") << "application/jrd+json" << true;
        QTest::newRow("xml") << "application/xml" << true;
        QTest::newRow("form") << "application/x-www-form-urlencoded" << true;
        QTest::newRow("octet-stream") << "application/octet-stream" << false;
        QTest::newRow("capital JSON") << "application/JSON" << false;
        QTest::newRow("xml suffix") << "application/xmlfoo" << false;
        QTest::newRow("none") << "" << false;
    }

    void textBody()
    {
        QFETCH(QString, type);
        QFETCH(bool, text);
        QCOMPARE(HttpRecord::isTextBody(type), text);
    }

    // Detection looks at field names, not at loose text. In a form, "code" counts but "zipcode"
    // and "codec" do not, and the field may come first or later. In JSON the name must be a key,
    // with a space before the colon allowed; the same word as a value does not count. Other types
    // are not examined.
    void loginSecrets_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("secret");
        QTest::newRow("form code") << "application/x-www-form-urlencoded" << "grant_type=authorization_code&code=abc" << true;
        QTest::newRow("form verifier first") << "application/x-www-form-urlencoded" << "code_verifier=abc&x=1" << true;
        QTest::newRow("form client secret") << "application/x-www-form-urlencoded; charset=utf-8" << "client_secret=abc" << true;
        QTest::newRow("form lookalike") << "application/x-www-form-urlencoded" << "zipcode=1&codec=2" << false;
        QTest::newRow("json id token") << "application/json" << "{\"id_token\" : \"abc\"}" << true;
        QTest::newRow("json value only") << "application/json" << "{\"note\":\"access_token\"}" << false;
        QTest::newRow("text is not parsed") << "text/plain" << "access_token=abc" << false;
    }

    void loginSecrets()
    {
        QFETCH(QString, type);
        QFETCH(QString, body);
        QFETCH(bool, secret);
        QCOMPARE(HttpRecord::carriesLoginSecret(type, body), secret);
    }

    void requestVerb_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("verb");
        QTest::newRow("head") << int(QNetworkAccessManager::HeadOperation) << QByteArray("HEAD");
        QTest::newRow("get") << int(QNetworkAccessManager::GetOperation) << QByteArray("GET");
        QTest::newRow("put") << int(QNetworkAccessManager::PutOperation) << QByteArray("PUT");
        QTest::newRow("post") << int(QNetworkAccessManager::PostOperation) << QByteArray("POST");
        QTest::newRow("delete") << int(QNetworkAccessManager::DeleteOperation) << QByteArray("DELETE");
        QTest::newRow("custom") << int(QNetworkAccessManager::CustomOperation) << QByteArray("PATCH");
    }

    void requestVerb()
    {
        QFETCH(int, operation);
        QFETCH(QByteArray, verb);
        QNetworkRequest r;
        // The custom verb is set for every row, so the standard operations also prove that they
        // ignore it; it is used just for CustomOperation.
        r.setAttribute(QNetworkRequest::CustomVerbAttribute, QByteArrayLiteral("PATCH"));
        QCOMPARE(HttpLogger::requestVerb(static_cast<QNetworkAccessManager::Operation>(operation), r), verb);
    }
};

// Written out instead of using a Qt Test main macro because the paths have to be redirected before
// the application and test objects exist. That keeps the run away from the user's real settings.
int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    // Each process gets its own directory, so the child started by unmaskedWhenSwitchedOff does
    // not share settings with its parent. Being declared before the application, it is removed
    // after the test and application objects are gone.
    QTemporaryDir dir;
    PlatformLayer::Registry::setDirectory(dir.filePath(QStringLiteral("registry")));
    ConfigFile::setConfDir(dir.filePath(QStringLiteral("conf")));
    QCoreApplication app(argc, argv);
    // Must come after the application object, since its network manager and server members depend
    // on one; it is also destroyed before it.
    TestHttpLogger test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_httplogger.moc"
