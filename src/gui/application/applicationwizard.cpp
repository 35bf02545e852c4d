/*
 * Takes a new account from the wizard to its sync folders. The wizard's end registers the account
 * and fetches the server's settings; the chosen sync mode then leads either to a folder for each
 * suitable space or to the folder wizard. Most steps end in a signal or callback, so the flow goes
 * on in later turns of the event loop. Syncing is switched off for all accounts when the wizard
 * opens, so a new way out of the flow has to switch it on again.
 */
#include "application/application.h"

#include "accountmanager/accountmanager.h"
#include "application/newaccountwizard.h"
#include "common/asserts/asserts.h"
#include "common/utility/winutility.h"
#include "fetchserversettings/fetchserversettingsjob.h"
#include "filesystem/filesystem.h"
#include "folder/folder.h"
#include "folderdefinition/folderdefinition.h"
#include "folderwizard/folderwizard.h"
#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"
#include "scheduling/syncscheduler.h"
#include "settings/accountsettings/accountsettings.h"
#include "settings/settingsdialog/settingsdialog.h"
#include "theme/theme.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QWidget>

namespace {
Q_LOGGING_CATEGORY(lcApplicationWizard, "gui.application", QtInfoMsg)
}

namespace HVX {

void Application::runNewAccountWizard()
{
    auto *wizard = NewAccountWizard::create(_settingsDialog.get());
    FolderMan::instance()->setSyncEnabled(false);
    connect(wizard, &NewAccountWizard::finished, this, [wizard, this](const AccountPtr &account, Wizard::SyncMode syncMode) {
        newAccountWizardFinished(account, syncMode);
        // This runs inside the wizard's own signal, so the wizard may only be deleted once control
        // is back in the event loop.
        wizard->deleteLater();
    });
    if (auto *window = wizard->window()) {
        showModalWidget(window);
    }
}

void Application::newAccountWizardFinished(const AccountPtr &account, Wizard::SyncMode syncMode)
{
    // An abandoned wizard leaves nothing to set up; only the sync switch has to be turned back.
    if (!account) {
        FolderMan::instance()->setSyncEnabled(true);
        return;
    }
    const auto accountState = addNewAccount(account);
    // Marks the account as unfinished; the flag is taken back where the chosen sync mode ends.
    accountState->setSettingUp(true);
    // The window may also be a plain widget, as makeSettingsWindow builds it; there is then no
    // account page to select.
    if (auto *dialog = qobject_cast<SettingsDialog *>(_settingsDialog.get())) {
        dialog->setCurrentAccount(account.data());
    }
    // Not the account's child: the job holds the account, which would then hold itself. It ends with its answer,
    // or with the account's state when the account is removed before that.
    auto *job = new FetchServerSettingsJob(account, accountState.data());
    connect(job, &FetchServerSettingsJob::finishedSignal, accountState.data(), [accountState, syncMode, job, this] {
        job->deleteLater();
        serverSettingsFetched(accountState, syncMode);
    });
    // Started only after the connection is made, so the answer cannot come before someone listens.
    job->start();
}

void Application::serverSettingsFetched(const AccountStatePtr &accountState, Wizard::SyncMode syncMode)
{
    AccountManager::instance()->save();
    Q_EMIT accountState->account()->credentialsFetched();
    switch (syncMode) {
    case Wizard::SyncMode::SyncEverything:
    case Wizard::SyncMode::UseVfs:
        // This may return before the spaces are known. The setting-up flag is then cleared at
        // once, while syncing stays off until the folders have been added.
        setUpAllSpaces(accountState, syncMode == Wizard::SyncMode::UseVfs);
        accountState->setSettingUp(false);
        break;
    case Wizard::SyncMode::ConfigureUsingFolderWizard:
        // The flag stays set here, because the user still has to choose; folderWizardAccepted or
        // folderWizardCancelled clears it.
        openFolderWizard(accountState);
        break;
    case Wizard::SyncMode::Invalid:
        // No way to set the account up: it stays without folders, and the other accounts sync again.
        accountState->setSettingUp(false);
        FolderMan::instance()->setSyncEnabled(true);
        break;
    }
}

void Application::setUpAllSpaces(const AccountStatePtr &accountState, bool useVfs)
{
    auto *spacesManager = accountState->account()->spacesManager();
    // Should the account go before its spaces are known, the others must not stay without syncing.
    auto resumeWhenGone = connect(accountState.data(), &QObject::destroyed, this, [this] {
        // While the program quits, account states are destroyed too, and syncing must not be
        // switched on again then.
        if (!_cleanedUp) {
            FolderMan::instance()->setSyncEnabled(true);
        }
    });
    connect(
        spacesManager, &GraphApi::SpacesManager::ready, accountState.data(),
        [accountState, useVfs, resumeWhenGone, this] {
            // Needed because the account lives on after its set-up. With the connection left in
            // place, removing the account much later would switch syncing on, even in the middle
            // of another account's wizard.
            disconnect(resumeWhenGone);
            addFoldersForSpaces(accountState, useVfs);
        },
        Qt::SingleShotConnection);
    // Asked last, so that a ready signal sent during this very call is received. The connection
    // serves once, so a later ready signal does not add the folders a second time.
    spacesManager->checkReady();
}

void Application::addFoldersForSpaces(const AccountStatePtr &accountState, bool useVfs)
{
    const auto account = accountState->account();
    QList<GraphApi::Space *> spaces = account->spacesManager()->spaces();
    // The list is a local copy, so the manager's own list keeps its disabled spaces. If only
    // disabled ones exist, the list is empty now and the sync root is not touched.
    spaces.removeIf([](const GraphApi::Space *space) { return space->disabled(); });
    if (!spaces.isEmpty()) {
        const QString syncRoot = account->defaultSyncRoot();
        FileSystem::setFolderMinimumPermissions(syncRoot);
        Utility::setupFavLink(syncRoot);
        // With the prefix "P-", a space "P-Alpha" is skipped and "Alpha" gets a folder. Each name
        // starts with an empty string, so an empty prefix is ruled out first; otherwise no space
        // would get a folder.
        const QString projectPrefix = Theme::instance()->projectSpacePrefix();
        auto *folderMan = FolderMan::instance();
        for (auto *space : std::as_const(spaces)) {
            const QString name = space->displayName();
            // Project spaces get their folders from the Ordivo integration.
            if (!projectPrefix.isEmpty() && name.startsWith(projectPrefix)) {
                continue;
            }
            const QString localPath = FolderMan::findGoodPathForNewSyncFolder(
                FolderMan::spaceParentPath(syncRoot, name), name, FolderMan::NewFolderType::SpaceFolder, account->uuid());
            FolderDefinition definition(account->uuid(), space->webdavUrl(), space->id(), name);
            definition.setLocalPath(localPath);
            // Without a folder in return only the priority is skipped, and the loop goes on with
            // the next space. The definition has been moved from and must not be used after this.
            if (auto *folder = folderMan->addFolderFromWizard(accountState, std::move(definition), useVfs)) {
                folder->setPriority(space->priority());
            }
        }
    }
    // Also without a space to sync: syncing was switched off for the wizard only.
    resumeSyncing(accountState);
}

void Application::openFolderWizard(const AccountStatePtr &accountState)
{
    auto *dialog = qobject_cast<SettingsDialog *>(_settingsDialog.get());
    auto *page = dialog && accountState ? dialog->accountSettings(accountState->account().data()) : nullptr;
    if (!page) {
        qCWarning(lcApplicationWizard) << "No account page to open the folder wizard on";
        // Handled as a cancelled wizard, so that syncing is switched on again and the account does
        // not stay marked as being set up. A settings window that is no SettingsDialog ends here
        // as well.
        folderWizardCancelled(accountState);
        return;
    }
    auto *wizard = new FolderWizard(accountState, _settingsDialog.get());
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    // Also when the wizard goes with the account's page: syncing must not stay off.
    // The application may be going down when the wizard goes with the window.
    FolderWizard::onEnd(
        wizard,
        [wizard, accountState] {
            // Looked up at the time of the call instead of capturing this, which could be a
            // dangling pointer by then.
            if (auto *application = Application::instance()) {
                application->folderWizardAccepted(accountState, wizard->result());
            }
        },
        [accountState] {
            if (auto *application = Application::instance()) {
                application->folderWizardCancelled(accountState);
            }
        });
    page->addModalLegacyDialog(wizard, AccountSettings::ModalWidgetSizePolicy::Expanding);
}

void Application::folderWizardAccepted(const AccountStatePtr &accountState, const FolderMan::SyncConnectionDescription &config)
{
    qCInfo(lcApplicationWizard) << "Folder wizard completed";
    FolderWizard::addFolder(accountState, config);
    // The account state can be null, for there is nothing left to mark in that case;
    // folderWizardCancelled makes the same test, and openFolderWizard may pass it a null one.
    if (accountState) {
        accountState->setSettingUp(false);
    }
}

void Application::folderWizardCancelled(const AccountStatePtr &accountState)
{
    qCInfo(lcApplicationWizard) << "Folder wizard cancelled";
    // Does not depend on the account: the switch holds back all the others too, so it is turned on
    // even when the account state is null.
    FolderMan::instance()->setSyncEnabled(true);
    if (accountState) {
        accountState->setSettingUp(false);
    }
}

void Application::resumeSyncing(const AccountStatePtr &accountState)
{
    if (accountState) {
        accountState->checkConnectivity(false);
    }
    auto *folderMan = FolderMan::instance();
    folderMan->setSyncEnabled(true);
    // Scheduled after the switch is on, so that the folders are queued with syncing allowed. This
    // takes in the folders of all accounts, which were held back while the wizard was open.
    folderMan->scheduleAllFolders();
}

}
