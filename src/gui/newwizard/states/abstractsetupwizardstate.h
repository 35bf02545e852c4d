#pragma once

#include "veltaroguilib.h"

#include "newwizard/setupwizardenums.h"

#include <QtCore/QObject>

namespace HVX::Wizard {

class AbstractSetupWizardPage;
class SetupWizardContext;

// One step of the wizard: makes its page, evaluates the page's input when asked (or, for the login, when the
// login ends), writes what it learned into the account builder and reports one outcome. The page goes to the
// window, which keeps it.
class HVX_GUI_EXPORT AbstractSetupWizardState : public QObject
{
    Q_OBJECT
public:
    explicit AbstractSetupWizardState(SetupWizardContext *context);

    virtual SetupWizardState state() const = 0;
    // Ends, possibly after network replies, with exactly one of the two signals.
    virtual void evaluatePage() = 0;

    AbstractSetupWizardPage *page() const { return _page; }

Q_SIGNALS:
    void evaluationSuccessful();
    // The message is shown to the user unchanged.
    void evaluationFailed(const QString &errorMessage);

protected:
    SetupWizardContext *_context;
    AbstractSetupWizardPage *_page = nullptr;
};

}
