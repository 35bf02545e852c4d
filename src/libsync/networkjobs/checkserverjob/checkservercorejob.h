#pragma once

#include "abstractcorejob/corejob.h"

#include <QtCore/QUrl>
#include <QtNetwork/QNetworkRequest>

class QNetworkAccessManager;

namespace HVX {

// The probe of one server. It follows redirects itself, one new request per hop, so that each hop passes
// the access manager again, which adds credentials only for the account's own host.
class CheckServerCoreJob : public CoreJob
{
    Q_OBJECT
public:
    CheckServerCoreJob(QNetworkAccessManager *nam, const QNetworkRequest &request, const QUrl &serverUrl, int maxRedirects, QObject *parent);

private:
    void watch(QNetworkReply *reply);
    void slotFinished();
    // Sends the next hop; false when the redirect is not followed.
    bool followRedirect(QNetworkReply *reply);
    void evaluate(QNetworkReply *reply);

    QNetworkAccessManager *_nam;
    QNetworkRequest _request;
    QUrl _serverUrl;
    int _redirectsLeft;
    bool _onlyPermanentRedirects = true;
    bool _tooManyRedirects = false;
};

}
