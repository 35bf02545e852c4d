#pragma once

#include <QtCore/QDebug>
#include <QtCore/QString>

namespace HVX::ProcessEnd {

// Ends the process at once, without the event loop, after the console output has been flushed.
[[noreturn]] void now(int exitCode);

// Qt 6.4 has no streaming fatal message: the pieces are joined as a debug stream joins them, then logged at
// fatal level, which ends the process with exit code 1.
[[noreturn]] void fatalText(const QString &text);

template <typename... Pieces>
[[noreturn]] void fatal(const Pieces &...pieces)
{
    QString text;
    {
        QDebug stream(&text);
        (stream << ... << pieces);
    }
    if (text.endsWith(QLatin1Char(' '))) {
        text.chop(1);
    }
    fatalText(text);
}

}
