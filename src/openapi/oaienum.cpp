#include "oaienum.h"

namespace OpenAPI {

OAIEnum::~OAIEnum() = default;

QJsonValue OAIEnum::asJsonValue() const
{
    return QJsonValue(_jsonValue);
}

QString OAIEnum::asJson() const
{
    return _jsonValue;
}

void OAIEnum::fromJson(const QString &json)
{
    _jsonValue = json;
}

void OAIEnum::fromJsonValue(const QJsonValue &json)
{
    _jsonValue = json.toString();
}

bool OAIEnum::isSet() const
{
    return false;
}

bool OAIEnum::isValid() const
{
    return true;
}

}
