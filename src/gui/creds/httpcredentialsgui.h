#pragma once

#include "veltaroguilib.h"

#include "creds/httpcredentials.h"
#include "creds/oauth.h"

#include <QtCore/QPointer>

#include <memory>

class QDialog;

namespace HVX {

// The bearer-token credentials of the GUI: when neither the stored nor a refreshed token helps, they ask the
// user to log in again in the browser, behind a "Login required" page of the settings window.
class HVX_GUI_EXPORT HttpCredentialsGui : public HttpCredentials
{
    Q_OBJECT
public:
    // Without tokens: a restored account, whose tokens come from the credential store.
    HttpCredentialsGui();
    // The tokens of a login that just happened.
    HttpCredentialsGui(const QString &accessToken, const QString &refreshToken);
    ~HttpCredentialsGui() override;

    // One login run at a time; a call while one runs does nothing.
    void restartOauth() override;

Q_SIGNALS:
    void oAuthLoginAccepted();
    void oAuthErrorOccurred();

private Q_SLOTS:
    void asyncAuthResult(OAuth::Result result, const QString &accessToken, const QString &refreshToken);

private:
    struct DeleteLater
    {
        void operator()(QObject *object) const { object->deleteLater(); }
    };

    void closeModalWidget();

    std::unique_ptr<OAuth, DeleteLater> _asyncAuth;
    QPointer<QDialog> _modalWidget;
};

}
