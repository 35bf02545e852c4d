#pragma once

#include "veltaroguilib.h"

#include "newwizard/pages/abstractsetupwizardpage.h"
#include "newwizard/setupwizardenums.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace Ui {
class SetupWizardWidget;
}

namespace HVX::Wizard {


// The new-account wizard as a page of the settings window: the page of the current step, a spinner between
// steps, an error area, and the buttons and navigation, whose clicks it turns into signals. What a click means
// is the controller's business.
class HVX_GUI_EXPORT SetupWizardWidget : public QWidget
{
    Q_OBJECT
public:
    // The settings window is the parent.
    explicit SetupWizardWidget(QWidget *parent);
    ~SetupWizardWidget() override;

    // Shows the page of a step; an error shown just before stays visible.
    void displayPage(AbstractSetupWizardPage *page, SetupWizardState state);
    void showErrorMessage(const QString &errorMessage);
    void disableNextButton();
    void setNavigationEntries(const QList<SetupWizardState> &entries);

    AbstractSetupWizardPage *currentPage() const { return _currentPage; }

Q_SIGNALS:
    void navigationEntryClicked(HVX::Wizard::SetupWizardState clickedState);
    void nextButtonClicked();
    void backButtonClicked();
    void rejected();

public Q_SLOTS:
    // The busy look until the next page comes.
    void slotStartTransition();
    void slotReplaceContent(QWidget *newWidget);
    void slotHideErrorMessageWidget();
    void slotMoveToNextPage();
    void slotUpdateNextButton();

private:
    void showCancelQuestion();

    ::Ui::SetupWizardWidget *_ui;
    QWidget *_currentContentWidget = nullptr;
    QPointer<AbstractSetupWizardPage> _currentPage;
};

}
