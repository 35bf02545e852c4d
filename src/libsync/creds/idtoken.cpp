/*
 * Reads single claims from the JSON object of an ID token, without checking them.
 */
#include "creds/idtoken.h"

#include <QtCore/QJsonArray>

namespace {
// A claim of another type than a string reads as a null string.
QString stringClaim(const QJsonObject &claims, QLatin1String name)
{
    const auto value = claims.value(name);
    return value.isString() ? value.toString() : QString();
}
}

namespace HVX {

IdToken::IdToken(const QJsonObject &claims)
    : _claims(claims)
{
}

// The claim may be one string or an array, and both come back as a list: "app" becomes ["app"]. A
// missing claim yields a list holding one null string.
QVariantList IdToken::aud() const
{
    const auto value = _claims.value(QLatin1String("aud"));
    if (value.isArray()) {
        return value.toArray().toVariantList();
    }
    return {stringClaim(_claims, QLatin1String("aud"))};
}

QString IdToken::sub() const
{
    return stringClaim(_claims, QLatin1String("sub"));
}

QString IdToken::name() const
{
    return stringClaim(_claims, QLatin1String("name"));
}

QString IdToken::preferredUsername() const
{
    return stringClaim(_claims, QLatin1String("preferred_username"));
}

}
