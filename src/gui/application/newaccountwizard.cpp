/*
 * Chooses which wizard create() hands out: the one from an installed factory, or else a
 * SetupWizard that wraps the library's controller and passes its window and its finished signal
 * through.
 */
#include "application/newaccountwizard.h"

#include "newwizard/setupwizardcontroller.h"
#include "newwizard/states/abstractsetupwizardstate.h"
#include "newwizard/setupwizardwidget.h"

#include <QtWidgets/QWidget>

namespace {

// The library's setup wizard; its controller goes with this object.
class SetupWizard : public HVX::NewAccountWizard
{
public:
    explicit SetupWizard(QWidget *settingsWindow)
        : NewAccountWizard(settingsWindow)
        , _controller(new HVX::Wizard::SetupWizardController(settingsWindow))
    {
        // The controller was built with the settings window, so it is reparented here to be
        // destroyed together with this wizard.
        _controller->setParent(this);
        connect(_controller, &HVX::Wizard::SetupWizardController::finished, this, &NewAccountWizard::finished);
    }

    QWidget *window() const override { return _controller->window(); }

private:
    HVX::Wizard::SetupWizardController *_controller;
};

HVX::NewAccountWizard::Factory &installedFactory()
{
    // Built on first use, so setFactory() works even during static initialisation elsewhere.
    static HVX::NewAccountWizard::Factory factory;
    return factory;
}

}

namespace HVX {

NewAccountWizard *NewAccountWizard::create(QWidget *settingsWindow)
{
    if (installedFactory()) {
        return installedFactory()(settingsWindow);
    }
    return new SetupWizard(settingsWindow);
}

void NewAccountWizard::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

}
