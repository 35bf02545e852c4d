#include "vfs/pluginfactory.h"

namespace HVX {

PluginFactory::~PluginFactory() = default;

bool PluginFactory::checkAvailability() const
{
    return true;
}

QString pluginFileName(const QString &type, const QString &name)
{
    return QStringLiteral("Veltaro_%2_%3").arg(type, name);
}

}
