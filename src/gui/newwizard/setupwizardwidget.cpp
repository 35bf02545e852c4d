/*
 * Shows one wizard page at a time in a stack and alternates between two looks. A click on Next,
 * Back or a navigation entry switches to the transition page, locks these controls and then emits
 * a signal; displayPage() ends that look by putting in the next page and unlocking them. Next also
 * depends on the current page's validateInput(), asked again on each contentChanged. The error
 * area is independent of the pages: starting a transition hides it, displaying a page does not.
 */
#include "newwizard/setupwizardwidget.h"

#include "ui_setupwizardwidget.h"

#include "application/application.h"
#include "common/asserts/asserts.h"
#include "common/utility/utility.h"
#include "dialogs/dialogrunner.h"
#include "newwizard/pages/abstractsetupwizardpage.h"
#include "resources/fonticons/fonticon.h"
#include "resources/template.h"
#include "theme/theme.h"
#include "widgets/fonticonmessagebox.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

namespace {
Q_LOGGING_CATEGORY(lcSetupWizardWindow, "gui.setupwizard.window", QtDebugMsg)

HVX::Resources::FontIcon warningIcon()
{
    return HVX::Resources::FontIcon(HVX::Resources::FontIcon::DefaultGlyphes::Warning, HVX::Resources::FontIcon::Size::Normal, QColor());
}

QString renderStyleSheet()
{
    // name() gives #rrggbb without alpha: red 29, green 45, blue 68 becomes #1d2d44, which a style
    // sheet accepts.
    const QString background = HVX::Theme::instance()->wizardHeaderBackgroundColor().name();
    const QString font = HVX::Theme::instance()->wizardHeaderTitleColor().name();
    return HVX::Resources::Template::renderTemplateFromFile(QStringLiteral(":/client/resources/wizard/style.qss"),
        {
            {"WIZARD_BACKGROUND_COLOR", background},
            {"WIZARD_FONT_COLOR", font},
        });
}
}

namespace HVX::Wizard {

SetupWizardWidget::SetupWizardWidget(QWidget *parent)
    : QWidget(parent)
    , _ui(new ::Ui::SetupWizardWidget)
{
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    _ui->setupUi(this);

    _ui->backButton->setText(tr("< &Back"));
    _ui->backButton->setAccessibleName(tr("Back"));

    // The form names a picture that is not shipped; the warning glyph of the icon font stands in.
    if (_ui->warningPixmap->pixmap().isNull()) {
        _ui->warningPixmap->setPixmap(warningIcon().pixmap(64, 64));
    }

    slotHideErrorMessageWidget();

    connect(_ui->cancelButton, &QPushButton::clicked, this, &SetupWizardWidget::showCancelQuestion);
    connect(_ui->nextButton, &QPushButton::clicked, this, &SetupWizardWidget::slotMoveToNextPage);
    connect(_ui->backButton, &QPushButton::clicked, this, [this] {
        // Before the signal: a slot that calls displayPage() directly would otherwise have its new
        // page covered by the transition page and the buttons locked again.
        slotStartTransition();
        Q_EMIT backButtonClicked();
    });
    connect(_ui->navigation, &Navigation::paginationEntryClicked, this, [this](SetupWizardState clickedState) {
        slotStartTransition();
        Q_EMIT navigationEntryClicked(clickedState);
    });
    connect(_ui->errorMessageDismissButton, &QPushButton::clicked, this, &SetupWizardWidget::slotHideErrorMessageWidget);

    // The pages look the same whatever the platform's style; the style lives as long as the window.
    if (auto *fusionStyle = QStyleFactory::create(QStringLiteral("Fusion")); HV_ENSURE(fusionStyle != nullptr)) {
        // QWidget::setStyle() takes no ownership, so the parent is what frees the style.
        fusionStyle->setParent(this);
        _ui->contentWidget->setStyle(fusionStyle);
    } else {
        qCDebug(lcSetupWizardWindow) << "Could not set up default style, wizard contents will be shown using default style";
    }
    // Rendered once per window; pages get a copy in slotReplaceContent(), so a later change of the
    // theme colours does not reach them.
    _ui->contentWidget->setStyleSheet(renderStyleSheet());

    _ui->transitionProgressIndicator->setFixedSize(32, 32);
    _ui->transitionProgressIndicator->setColor(Theme::instance()->wizardHeaderTitleColor());
}

SetupWizardWidget::~SetupWizardWidget()
{
    // Frees only the generated form object; the widgets it set up are children of this window and
    // go with it.
    delete _ui;
}

void SetupWizardWidget::displayPage(AbstractSetupWizardPage *page, SetupWizardState state)
{
    _ui->backButton->setEnabled(true);
    _ui->nextButton->setEnabled(true);
    if (state == SetupWizardState::FirstState) {
        _ui->backButton->setEnabled(false);
    }
    if (state == SetupWizardState::FinalState) {
        _ui->nextButton->setText(tr("&Finish"));
        _ui->nextButton->setAccessibleName(tr("Finish"));
    } else {
        _ui->nextButton->setText(tr("&Next >"));
        _ui->nextButton->setAccessibleName(tr("Next"));
    }

    // Set before slotUpdateNextButton(), which asks this page whether its input is valid.
    _currentPage = page;
    slotReplaceContent(page);
    // Overrides the enabling above: a page whose input is not yet valid starts with Next disabled.
    slotUpdateNextButton();

    _ui->navigation->setActiveState(state);
    _ui->navigation->setEnabled(true);

    _ui->nextButton->setFocus(Qt::OtherFocusReason);
    Application::showSettingsIfAny();

    // Each step brings a newly made page, so there is one connection per page; displaying the same
    // page twice would connect it twice.
    connect(page, &AbstractSetupWizardPage::contentChanged, this, &SetupWizardWidget::slotUpdateNextButton);

    // The page learns that it is on screen once this call has returned.
    QTimer::singleShot(0, this, [this] {
        // The guarded pointer is read when the timer fires, so the signal goes to the page that is
        // current by then, and to none if that page has been deleted.
        if (_currentPage) {
            Q_EMIT _currentPage->pageDisplayed();
        }
    });
}

void SetupWizardWidget::slotReplaceContent(QWidget *newWidget)
{
    // The previous page stays a hidden child of the page area until the window goes.
    if (_currentContentWidget) {
        _ui->contentWidget->removeWidget(_currentContentWidget);
    }
    _ui->contentWidget->addWidget(newWidget);
    _ui->contentWidget->setCurrentWidget(newWidget);
    _currentContentWidget = newWidget;
    newWidget->setStyleSheet(_ui->contentWidget->styleSheet());
}

void SetupWizardWidget::slotStartTransition()
{
    _ui->transitionProgressIndicator->startAnimation();
    _ui->contentWidget->setCurrentWidget(_ui->transitionPage);
    // Cancel is left enabled, so a step waiting for the network can still be given up.
    _ui->backButton->setEnabled(false);
    _ui->nextButton->setEnabled(false);
    _ui->navigation->setEnabled(false);
    slotHideErrorMessageWidget();
}

void SetupWizardWidget::slotHideErrorMessageWidget()
{
    _ui->errorMessageWidget->hide();
}

void SetupWizardWidget::slotMoveToNextPage()
{
    // Next is disabled for invalid input, so a failure here is unexpected; the click is then
    // dropped before the spinner starts.
    if (HV_ENSURE(_currentPage && _currentPage->validateInput())) {
        slotStartTransition();
        Q_EMIT nextButtonClicked();
    }
}

void SetupWizardWidget::slotUpdateNextButton()
{
    _ui->nextButton->setEnabled(_currentPage && _currentPage->validateInput());
}

void SetupWizardWidget::showErrorMessage(const QString &errorMessage)
{
    // The message may be the server's: bold, but never its markup.
    _ui->errorMessageLabel->setText(QStringLiteral("<b>%1</b>").arg(Utility::escape(errorMessage)));
    _ui->errorMessageLabel->setWordWrap(true);
    _ui->errorMessageWidget->show();
}

void SetupWizardWidget::disableNextButton()
{
    _ui->nextButton->setEnabled(false);
}

void SetupWizardWidget::setNavigationEntries(const QList<SetupWizardState> &entries)
{
    _ui->navigation->setEntries(entries);
}

void SetupWizardWidget::showCancelQuestion()
{
    auto *box = new FontIconMessageBox(warningIcon(), tr("Cancel Setup"), tr("Do you really want to cancel the account setup?"), QMessageBox::Yes | QMessageBox::No,
        Application::settingsDialogIfAny(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // No has no handler here, so the wizard stays as it was. Yes only emits the signal; the
    // controller then stops a running store and reports the cancel.
    box->onClicked(QMessageBox::Yes, this, [this] { Q_EMIT rejected(); });
    Application::showSettingsIfAny();
    DialogRunner::open(box);
}

}
