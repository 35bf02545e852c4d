#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>

#include <cstdint>

namespace HVX::Utility {

// "WindowsError: 0x<code>: <the system's text>".
HVX_SYNC_EXPORT QString formatWinError(int32_t error);

// The start-at-log-in entry: a value named after the application under the Run key of the current user
// (or, for the system one, of the machine).
HVX_SYNC_EXPORT bool hasLaunchOnStartup(const QString &appName);
HVX_SYNC_EXPORT bool hasSystemLaunchOnStartup(const QString &appName);
HVX_SYNC_EXPORT void setLaunchOnStartup(const QString &appName, const QString &guiName, bool enable);
// The command written into the Run entry: the running program's path, quoted.
HVX_SYNC_EXPORT QString launchOnStartupCommand();

HVX_SYNC_EXPORT bool hasDarkSystray();

// Unix seconds as a Windows file time: 100-nanosecond intervals since 1601-01-01 UTC.
HVX_SYNC_EXPORT void UnixTimeToLargeIntegerFiletime(qint64 t, qint64 *hundredNanoseconds);

HVX_SYNC_EXPORT void setupFavLink(const QString &folder);

}
