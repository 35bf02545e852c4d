#pragma once

#include "folderwizard/folderwizardpage.h"

namespace Ui {
class FolderWizardSourcePage;
}

namespace HVX {

// The local root folder of all the account's spaces; complete while the folder can hold sync folders.
class HVX_GUI_EXPORT FolderWizardLocalPath : public FolderWizardPage
{
    Q_OBJECT
public:
    explicit FolderWizardLocalPath(FolderWizardPrivate *parent);
    ~FolderWizardLocalPath() override;

    void initializePage() override;
    bool isComplete() const override;

    // The folder as entered, with "/" separators.
    QString localPath() const;

protected Q_SLOTS:
    void slotChooseLocalFolder();

private:
    ::Ui::FolderWizardSourcePage *_ui;
};

}
