#pragma once

#include "veltaroguilib.h"

#include "accountstate/accountstate.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtQml/qqmlregistration.h>
#include <QtWidgets/QMainWindow>

namespace HVX {

class Account;
class AccountSettings;
class ActivitySettings;
class GeneralSettings;

namespace Ui {
    class SettingsDialog;
}

// The program's main window: the QML account bar on top, below it the activity page, the general settings
// page and one page per account; the new-account wizard and the about dialog cover the whole window.
class HVX_GUI_EXPORT SettingsDialog : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(HVX::SettingsDialog::SettingsPage currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    Q_PROPERTY(HVX::Account *currentAccount READ currentAccount WRITE setCurrentAccount NOTIFY currentAccountChanged)
    QML_ELEMENT
    QML_UNCREATABLE("SettingsDialog is created only by the program")
public:
    enum class SettingsPage {
        None = 0,
        Activity = 1,
        Settings = 2,
        Account = 3,
    };
    Q_ENUM(SettingsPage)

    explicit SettingsDialog(QWidget *parent = nullptr);
    ~SettingsDialog() override;

    SettingsPage currentPage() const { return _currentPage; }
    void setCurrentPage(SettingsPage page);
    Account *currentAccount() const { return _currentAccount; }
    void setCurrentAccount(Account *account);

    // Null when the account has no page.
    AccountSettings *accountSettings(Account *account) const;
    ActivitySettings *activitySettings() const { return _activitySettings; }
    GeneralSettings *generalSettings() const { return _generalSettings; }

    // Shows the window with the widget over the whole of it; a widget shown already stays where it is.
    void showModalWidget(QWidget *widget);

    // An account page starts or stops showing a modal widget: the bar waits until none is pending.
    void beginAccountModal(Account *account);
    void endAccountModal(Account *account);

    Q_INVOKABLE void focusNext();
    Q_INVOKABLE void focusPrevious();

public Q_SLOTS:
    void addAccount();

Q_SIGNALS:
    void currentPageChanged();
    void currentAccountChanged();

private:
    void accountAdded(const AccountStatePtr &accountState);
    void accountRemoved(const AccountStatePtr &accountState);
    void addAccountPage(const AccountStatePtr &accountState);
    void updateTitle();
    void askToQuit();
    void applyMinimumSize();

    Ui::SettingsDialog *_ui;
    QMap<Account *, AccountSettings *> _accountPages;
    ActivitySettings *_activitySettings;
    QList<Account *> _modalAccounts;
    GeneralSettings *_generalSettings;
    SettingsPage _currentPage = SettingsPage::None;
    Account *_currentAccount = nullptr;
};

}
