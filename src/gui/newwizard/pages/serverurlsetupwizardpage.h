#pragma once

#include "newwizard/pages/abstractsetupwizardpage.h"

#include <QtCore/QUrl>

namespace Ui {
class ServerUrlSetupWizardPage;
}

namespace HVX::Wizard {

// The first page: the logo, a welcome and the server's address. With a preset server address only the logo
// and the welcome show, and the preset is used.
class HVX_GUI_EXPORT ServerUrlSetupWizardPage : public AbstractSetupWizardPage
{
    Q_OBJECT
public:
    explicit ServerUrlSetupWizardPage(const QUrl &serverUrl);
    ~ServerUrlSetupWizardPage() override;

    bool validateInput() const override;
    // The address as the user typed it, made into its final form: https, also for a bare host name.
    QUrl userProvidedUrl() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    ::Ui::ServerUrlSetupWizardPage *_ui;
};

}
