#include "creds/oauthhelpers.h"

#include "abstractnetworkjob/abstractnetworkjob.h"
#include "creds/credentialjob.h"
#include "creds/httpcredentials.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QUrl>

using namespace std::chrono_literals;

namespace {
Q_LOGGING_CATEGORY(lcOauthHelpers, "sync.credentials.oauth", QtInfoMsg)
}

namespace HVX {

QNetworkRequest oidcRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(HttpCredentials::DontAddCredentialsAttribute, true);
    request.setTransferTimeout(static_cast<int>(std::min<std::chrono::milliseconds>(AbstractNetworkJob::httpTimeout, 30000ms).count()));
    return request;
}

QVariant getRequiredField(const QVariantMap &map, const QString &key, QString &errorString)
{
    const auto it = map.constFind(key);
    if (it == map.cend()) {
        errorString += QStringLiteral("\tError: Missing field %1\n").arg(key);
        return {};
    }
    return *it;
}

void logCredentialsJobResult(const CredentialJob *job)
{
    qCDebug(lcOauthHelpers) << "credentials job has finished";
    if (!job->data().isValid()) {
        qCInfo(lcOauthHelpers) << "Failed to read client id" << job->errorString();
    }
}

QString percentEncoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}
