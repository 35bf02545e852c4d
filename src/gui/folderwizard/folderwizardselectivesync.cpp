/*
 * Shows the folder tree of the chosen space and keeps the exclusions the user confirms.
 * initializePage() points the widget at the space, so one must be selected by then; validatePage()
 * copies the widget's result.
 */
#include "folderwizard/folderwizardselectivesync.h"

#include "folderwizard/folderwizardprivate.h"
#include "selectivesync/selectivesyncwidget.h"

#include <QtWidgets/QVBoxLayout>

namespace HVX {

FolderWizardSelectiveSync::FolderWizardSelectiveSync(FolderWizardPrivate *parent)
    : FolderWizardPage(parent)
    , _selectiveSync(new SelectiveSyncWidget(parent->accountState() ? parent->accountState()->account() : AccountPtr(), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_selectiveSync);
}

void FolderWizardSelectiveSync::initializePage()
{
    // Coming back here lists the tree anew, for the space chosen now.
    _selectiveSync->setDavUrl(folderWizardPrivate()->davUrl());
    _selectiveSync->setFolderInfo(folderWizardPrivate()->displayName(), {});
    FolderWizardPage::initializePage();
}

// QWizard calls this on Next or Finish; changes made in the widget afterwards do not reach the
// stored set until the page is confirmed again.
bool FolderWizardSelectiveSync::validatePage()
{
    _selectiveSyncBlackList = _selectiveSync->excludedFolders();
    return true;
}

}
