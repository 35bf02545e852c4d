#pragma once

#include "veltarosynclib.h"

#include "common/result/optional.h"

#include <QtCore/QStringList>
#include <QtCore/QVariant>

// Strict conversions of stored setting values (INI texts or registry values) to the types of the keys.
// A value that does not hold the type gives no value instead of a guess.
namespace HVX::SettingValue {

// A bool, a number (0 is false) or one of the texts "true", "false", "1", "0" in any letter case.
HVX_SYNC_EXPORT Optional<bool> toBool(const QVariant &value);
// A whole number, or a text holding one (blanks around it allowed).
HVX_SYNC_EXPORT Optional<qint64> toInt64(const QVariant &value);
// As toInt64, within the range of int.
HVX_SYNC_EXPORT Optional<int> toInt(const QVariant &value);
// A text or anything Qt turns into a text without loss (numbers); not a list.
HVX_SYNC_EXPORT Optional<QString> toString(const QVariant &value);
// A list of texts; a single text is a list of one.
HVX_SYNC_EXPORT Optional<QStringList> toStringList(const QVariant &value);

}
