#include "oaiobject.h"

#include <QtCore/QJsonDocument>

namespace OpenAPI {

OAIObject::~OAIObject() = default;

QJsonObject OAIObject::asJsonObject() const
{
    return _rawObject;
}

QString OAIObject::asJson() const
{
    return QString::fromUtf8(QJsonDocument(_rawObject).toJson(QJsonDocument::Compact));
}

void OAIObject::fromJson(const QString &json)
{
    _rawObject = parseJsonObject(json);
}

void OAIObject::fromJsonObject(QJsonObject json)
{
    _rawObject = std::move(json);
}

bool OAIObject::isSet() const
{
    return false;
}

bool OAIObject::isValid() const
{
    return true;
}

QJsonObject OAIObject::parseJsonObject(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

QString OAIObject::toIndentedJson(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
}

}
