#pragma once

#include "settings/settingsbridge/settingsbridge.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace HVX::Test {

// Stands in for the application object and the folder manager while it lives: keeps what the settings pages
// hand to the folders and counts the requests for the settings window.
class SettingsBridgeRecorder : public SettingsBridge
{
public:
    SettingsBridgeRecorder();
    ~SettingsBridgeRecorder() override;

    QWidget *settingsWindow() const override { return _settingsWindow; }
    void showSettings() override { ++showSettingsCalls; }
    void showAbout() override { ++showAboutCalls; }

    bool ignoreHiddenFiles() const override { return ignoreHidden; }
    void setIgnoreHiddenFiles(bool ignore) override { ignoreHiddenCalls.append(ignore); }
    void setDirtyNetworkLimits() override { ++networkLimitsCalls; }
    void setPauseSyncWhenMetered(bool pause) override { pauseWhenMeteredCalls.append(pause); }
    void excludesChanged() override { ++excludesChangedCalls; }

    void setSettingsWindow(QWidget *window) { _settingsWindow = window; }

    // What the folders answer.
    bool ignoreHidden = true;

    int showSettingsCalls = 0;
    int showAboutCalls = 0;
    QList<bool> ignoreHiddenCalls;
    int networkLimitsCalls = 0;
    QList<bool> pauseWhenMeteredCalls;
    int excludesChangedCalls = 0;

private:
    QPointer<QWidget> _settingsWindow;
};

}
