#pragma once

#include "abstractcorejob/abstractcorejobfactory.h"

#include <QtCore/QString>

namespace HVX {

// Asks the OCS user endpoint who the user is; the job's result is a FetchUserInfoResult.
class HVX_SYNC_EXPORT FetchUserInfoJobFactory : public AbstractCoreJobFactory
{
public:
    static FetchUserInfoJobFactory fromBasicAuthCredentials(QNetworkAccessManager *nam, const QString &userName, const QString &password);
    static FetchUserInfoJobFactory fromOAuth2Credentials(QNetworkAccessManager *nam, const QString &accessToken);

    CoreJob *startJob(const QUrl &url, QObject *parent) override;

private:
    FetchUserInfoJobFactory(QNetworkAccessManager *nam, const QString &authorizationHeader);

    QString _authorizationHeader;
};

}
