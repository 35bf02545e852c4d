#include "oaidatetimeformat.h"

namespace OpenAPI {

namespace {
    QString format(const QDateTime &value, const OAIDateTimeFormat &f)
    {
        if (f.useFormatString) {
            return value.toString(f.formatString);
        }
        return value.toString(f.useFormatEnum ? f.formatEnum : Qt::ISODate);
    }

    QDateTime parse(const QString &text, const OAIDateTimeFormat &f)
    {
        if (f.useFormatString) {
            // Qt 6.4 reads two-digit years with the base year 1900.
            return QDateTime::fromString(text, f.formatString);
        }
        return QDateTime::fromString(text, f.useFormatEnum ? f.formatEnum : Qt::ISODate);
    }

    bool survivesRoundTrip(const OAIDateTimeFormat &candidate)
    {
        return parse(format(QDateTime::currentDateTime(), candidate), candidate).isValid();
    }
}

OAIDateTimeFormat &OAIDateTimeFormatSettings::instance()
{
    static OAIDateTimeFormat settings;
    return settings;
}

OAIDateTimeFormat OAIDateTimeFormatSettings::currentFormat()
{
    return instance();
}

void OAIDateTimeFormatSettings::setFormatString(const QString &format)
{
    auto &settings = instance();
    settings.formatString = format;
    settings.useFormatString = true;
    settings.useFormatEnum = false;
}

void OAIDateTimeFormatSettings::setFormatEnum(Qt::DateFormat format)
{
    auto &settings = instance();
    settings.formatEnum = format;
    settings.useFormatEnum = true;
    settings.useFormatString = false;
}

QString OAIDateTimeFormatSettings::toString(const QDateTime &value)
{
    return format(value, currentFormat());
}

QDateTime OAIDateTimeFormatSettings::fromString(const QString &text)
{
    return parse(text, currentFormat());
}

bool applyDateTimeFormat(const QString &format)
{
    OAIDateTimeFormat candidate;
    candidate.useFormatString = true;
    candidate.formatString = format;
    if (!survivesRoundTrip(candidate)) {
        return false;
    }
    OAIDateTimeFormatSettings::setFormatString(format);
    return true;
}

bool applyDateTimeFormat(Qt::DateFormat format)
{
    OAIDateTimeFormat candidate;
    candidate.useFormatEnum = true;
    candidate.formatEnum = format;
    if (!survivesRoundTrip(candidate)) {
        return false;
    }
    OAIDateTimeFormatSettings::setFormatEnum(format);
    return true;
}

}
