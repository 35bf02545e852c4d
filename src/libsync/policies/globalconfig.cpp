#include "policies/globalconfig.h"

#include "platform/registry.h"
#include "presetserver.h"
#include "theme/theme.h"

#include <memory>
#include <mutex>

namespace HVX {

namespace {
using PlatformLayer::Registry;

QString productPath(const QString &pattern)
{
    const auto *theme = Theme::instance();
    return pattern.arg(theme->vendor(), theme->appNameGUI());
}

// The same path serves the user's policies (current user) and the machine's (local machine).
QString policyKey()
{
    return productPath(QStringLiteral("Software\\Policies\\%1\\%2"));
}

QString machineValuesKey()
{
    return productPath(QStringLiteral("Software\\%1\\%2"));
}

// Opened on first use and kept for the life of the process.
QSettings &machineValues()
{
    static std::unique_ptr<QSettings> settings;
    static std::once_flag once;
    std::call_once(once, [] { settings = Registry::settings(Registry::Hive::LocalMachine, machineValuesKey()); });
    return *settings;
}

std::mutex machineValuesMutex;
}

QVariant GlobalConfig::getPolicySetting(QAnyStringView key, const QVariant &defaultValue)
{
    const QString name = key.toString();
    const QVariant userValue = Registry::settings(Registry::Hive::CurrentUser, policyKey())->value(name);
    if (userValue.isValid()) {
        return userValue;
    }
    return Registry::settings(Registry::Hive::LocalMachine, policyKey())->value(name, defaultValue);
}

QVariant GlobalConfig::getValue(QAnyStringView key, const QVariant &defaultValue)
{
    const std::lock_guard lock(machineValuesMutex);
    QSettings &settings = machineValues();
    // Registry reads are live; pick up what changed since the last read.
    settings.sync();
    return settings.value(key.toString(), defaultValue);
}

QUrl GlobalConfig::serverUrl()
{
    return QUrl(getValue(QStringLiteral("Wizard/ServerUrl"), QStringLiteral(HVX_PRESET_SERVER_URL)).toString());
}

}
