#pragma once

#include "veltaroguilib.h"

#include "notifications/systemnotification.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

namespace HVX {

// One reply of the toast tool: UTF-16 (little-endian) pairs "key=value" separated by ";".
class HVX_GUI_EXPORT SnoreToastReply
{
public:
    // The tool's action words, with the numbers it gives them.
    enum class Action : quint8 {
        Clicked = 0,
        Hidden = 1,
        Dismissed = 2,
        TimedOut = 3,
        ButtonClicked = 4,
        TextEntered = 5,
    };

    static SnoreToastReply fromBytes(const QByteArray &bytes);

    const QString &text() const { return _text; }
    // Empty when the key is missing.
    QString value(const QString &key) const { return _pairs.value(key); }
    const QHash<QString, QString> &pairs() const { return _pairs; }

    // None for a word outside the tool's table (the match is exact).
    std::optional<Action> action() const;
    // None unless "notificationId" is a plain unsigned decimal number.
    std::optional<quint64> notificationId() const;

    // How a notification ends on this reply; a word outside the table ends it as a click.
    SystemNotification::Result result() const;

private:
    QString _text;
    QHash<QString, QString> _pairs;
};

}
