#pragma once

#include "creds/qmlcredentials.h"

#include <QtCore/QPointer>

namespace HVX {

class OAuth;

// The sign-in page of one OAuth login run: ready once the run has its authorisation link, invalid once the run is
// gone.
class HVX_GUI_EXPORT QmlOAuthCredentials : public QmlCredentials
{
    Q_OBJECT
    Q_PROPERTY(bool isValid READ isValid NOTIFY readyChanged)
    QML_ELEMENT
    QML_UNCREATABLE("Only created by the program")
public:
    QmlOAuthCredentials(OAuth *oauth, const QUrl &host, const QString &displayName, QObject *parent);

    bool ready() const override { return isValid() && _ready; }
    bool isValid() const { return !_oauth.isNull(); }

    Q_INVOKABLE void copyAuthenticationUrlToClipboard();
    Q_INVOKABLE void openAuthenticationUrlInBrowser();

Q_SIGNALS:
    void requestRestart();

private:
    QPointer<OAuth> _oauth;
    bool _ready = false;
};

}
