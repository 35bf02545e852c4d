#include "newwizard/navigation.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QRadioButton>

namespace HVX::Wizard {

Navigation::Navigation(QWidget *parent)
    : QWidget(parent)
{
    setLayout(new QHBoxLayout(this));
}

Navigation::~Navigation()
{
    removeAllItems();
}

void Navigation::removeAllItems()
{
    // A state listed twice left its earlier button outside the map; the layout still knows it.
    for (auto *button : findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly)) {
        delete button;
    }
    _entries.clear();
}

void Navigation::setEntries(const QList<SetupWizardState> &newEntries)
{
    removeAllItems();
    for (const auto state : newEntries) {
        auto *button = new QRadioButton(Utility::enumToDisplayName(state), this);
        _entries.insert(state, button);
        layout()->addWidget(button);
        connect(button, &QRadioButton::clicked, this, [state, this] {
            if (state != _activeState) {
                Q_EMIT paginationEntryClicked(state);
            }
        });
    }
    enableOrDisableButtons();
}

void Navigation::enableOrDisableButtons()
{
    for (auto it = _entries.cbegin(); it != _entries.cend(); ++it) {
        it.value()->setEnabled(it.key() <= _activeState);
    }
}

void Navigation::setActiveState(SetupWizardState newState)
{
    _activeState = newState;
    for (auto it = _entries.cbegin(); it != _entries.cend(); ++it) {
        // An exclusive radio button cannot be unchecked by itself, which a state without entry needs.
        auto *button = it.value();
        button->setAutoExclusive(false);
        button->setChecked(it.key() == newState);
        button->setAutoExclusive(true);
    }
    enableOrDisableButtons();
}

}
