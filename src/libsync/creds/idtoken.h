#pragma once

#include "veltarosynclib.h"

#include <QtCore/QJsonObject>
#include <QtCore/QVariantList>

namespace HVX {

// The claims of an OpenID Connect ID token that the client reads; the token itself is not kept.
class HVX_SYNC_EXPORT IdToken
{
public:
    IdToken() = default;
    explicit IdToken(const QJsonObject &claims);

    bool isValid() const { return !_claims.isEmpty(); }
    QVariantList aud() const;
    QString sub() const;
    QString name() const;
    QString preferredUsername() const;
    QJsonObject claims() const { return _claims; }

private:
    QJsonObject _claims;
};

}
