#pragma once

#include "veltarosynclib.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtNetwork/QSslCertificate>

class QNetworkReply;

namespace HVX {

class AbstractCoreJobFactory;

// A lightweight request that ends exactly once with a result value or an error message, then deletes
// itself with its reply on the next turn of the event loop.
class HVX_SYNC_EXPORT CoreJob : public QObject
{
    Q_OBJECT
public:
    CoreJob(QNetworkReply *reply, QObject *parent);

    bool success() const { return _success; }
    const QVariant &result() const { return _result; }
    const QString &errorMessage() const { return _errorMessage; }
    QNetworkReply *reply() const { return _reply; }

Q_SIGNALS:
    void finished();
    void caCertificateAccepted(const QSslCertificate &caCertificate);

protected:
    void setResult(const QVariant &result);
    void setError(const QString &errorMessage);
    // Watches a new reply of the same job (a redirect it follows itself); the previous one goes later.
    void setReply(QNetworkReply *reply);

private:
    friend class AbstractCoreJobFactory;
    bool assertNotFinished() const;

    bool _success = false;
    QVariant _result;
    QString _errorMessage;
    QNetworkReply *_reply;
};

}
