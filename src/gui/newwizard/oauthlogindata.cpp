/*
 * Hands the tokens of a finished login to the objects that use them; fetching user info needs only
 * the access token.
 */
#include "newwizard/oauthlogindata.h"

#include "creds/httpcredentialsgui.h"

namespace HVX::Wizard {

HttpCredentialsGui *OAuthLoginData::makeCredentials() const
{
    return new HttpCredentialsGui(accessToken, refreshToken);
}

FetchUserInfoJobFactory OAuthLoginData::makeFetchUserInfoJobFactory(QNetworkAccessManager *nam) const
{
    return FetchUserInfoJobFactory::fromOAuth2Credentials(nam, accessToken);
}

}
