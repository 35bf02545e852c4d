/*
 * Passes requests of the settings pages on to the application and to the folder manager, and does
 * nothing or gives a default where a request needs a folder manager and there is none. instance()
 * picks between a bridge set by install and a standalone one that is made on the first call.
 */
#include "settings/settingsbridge/settingsbridge.h"

#include "application/application.h"
#include "dialogs/dialogrunner.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "scheduling/syncscheduler.h"
#include "settings/about/aboutdialog.h"

#include <QtCore/QPointer>

namespace {

HVX::SettingsBridge *installed = nullptr;

}

namespace HVX {

SettingsBridge::~SettingsBridge()
{
    // A bridge that dies while installed takes itself out, so instance() returns to the default
    // and not to a dead object. Another bridge installed since is left in place.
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
    return Application::settingsDialogIfAny();
}

void SettingsBridge::showSettings()
{
    Application::showSettingsIfAny();
}

void SettingsBridge::showAbout()
{
    static QPointer<AboutDialog> about;
    // The pointer goes null when the dialog deletes itself on close, and the next request makes a
    // new one.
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
    return FolderMan::instance() ? FolderMan::instance()->ignoreHiddenFiles() : true;
}

void SettingsBridge::setIgnoreHiddenFiles(bool ignore)
{
    if (FolderMan::instance()) {
        FolderMan::instance()->setIgnoreHiddenFiles(ignore);
    }
}

void SettingsBridge::setDirtyNetworkLimits()
{
    if (FolderMan::instance()) {
        FolderMan::instance()->setDirtyNetworkLimits();
    }
}

void SettingsBridge::setPauseSyncWhenMetered(bool pause)
{
    if (FolderMan::instance()) {
        FolderMan::instance()->scheduler()->setPauseSyncWhenMetered(pause);
    }
}

void SettingsBridge::excludesChanged()
{
    auto *folderMan = FolderMan::instance();
    if (!folderMan) {
        return;
    }
    for (auto *folder : folderMan->folders()) {
        if (!folder->isReady()) {
            continue;
        }
        folder->journalDb()->forceRemoteDiscoveryNextSync();
        folder->reloadExcludes();
        folder->slotNextSyncFullLocalDiscovery();
        // Queued last, so that the run it asks for finds the new excludes and both discovery
        // requests in place.
        folderMan->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::Low);
    }
}

}
