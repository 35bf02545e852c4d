/*
 * Runs the test server as a child process and drives it over HTTP. The constructor blocks until
 * the server prints its address or 30 s have passed; a failure leaves an error text and no URL, so
 * a test checks that first. request sends any HTTP request and waits for the reply. The methods
 * that prepare or inspect the server's state go through control, which wraps request for the
 * server's JSON control calls and turns a failed call into an empty object.
 */
#include "support/testserver.h"

#include "support/testutils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslConfiguration>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace HVX::Test {

const QString TestServer::personalSpaceId =
    QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$4c510ada-c86b-4815-8820-42cdf82c3d51");
const QString TestServer::projectSpaceId =
    QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$5f3e2a10-7b7c-4d2e-9f11-3a2b1c0d9e8f");
const QString TestServer::sharesSpaceId =
    QStringLiteral("a0ca6a90-a365-4782-871e-d44447bbc668$a0ca6a90-a365-4782-871e-d44447bbc668");
const QString TestServer::user = QStringLiteral("alice");
const QString TestServer::appToken = QStringLiteral("alice-token");
const QString TestServer::password = QStringLiteral("alice");

namespace {
    constexpr int startTimeoutMs = 30000;
    constexpr int requestTimeoutMs = 120000;
}

QByteArray TestServer::Reply::header(const QByteArray &name) const
{
    // HTTP header names ignore case. The first match wins, and a missing header gives the same
    // empty result as an empty one.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QJsonObject TestServer::Reply::json() const
{
    // A body that is not a JSON object gives an empty object, with no error.
    return QJsonDocument::fromJson(body).object();
}

TestServer::TestServer()
    : TestServer(Options{})
{
}

TestServer::TestServer(const Options &options)
{
    start(options);
}

TestServer::~TestServer()
{
    // This runs before the members are destroyed, so the server has been told to end, and been
    // waited for, before its temporary folder is removed.
    if (_process.state() != QProcess::NotRunning) {
        _process.terminate(); // SIGTERM: the server flushes its side store and exits
        if (!_process.waitForFinished(10000)) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }
}

void TestServer::start(const Options &options)
{
    // Without a given root the data lives in a temporary folder that goes with this object. A
    // given root belongs to the caller and stays.
    if (options.root.isEmpty()) {
        _tempDir = std::make_unique<QTemporaryDir>();
        _root = _tempDir->path() + QStringLiteral("/root");
    } else {
        _root = options.root;
    }
    // Port 0 leaves the choice of a free port to the system, so servers of tests running side by
    // side do not collide. The real port comes from the line read below.
    QStringList args{QStringLiteral("--root"), _root, QStringLiteral("--port"), QStringLiteral("0")};
    if (options.tls)
        args << QStringLiteral("--tls");
    if (!options.configFile.isEmpty())
        args << QStringLiteral("--config") << options.configFile;

    // The server's errors go straight to the test's own error output, which leaves standard output
    // for the address line.
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that is killed (a sanitizer report, a crash, a time-out) runs no destructor: the server must end with
    // it all the same, or it holds the test's output open. Only system calls run here, between fork and exec.
    const pid_t test = ::getpid();
    _process.setChildProcessModifier([test] {
        // The parent may die before prctl takes effect, and no signal would come then; the changed
        // parent id reveals that. The signal is tied to the thread that starts the server, so that
        // thread must live as long as the server is needed.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != test) {
            ::_exit(125);
        }
    });
    _process.start(sourceDir() + QStringLiteral("/test/server/run"), args);

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&_process, &QProcess::readyReadStandardOutput, &loop, [&] {
        // Output may come in pieces, so the wait goes on until a whole line is there.
        if (_process.canReadLine())
            loop.quit();
    });
    QObject::connect(&_process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&_process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    timeout.start(startTimeoutMs);
    // A line that is already there may bring no further signal, and the loop would then wait for
    // the time-out.
    if (!_process.canReadLine())
        loop.exec();
    QObject::disconnect(&_process, nullptr, &loop, nullptr);

    // Empty after a time-out, an early exit or a failed start, which then all end in the error
    // branch.
    const QByteArray line = _process.canReadLine() ? _process.readLine().trimmed() : QByteArray();
    if (!line.startsWith("listening ")) {
        _error = QStringLiteral("the test server did not start: %1 %2").arg(QString::fromUtf8(line), _process.errorString());
        return;
    }
    // Whatever the server prints later is not needed; drop it so that nothing piles up.
    QObject::connect(&_process, &QProcess::readyReadStandardOutput, &_process, [this] { _process.readAllStandardOutput(); });

    // Read after the server has reported its address. If the file cannot be opened the certificate
    // stays null, and request then adds no certificate authority.
    if (options.tls) {
        QFile cert(_root + QStringLiteral("/.state/tls/cert.pem"));
        if (cert.open(QIODevice::ReadOnly))
            _certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    }
    // Cuts off the 10 characters of "listening " and keeps the address behind them.
    _url = QUrl(QString::fromUtf8(line.mid(int(qstrlen("listening ")))));
}

QUrl TestServer::davUrl(const QString &spaceId, const QString &path) const
{
    QUrl u = _url;
    // setPath takes a decoded path and encodes it: "a b/50%.txt" becomes "a%20b/50%25.txt", so a
    // caller must not encode it first. Both arguments go in with one arg call, so a "%1" in a file
    // name is left alone.
    u.setPath(QStringLiteral("/dav/spaces/%1/%2").arg(spaceId, path));
    return u;
}

QString TestServer::spacePath(const QString &spaceFolder) const
{
    // Takes the name of the space's folder below the root, not the space id that davUrl needs.
    return _root + QLatin1Char('/') + spaceFolder;
}

QByteArray TestServer::basicAuthorization(const QString &userName, const QString &token)
{
    // The receiver splits at the first colon, so a user name must not contain one, while a token
    // may.
    return "Basic " + QStringLiteral("%1:%2").arg(userName, token).toUtf8().toBase64();
}

TestServer::Reply TestServer::request(const QByteArray &verb, const QUrl &url, const QByteArray &body, const QMap<QByteArray, QByteArray> &headers)
{
    Reply out;
    QNetworkRequest req(url);
    req.setTransferTimeout(requestTimeoutMs);
    // A redirect comes back as the reply itself, so a test can check its status and Location
    // header.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        req.setRawHeader(it.key(), it.value());
    // The server's certificate is added to the usual authorities for this request alone; the
    // default configuration is left as it was.
    if (!_certificate.isNull()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificate(_certificate);
        req.setSslConfiguration(ssl);
    }
    QNetworkReply *reply = _nam.sendCustomRequest(req, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The nested loop lets timers and slots of this thread run during the wait, so the tested code
    // can act in the middle of a call. It is entered only if the reply is still open, as a
    // finished signal already sent would not come again.
    if (!reply->isFinished())
        loop.exec();
    // 0 when no HTTP response arrived, for example after a refused connection or a time-out.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        out.headers.append(pair);
    // Qt reports HTTP statuses such as 404 as errors too, so a text here does not mean that the
    // server was out of reach.
    if (reply->error() != QNetworkReply::NoError)
        out.errorString = reply->errorString();
    reply->deleteLater();
    return out;
}

QJsonObject TestServer::control(const QByteArray &verb, const QString &call, const QJsonObject &body)
{
    QUrl u = _url;
    // Splits "log?since=5" into the path "/_control/log" and the query "since=5". Left in the
    // path, the question mark would be encoded and become part of the name.
    const qsizetype q = call.indexOf(QLatin1Char('?'));
    u.setPath(QStringLiteral("/_control/") + (q < 0 ? call : call.left(q)));
    if (q >= 0)
        u.setQuery(call.mid(q + 1));
    QMap<QByteArray, QByteArray> headers;
    QByteArray payload;
    // The body is sent with POST only; for other verbs the parameters have to be in the query.
    if (verb == "POST") {
        headers.insert("Content-Type", "application/json");
        payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    const Reply r = request(verb, u, payload, headers);
    // The empty object makes the callers' lookups fall back to false or an empty array, so they
    // need no error handling of their own. The warning is what tells a failed call from an empty
    // answer.
    if (r.status != 200) {
        qWarning("test server control %s %s failed: %d %s", verb.constData(), qPrintable(call), r.status, r.body.constData());
        return {};
    }
    return r.json();
}

bool TestServer::reset(const QMap<QString, QMap<QString, QByteArray>> &spaces)
{
    QJsonObject tree;
    for (auto s = spaces.cbegin(); s != spaces.cend(); ++s) {
        QJsonObject files;
        // JSON cannot hold raw bytes, so contents travel as base64: a space with the file "a.txt"
        // holding "hi" becomes {"a.txt": {"base64": "aGk="}} under the space's name.
        for (auto f = s.value().cbegin(); f != s.value().cend(); ++f)
            files.insert(f.key(), QJsonObject{{QStringLiteral("base64"), QString::fromLatin1(f.value().toBase64())}});
        tree.insert(s.key(), files);
    }
    return control("POST", QStringLiteral("reset"), {{QStringLiteral("spaces"), tree}}).value(QStringLiteral("ok")).toBool();
}

bool TestServer::resetFromDirectory(const QString &directory)
{
    // Made absolute here, so that a relative path counts from the test's current folder and not
    // from the server's.
    return control("POST", QStringLiteral("reset"), {{QStringLiteral("fromDir"), QDir(directory).absolutePath()}})
        .value(QStringLiteral("ok"))
        .toBool();
}

int TestServer::addFault(const QJsonObject &rule)
{
    const QJsonObject r = control("POST", QStringLiteral("faults"), rule);
    // -1 stands for a rule the server did not accept.
    return r.value(QStringLiteral("ok")).toBool() ? r.value(QStringLiteral("id")).toInt() : -1;
}

bool TestServer::clearFaults()
{
    return control("DELETE", QStringLiteral("faults")).value(QStringLiteral("ok")).toBool();
}

QJsonArray TestServer::requestLog(qint64 since)
{
    return control("GET", QStringLiteral("log?since=%1").arg(since)).value(QStringLiteral("entries")).toArray();
}

QUrl TestServer::otherOrigin()
{
    // Asked for once and then remembered. After a failed call the URL stays invalid, so the next
    // use asks again.
    if (!_otherOrigin.isValid()) {
        _otherOrigin = QUrl(control("POST", QStringLiteral("other-origin")).value(QStringLiteral("base")).toString());
    }
    return _otherOrigin;
}

QJsonArray TestServer::requestsAt(const QUrl &origin)
{
    QJsonArray out;
    for (const auto &entry : requestLog()) {
        // The port alone tells the origins apart, so the URL must name it: QUrl gives -1 for a
        // missing port, even where the scheme has a default.
        if (entry.toObject().value(QStringLiteral("port")).toInt() == origin.port()) {
            out.append(entry);
        }
    }
    return out;
}

bool TestServer::clearRequestLog()
{
    return control("DELETE", QStringLiteral("log")).value(QStringLiteral("ok")).toBool();
}

QJsonObject TestServer::putRemoteFile(const QString &space, const QString &path, const QByteArray &content, std::optional<qint64> mtime)
{
    QJsonObject body{{QStringLiteral("space"), space}, {QStringLiteral("path"), path},
        {QStringLiteral("base64"), QString::fromLatin1(content.toBase64())}};
    // Without a time the field is left out altogether, which differs from sending 0.
    if (mtime)
        body.insert(QStringLiteral("mtime"), *mtime);
    return control("POST", QStringLiteral("file"), body);
}

QJsonObject TestServer::makeRemoteFolder(const QString &space, const QString &path)
{
    // Creating, moving and deleting share the "file" call with putRemoteFile; the extra key, here
    // "mkdir", says which is meant.
    return control("POST", QStringLiteral("file"), {{QStringLiteral("space"), space}, {QStringLiteral("path"), path}, {QStringLiteral("mkdir"), true}});
}

QJsonObject TestServer::moveRemote(const QString &space, const QString &from, const QString &to)
{
    return control("POST", QStringLiteral("file"), {{QStringLiteral("space"), space}, {QStringLiteral("path"), from}, {QStringLiteral("moveTo"), to}});
}

bool TestServer::deleteRemote(const QString &space, const QString &path)
{
    // A POST even for deleting, as control would drop the body of a DELETE.
    return control("POST", QStringLiteral("file"), {{QStringLiteral("space"), space}, {QStringLiteral("path"), path}, {QStringLiteral("delete"), true}})
        .value(QStringLiteral("ok"))
        .toBool();
}

QJsonObject TestServer::metadata(const QString &space, const QString &path)
{
    // Encoded because a name may hold characters that mean something in a query: "a&b" has to go
    // as "a%26b" or it would end at the "&". Both values must go in with one arg call, since a
    // second call would take a "%20" from the first value for a place marker.
    return control("GET", QStringLiteral("meta?space=%1&path=%2")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(space)), QString::fromLatin1(QUrl::toPercentEncoding(path))));
}

bool TestServer::setPermissions(const QString &space, const QString &path, const QString &permissions)
{
    return control("POST", QStringLiteral("permissions"),
        {{QStringLiteral("space"), space}, {QStringLiteral("path"), path}, {QStringLiteral("permissions"), permissions}})
        .value(QStringLiteral("ok"))
        .toBool();
}

bool TestServer::setLocked(const QString &space, const QString &path, bool locked)
{
    return control("POST", QStringLiteral("lock"), {{QStringLiteral("space"), space}, {QStringLiteral("path"), path}, {QStringLiteral("locked"), locked}})
        .value(QStringLiteral("ok"))
        .toBool();
}

bool TestServer::setQuota(const QString &space, qint64 bytes)
{
    return control("POST", QStringLiteral("quota"), {{QStringLiteral("space"), space}, {QStringLiteral("quota"), bytes}})
        .value(QStringLiteral("ok"))
        .toBool();
}

bool TestServer::configure(const QJsonObject &overrides)
{
    return control("POST", QStringLiteral("config"), overrides).value(QStringLiteral("ok")).toBool();
}

QJsonObject TestServer::issueTokens(const QString &userName)
{
    // Gives the server's whole answer, which is empty if the call failed.
    return control("POST", QStringLiteral("tokens"), {{QStringLiteral("user"), userName}});
}

bool TestServer::addNotification(const QString &subject, const QString &message, const QString &userName)
{
    return control("POST", QStringLiteral("notifications"),
        {{QStringLiteral("user"), userName}, {QStringLiteral("subject"), subject}, {QStringLiteral("message"), message}})
        .value(QStringLiteral("ok"))
        .toBool();
}

QJsonArray TestServer::notifications(const QString &userName)
{
    // The name goes into the query as it is, so it has to be a plain one such as "alice".
    return control("GET", QStringLiteral("notifications?user=%1").arg(userName)).value(QStringLiteral("notifications")).toArray();
}

bool TestServer::setOrdivo(const QJsonObject &settings)
{
    return control("POST", QStringLiteral("ordivo"), settings).value(QStringLiteral("ok")).toBool();
}

QJsonObject TestServer::setOrdivoEntry(const QJsonObject &entry)
{
    // The slash stays a path separator in control, so this reaches "/_control/ordivo/entry", a
    // call apart from the settings above.
    return control("POST", QStringLiteral("ordivo/entry"), entry);
}

QJsonObject TestServer::ordivo()
{
    return control("GET", QStringLiteral("ordivo"));
}

}
