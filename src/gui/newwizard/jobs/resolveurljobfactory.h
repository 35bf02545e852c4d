#pragma once

#include "veltaroguilib.h"

#include "abstractcorejob/abstractcorejobfactory.h"

#include <QtCore/QList>

class QNetworkReply;
class QNetworkRequest;
class QSslError;

namespace HVX::Wizard::Jobs {

// Finds the URL that really serves the client: fetches "status.php" below the typed URL, lets the network layer
// follow redirects that are no less safe, accepts an https URL on the same host silently and asks the user
// about any other, and asks whether to trust a certificate with TLS errors. The job's result is the URL.
class HVX_GUI_EXPORT ResolveUrlJobFactory : public AbstractCoreJobFactory
{
public:
    using AbstractCoreJobFactory::AbstractCoreJobFactory;

    CoreJob *startJob(const QUrl &url, QObject *parent) override;

private:
    // Everything after startJob travels with the reply's connections: the factory may be gone by then.
    static void replyFinished(QNetworkReply *reply, const QUrl &url, CoreJob *job);
    static void askAboutRedirect(const QUrl &url, const QUrl &newUrl, CoreJob *job);
    static void sslErrors(QNetworkReply *reply, const QList<QSslError> &errors, const QUrl &url, CoreJob *job, QNetworkAccessManager *nam,
        const QNetworkRequest &request);
};

}
