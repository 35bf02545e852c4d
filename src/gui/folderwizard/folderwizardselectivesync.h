#pragma once

#include "folderwizard/folderwizardpage.h"

#include <QtCore/QSet>
#include <QtCore/QString>

namespace HVX {

class SelectiveSyncWidget;

// The folders of the chosen space, to leave some of them out; only without virtual files.
class HVX_GUI_EXPORT FolderWizardSelectiveSync : public FolderWizardPage
{
    Q_OBJECT
public:
    explicit FolderWizardSelectiveSync(FolderWizardPrivate *parent);

    void initializePage() override;
    bool validatePage() override;

    // The folders left out, once the page was confirmed.
    const QSet<QString> &selectiveSyncBlackList() const { return _selectiveSyncBlackList; }
    SelectiveSyncWidget *selectiveSyncWidget() const { return _selectiveSync; }

private:
    SelectiveSyncWidget *_selectiveSync;
    QSet<QString> _selectiveSyncBlackList;
};

}
