/*
 * Installs itself as the settings bridge and leaves none installed once destroyed.
 */
#include "support/gui/settingsbridgerecorder.h"

namespace HVX::Test {

SettingsBridgeRecorder::SettingsBridgeRecorder()
{
    SettingsBridge::install(this);
}

SettingsBridgeRecorder::~SettingsBridgeRecorder()
{
    SettingsBridge::install(nullptr);
}

}
