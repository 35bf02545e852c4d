/*
 * Wraps the spaces browser as a wizard page: a changed selection is passed on as completeChanged,
 * so the wizard asks isComplete() again and lets the user go on only while currentSpace() is not
 * null.
 */
#include "folderwizard/spacespage.h"
#include "ui_spacespage.h"

#include "spaces/spacesbrowser.h"

namespace HVX {

SpacesPage::SpacesPage(const AccountPtr &account, QWidget *parent)
    : QWizardPage(parent)
    , _ui(new ::Ui::SpacesPage)
{
    _ui->setupUi(this);
    _ui->widget->setAccount(account);
    connect(_ui->widget, &Spaces::SpacesBrowser::currentSpaceChanged, this, &SpacesPage::completeChanged);
}

SpacesPage::~SpacesPage()
{
    delete _ui;
}

bool SpacesPage::isComplete() const
{
    return currentSpace() != nullptr;
}

GraphApi::Space *SpacesPage::currentSpace() const
{
    return _ui->widget->currentSpace();
}

}
