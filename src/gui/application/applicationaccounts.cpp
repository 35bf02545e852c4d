/*
 * Ties each account to the application and the folder manager, warns about unsupported servers and
 * registers new accounts. slotAccountStateAdded is the common entry: wireProgram calls it for the
 * loaded accounts and connects it to the account manager's signal for later ones.
 */
#include "application/application.h"

#include "accountmanager/accountmanager.h"
#include "capabilities/capabilities.h"
#include "common/utility/winutility.h"
#include "resources/fonticons/fonticon.h"
#include "notifications/systemnotificationmanager.h"
#include "notifications/systemnotificationrequest.h"
#include "ordivo/ordivoorganizer.h"
#include "theme/theme.h"

namespace HVX {

void Application::slotAccountStateAdded(AccountStatePtr accountState)
{
    if (!accountState) {
        return;
    }
    Account *account = accountState->account().data();
    // The account is the sender, so the plain pointer in the lambda cannot outlive it: the
    // connection ends with the account.
    connect(account, &Account::serverVersionChanged, this, [account, this] { notifyUnsupportedServer(account); });
    if (auto *folderMan = FolderMan::instance()) {
        connect(accountState.data(), &AccountState::isConnectedChanged, folderMan, &FolderMan::slotIsConnectedChanged);
        connect(account, &Account::serverVersionChanged, folderMan, [account, folderMan] { folderMan->slotServerVersionChanged(account); });
    }
    // Comes after the connections, so that a version or connection change this check brings about
    // is not missed.
    accountState->checkConnectivity(false);
    // Owned by the account state: it goes with the account.
    new OrdivoOrganizer(accountState.data());
}

void Application::notifyUnsupportedServer(Account *account)
{
    // Runs on each version change, so a supported server has to pass without a message.
    if (account->serverSupportLevel() == Account::ServerSupportLevel::Supported) {
        return;
    }
    _systemNotificationManager->notify(SystemNotificationRequest(tr("Unsupported Server Version"),
        tr("The server on account »%1« runs an unsupported version %2. Using this client with unsupported server versions is untested "
           "and potentially dangerous. Proceed at your own risk.")
            .arg(account->displayNameWithHost(), account->capabilities().status().versionString()),
        Resources::FontIcon(Resources::FontIcon::DefaultGlyphes::Warning, Resources::FontIcon::Size::Normal, QColor())));
}

AccountStatePtr Application::addNewAccount(const AccountPtr &newAccount)
{
    auto *accountManager = AccountManager::instance();
    const auto accountState = accountManager->addAccount(newAccount);
    // Counted after the adding: 1 means the new account is the only one. A second account gives 2
    // and leaves the log-in setting as the user has it.
    if (accountManager->accounts().size() == 1) {
        Utility::setLaunchOnStartup(Theme::instance()->appName(), Theme::instance()->appNameGUI(), true);
    }
    showSettings();
    return accountState;
}

}
