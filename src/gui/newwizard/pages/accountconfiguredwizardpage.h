#pragma once

#include "newwizard/pages/abstractsetupwizardpage.h"
#include "newwizard/setupwizardenums.h"

namespace Ui {
class AccountConfiguredWizardPage;
}

namespace HVX::Wizard {

// The last page: the account is ready; a collapsible advanced group chooses how its spaces are synchronised
// and where their local root folder lies. The page only collects the choice.
class HVX_GUI_EXPORT AccountConfiguredWizardPage : public AbstractSetupWizardPage
{
    Q_OBJECT
public:
    AccountConfiguredWizardPage(const QString &defaultSyncTargetDir, const QString &userChosenSyncTargetDir);
    ~AccountConfiguredWizardPage() override;

    // Never Invalid.
    SyncMode syncMode() const;
    // With native separators.
    QString syncTargetDir() const;
    void setShowAdvancedSettings(bool showAdvancedSettings);

    bool validateInput() const override;

private:
    void chooseLocalDirectory();

    ::Ui::AccountConfiguredWizardPage *_ui;
};

}
