#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QTcpSocket>

namespace HVX::Test {

// Trusts the test server's self-signed certificate in every access manager of the process.
void trustCertificate(const QSslCertificate &certificate);

// Plays the system browser for QDesktopServices::openUrl: follows the provider's redirects with cookies, fills
// the login form and allows the consent, and stops at the redirect to the loopback listener, which it delivers
// (unless told not to) as a real HTTP request.
class ScriptedBrowser : public QObject
{
    Q_OBJECT
public:
    ScriptedBrowser();
    ~ScriptedBrowser() override;

    QString user = QStringLiteral("alice");
    QString password = QStringLiteral("alice");
    bool deliverRedirect = true;

    QList<QUrl> opened() const { return _opened; }
    QUrl redirect() const { return _redirect; }
    QByteArray loopbackReply() const { return _loopbackReply; }

    // The request line and headers a browser sends for a URL on the loopback listener.
    static QByteArray requestFor(const QUrl &url);

public Q_SLOTS:
    void openUrl(const QUrl &url);

Q_SIGNALS:
    void redirectReached(const QUrl &url);
    void loopbackAnswered(const QByteArray &reply);
    void failed(const QString &reason);

private:
    void visit(QNetworkReply *reply);

    QNetworkAccessManager _nam;
    QList<QUrl> _opened;
    QUrl _redirect;
    QByteArray _loopbackReply;
};

// One connection to the loopback listener, driven step by step.
class LoopbackClient : public QObject
{
    Q_OBJECT
public:
    bool connectTo(quint16 port);
    void send(const QByteArray &bytes);
    // Everything the listener answered until it closed the connection.
    QByteArray waitForClose();
    bool isClosed() const { return _closed; }

private:
    QTcpSocket _socket;
    QByteArray _received;
    bool _closed = false;
};

// Sends one request on a new connection and returns the answer.
QByteArray loopbackExchange(quint16 port, const QList<QByteArray> &chunks);

// The reply the login's listener must give: status line, the fixed headers, extra header lines, the result page.
QByteArray expectedLoopbackReply(const QString &status, const QString &title, const QString &content, const QStringList &extraHeaders = {});

// Remembers every request and its body.
class RecordingAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    struct Record
    {
        Operation operation;
        QNetworkRequest request;
        QByteArray body;
    };
    QList<Record> records;

    QList<Record> recordsTo(const QString &path) const;

Q_SIGNALS:
    void requestCreated(const QUrl &url);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};

}
