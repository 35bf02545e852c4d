/*
 * Makes Qt follow the system proxy settings before handing out a WinPlatform; the base hooks do
 * nothing, so overrides supply the behaviour.
 */
#include "platform/session/platform.h"

#include "platform/session/winplatform.h"

#include <QtNetwork/QNetworkProxyFactory>

namespace HVX {

std::unique_ptr<Platform> Platform::create(Type type)
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    return std::make_unique<WinPlatform>(type);
}

Platform::Platform(Type type)
    : QObject(nullptr)
    , _type(type)
{
}

void Platform::setApplication(QCoreApplication *)
{
}

void Platform::startServices()
{
}

}
