/*
 * Builds the dialog for adding a space and turns its answers into a folder that syncs. The
 * constructor picks the pages by account and virtual file support, and result reads an optional
 * page only if there is one. onEnd passes the end of the dialog to one of two callbacks, and
 * addFolder hands the description to the folder manager and starts syncing. formatWarnings stands
 * apart and builds rich text from messages.
 */
#include "folderwizard/folderwizard.h"

#include "common/asserts/asserts.h"
#include "common/utility/utility.h"
#include "folder/folder.h"
#include "folderwizard/folderwizardlocalpath.h"
#include "folderwizard/folderwizardprivate.h"
#include "folderwizard/folderwizardselectivesync.h"
#include "folderwizard/spacespage.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QCoreApplication>

namespace HVX {

FolderWizard::FolderWizard(const AccountStatePtr &accountState, QWidget *parent)
    : QWizard(parent)
    , _d(std::make_unique<FolderWizardPrivate>(this, accountState))
{
    _d->_spacesPage = new SpacesPage(accountState ? accountState->account() : AccountPtr(), this);
    // The local path is asked for only while the account has no default sync root. Without an
    // account state the first test already decides, so the account is not touched.
    if (!accountState || !accountState->account()->hasDefaultSyncRoot()) {
        _d->_folderWizardSourcePage = new FolderWizardLocalPath(_d.get());
        setPage(Page_Source, _d->_folderWizardSourcePage);
    }
    setPage(Page_Space, _d->_spacesPage);
    // Choosing folders is offered only where no virtual file mode is available; otherwise the
    // description's black list keeps its default.
    if (VfsPluginManager::instance().bestAvailableVfsMode() == Vfs::Mode::Off) {
        _d->_folderWizardSelectiveSyncPage = new FolderWizardSelectiveSync(_d.get());
        setPage(Page_SelectiveSync, _d->_folderWizardSelectiveSyncPage);
    }

    setWindowTitle(tr("Add Space"));
    setOptions(QWizard::CancelButtonOnLeft);
    setButtonText(QWizard::FinishButton, tr("Add Space"));
    setWizardStyle(QWizard::ModernStyle);
}

FolderWizard::~FolderWizard() = default;

// Hides QDialog::result, which returns the dialog's code. It is more than a getter: with a source
// page, the chosen path also becomes the account's default sync root.
FolderMan::SyncConnectionDescription FolderWizard::result()
{
    if (_d->_folderWizardSourcePage && _d->_accountState) {
        _d->_accountState->account()->setDefaultSyncRoot(_d->_folderWizardSourcePage->localPath());
    }
    FolderMan::SyncConnectionDescription description;
    description.davUrl = _d->davUrl();
    description.spaceId = _d->spaceId();
    description.localPath = _d->localPath();
    description.displayName = _d->displayName();
    description.useVirtualFiles = _d->useVirtualFiles();
    description.priority = _d->priority();
    if (_d->_folderWizardSelectiveSyncPage) {
        description.selectiveSyncBlackList = _d->_folderWizardSelectiveSyncPage->selectiveSyncBlackList();
    }
    return description;
}

void FolderWizard::onEnd(FolderWizard *wizard, const std::function<void()> &accepted, const std::function<void()> &cancelled)
{
    // Shared by the three lambdas. It is set before the callback runs, so a callback that deletes
    // the wizard does not set off cancelled through destroyed.
    auto answered = std::make_shared<bool>(false);
    connect(wizard, &QDialog::accepted, wizard, [answered, accepted] {
        if (!std::exchange(*answered, true)) {
            accepted();
        }
    });
    connect(wizard, &QDialog::rejected, wizard, [answered, cancelled] {
        if (!std::exchange(*answered, true)) {
            cancelled();
        }
    });
    // A wizard deleted without an answer counts as cancelled. Only its QObject part is left by
    // then, so the lambda uses nothing of the wizard.
    connect(wizard, &QObject::destroyed, [answered, cancelled] {
        if (!std::exchange(*answered, true)) {
            cancelled();
        }
    });
}

Folder *FolderWizard::addFolder(const AccountStatePtr &accountState, const FolderMan::SyncConnectionDescription &config)
{
    auto *folderMan = FolderMan::instance();
    auto *folder = folderMan->addFolderFromFolderWizardResult(accountState, config);
    if (!config.selectiveSyncBlackList.isEmpty()) {
        if (HV_ENSURE(folder && !config.useVirtualFiles)) {
            // The lists are stored before the folders are scheduled below.
            folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, config.selectiveSyncBlackList);
            folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, {QStringLiteral("/")});
        }
    }
    folderMan->setSyncEnabled(true);
    folderMan->scheduleAllFolders();
    return folder;
}

// Gives an empty string for no warnings, one line for a single one and a bulleted list for more.
// The texts are escaped one by one before they are put into the markup, so that characters special
// to HTML show as written.
QString formatWarnings(const QStringList &warnings, bool isError)
{
    if (warnings.isEmpty()) {
        return {};
    }
    if (warnings.size() == 1) {
        return isError ? QCoreApplication::translate("FolderWizard", "<b>Error:</b> %1").arg(Utility::escape(warnings.first()))
                       : QCoreApplication::translate("FolderWizard", "<b>Warning:</b> %1").arg(Utility::escape(warnings.first()));
    }
    QString items;
    for (const auto &warning : warnings) {
        items += QStringLiteral("<li>%1</li>").arg(Utility::escape(warning));
    }
    return isError ? QCoreApplication::translate("FolderWizard", "<b>Error:</b><ul>%1</ul>").arg(items)
                   : QCoreApplication::translate("FolderWizard", "<b>Warning:</b><ul>%1</ul>").arg(items);
}

}
