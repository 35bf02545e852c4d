#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtNetwork/QNetworkRequest>

namespace HVX {

class CredentialJob;

// A request of the login's own: no bearer token, and a transfer time-out of at most 30 seconds.
QNetworkRequest oidcRequest(const QUrl &url);

// The value of a required field; a missing one adds a line to errorString and yields an invalid value.
QVariant getRequiredField(const QVariantMap &map, const QString &key, QString &errorString);

void logCredentialsJobResult(const CredentialJob *job);

// A value put into a query with everything but the unreserved characters percent-encoded (a space is %20).
QString percentEncoded(const QString &value);

}
