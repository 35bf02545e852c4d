#pragma once

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

class QNetworkAccessManager;

namespace HVX {

// OpenID Connect dynamic client registration, or the reuse of a stored registration. Deletes itself after its
// one signal.
class RegisterClientJob : public QObject
{
    Q_OBJECT
public:
    RegisterClientJob(QNetworkAccessManager *networkAccessManager, const QVariantMap &dynamicRegistrationData, const QUrl &registrationEndpoint,
        QObject *parent);

    void start();

Q_SIGNALS:
    void finished(const QString &clientId, const QString &clientSecret, const QVariantMap &dynamicRegistrationData);
    void errorOccured(const QString &error);

private:
    void registerClientOnline();
    void useRegistration(const QVariantMap &registration);

    QNetworkAccessManager *_networkAccessManager;
    QVariantMap _dynamicRegistrationData;
    QUrl _registrationEndpoint;
};

}
