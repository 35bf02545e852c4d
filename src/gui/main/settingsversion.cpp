/*
 * Guards the configuration against use by an older major version and records which version used it
 * last. The check reads the stored version, and either refuses the start with a notice or backs
 * the settings up before it overwrites that version.
 */
#include "main/settingsversion.h"

#include "configfile/configfile.h"
#include "dialogs/dialogrunner.h"
#include "theme/theme.h"
#include "version/version.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtCore/QVersionNumber>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {
Q_LOGGING_CATEGORY(lcSettingsVersion, "gui.main", QtInfoMsg)
}

namespace HVX {

bool checkSettingsVersion()
{
    ConfigFile cfg;
    const auto stored = QVersionNumber::fromString(cfg.clientVersionWithBuildNumberString());
    const auto &running = Version::versionWithBuildNumber();
    if (stored.segmentCount() == running.segmentCount() && stored == running) {
        return true;
    }
    // Only the major number refuses: stored 6.0 with 5.9 running ends here, while stored 5.9 with
    // 5.8 running goes on to the backup. A missing version reads as major 0 and goes on as well.
    if (running.majorVersion() < stored.majorVersion()) {
        qCWarning(lcSettingsVersion) << "The settings were written by the newer version" << stored << "; this is" << running;
        showNewerSettingsDialog();
        return false;
    }
    // The backup has to precede the new version number, so that the copy still carries the old
    // one. A failed backup is only logged.
    const auto backup = cfg.backup();
    if (backup.isError()) {
        qCWarning(lcSettingsVersion) << "Could not back the settings up to" << backup.error().backupPath << backup.error().errorString;
    }
    cfg.setClientVersionWithBuildNumberString(running.toString());
    return true;
}

void showNewerSettingsDialog()
{
    QMessageBox box(QMessageBox::Warning, Theme::instance()->appNameGUI(),
        QCoreApplication::translate("version check",
            "Some settings were configured in newer versions of this client and use features that are not available in this version"),
        QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.addButton(QCoreApplication::translate("HVX::Application", "Quit"), QMessageBox::AcceptRole);
    DialogRunner::exec(&box);
    // Posted instead of called directly, because quit() has no effect while no event loop runs;
    // the posted call is handled once the loop turns.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

}
