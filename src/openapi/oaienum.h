#pragma once

#include "veltarosynclib.h"

#include <QtCore/QJsonValue>
#include <QtCore/QString>

namespace OpenAPI {

// Base of the generated string enumerations: holds the text as given.
class HVX_SYNC_EXPORT OAIEnum
{
public:
    OAIEnum() = default;
    OAIEnum(const OAIEnum &other) = default;
    OAIEnum &operator=(const OAIEnum &other) = default;
    virtual ~OAIEnum();

    virtual QJsonValue asJsonValue() const;
    virtual QString asJson() const;
    virtual void fromJson(const QString &json);
    // Any value but a JSON string gives the empty text.
    virtual void fromJsonValue(const QJsonValue &json);
    virtual bool isSet() const;
    virtual bool isValid() const;

private:
    QString _jsonValue;
};

}
