#pragma once

#include "veltarosynclib.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace OpenAPI {

// How date-times are written and read: a pattern, a Qt format, or (neither flag set) ISO 8601.
struct OAIDateTimeFormat
{
    bool useFormatString = false;
    QString formatString;
    bool useFormatEnum = false;
    Qt::DateFormat formatEnum = Qt::ISODate;
};

// The process-wide date-time format of the model classes.
class HVX_SYNC_EXPORT OAIDateTimeFormatSettings
{
public:
    static OAIDateTimeFormat &instance();
    static OAIDateTimeFormat currentFormat();
    static void setFormatString(const QString &format);
    static void setFormatEnum(Qt::DateFormat format);

    static QString toString(const QDateTime &value);
    static QDateTime fromString(const QString &text);
};

// Stores the format only when the current time survives being written and read back with it.
HVX_SYNC_EXPORT bool applyDateTimeFormat(const QString &format);
HVX_SYNC_EXPORT bool applyDateTimeFormat(Qt::DateFormat format);

}
