/*
 * Offers a local folder for the spaces and accepts it only after three checks in a row: an
 * absolute path, preparation for virtual files, and validity as a sync root. The first failure
 * ends the evaluation with its reason. The chosen path goes into the account builder before the
 * checks, so that the step, rebuilt after a failure, can show it again.
 */
#include "newwizard/states/accountconfiguredsetupwizardstate.h"

#include "newwizard/pages/accountconfiguredwizardpage.h"
#include "newwizard/setupwizardcontext.h"

#include "folderman/folderman.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QDir>

namespace HVX::Wizard {

AccountConfiguredSetupWizardState::AccountConfiguredSetupWizardState(SetupWizardContext *context)
    : AbstractSetupWizardState(context)
{
    const QString defaultSyncTargetDir = FolderMan::suggestSyncFolder(FolderMan::NewFolderType::SpacesSyncRoot, QUuid());
    const QString tried = _context->accountBuilder().defaultSyncTargetDir();
    // On a first visit both arguments are the suggestion; after a refused folder the first is
    // still the suggestion and the second the refused one.
    _page = new AccountConfiguredWizardPage(defaultSyncTargetDir, tried.isEmpty() ? defaultSyncTargetDir : tried);
}

void AccountConfiguredSetupWizardState::evaluatePage()
{
    auto *page = static_cast<AccountConfiguredWizardPage *>(_page);
    if (page->syncMode() == SyncMode::ConfigureUsingFolderWizard) {
        // Nothing is checked, so a folder tried before must not be created either.
        _context->accountBuilder().setDefaultSyncTargetDir(QString());
        Q_EMIT evaluationSuccessful();
        return;
    }

    const QString path = QDir::fromNativeSeparators(page->syncTargetDir());
    _context->accountBuilder().setDefaultSyncTargetDir(path);
    auto fail = [this](const QString &reason) { Q_EMIT evaluationFailed(tr("Invalid local download directory: %1").arg(reason)); };

    // Spaces/Work is refused here, while on Windows C:\Spaces has become C:/Spaces and passes.
    if (QDir::isRelativePath(path)) {
        fail(tr("path must be absolute"));
        return;
    }
    const auto &vfs = VfsPluginManager::instance();
    if (const auto prepared = vfs.prepare(path, QUuid(), vfs.bestAvailableVfsMode()); !prepared) {
        fail(prepared.error());
        return;
    }
    if (const QString invalid = FolderMan::checkPathValidityRecursive(path, FolderMan::NewFolderType::SpacesSyncRoot, QUuid()); !invalid.isEmpty()) {
        fail(invalid);
        return;
    }
    Q_EMIT evaluationSuccessful();
}

}
