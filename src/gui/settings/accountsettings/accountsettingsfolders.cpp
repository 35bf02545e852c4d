// What the account page does for the folder list of its view and its "Add Space" button.
#include "settings/accountsettings/accountsettings.h"

#include "application/application.h"
#include "common/utility/utility.h"
#include "configfile/configfile.h"
#include "dialogs/dialogrunner.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "folderstatusmodel/folderstatusmodel.h"
#include "folderwizard/folderwizard.h"
#include "networkinformation/networkinformation.h"
#include "scheduling/syncscheduler.h"
#include "selectivesync/selectivesyncwidget.h"
#include "settings/accountmodalwidget/accountmodalwidget.h"
#include "widgets/fonticonmessagebox.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtWidgets/QPushButton>

namespace {
Q_LOGGING_CATEGORY(lcAccountSettingsFolders, "gui.account.settings", QtInfoMsg)

HVX::FontIconMessageBox *questionBox(const QString &title, const QString &text, QMessageBox::StandardButtons buttons, QWidget *parent)
{
    auto *box = new HVX::FontIconMessageBox(
        HVX::Resources::FontIcon(HVX::Resources::FontIcon::DefaultGlyphes::Question, HVX::Resources::FontIcon::Size::Normal, QColor()), title, text,
        buttons, parent);
    // The callers keep no pointer to the box once it is open, so it has to delete itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

// Uses the folder manager without a null test, so call it only while the manager exists.
HVX::SyncScheduler *scheduler()
{
    return HVX::FolderMan::instance()->scheduler();
}
}

namespace HVX {

// Turns syncing off while the wizard is open. A wizard that ends without being accepted turns it
// on again in the second callback below; the first one is empty because acceptance is handled by
// slotFolderWizardAccepted.
void AccountSettings::slotAddFolder()
{
    auto *folderMan = FolderMan::instance();
    folderMan->setSyncEnabled(false);

    auto *wizard = new FolderWizard(_accountState, this);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    connect(wizard, &QDialog::accepted, this, &AccountSettings::slotFolderWizardAccepted);
    // Also when the wizard goes with the page: the other folders must not stay without syncing.
    FolderWizard::onEnd(wizard, [] {}, [] {
        qCInfo(lcAccountSettingsFolders) << "Folder wizard cancelled";
        // The manager is looked up again and tested, since this may run long after slotAddFolder
        // has returned.
        if (auto *folderMan = FolderMan::instance()) {
            folderMan->setSyncEnabled(true);
        }
    });
    addModalLegacyDialog(wizard, ModalWidgetSizePolicy::Expanding);
}

void AccountSettings::slotFolderWizardAccepted()
{
    // sender() is the wizard only while this slot runs from its signal; a direct call gives null
    // and ends here. The wizard deletes itself through deferred deletion, so its result can still
    // be read during the signal.
    auto *wizard = qobject_cast<FolderWizard *>(sender());
    if (!wizard) {
        return;
    }
    qCInfo(lcAccountSettingsFolders) << "Folder wizard completed";
    FolderWizard::addFolder(_accountState, wizard->result());
}

// Works as a toggle: a paused folder is resumed and queued, any other is paused. If the folder is
// syncing and terminate is false, the method only asks and returns; the answer Yes calls it again
// with terminate set to true, and that second call pauses the folder and stops the sync.
void AccountSettings::slotEnableCurrentFolder(Folder *folder, bool terminate)
{
    if (!folder) {
        return;
    }
    qCInfo(lcAccountSettingsFolders) << "Application: enable folder" << folder->path();
    if (folder->isSyncPaused()) {
        // Requested before the folder is queued, so that it already applies to the sync queued
        // here.
        folder->slotNextSyncFullLocalDiscovery();
        folder->setSyncPaused(false);
        scheduler()->enqueueFolder(folder, SyncScheduler::Priority::Low);
    } else {
        const bool running = scheduler()->currentSync() == folder;
        if (!terminate && running) {
            auto *box = questionBox(tr("Sync Running"), tr("The sync operation is running.<br/>Do you want to stop it?"), QMessageBox::Yes | QMessageBox::No, this);
            box->setDefaultButton(QMessageBox::Yes);
            // The folder may be deleted while the question is open; the guard is then null and the
            // answer has no effect.
            QPointer<Folder> guard = folder;
            box->onClicked(QMessageBox::Yes, this, [guard, this] {
                if (guard) {
                    slotEnableCurrentFolder(guard, true);
                }
            });
            DialogRunner::open(box);
            return;
        }
        // The folder is paused before its sync is stopped, so it already counts as paused when the
        // sync ends. If the sync finished while the question was open, running is false and
        // pausing is all that happens.
        folder->setSyncPaused(true);
        if (running && terminate) {
            scheduler()->terminateCurrentSync(tr("Sync paused by user"));
        }
    }
    _model->slotUpdateFolderState(folder);
}

void AccountSettings::slotForceSyncCurrentFolder(Folder *folder)
{
    if (!folder) {
        return;
    }
    // The question appears only when both hold, a metered network and the setting to pause on it.
    // The sync then starts from the answer Yes, and this call returns at once.
    if (NetworkInformation::instance()->isMetered() && ConfigFile().pauseSyncWhenMetered()) {
        auto *box = questionBox(tr("Internet connection is metered"),
            tr("Synchronization is paused because the Internet connection is a metered connection<p>Do you really want to force a Synchronization now?"),
            QMessageBox::Yes | QMessageBox::No, Application::settingsDialogIfAny());
        QPointer<Folder> guard = folder;
        box->onClicked(QMessageBox::Yes, this, [guard, this] {
            if (guard) {
                doForceSyncCurrentFolder(guard);
            }
        });
        // The box has the settings window as its parent, so the window is brought up before the
        // question opens.
        Application::showSettingsIfAny();
        DialogRunner::open(box);
        return;
    }
    doForceSyncCurrentFolder(folder);
}

// Moves one folder ahead of the others. The scheduler is stopped while the queue changes, so that
// it does not start something in between, and started again at the end. If folder A is syncing and
// B is forced, A is terminated and queued with low priority, then B is queued with high priority.
void AccountSettings::doForceSyncCurrentFolder(Folder *folder)
{
    auto *syncScheduler = scheduler();
    syncScheduler->stop();
    if (auto *running = syncScheduler->currentSync()) {
        syncScheduler->terminateCurrentSync(tr("User triggered force sync"));
        syncScheduler->enqueueFolder(running, SyncScheduler::Priority::Low);
    }
    // The old errors are wiped and the full local discovery is requested before the folder is
    // queued, so that both apply to the forced sync.
    folder->slotWipeErrorBlacklist();
    folder->slotNextSyncFullLocalDiscovery();
    syncScheduler->enqueueFolder(folder, SyncScheduler::Priority::High);
    syncScheduler->start();
}

void AccountSettings::showSelectiveSyncDialog(Folder *folder)
{
    if (!folder || !_accountState) {
        return;
    }
    auto *selectiveSync = new SelectiveSyncWidget(_accountState->account(), this);
    selectiveSync->setDavUrl(folder->webDavUrl());
    bool ok = false;
    // A list that cannot be read shows as nothing left out; the user's answer writes it anew.
    selectiveSync->setFolderInfo(folder->displayName(), folder->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok));

    auto *modal = new AccountModalWidget(tr("Choose what to sync"), selectiveSync, this);
    modal->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPointer<Folder> guard = folder;
    // The raw pointer to the inner widget is usable here: it lives inside the modal, which is
    // deleted only after its finished signal, and accepted is sent before that. Cancelling writes
    // nothing to the journal.
    connect(modal, &AccountModalWidget::accepted, this, [guard, selectiveSync, this] {
        if (!guard) {
            return;
        }
        // The new list is stored before the sync is forced, so that the sync starts with the
        // user's choice.
        guard->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, selectiveSync->excludedFolders());
        doForceSyncCurrentFolder(guard);
    });
    addModalWidget(modal);
}

void AccountSettings::slotRemoveCurrentFolder(Folder *folder)
{
    if (!folder) {
        return;
    }
    qCInfo(lcAccountSettingsFolders) << "Remove Folder " << folder->path();
    auto *box = questionBox(tr("Confirm removal of Space"),
        tr("<p>Do you really want to stop syncing the Space »%1«?</p><p><b>Note:</b> This will <b>not</b> delete any files.</p>")
            .arg(Utility::escape(folder->displayName())),
        QMessageBox::NoButton, Application::settingsDialogIfAny());
    auto *removeButton = box->addButton(tr("Remove Space"), QMessageBox::YesRole);
    box->addButton(tr("Cancel"), QMessageBox::NoRole);
    QPointer<Folder> guard = folder;
    // The handler belongs to the removal button alone, so cancelling or closing the box keeps the
    // folder.
    box->onClicked(removeButton, this, [guard, this] {
        if (!guard) {
            return;
        }
        FolderMan::instance()->removeFolder(guard);
        // The recount waits for the next pass of the event loop, after removeFolder and this
        // handler have returned. With the page as its context, it is dropped if the page is
        // destroyed first.
        QTimer::singleShot(0, this, &AccountSettings::slotSpacesUpdated);
    });
    DialogRunner::open(box);
}

}
