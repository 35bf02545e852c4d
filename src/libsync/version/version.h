#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>
#include <QtCore/QVersionNumber>

namespace HVX::Version {

HVX_SYNC_EXPORT const QVersionNumber &version();
HVX_SYNC_EXPORT const QVersionNumber &versionWithBuildNumber();
HVX_SYNC_EXPORT int buildNumber();
HVX_SYNC_EXPORT QString displayString();
HVX_SYNC_EXPORT QString gitSha();
HVX_SYNC_EXPORT bool isBeta();
HVX_SYNC_EXPORT bool withUpdateNotification();

}
