#include "oaihelpers.h"

#include "oaidatetimeformat.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QVariant>

Q_LOGGING_CATEGORY(lcOaiHelpers, "sync.openapi.helpers")

namespace OpenAPI {

namespace {
    // What fromJsonValue of an integer accepts: any value but null, undefined, arrays and objects.
    bool isScalar(const QJsonValue &json)
    {
        return json.isBool() || json.isDouble() || json.isString();
    }
}

QJsonValue toJsonValue(const QString &value)
{
    return QJsonValue(value);
}

QJsonValue toJsonValue(const QDateTime &value)
{
    return QJsonValue(value.isValid() ? OAIDateTimeFormatSettings::toString(value) : QString());
}

QJsonValue toJsonValue(const QByteArray &value)
{
    return QJsonValue(QString::fromLatin1(value.toBase64()));
}

QJsonValue toJsonValue(const QDate &value)
{
    return QJsonValue(value.toString(Qt::ISODate));
}

QJsonValue toJsonValue(const qint32 &value)
{
    return QJsonValue(value);
}

QJsonValue toJsonValue(const qint64 &value)
{
    return QJsonValue(value);
}

QJsonValue toJsonValue(const bool &value)
{
    return QJsonValue(value);
}

QJsonValue toJsonValue(const float &value)
{
    return QJsonValue(static_cast<double>(value));
}

QJsonValue toJsonValue(const double &value)
{
    return QJsonValue(value);
}

QJsonValue toJsonValue(const OAIObject &value)
{
    return QJsonValue(value.asJsonObject());
}

QJsonValue toJsonValue(const OAIEnum &value)
{
    return value.asJsonValue();
}

QJsonValue toJsonValue(const OAIFileElement &value)
{
    return value.asJsonValue();
}

bool fromJsonValue(QString &value, const QJsonValue &json)
{
    if (json.isString()) {
        value = json.toString();
    } else if (json.isBool()) {
        value = json.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    } else if (json.isDouble()) {
        value = QString::number(json.toDouble(), 'g', 6);
    } else {
        return false;
    }
    return true;
}

bool fromJsonValue(QDateTime &value, const QJsonValue &json)
{
    if (!json.isString()) {
        return false;
    }
    value = OAIDateTimeFormatSettings::fromString(json.toString());
    return value.isValid();
}

bool fromJsonValue(QByteArray &value, const QJsonValue &json)
{
    if (!json.isString()) {
        return false;
    }
    value = QByteArray::fromBase64(json.toString().toUtf8());
    return !value.isEmpty();
}

bool fromJsonValue(QDate &value, const QJsonValue &json)
{
    if (!json.isString()) {
        return false;
    }
    value = QDate::fromString(json.toString(), Qt::ISODate);
    return value.isValid();
}

bool fromJsonValue(qint32 &value, const QJsonValue &json)
{
    if (!isScalar(json)) {
        return false;
    }
    value = json.toInt();
    return true;
}

bool fromJsonValue(qint64 &value, const QJsonValue &json)
{
    if (!isScalar(json)) {
        return false;
    }
    value = json.toVariant().toLongLong();
    return true;
}

bool fromJsonValue(bool &value, const QJsonValue &json)
{
    if (!json.isBool()) {
        return false;
    }
    value = json.toBool();
    return true;
}

bool fromJsonValue(float &value, const QJsonValue &json)
{
    if (!json.isDouble()) {
        return false;
    }
    value = static_cast<float>(json.toDouble());
    return true;
}

bool fromJsonValue(double &value, const QJsonValue &json)
{
    if (!json.isDouble()) {
        return false;
    }
    value = json.toDouble();
    return true;
}

bool fromJsonValue(OAIObject &value, const QJsonValue &json)
{
    if (!json.isObject()) {
        return false;
    }
    value.fromJsonObject(json.toObject());
    return value.isValid();
}

bool fromJsonValue(OAIEnum &value, const QJsonValue &json)
{
    value.fromJsonValue(json);
    return true;
}

bool fromJsonValue(OAIFileElement &value, const QJsonValue &json)
{
    return value.fromJsonValue(json);
}

QString toStringValue(const QString &value)
{
    return value;
}

QString toStringValue(const QDateTime &value)
{
    return OAIDateTimeFormatSettings::toString(value);
}

QString toStringValue(const QByteArray &value)
{
    return QString::fromUtf8(value);
}

QString toStringValue(const QDate &value)
{
    return value.toString(Qt::ISODate);
}

QString toStringValue(const qint32 &value)
{
    return QString::number(value);
}

QString toStringValue(const qint64 &value)
{
    return QString::number(value);
}

QString toStringValue(const bool &value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString toStringValue(const float &value)
{
    return QString::number(value, 'g', 6);
}

QString toStringValue(const double &value)
{
    return QString::number(value, 'g', 6);
}

QString toStringValue(const OAIObject &value)
{
    return value.asJson();
}

QString toStringValue(const OAIEnum &value)
{
    return value.asJson();
}

QString toStringValue(const OAIFileElement &value)
{
    return value.asJson();
}

bool fromStringValue(const QString &text, QString &value)
{
    value.clear();
    value.append(text);
    return !text.isEmpty();
}

bool fromStringValue(const QString &text, QDateTime &value)
{
    if (text.isEmpty()) {
        return false;
    }
    const QDateTime parsed = OAIDateTimeFormatSettings::fromString(text);
    if (!parsed.isValid()) {
        qCDebug(lcOaiHelpers) << "DateTime is invalid";
        return false;
    }
    // The target keeps its own time zone setting.
    value.setDate(parsed.date());
    value.setTime(parsed.time());
    return true;
}

bool fromStringValue(const QString &text, QByteArray &value)
{
    if (text.isEmpty()) {
        return false;
    }
    value.clear();
    value.append(text.toUtf8());
    return !value.isEmpty();
}

bool fromStringValue(const QString &text, QDate &value)
{
    if (text.isEmpty()) {
        return false;
    }
    const QDate parsed = QDate::fromString(text, Qt::ISODate);
    if (!parsed.isValid()) {
        qCDebug(lcOaiHelpers) << "Date is invalid";
        return false;
    }
    value.setDate(parsed.year(), parsed.month(), parsed.day());
    return true;
}

bool fromStringValue(const QString &text, qint32 &value)
{
    bool ok = false;
    value = QVariant(text).toInt(&ok);
    return ok;
}

bool fromStringValue(const QString &text, qint64 &value)
{
    bool ok = false;
    value = QVariant(text).toLongLong(&ok);
    return ok;
}

bool fromStringValue(const QString &text, bool &value)
{
    value = QVariant(text).toBool();
    return text == QLatin1String("true") || text == QLatin1String("false");
}

bool fromStringValue(const QString &text, float &value)
{
    bool ok = false;
    value = QVariant(text).toFloat(&ok);
    return ok;
}

bool fromStringValue(const QString &text, double &value)
{
    bool ok = false;
    value = QVariant(text).toDouble(&ok);
    return ok;
}

bool fromStringValue(const QString &text, OAIObject &value)
{
    QJsonParseError error;
    QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        return false;
    }
    value.fromJson(text);
    return true;
}

bool fromStringValue(const QString &text, OAIEnum &value)
{
    value.fromJson(text);
    return true;
}

bool fromStringValue(const QString &text, OAIFileElement &value)
{
    return value.fromStringValue(text);
}

}
