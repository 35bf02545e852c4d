#include "application/newaccountwizard.h"

namespace {

HVX::NewAccountWizard::Factory &installedFactory()
{
    static HVX::NewAccountWizard::Factory factory;
    return factory;
}

}

namespace HVX {

NewAccountWizard *NewAccountWizard::create(QWidget *settingsWindow)
{
    return installedFactory() ? installedFactory()(settingsWindow) : nullptr;
}

void NewAccountWizard::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

}
