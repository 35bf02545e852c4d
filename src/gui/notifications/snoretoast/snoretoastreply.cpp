/*
 * Decodes the toast tool's raw reply into text and key-value pairs, and reads the typed answers
 * from those pairs on demand. Decoding does not fail: malformed input shows up later as an empty
 * value or an absent action or id, which the callers have to handle.
 */
#include "notifications/snoretoast/snoretoastreply.h"

#include <QtCore/QMap>

#include <algorithm>

namespace HVX {

namespace {
    const QMap<QString, SnoreToastReply::Action> &actionTable()
    {
        static const QMap<QString, SnoreToastReply::Action> table{
            {QStringLiteral("clicked"), SnoreToastReply::Action::Clicked},
            {QStringLiteral("hidden"), SnoreToastReply::Action::Hidden},
            {QStringLiteral("dismissed"), SnoreToastReply::Action::Dismissed},
            {QStringLiteral("timedout"), SnoreToastReply::Action::TimedOut},
            {QStringLiteral("buttonClicked"), SnoreToastReply::Action::ButtonClicked},
            {QStringLiteral("textEntered"), SnoreToastReply::Action::TextEntered},
        };
        return table;
    }
}

SnoreToastReply SnoreToastReply::fromBytes(const QByteArray &bytes)
{
    SnoreToastReply reply;
    // An odd last byte is no character.
    const auto characters = bytes.size() / 2;
    reply._text.resize(characters);
    for (qsizetype i = 0; i < characters; ++i) {
        const auto low = static_cast<uchar>(bytes.at(2 * i));
        const auto high = static_cast<uchar>(bytes.at(2 * i + 1));
        // Joined byte by byte, so the result does not depend on the machine's byte order: 0x3D and
        // 0x00 give 0x003D, which is "=".
        reply._text[i] = QChar(static_cast<char16_t>(low | (high << 8)));
    }
    for (const auto &part : reply._text.split(QLatin1Char(';'))) {
        // Only the first "=" separates, so "button=a=b" gives the value "a=b". A part without one
        // is stored as its own value, and a repeated key keeps its last value.
        const auto equals = part.indexOf(QLatin1Char('='));
        if (equals < 0) {
            reply._pairs.insert(part, part);
        } else {
            reply._pairs.insert(part.left(equals), part.mid(equals + 1));
        }
    }
    return reply;
}

std::optional<SnoreToastReply::Action> SnoreToastReply::action() const
{
    const auto it = actionTable().constFind(value(QStringLiteral("action")));
    if (it == actionTable().cend()) {
        return {};
    }
    return it.value();
}

std::optional<quint64> SnoreToastReply::notificationId() const
{
    const QString id = value(QStringLiteral("notificationId"));
    // The digits are checked first because the conversion alone would also take blanks around the
    // number.
    if (id.isEmpty() || !std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); })) {
        return {};
    }
    bool ok = false;
    const quint64 number = id.toULongLong(&ok);
    // Digits can still overflow: 18446744073709551616 is one too large for 64 bits and gives no
    // id.
    if (!ok) {
        return {};
    }
    return number;
}

SystemNotification::Result SnoreToastReply::result() const
{
    // A missing or unknown action takes the same way as a click.
    switch (action().value_or(Action::Clicked)) {
    case Action::Hidden:
        return SystemNotification::Result::Hidden;
    case Action::Dismissed:
        return SystemNotification::Result::Dismissed;
    case Action::TimedOut:
        return SystemNotification::Result::TimedOut;
    case Action::ButtonClicked:
        return SystemNotification::Result::ButtonClicked;
    case Action::Clicked:
    case Action::TextEntered:
        break;
    }
    return SystemNotification::Result::Clicked;
}

}
