#pragma once

#include "veltarosynclib.h"

#include <QtCore/QSet>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslError>

namespace HVX {

class CookieJar;

// The network access manager of the system: stamps every request with the same headers and attributes and
// trusts the extra CA certificates that the user approved.
class HVX_SYNC_EXPORT AccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    // Receives every new reply; the HTTP request log by default.
    using RequestLogHook = void (*)(QNetworkReply *reply, Operation operation, QIODevice *outgoingData);

    // A request with this attribute set to true leaves without the credentials of the account.
    static constexpr QNetworkRequest::Attribute DontAddCredentialsAttribute = QNetworkRequest::User;

    explicit AccessManager(QObject *parent = nullptr);

    static QByteArray generateRequestId();
    static void setRequestLogHook(RequestLogHook hook);

    // Whether credentials meant for account may go to url: same scheme, host and port.
    static bool isSameOrigin(const QUrl &url, const QUrl &account);
    // Whether a request may carry the credentials of the account at accountUrl: it does not opt out and it
    // goes to the account's own origin. A server can name any URL (a redirect, an upload location, a WebDAV
    // URL in a listing); the credentials must not follow it elsewhere.
    static bool mayCarryCredentials(const QNetworkRequest &request, const QUrl &accountUrl);

    CookieJar *veltaroCookieJar() const;

    QSet<QSslCertificate> customTrustedCaCertificates() const { return _customTrustedCaCertificates; }
    void setCustomTrustedCaCertificates(const QSet<QSslCertificate> &certificates);
    void addCustomTrustedCaCertificates(const QList<QSslCertificate> &certificates);

    QList<QSslError> filterSslErrors(const QList<QSslError> &errors) const;

protected:
    // Sets "Authorization" to value, replacing what the caller set, when mayCarryCredentials allows it.
    // Every access manager that adds credentials does so through this.
    void addAuthorization(QNetworkRequest &request, const QByteArray &value, const QUrl &accountUrl) const;

    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    void ignoreTrustedSslErrors(QNetworkReply *reply, const QList<QSslError> &errors);

    QSet<QSslCertificate> _customTrustedCaCertificates;
};

}
