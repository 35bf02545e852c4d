#include "application/application.h"

#include "application/foregroundwindow.h"
#include "notifications/systemnotificationmanager.h"
#include "systray/systray.h"
#include "updatenotifier/updatenotifier.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtWidgets/QWidget>

namespace {
Q_LOGGING_CATEGORY(lcApplication, "gui.application", QtInfoMsg)
}

namespace HVX {

Application *Application::_instance = nullptr;

Application::Application(bool debugMode, const QString &displayLanguage, std::unique_ptr<QWidget> settingsDialog)
    : _debugMode(debugMode)
    , _displayLanguage(displayLanguage)
    , _updateNotifier(new UpdateNotifier(this))
{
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

Application::~Application()
{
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

    if (ForegroundWindow::ownerProcessId() == QCoreApplication::applicationPid()) {
        return;
    }
    if (ForegroundWindow::attachInput(true)) {
        ForegroundWindow::bringToFront(_settingsDialog.get());
        ForegroundWindow::attachInput(false);
    }
}

}
