#pragma once

#include "oaienum.h"
#include "oaifileelement.h"
#include "oaiobject.h"
#include "veltarosynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

// Conversions of single member values to and from JSON values and plain text. fromJsonValue returns
// whether the value was usable; a rejected value leaves the target unchanged.
namespace OpenAPI {

HVX_SYNC_EXPORT QJsonValue toJsonValue(const QString &value);
HVX_SYNC_EXPORT QJsonValue toJsonValue(const QDateTime &value);
HVX_SYNC_EXPORT QJsonValue toJsonValue(const QByteArray &value);
HVX_SYNC_EXPORT QJsonValue toJsonValue(const QDate &value);
HVX_SYNC_EXPORT QJsonValue toJsonValue(const qint32 &value);
HVX_SYNC_EXPORT QJsonValue toJsonValue(const qint64 &value);
HVX_SYNC_EXPORT QJsonValue toJsonValue(const bool &value);
HVX_SYNC_EXPORT QJsonValue toJsonValue(const float &value);
HVX_SYNC_EXPORT QJsonValue toJsonValue(const double &value);
HVX_SYNC_EXPORT QJsonValue toJsonValue(const OAIObject &value);
HVX_SYNC_EXPORT QJsonValue toJsonValue(const OAIEnum &value);
HVX_SYNC_EXPORT QJsonValue toJsonValue(const OAIFileElement &value);

HVX_SYNC_EXPORT bool fromJsonValue(QString &value, const QJsonValue &json);
HVX_SYNC_EXPORT bool fromJsonValue(QDateTime &value, const QJsonValue &json);
HVX_SYNC_EXPORT bool fromJsonValue(QByteArray &value, const QJsonValue &json);
HVX_SYNC_EXPORT bool fromJsonValue(QDate &value, const QJsonValue &json);
HVX_SYNC_EXPORT bool fromJsonValue(qint32 &value, const QJsonValue &json);
HVX_SYNC_EXPORT bool fromJsonValue(qint64 &value, const QJsonValue &json);
HVX_SYNC_EXPORT bool fromJsonValue(bool &value, const QJsonValue &json);
HVX_SYNC_EXPORT bool fromJsonValue(float &value, const QJsonValue &json);
HVX_SYNC_EXPORT bool fromJsonValue(double &value, const QJsonValue &json);
HVX_SYNC_EXPORT bool fromJsonValue(OAIObject &value, const QJsonValue &json);
HVX_SYNC_EXPORT bool fromJsonValue(OAIEnum &value, const QJsonValue &json);
HVX_SYNC_EXPORT bool fromJsonValue(OAIFileElement &value, const QJsonValue &json);

HVX_SYNC_EXPORT QString toStringValue(const QString &value);
HVX_SYNC_EXPORT QString toStringValue(const QDateTime &value);
HVX_SYNC_EXPORT QString toStringValue(const QByteArray &value);
HVX_SYNC_EXPORT QString toStringValue(const QDate &value);
HVX_SYNC_EXPORT QString toStringValue(const qint32 &value);
HVX_SYNC_EXPORT QString toStringValue(const qint64 &value);
HVX_SYNC_EXPORT QString toStringValue(const bool &value);
HVX_SYNC_EXPORT QString toStringValue(const float &value);
HVX_SYNC_EXPORT QString toStringValue(const double &value);
HVX_SYNC_EXPORT QString toStringValue(const OAIObject &value);
HVX_SYNC_EXPORT QString toStringValue(const OAIEnum &value);
HVX_SYNC_EXPORT QString toStringValue(const OAIFileElement &value);

HVX_SYNC_EXPORT bool fromStringValue(const QString &text, QString &value);
HVX_SYNC_EXPORT bool fromStringValue(const QString &text, QDateTime &value);
HVX_SYNC_EXPORT bool fromStringValue(const QString &text, QByteArray &value);
HVX_SYNC_EXPORT bool fromStringValue(const QString &text, QDate &value);
HVX_SYNC_EXPORT bool fromStringValue(const QString &text, qint32 &value);
HVX_SYNC_EXPORT bool fromStringValue(const QString &text, qint64 &value);
HVX_SYNC_EXPORT bool fromStringValue(const QString &text, bool &value);
HVX_SYNC_EXPORT bool fromStringValue(const QString &text, float &value);
HVX_SYNC_EXPORT bool fromStringValue(const QString &text, double &value);
HVX_SYNC_EXPORT bool fromStringValue(const QString &text, OAIObject &value);
HVX_SYNC_EXPORT bool fromStringValue(const QString &text, OAIEnum &value);
HVX_SYNC_EXPORT bool fromStringValue(const QString &text, OAIFileElement &value);

// Lists and sets: written as arrays; read only from arrays, appending every element (a default one for
// an element that was not usable) to what the container holds; usable when every element was.
template <typename Container>
QJsonValue toJsonArray(const Container &values)
{
    QJsonArray array;
    for (const auto &item : values) {
        array.append(toJsonValue(item));
    }
    return array;
}

template <typename T>
QJsonValue toJsonValue(const QList<T> &values)
{
    return toJsonArray(values);
}

template <typename T>
QJsonValue toJsonValue(const QSet<T> &values)
{
    return toJsonArray(values);
}

template <typename T, typename Add>
bool fromJsonArray(const QJsonValue &json, Add add)
{
    if (!json.isArray()) {
        return false;
    }
    bool allUsable = true;
    const QJsonArray array = json.toArray();
    for (const QJsonValue &element : array) {
        T item{};
        allUsable = fromJsonValue(item, element) && allUsable;
        add(std::move(item));
    }
    return allUsable;
}

template <typename T>
bool fromJsonValue(QList<T> &values, const QJsonValue &json)
{
    return fromJsonArray<T>(json, [&values](T &&item) { values.append(std::move(item)); });
}

template <typename T>
bool fromJsonValue(QSet<T> &values, const QJsonValue &json)
{
    return fromJsonArray<T>(json, [&values](T &&item) { values.insert(std::move(item)); });
}

}
