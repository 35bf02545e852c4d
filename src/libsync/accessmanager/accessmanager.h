#pragma once

#include "veltarosynclib.h"

#include <QtCore/QSet>
#include <QtNetwork/QNetworkAccessManager>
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

    explicit AccessManager(QObject *parent = nullptr);

    static QByteArray generateRequestId();
    static void setRequestLogHook(RequestLogHook hook);

    // Whether credentials meant for account may go to url: same scheme, host and port.
    static bool isSameOrigin(const QUrl &url, const QUrl &account);

    CookieJar *veltaroCookieJar() const;

    QSet<QSslCertificate> customTrustedCaCertificates() const { return _customTrustedCaCertificates; }
    void setCustomTrustedCaCertificates(const QSet<QSslCertificate> &certificates);
    void addCustomTrustedCaCertificates(const QList<QSslCertificate> &certificates);

    QList<QSslError> filterSslErrors(const QList<QSslError> &errors) const;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    void ignoreTrustedSslErrors(QNetworkReply *reply, const QList<QSslError> &errors);

    QSet<QSslCertificate> _customTrustedCaCertificates;
};

}
