#pragma once

#include "veltaroguilib.h"

#include "account/account.h"

#include <QtWidgets/QWizardPage>

namespace Ui {
class SpacesPage;
}

namespace HVX {

namespace GraphApi {
    class Space;
}

// The folder wizard's list of spaces; complete once a space is chosen.
class HVX_GUI_EXPORT SpacesPage : public QWizardPage
{
    Q_OBJECT
public:
    SpacesPage(const AccountPtr &account, QWidget *parent = nullptr);
    ~SpacesPage() override;

    bool isComplete() const override;

    GraphApi::Space *currentSpace() const;

private:
    ::Ui::SpacesPage *_ui;
};

}
