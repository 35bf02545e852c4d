#pragma once

#include "veltaroguilib.h"

#include <QtWidgets/QWizardPage>

namespace HVX {

class FolderWizardPrivate;

// A page of the folder wizard, with what the wizard's pages share.
class HVX_GUI_EXPORT FolderWizardPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit FolderWizardPage(FolderWizardPrivate *parent);

protected:
    FolderWizardPrivate *folderWizardPrivate() const { return _parent; }

private:
    FolderWizardPrivate *_parent;
};

}
