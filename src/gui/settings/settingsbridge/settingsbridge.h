#pragma once

#include "veltaroguilib.h"

class QWidget;

namespace HVX {

// What the settings pages do beyond the configuration file: reach the settings window that hosts their
// dialogs, and hand changed options to the sync folders. By default it speaks to the application object and the
// folder manager, where they exist (without them the pages keep to the configuration file and open their
// dialogs over their own window); tests install one of their own.
class HVX_GUI_EXPORT SettingsBridge
{
public:
    virtual ~SettingsBridge();

    // The installed bridge, or the one of the application and the folder manager.
    static SettingsBridge &instance();
    // Null goes back to the default. The bridge stays the caller's.
    static void install(SettingsBridge *bridge);

    // The parent of the dialogs that the pages open; null when there is no settings window.
    virtual QWidget *settingsWindow() const;
    // Brings the settings window to the front.
    virtual void showSettings();
    // Shows the about dialog; one at a time.
    virtual void showAbout();

    // Whether the folders leave hidden files out (the first folder's flag; true without folders).
    virtual bool ignoreHiddenFiles() const;
    virtual void setIgnoreHiddenFiles(bool ignore);
    // The bandwidth limits in the configuration changed: syncing folders take them over.
    virtual void setDirtyNetworkLimits();
    virtual void setPauseSyncWhenMetered(bool pause);
    // The user exclude list changed: every ready folder reloads its excludes, rediscovers its whole tree
    // and is queued.
    virtual void excludesChanged();
};

}
