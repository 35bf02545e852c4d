/*
 * Passes parent and window flags on to QWidget, nothing more.
 */
#include "newwizard/pages/abstractsetupwizardpage.h"

namespace HVX::Wizard {

AbstractSetupWizardPage::AbstractSetupWizardPage(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
}

}
