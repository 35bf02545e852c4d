#pragma once

#include "veltaroguilib.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class QSystemTrayIcon;
class QWidget;

namespace HVX {

class SystemNotificationManager;
class Systray;
class UpdateNotifier;

// The one application object of the GUI program (not Qt's): it owns the program's long-lived windows and brings
// them to the user. Every object reaches it through instance.
class HVX_GUI_EXPORT Application : public QObject
{
    Q_OBJECT
public:
    // The settings window is taken over; it has no QObject parent.
    Application(bool debugMode, const QString &displayLanguage, std::unique_ptr<QWidget> settingsDialog);
    ~Application() override;

    // Null before the object exists.
    static Application *instance() { return _instance; }

    bool debugMode() const { return _debugMode; }
    QString displayLanguage() const { return _displayLanguage; }
    QWidget *settingsDialog() const { return _settingsDialog.get(); }
    UpdateNotifier *updateNotifier() const { return _updateNotifier; }
    QSystemTrayIcon *systemTrayIcon() const;
    SystemNotificationManager *systemNotificationManager() const { return _systemNotificationManager; }

    // Shows the settings window and forces it in front of the window of another program.
    void showSettings();

    // For objects that also live without the application object (tests, the console): its settings window, or
    // null; and showing it, when there is one.
    static QWidget *settingsDialogIfAny();
    static void showSettingsIfAny();

private:
    static Application *_instance;

    bool _debugMode;
    std::unique_ptr<QWidget> _settingsDialog;
    QString _displayLanguage;
    UpdateNotifier *_updateNotifier;
    Systray *_systemTrayIcon = nullptr;
    SystemNotificationManager *_systemNotificationManager = nullptr;
};

}
