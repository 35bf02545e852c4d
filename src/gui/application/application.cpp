/*
 * Builds the application object, ties it to the accounts, the folder manager and the quit signal,
 * and brings its windows to the user. The constructor makes only the owned objects and registers
 * the instance; createInstance then calls wireProgram for the connections. When Qt is about to
 * quit, slotCleanup saves the state, stops syncing and unloads the folders, and the destructor
 * follows later. After slotCleanup the settings window is null, so the methods that show it test
 * for that.
 */
#include "application/application.h"

#include "abstractnetworkjob/abstractnetworkjob.h"
#include "accountmanager/accountmanager.h"
#include "application/foregroundwindow.h"
#include "configfile/configfile.h"
#include "navigationpane/navigationpanehelper.h"
#include "notifications/systemnotificationmanager.h"
#include "scheduling/syncscheduler.h"
#include "settings/settingsbridge/settingsbridge.h"
#include "systray/systray.h"
#include "theme/theme.h"
#include "updatenotifier/updatenotifier.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QWidget>

#include <chrono>

namespace {
Q_LOGGING_CATEGORY(lcApplication, "gui.application", QtInfoMsg)

// The settings window until the library has its own: a window with a page stack, on which the wizard and the
// about dialog are shown.
std::unique_ptr<QWidget> makeSettingsWindow()
{
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("Settings"));
    window->setWindowTitle(HVX::Theme::instance()->appNameGUI());
    window->setWindowIcon(HVX::Theme::instance()->applicationIcon());
    // A layout made with a widget as its parent installs itself as that widget's layout.
    // showModalWidget finds the page stack there.
    new QStackedLayout(window.get());
    return window;
}
}

namespace HVX {

// Does not own the object. The constructor sets it, and the destructor clears it only if it still
// points to the object being destroyed.
Application *Application::_instance = nullptr;

Application::Application(bool debugMode, const QString &displayLanguage, std::unique_ptr<QWidget> settingsDialog)
    : _debugMode(debugMode)
    , _displayLanguage(displayLanguage)
    , _updateNotifier(new UpdateNotifier(this))
{
    // Set before the tray icon and the notification manager are made, so code that runs during
    // their construction already finds the application. The update notifier is made earlier, in
    // the initializer list.
    _instance = this;
    _settingsDialog = std::move(settingsDialog);
    _systemTrayIcon = new Systray(this);
    _systemNotificationManager = new SystemNotificationManager(this);
    connect(_systemNotificationManager, &SystemNotificationManager::unknownNotificationClicked, this, &Application::showSettings);
    connect(_systemNotificationManager, &SystemNotificationManager::notificationFinished, this,
        [this](SystemNotification *, SystemNotification::Result result) {
            if (result == SystemNotification::Result::Clicked) {
                showSettings();
            }
        });
}

std::unique_ptr<Application> Application::createInstance(const QString &displayLanguage, bool debugMode)
{
    auto application = std::make_unique<Application>(debugMode, displayLanguage, makeSettingsWindow());
    application->wireProgram();
    return application;
}

void Application::wireProgram()
{
    // Tells the destructor that the folders are this object's to unload. An object made through
    // the constructor alone leaves the folder manager untouched.
    _wired = true;
    qCInfo(lcApplication) << "Plugin search paths:" << QCoreApplication::libraryPaths();

    const auto bestVfsMode = VfsPluginManager::instance().bestAvailableVfsMode();
    if (bestVfsMode == Vfs::Mode::Off) {
        qCWarning(lcApplication) << "Theme wants to show vfs mode, but no vfs plugins are available";
    }
    qCInfo(lcApplication) << Utility::enumToString(bestVfsMode) << "plugin is available";

    ConfigFile cfg;
    cfg.configureHttpLogging();
    // Leave a time-out alone that some earlier code chose.
    if (AbstractNetworkJob::httpTimeout == std::chrono::milliseconds(AbstractNetworkJob::DefaultHttpTimeout)) {
        AbstractNetworkJob::httpTimeout = cfg.timeout();
    }

    // The program lives in the tray and in the background: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Later accounts come in through the signal, those already loaded through the loop, and both
    // end in the same slot. The time-out is set above because that slot starts the first
    // connectivity check.
    connect(AccountManager::instance(), &AccountManager::accountAdded, this, &Application::slotAccountStateAdded);
    const auto accounts = AccountManager::instance()->accounts();
    for (const auto &accountState : accounts) {
        slotAccountStateAdded(accountState);
    }

    connect(qApp, &QCoreApplication::aboutToQuit, this, &Application::slotCleanup);

    NavigationPaneHelper::removeLegacyCloudStorageRegistry();
    NavigationPaneHelper::updateAccountEntries();
    connect(AccountManager::instance(), &AccountManager::accountsChanged, this, &NavigationPaneHelper::updateAccountEntries);
    if (auto *folderMan = FolderMan::instance()) {
        // Queued, so the entries are updated from the event loop, after the code that changed the
        // folder list has finished.
        connect(folderMan, &FolderMan::folderListChanged, this, &NavigationPaneHelper::updateAccountEntries, Qt::QueuedConnection);
    }
}

Application::~Application()
{
    if (_wired) {
        // After a normal quit slotCleanup has already unloaded the folders; this also covers an
        // end without the quit signal.
        if (auto *folderMan = FolderMan::instance()) {
            folderMan->unloadAndDeleteAllFolders();
        }
    }
    // Other objects may still ask for the application while the process ends; they then find none.
    if (_instance == this) {
        _instance = nullptr;
    }
}

QWidget *Application::settingsDialogIfAny()
{
    return _instance ? _instance->settingsDialog() : nullptr;
}

void Application::showSettingsIfAny()
{
    if (_instance) {
        _instance->showSettings();
    }
}

// Defined here because the header only declares Systray, and the conversion to its base class
// needs the full type.
QSystemTrayIcon *Application::systemTrayIcon() const
{
    return _systemTrayIcon;
}

void Application::showSettings()
{
    if (!_settingsDialog) {
        qCWarning(lcApplication) << "No settings window to show";
        return;
    }
    _settingsDialog->show();
    _settingsDialog->raise();
    _settingsDialog->activateWindow();

    // One of the program's own windows already has the foreground, so there is no other program to
    // get in front of.
    if (ForegroundWindow::ownerProcessId() == QCoreApplication::applicationPid()) {
        return;
    }
    // The window is brought forward only while the input is attached, and a successful attach is
    // undone straight afterwards.
    if (ForegroundWindow::attachInput(true)) {
        ForegroundWindow::bringToFront(_settingsDialog.get());
        ForegroundWindow::attachInput(false);
    }
}

void Application::showAbout()
{
    // The settings pages' about dialog: one at a time, over the settings window.
    if (_settingsDialog) {
        SettingsBridge::instance().showAbout();
    }
}

void Application::showModalWidget(QWidget *widget)
{
    showSettings();
    auto *pages = _settingsDialog ? qobject_cast<QStackedLayout *>(_settingsDialog->layout()) : nullptr;
    if (!pages) {
        // A settings window without a page stack: the widget shows as a window of its own.
        widget->show();
        return;
    }
    // A widget that is already a page is only selected again, so showing it twice does not add it
    // twice.
    if (pages->indexOf(widget) < 0) {
        pages->addWidget(widget);
    }
    pages->setCurrentWidget(widget);
}

void Application::slotCleanup()
{
    // Set before anything is torn down: the handler in setUpAllSpaces reads it when an account
    // state is destroyed, and then leaves syncing off.
    _cleanedUp = true;
    if (_settingsDialog) {
        // The geometry has to be read before the window is destroyed on the next line.
        ConfigFile().saveGeometry(_settingsDialog.get());
        _settingsDialog.reset();
    }
    AccountManager::instance()->save();
    if (auto *folderMan = FolderMan::instance()) {
        // The scheduler stops first, so that ending the current run does not let the next folder
        // start. The folders are unloaded before the accounts they work with are shut down.
        folderMan->scheduler()->stop();
        folderMan->scheduler()->terminateCurrentSync(QStringLiteral("Application is shutting down"));
        folderMan->unloadAndDeleteAllFolders();
    }
    AccountManager::instance()->shutdown();
}

}
