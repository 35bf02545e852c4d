#pragma once

#include "oaienum.h"
#include "oaihelpers.h"
#include "oaiobject.h"

#include <QtCore/QJsonObject>
#include <QtCore/QLatin1String>
#include <QtCore/QList>
#include <QtCore/QSet>

#include <type_traits>

// One member of a model's private record and the rules for reading, writing and counting it, shared
// by every generated model class.
namespace OpenAPI {

template <typename T>
struct OAIField
{
    T value{};
    // Read from a usable, non-null JSON value or assigned by the setter.
    bool isSet = false;
    // The last reading converted; the setter leaves it alone.
    bool isValid = false;

    void assign(const T &newValue)
    {
        value = newValue;
        isSet = true;
    }
};

template <typename T>
inline constexpr bool isOAIContainer = false;
template <typename T>
inline constexpr bool isOAIContainer<QList<T>> = true;
template <typename T>
inline constexpr bool isOAIContainer<QSet<T>> = true;

// Models and enumerations answer for themselves; a plain OAIObject has no set state of its own.
template <typename T>
inline constexpr bool isOAISelfReporting
    = std::is_base_of_v<OAIEnum, T> || (std::is_base_of_v<OAIObject, T> && !std::is_same_v<T, OAIObject>);

// Whether the member is written and counts for the model's isSet.
template <typename T>
bool fieldCounts(const OAIField<T> &field)
{
    if constexpr (isOAIContainer<T>) {
        return !field.value.isEmpty();
    } else if constexpr (isOAISelfReporting<T>) {
        return field.value.isSet();
    } else {
        return field.isSet;
    }
}

// A missing key reads as null; a rejected value keeps the member and clears both flags.
template <typename T>
void readField(OAIField<T> &field, const QJsonObject &json, QLatin1String key)
{
    QJsonValue value = json.value(key);
    if (value.isUndefined()) {
        value = QJsonValue(QJsonValue::Null);
    }
    field.isValid = fromJsonValue(field.value, value);
    field.isSet = !value.isNull() && field.isValid;
}

template <typename T>
void writeField(QJsonObject &json, QLatin1String key, const OAIField<T> &field)
{
    if (fieldCounts(field)) {
        json.insert(key, toJsonValue(field.value));
    }
}

}
