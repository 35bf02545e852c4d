/*
 * Lets the user choose how and where the new account is synchronised, and keeps the choice in the
 * widgets themselves. The getters read the widgets when they are called, so there is no second
 * copy to keep in step. The constructor fills in the texts before it connects the handlers, then
 * brings the dependent widgets into line by hand. A folder picked in the dialog reaches the text
 * field only after the VFS plugin manager has agreed to it.
 */
#include "newwizard/pages/accountconfiguredwizardpage.h"

#include "ui_accountconfiguredwizardpage.h"

#include "dialogs/dialogrunner.h"
#include "resources/fonticons/fonticon.h"
#include "theme/theme.h"
#include "vfs/vfspluginmanager.h"
#include "widgets/fonticonmessagebox.h"

#include <QtCore/QDir>
#include <QtCore/QUuid>
#include <QtWidgets/QFileDialog>

namespace {
HVX::Resources::FontIcon glyphIcon(char16_t glyph)
{
    return HVX::Resources::FontIcon(QChar(glyph), HVX::Resources::FontIcon::Size::Normal, QColor());
}
}

namespace HVX::Wizard {

AccountConfiguredWizardPage::AccountConfiguredWizardPage(const QString &defaultSyncTargetDir, const QString &userChosenSyncTargetDir)
    : _ui(new ::Ui::AccountConfiguredWizardPage)
{
    _ui->setupUi(this);
    _ui->localDirectoryLineEdit->setText(QDir::toNativeSeparators(userChosenSyncTargetDir));
    // Some mode has to be chosen from the start, because syncMode takes an unchecked button here
    // to mean manual configuration.
    _ui->syncEverythingRadioButton->setChecked(true);

    // Hiding the group leaves its widgets and their values in place, so syncMode and syncTargetDir
    // then answer with the preselected mode and the folder passed in.
    if (Theme::instance()->wizardSkipAdvancedPage()) {
        _ui->advancedConfigGroupBox->hide();
    }

    connect(_ui->chooseLocalDirectoryButton, &QToolButton::clicked, this, &AccountConfiguredWizardPage::chooseLocalDirectory);
    connect(_ui->advancedConfigGroupBox, &QGroupBox::toggled, this, [this](bool checked) {
        _ui->advancedConfigGroupBoxContentWidget->setVisible(checked);
    });
    // Manual configuration only disables the folder group. The text stays, and syncTargetDir still
    // returns it.
    connect(_ui->configureSyncManuallyRadioButton, &QRadioButton::toggled, this, [this](bool checked) {
        _ui->localDirectoryGroupBox->setEnabled(!checked);
    });

    // Runs the toggled handler once, so that the group starts collapsed.
    _ui->advancedConfigGroupBox->setChecked(true);
    // QGroupBox emits toggled only when the state changes. Going through true first makes this
    // call a change whatever state the form started with.
    _ui->advancedConfigGroupBox->setChecked(false);

    _ui->chooseLocalDirectoryButton->setIcon(glyphIcon(0xF141));
    _ui->resetLocalDirectoryButton->setIcon(glyphIcon(0xF2EA));

    // The comparison below is one of plain text, so the default needs the same native separators
    // as the field. The lambdas hold a copy, as they outlive the constructor.
    const QString nativeDefault = QDir::toNativeSeparators(defaultSyncTargetDir);
    auto updateResetButton = [nativeDefault, this] {
        _ui->resetLocalDirectoryButton->setEnabled(_ui->localDirectoryLineEdit->text() != nativeDefault);
    };
    // The field got its text before textChanged was connected, so the button's first state has to
    // be set by a direct call.
    updateResetButton();
    connect(_ui->localDirectoryLineEdit, &QLineEdit::textChanged, this, updateResetButton);
    connect(_ui->resetLocalDirectoryButton, &QToolButton::clicked, this, [nativeDefault, this] {
        _ui->localDirectoryLineEdit->setText(nativeDefault);
    });
}

AccountConfiguredWizardPage::~AccountConfiguredWizardPage()
{
    // The form object only holds pointers; the widgets are children of the page, and QWidget's
    // destructor deletes them afterwards.
    delete _ui;
}

// Opens the dialog and returns; the choice arrives later through fileSelected. Cancelling emits no
// such signal and leaves the field as it was.
void AccountConfiguredWizardPage::chooseLocalDirectory()
{
    auto *dialog = new QFileDialog(this, tr("Select the local folder"), _ui->localDirectoryLineEdit->text(), QString());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &directory) {
        // The folder is prepared for the same mode that syncMode looks at. If that fails, the
        // field keeps its old text and the message box shows the error.
        const auto prepared = VfsPluginManager::instance().prepare(directory, QUuid(), VfsPluginManager::instance().bestAvailableVfsMode());
        if (prepared) {
            _ui->localDirectoryLineEdit->setText(QDir::toNativeSeparators(directory));
            return;
        }
        auto *box = new FontIconMessageBox(Resources::FontIcon(Resources::FontIcon::DefaultGlyphes::Warning, Resources::FontIcon::Size::Normal, QColor()),
            tr("Sync location not supported"), prepared.error(), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        DialogRunner::open(box);
    });
    DialogRunner::open(dialog);
}

SyncMode AccountConfiguredWizardPage::syncMode() const
{
    if (_ui->syncEverythingRadioButton->isChecked()) {
        // "Sync everything" means virtual files where a VFS mode is available, and a full download
        // only when the best mode is Off.
        return VfsPluginManager::instance().bestAvailableVfsMode() != Vfs::Mode::Off ? SyncMode::UseVfs : SyncMode::SyncEverything;
    }
    return SyncMode::ConfigureUsingFolderWizard;
}

QString AccountConfiguredWizardPage::syncTargetDir() const
{
    return QDir::toNativeSeparators(_ui->localDirectoryLineEdit->text());
}

void AccountConfiguredWizardPage::setShowAdvancedSettings(bool showAdvancedSettings)
{
    // Opens or collapses the group through the toggled handler, as a click would do.
    _ui->advancedConfigGroupBox->setChecked(showAdvancedSettings);
}

bool AccountConfiguredWizardPage::validateInput() const
{
    // Nothing on this page holds the user back, not even an empty folder field.
    return true;
}

}
