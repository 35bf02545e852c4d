#pragma once

#include "veltarosynclib.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace OpenAPI {

// Base of the Graph records. A plain OAIObject keeps the JSON object it was given and hands it back
// unchanged (a record without properties of its own); the model classes override every operation and
// leave the raw object empty.
class HVX_SYNC_EXPORT OAIObject
{
public:
    OAIObject() = default;
    OAIObject(const OAIObject &other) = default;
    OAIObject &operator=(const OAIObject &other) = default;
    virtual ~OAIObject();

    virtual QJsonObject asJsonObject() const;
    // Compact JSON text; the model classes write indented text.
    virtual QString asJson() const;
    virtual void fromJson(const QString &json);
    virtual void fromJsonObject(QJsonObject json);
    virtual bool isSet() const;
    virtual bool isValid() const;

protected:
    // The object of a JSON text; an empty object when the text is not a JSON object.
    static QJsonObject parseJsonObject(const QString &json);
    static QString toIndentedJson(const QJsonObject &json);

private:
    QJsonObject _rawObject;
};

}
