#pragma once

#include "veltaroguilib.h"

#include "newwizard/setupwizardenums.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtWidgets/QWidget>

class QRadioButton;

namespace HVX::Wizard {

// The row of radio buttons between the wizard's buttons, one per step: the current step is checked, and only it
// and the steps before it can be clicked.
class HVX_GUI_EXPORT Navigation : public QWidget
{
    Q_OBJECT
public:
    explicit Navigation(QWidget *parent = nullptr);
    ~Navigation() override;

    // Replaces all entries.
    void setEntries(const QList<SetupWizardState> &newEntries);

    // The button of a step; null when there is none.
    QRadioButton *entry(SetupWizardState state) const { return _entries.value(state); }

Q_SIGNALS:
    // The user clicked an entry other than the active one.
    void paginationEntryClicked(HVX::Wizard::SetupWizardState clickedState);

public Q_SLOTS:
    void setActiveState(HVX::Wizard::SetupWizardState newState);

private:
    void removeAllItems();
    void enableOrDisableButtons();

    QMap<SetupWizardState, QRadioButton *> _entries;
    SetupWizardState _activeState = SetupWizardState::FirstState;
};

}
