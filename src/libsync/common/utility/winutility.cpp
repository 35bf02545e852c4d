/*
 * Turns Windows error codes into text and reads or writes the registry values for the start at
 * log-in and the theme. The Run functions share one key path and differ in the hive: the user's
 * entry is read and written, the machine's only read.
 */
#include "common/utility/winutility.h"

#include "platform/registry.h"
#include "platform/winerror.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

namespace HVX::Utility {

namespace {
    const QString runKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    const QString personalizeKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
    // Seconds from 1601-01-01 to 1970-01-01.
    constexpr qint64 fileTimeEpochOffset = 11644473600LL;
}

QString formatWinError(int32_t error)
{
    // Unsigned, so that codes with the top bit set compare correctly with the range below and
    // print without a sign.
    const auto code = static_cast<uint32_t>(error);
    QString message;
    if (const auto text = PlatformLayer::WinError::systemMessage(code)) {
        message = *text;
        // The line break at the end goes, as the text is placed inside a longer message.
        if (message.endsWith(QLatin1Char('\n'))) {
            message.chop(1);
            if (message.endsWith(QLatin1Char('\r'))) {
                message.chop(1);
            }
        }
    } else if (code >= 0x80040200 && code <= 0x8004FFFF && (code & 0xFFFF) != 0x200) {
        // The number is the decimal distance from the start of the range: 0x80040205 gives 5. The
        // start itself counts as unknown.
        message = QStringLiteral("IDispatch error #%1").arg(code - 0x80040200);
    } else {
        message = QStringLiteral("Unknown error 0x%1").arg(QString::number(code, 16).toUpper());
    }
    return QStringLiteral("WindowsError: 0x%1: %2").arg(QString::number(code, 16), message);
}

bool hasLaunchOnStartup(const QString &appName)
{
    return PlatformLayer::Registry::hasValue(PlatformLayer::Registry::Hive::CurrentUser, runKey, appName);
}

bool hasSystemLaunchOnStartup(const QString &appName)
{
    return PlatformLayer::Registry::hasValue(PlatformLayer::Registry::Hive::LocalMachine, runKey, appName);
}

QString launchOnStartupCommand()
{
    // Quoted: a path with blanks would otherwise be read as a program and its arguments.
    return QLatin1Char('"') + QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) + QLatin1Char('"');
}

void setLaunchOnStartup(const QString &appName, const QString &guiName, bool enable)
{
    Q_UNUSED(guiName)
    if (enable) {
        // An entry for the whole machine is not touched, so hasSystemLaunchOnStartup() may stay
        // true after disabling.
        PlatformLayer::Registry::setValue(PlatformLayer::Registry::Hive::CurrentUser, runKey, appName, launchOnStartupCommand());
    } else {
        PlatformLayer::Registry::removeValue(PlatformLayer::Registry::Hive::CurrentUser, runKey, appName);
    }
}

bool hasDarkSystray()
{
    // The value tells whether the light theme is in use, hence the negation.
    return !PlatformLayer::Registry::value(PlatformLayer::Registry::Hive::CurrentUser, personalizeKey, QStringLiteral("SystemUsesLightTheme"), false)
                .toBool();
}

// The offset is added before scaling to 100 ns: t = 0 gives 116444736000000000.
void UnixTimeToLargeIntegerFiletime(qint64 t, qint64 *hundredNanoseconds)
{
    *hundredNanoseconds = (t + fileTimeEpochOffset) * 10000000LL;
}

void setupFavLink(const QString &folder)
{
    Q_UNUSED(folder)
}

}
