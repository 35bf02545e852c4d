/*
 * Maps a valid value to one write below the wizard key, and an invalid one to removal of that
 * whole key, reported as success.
 */
#include "presetserverurl.h"

#include "platform/registry.h"

namespace HVX::Test {

bool setPresetServerUrl(const QVariant &value)
{
    using PlatformLayer::Registry;
    const QString key = QStringLiteral("Software\\Veltaro\\Pelmor Docs\\Wizard");
    if (!value.isValid()) {
        Registry::removeKey(Registry::Hive::LocalMachine, key);
        return true;
    }
    return Registry::setValue(Registry::Hive::LocalMachine, key, QStringLiteral("ServerUrl"), value);
}

}
