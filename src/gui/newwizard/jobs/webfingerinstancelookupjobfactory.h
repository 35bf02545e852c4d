#pragma once

#include "veltaroguilib.h"

#include "abstractcorejob/abstractcorejobfactory.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace HVX::Wizard::Jobs {

// Asks the server by WebFinger which server instances belong to the logged-in user. The job's result is the
// list of instance URLs (QList<QUrl>), possibly empty. The token goes to the server only, and the job names no
// instance that the token and the account could not safely go to: a reply naming one elsewhere fails the job.
class HVX_GUI_EXPORT WebFingerInstanceLookupJobFactory : public AbstractCoreJobFactory
{
public:
    WebFingerInstanceLookupJobFactory(QNetworkAccessManager *nam, const QString &accessToken);
    ~WebFingerInstanceLookupJobFactory() override;

    CoreJob *startJob(const QUrl &url, QObject *parent) override;

    // Whether an instance may stand in for the server the user logged in to: on its host and over https, or over
    // the scheme of the login itself; on the login's port unless the instance upgrades http to https.
    static bool isAcceptableInstance(const QUrl &instance, const QUrl &loginUrl);

private:
    QString _authorizationHeaderValue;
};

}
