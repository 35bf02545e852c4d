/*
 * Converts stored settings by the type the variant actually holds, not by whether Qt could convert
 * it, so a mismatch gives no value and stays distinct from a real 0 or false. toInt narrows the
 * result of toInt64, and toStringList converts elements and single values through toString.
 */
#include "configfile/settingvalue.h"

#include <limits>

namespace HVX::SettingValue {

Optional<bool> toBool(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong() != 0 || value.toULongLong() != 0;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // The text " TRUE " gives true after trimming and lowercasing, while "yes" or "2" gives no
        // value. The integer 2 takes the branch above and gives true.
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) {
            return true;
        }
        if (text == QLatin1String("false") || text == QLatin1String("0")) {
            return false;
        }
        return {};
    }
    default:
        return {};
    }
}

Optional<qint64> toInt64(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UInt:
        return static_cast<qint64>(value.toUInt());
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // The largest qint64 is 9223372036854775807; a greater number has no qint64 form, so it
        // gives no value instead of a negative one.
        if (number > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            return {};
        }
        return static_cast<qint64>(number);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (!ok) {
            return {};
        }
        return number;
    }
    default:
        return {};
    }
}

Optional<int> toInt(const QVariant &value)
{
    const auto number = toInt64(value);
    // Compared in 64 bits before the cast: 3000000000 passes toInt64 but exceeds the usual int
    // maximum 2147483647, so it gives no value.
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()) {
        return {};
    }
    return static_cast<int>(*number);
}

Optional<QString> toString(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return value.toString();
    default:
        return {};
    }
}

Optional<QStringList> toStringList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList();
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList list;
        for (const QVariant &element : value.toList()) {
            const auto text = toString(element);
            // One element without a text form, such as a nested list, rejects the whole list
            // instead of being dropped silently.
            if (!text) {
                return {};
            }
            list.append(*text);
        }
        return list;
    }
    if (const auto text = toString(value)) {
        return QStringList{*text};
    }
    return {};
}

}
