#include "settings/settingsbridge/settingsbridge.h"

#include "dialogs/dialogrunner.h"
#include "settings/about/aboutdialog.h"

#include <QtCore/QPointer>

namespace {

HVX::SettingsBridge *installed = nullptr;

}

namespace HVX {

SettingsBridge::~SettingsBridge()
{
    if (installed == this) {
        installed = nullptr;
    }
}

SettingsBridge &SettingsBridge::instance()
{
    static SettingsBridge standalone;
    return installed ? *installed : standalone;
}

void SettingsBridge::install(SettingsBridge *bridge)
{
    installed = bridge;
}

QWidget *SettingsBridge::settingsWindow() const
{
    return nullptr;
}

void SettingsBridge::showSettings()
{
}

void SettingsBridge::showAbout()
{
    static QPointer<AboutDialog> about;
    if (about) {
        return;
    }
    showSettings();
    about = new AboutDialog(settingsWindow());
    about->setAttribute(Qt::WA_DeleteOnClose);
    DialogRunner::open(about);
}

bool SettingsBridge::ignoreHiddenFiles() const
{
    return true;
}

void SettingsBridge::setIgnoreHiddenFiles(bool)
{
}

void SettingsBridge::setDirtyNetworkLimits()
{
}

void SettingsBridge::setPauseSyncWhenMetered(bool)
{
}

void SettingsBridge::excludesChanged()
{
}

}
