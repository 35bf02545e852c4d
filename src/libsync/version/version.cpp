#include "version/version.h"

#include "buildinfo.h"

namespace HVX::Version {

const QVersionNumber &version()
{
    static const QVersionNumber v(HVX_VERSION_MAJOR, HVX_VERSION_MINOR, HVX_VERSION_PATCH);
    return v;
}

const QVersionNumber &versionWithBuildNumber()
{
    static const QVersionNumber v({HVX_VERSION_MAJOR, HVX_VERSION_MINOR, HVX_VERSION_PATCH, HVX_VERSION_BUILD});
    return v;
}

int buildNumber()
{
    const auto &v = versionWithBuildNumber();
    return v.segmentCount() >= 4 ? v.segmentAt(3) : 0;
}

QString displayString()
{
    return versionWithBuildNumber().toString();
}

QString gitSha()
{
    return QStringLiteral(HVX_GIT_SHA);
}

bool isBeta()
{
    return HVX_VERSION_IS_BETA;
}

bool withUpdateNotification()
{
    return HVX_WITH_UPDATE_NOTIFICATION;
}

}
