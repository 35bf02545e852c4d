/*
 * Turns the signals of an OAuth run into readyChanged for the page; copying and opening the link
 * do nothing once the run is gone.
 */
#include "creds/qmloauthcredentials.h"

#include "creds/oauth.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace HVX {

QmlOAuthCredentials::QmlOAuthCredentials(OAuth *oauth, const QUrl &host, const QString &displayName, QObject *parent)
    : QmlCredentials(host, displayName, parent)
    , _oauth(oauth)
{
    connect(oauth, &OAuth::authorisationLinkChanged, this, [this] {
        _ready = true;
        Q_EMIT readyChanged();
    });
    // QPointer is already cleared when destroyed is emitted, so listeners read isValid() as false.
    connect(oauth, &QObject::destroyed, this, &QmlCredentials::readyChanged);
}

void QmlOAuthCredentials::copyAuthenticationUrlToClipboard()
{
    if (_oauth) {
        QGuiApplication::clipboard()->setText(_oauth->authorisationLink().toString(QUrl::FullyEncoded));
    }
}

void QmlOAuthCredentials::openAuthenticationUrlInBrowser()
{
    if (_oauth) {
        _oauth->openBrowser();
    }
}

}
