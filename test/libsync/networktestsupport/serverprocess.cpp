/*
 * Starts the test server as a child process and steers it through HTTP calls under _control/.
 * start() must succeed first, because it learns the base URL that the other calls build on. Each
 * control call blocks in its own event loop until the reply has finished.
 */
#include "serverprocess.h"

#include <QtCore/QEventLoop>
#include <QtCore/QJsonDocument>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace HVX::Test {

const QString ServerProcess::alicePersonalSpace =
    QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$4c510ada-c86b-4815-8820-42cdf82c3d51");

ServerProcess::ServerProcess() = default;

ServerProcess::~ServerProcess()
{
    // _root is deleted after this body, so the server gets up to five seconds to exit before its
    // folder goes.
    if (_process.state() != QProcess::NotRunning) {
        _process.terminate();
        _process.waitForFinished(5000);
    }
}

bool ServerProcess::start()
{
    _process.setProgram(QStringLiteral(HVX_TEST_SERVER_RUN));
    // Port 0 lets the system choose a free port; the server reports which one in its first line of
    // output.
    _process.setArguments({QStringLiteral("--root"), _root.path(), QStringLiteral("--port"), QStringLiteral("0")});
    _process.setProcessChannelMode(QProcess::SeparateChannels);
    _process.start();
    if (!_process.waitForStarted(10000)) {
        return false;
    }
    QByteArray out;
    // The line may arrive in pieces, so output is gathered until a newline is there.
    while (!out.contains('\n')) {
        if (!_process.waitForReadyRead(20000)) {
            return false;
        }
        out += _process.readAllStandardOutput();
    }
    const auto line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("listening ")) {
        return false;
    }
    // "listening " has 10 characters, so the rest of the line is the URL.
    _base = QUrl(QString::fromUtf8(line.mid(10)));
    return _base.isValid();
}

QJsonObject ServerProcess::call(const QByteArray &verb, const QString &route, const QJsonObject &body)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url(QStringLiteral("_control/") + route));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    auto *reply = nam.sendCustomRequest(request, verb, QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // A failed request or a reply that is no JSON object gives an empty object; addFault then
    // returns 0 and log() an empty array.
    const auto result = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return result;
}

void ServerProcess::reset()
{
    call("POST", QStringLiteral("reset"));
}

int ServerProcess::addFault(const QJsonObject &rule)
{
    return call("POST", QStringLiteral("faults"), rule).value(QStringLiteral("id")).toInt();
}

QJsonArray ServerProcess::log()
{
    return call("GET", QStringLiteral("log")).value(QStringLiteral("entries")).toArray();
}

QJsonArray ServerProcess::requestsTo(const QString &path)
{
    QJsonArray result;
    const auto entries = log();
    for (const auto &entry : entries) {
        const QString requestUrl = entry.toObject().value(QStringLiteral("url")).toString();
        if (requestUrl.section(QLatin1Char('?'), 0, 0) == path) {
            result.append(entry);
        }
    }
    return result;
}

}
