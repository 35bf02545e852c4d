#pragma once

#include "veltaroguilib.h"

#include "accountstate/accountstate.h"
#include "folderman/folderman.h"
#include "newwizard/setupwizardenums.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

class QSystemTrayIcon;
class QWidget;

namespace HVX {

class SystemNotificationManager;
class Systray;
class UpdateNotifier;

// The one application object of the GUI program (not Qt's): it owns the program's long-lived windows and brings
// them to the user, wires every account into connectivity checks and folder scheduling, turns the new-account
// wizard's outcome into an account with sync folders, keeps the Explorer navigation-pane entries current and
// cleans up when the program quits. Every object reaches it through instance.
class HVX_GUI_EXPORT Application : public QObject
{
    Q_OBJECT
public:
    // The program's object: made after the accounts and folders were loaded, with its settings window, wired to
    // the accounts, the folder manager and the Qt application's quit signal.
    static std::unique_ptr<Application> createInstance(const QString &displayLanguage, bool debugMode);

    // Only the owned objects, wired to nothing else (tests): the settings window is taken over; it has no
    // QObject parent.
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
    // Shows the about dialog over the settings window; one at a time.
    void showAbout();

    // Runs the new-account wizard with syncing switched off; its end makes the account and its folders.
    void runNewAccountWizard();
    // Registers a newly configured account; the first one also starts the program at log-in.
    AccountStatePtr addNewAccount(const AccountPtr &newAccount);

    // The end of the new-account wizard: a null account when it was abandoned.
    void newAccountWizardFinished(const AccountPtr &account, Wizard::SyncMode syncMode);
    // The ends of the folder wizard that the new-account flow opens for an account.
    void folderWizardAccepted(const AccountStatePtr &accountState, const FolderMan::SyncConnectionDescription &config);
    void folderWizardCancelled(const AccountStatePtr &accountState);

    // For objects that also live without the application object (tests, the console): its settings window, or
    // null; and showing it, when there is one.
    static QWidget *settingsDialogIfAny();
    static void showSettingsIfAny();

protected Q_SLOTS:
    void slotCleanup();
    void slotAccountStateAdded(HVX::AccountStatePtr accountState);

private:
    void wireProgram();
    void showModalWidget(QWidget *widget);
    void notifyUnsupportedServer(Account *account);
    void serverSettingsFetched(const AccountStatePtr &accountState, Wizard::SyncMode syncMode);
    void setUpAllSpaces(const AccountStatePtr &accountState, bool useVfs);
    void addFoldersForSpaces(const AccountStatePtr &accountState, bool useVfs);
    void openFolderWizard(const AccountStatePtr &accountState);
    void resumeSyncing(const AccountStatePtr &accountState);

    static Application *_instance;

    bool _debugMode;
    std::unique_ptr<QWidget> _settingsDialog;
    QString _displayLanguage;
    UpdateNotifier *_updateNotifier;
    Systray *_systemTrayIcon = nullptr;
    SystemNotificationManager *_systemNotificationManager = nullptr;
    // Set by createInstance: the object is the program's, with its clean-up.
    bool _wired = false;
    bool _cleanedUp = false;
};

}
