/*
 * Keeps the shared wizard data that derived pages reach through folderWizardPrivate().
 */
#include "folderwizard/folderwizardpage.h"

namespace HVX {

FolderWizardPage::FolderWizardPage(FolderWizardPrivate *parent)
    : _parent(parent)
{
}

}
