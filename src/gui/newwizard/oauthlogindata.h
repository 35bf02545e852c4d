#pragma once

#include "veltaroguilib.h"

#include "creds/idtoken.h"
#include "networkjobs/fetchuserinfojob/fetchuserinfojobfactory.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

class QNetworkAccessManager;

namespace HVX {
class HttpCredentialsGui;
}

namespace HVX::Wizard {

// What a successful browser login of the wizard returned.
class HVX_GUI_EXPORT OAuthLoginData
{
public:
    QString accessToken;
    QString refreshToken;
    QVariantMap dynamicRegistrationData;
    IdToken idToken;

    // New credentials of the GUI holding both tokens; the caller owns them.
    HttpCredentialsGui *makeCredentials() const;
    FetchUserInfoJobFactory makeFetchUserInfoJobFactory(QNetworkAccessManager *nam) const;
};

}
