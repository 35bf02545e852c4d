#include "oauthtestsupport.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslConfiguration>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace HVX::Test {

void trustCertificate(const QSslCertificate &certificate)
{
    auto configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

ScriptedBrowser::ScriptedBrowser()
{
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

ScriptedBrowser::~ScriptedBrowser()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

QByteArray ScriptedBrowser::requestFor(const QUrl &url)
{
    const QByteArray path = url.path(QUrl::FullyEncoded).isEmpty() ? QByteArray("/") : url.path(QUrl::FullyEncoded).toUtf8();
    const QByteArray query = url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toUtf8() : QByteArray();
    return "GET " + path + query + " HTTP/1.1\r\nHost: " + url.authority().toUtf8() + "\r\nUser-Agent: scripted\r\nAccept: text/html\r\n\r\n";
}

void ScriptedBrowser::openUrl(const QUrl &url)
{
    _opened.append(url);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    visit(_nam.get(request));
}

void ScriptedBrowser::visit(QNetworkReply *reply)
{
    connect(reply, &QNetworkReply::finished, this, [reply, this] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) {
            const QUrl location = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
            if (location.scheme() == QLatin1String("http") && location.host() == QLatin1String("127.0.0.1")) {
                _redirect = location;
                Q_EMIT redirectReached(location);
                if (deliverRedirect) {
                    _loopbackReply = loopbackExchange(static_cast<quint16>(location.port()), {requestFor(location)});
                    Q_EMIT loopbackAnswered(_loopbackReply);
                }
                return;
            }
            QNetworkRequest next(location);
            next.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
            visit(_nam.get(next));
            return;
        }
        const QString html = QString::fromUtf8(reply->readAll());
        static const QRegularExpression form(QStringLiteral("<form method=\"post\" action=\"([^\"]+)\""));
        const auto match = form.match(html);
        if (status != 200 || !match.hasMatch()) {
            Q_EMIT failed(QStringLiteral("unexpected page %1 %2: %3").arg(status).arg(reply->url().toString(), html.left(500)));
            return;
        }
        const QString action = match.captured(1);
        QUrlQuery fields;
        if (action.endsWith(QLatin1String("/login"))) {
            fields.addQueryItem(QStringLiteral("login"), user);
            fields.addQueryItem(QStringLiteral("password"), password);
        }
        QNetworkRequest post(reply->url().resolved(QUrl(action)));
        post.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        visit(_nam.post(post, fields.toString(QUrl::FullyEncoded).toUtf8()));
    });
}

bool LoopbackClient::connectTo(quint16 port)
{
    connect(&_socket, &QTcpSocket::readyRead, this, [this] { _received += _socket.readAll(); });
    connect(&_socket, &QTcpSocket::disconnected, this, [this] {
        _received += _socket.readAll();
        _closed = true;
    });
    QSignalSpy connected(&_socket, &QTcpSocket::connected);
    _socket.connectToHost(QHostAddress::LocalHost, port);
    return connected.wait(20000);
}

void LoopbackClient::send(const QByteArray &bytes)
{
    _socket.write(bytes);
    _socket.flush();
}

QByteArray LoopbackClient::waitForClose()
{
    if (!QTest::qWaitFor([this] { return _closed; }, 20000)) {
        QTest::qFail("the loopback connection was not closed", __FILE__, __LINE__);
    }
    return _received;
}

QByteArray loopbackExchange(quint16 port, const QList<QByteArray> &chunks)
{
    LoopbackClient client;
    if (!client.connectTo(port)) {
        return {};
    }
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (i > 0) {
            // Gives the listener a chance to see the earlier part on its own.
            QTest::qWait(100);
        }
        client.send(chunks.at(i));
    }
    return client.waitForClose();
}

QByteArray expectedLoopbackReply(const QString &status, const QString &title, const QString &content, const QStringList &extraHeaders)
{
    QFile templateFile(QStringLiteral(":/client/resources/oauth/oauth.html.in"));
    QFile logo(QStringLiteral(":/client/Veltaro/theme/universal/wizard_logo.svg"));
    if (!templateFile.open(QFile::ReadOnly) || !logo.open(QFile::ReadOnly)) {
        return "missing resources";
    }
    QString page = QString::fromUtf8(templateFile.readAll());
    page.replace(QLatin1String("@{TITLE}"), title)
        .replace(QLatin1String("@{BACKGROUND_COLOR}"), QLatin1String("#123d22"))
        .replace(QLatin1String("@{FONT_COLOR}"), QLatin1String("#ffffff"))
        .replace(QLatin1String("@{ICON}"), QString::fromLatin1(logo.readAll().toBase64()))
        .replace(QLatin1String("@{CONTENT}"), content.isEmpty() ? title : content);
    const QByteArray body = page.toUtf8();
    QByteArray head = "HTTP/1.1 " + status.toUtf8() + "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n";
    for (const auto &line : extraHeaders) {
        head += line.toUtf8() + "\r\n";
    }
    return head + "\r\n" + body;
}

QList<RecordingAccessManager::Record> RecordingAccessManager::recordsTo(const QString &path) const
{
    QList<Record> out;
    for (const auto &record : records) {
        if (record.request.url().path() == path) {
            out.append(record);
        }
    }
    return out;
}

QNetworkReply *RecordingAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    records.append({op, request, outgoingData ? outgoingData->peek(outgoingData->size()) : QByteArray()});
    Q_EMIT requestCreated(request.url());
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}

}
