#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QSslCertificate>

#include <memory>
#include <optional>

namespace HVX::Test {

// The project's test server (test/server/run) on a free loopback port, for the time this object lives, and never
// longer than the process that made it (from its main thread). Control calls block on a local event loop and are
// meant for the test's own thread.
class TestServer
{
public:
    struct Options
    {
        bool tls = false;
        // JSON configuration of the server; empty: the default user "alice" and her spaces.
        QString configFile;
        // Root folder (one folder per space); empty: a temporary folder removed afterwards.
        QString root;
    };

    struct Reply
    {
        int status = 0;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        QString errorString;
        // The value of a response header, matched without regard to case; empty when absent.
        QByteArray header(const QByteArray &name) const;
        QJsonObject json() const;
    };

    // The ids of the default spaces, and the default user's credentials.
    static const QString personalSpaceId;
    static const QString projectSpaceId;
    static const QString sharesSpaceId;
    static const QString user;
    static const QString appToken;
    static const QString password;

    TestServer();
    explicit TestServer(const Options &options);
    ~TestServer();

    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    bool isRunning() const { return _url.isValid(); }
    qint64 processId() const { return _process.processId(); }
    QString errorString() const { return _error; }

    // The base URL, ending in "/".
    QUrl url() const { return _url; }
    // The WebDAV URL of a space, ending in "/", with an optional path below it.
    QUrl davUrl(const QString &spaceId, const QString &path = {}) const;
    QString rootPath() const { return _root; }
    // The plain folder of a space ("alice", "project" or "shares" by default).
    QString spacePath(const QString &spaceFolder) const;
    // The value of an Authorization header for HTTP Basic with the default user's app token.
    static QByteArray basicAuthorization(const QString &userName = user, const QString &token = appToken);
    // The self-signed certificate of a TLS server; null otherwise.
    QSslCertificate certificate() const { return _certificate; }

    // One HTTP request to the server, answered synchronously; the TLS certificate is trusted.
    Reply request(const QByteArray &verb, const QUrl &url, const QByteArray &body = {},
        const QMap<QByteArray, QByteArray> &headers = {});

    // The control interface. Spaces are named by folder or id; paths are relative to the space root.
    QJsonObject control(const QByteArray &verb, const QString &call, const QJsonObject &body = {});
    // Replaces every space's content: a map from space folder to a map from path to text content
    // (a path ending in "/" makes a folder).
    [[nodiscard]] bool reset(const QMap<QString, QMap<QString, QByteArray>> &spaces = {});
    [[nodiscard]] bool resetFromDirectory(const QString &directory);
    // Adds a fault rule (see test/server/README.md); returns its id, or -1.
    [[nodiscard]] int addFault(const QJsonObject &rule);
    [[nodiscard]] bool clearFaults();
    // The requests logged after the one numbered since, oldest first.
    QJsonArray requestLog(qint64 since = 0);
    // A second listener of the same server on another port, started on first use: another origin, for what
    // a client sends where a reply points elsewhere. Empty when it cannot be started.
    QUrl otherOrigin();
    // The logged requests that reached the listener of origin (url or otherOrigin), oldest first.
    QJsonArray requestsAt(const QUrl &origin);
    [[nodiscard]] bool clearRequestLog();
    // Changes on the server as another device would make them; return the entry's id and ETag.
    QJsonObject putRemoteFile(const QString &space, const QString &path, const QByteArray &content, std::optional<qint64> mtime = {});
    QJsonObject makeRemoteFolder(const QString &space, const QString &path);
    QJsonObject moveRemote(const QString &space, const QString &from, const QString &to);
    [[nodiscard]] bool deleteRemote(const QString &space, const QString &path);
    // File id, ETag, size, mtime, permissions and checksums of an entry; empty when it does not exist.
    QJsonObject metadata(const QString &space, const QString &path);
    [[nodiscard]] bool setPermissions(const QString &space, const QString &path, const QString &permissions);
    [[nodiscard]] bool setLocked(const QString &space, const QString &path, bool locked);
    [[nodiscard]] bool setQuota(const QString &space, qint64 bytes);
    // Merges server configuration (capabilities, status, oidc, ...) as a --config file would.
    [[nodiscard]] bool configure(const QJsonObject &overrides);
    // An access and a refresh token for a user, issued without the browser login.
    QJsonObject issueTokens(const QString &userName = user);
    [[nodiscard]] bool addNotification(const QString &subject, const QString &message, const QString &userName = user);
    // The user's notifications as the server keeps them.
    QJsonArray notifications(const QString &userName = user);
    // Ordivo: switches it on or off and changes a user's rights ("enabled", "user", "can_plan",
    // "can_manage_folders"); makes or changes an entry ("space", "kind", "name", "access", ...) and returns it;
    // and the whole Ordivo state.
    [[nodiscard]] bool setOrdivo(const QJsonObject &settings);
    QJsonObject setOrdivoEntry(const QJsonObject &entry);
    QJsonObject ordivo();

private:
    void start(const Options &options);

    std::unique_ptr<QTemporaryDir> _tempDir;
    QString _root;
    QProcess _process;
    QUrl _url;
    QUrl _otherOrigin;
    QString _error;
    QSslCertificate _certificate;
    QNetworkAccessManager _nam;
};

}
