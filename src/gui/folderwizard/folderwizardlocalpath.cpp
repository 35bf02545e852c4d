/*
 * Lets the user type or pick the root folder of the account's spaces and decides whether the
 * wizard may go on. The line edit holds the only copy of the path, in native separators;
 * localPath() turns it back to "/" for the checks. A text change emits completeChanged, which
 * makes the wizard ask isComplete() again, and that call also sets or clears the warning label.
 */
#include "folderwizard/folderwizardlocalpath.h"
#include "ui_folderwizardsourcepage.h"

#include "dialogs/dialogrunner.h"
#include "folderman/folderman.h"
#include "folderwizard/folderwizard.h"
#include "folderwizard/folderwizardprivate.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QDir>
#include <QtWidgets/QFileDialog>

namespace HVX {

FolderWizardLocalPath::FolderWizardLocalPath(FolderWizardPrivate *parent)
    : FolderWizardPage(parent)
    , _ui(new ::Ui::FolderWizardSourcePage)
{
    _ui->setupUi(this);
    connect(_ui->localFolderChooseBtn, &QPushButton::clicked, this, &FolderWizardLocalPath::slotChooseLocalFolder);
    connect(_ui->localFolderLineEdit, &QLineEdit::textChanged, this, &FolderWizardLocalPath::completeChanged);
    _ui->warnLabel->hide();
}

FolderWizardLocalPath::~FolderWizardLocalPath()
{
    delete _ui;
}

// QWizard calls this when the page is reached with Next, so a path typed before going back is
// replaced by the initial one.
void FolderWizardLocalPath::initializePage()
{
    _ui->warnLabel->hide();
    _ui->localFolderLineEdit->setText(QDir::toNativeSeparators(folderWizardPrivate()->initialLocalPath()));
}

QString FolderWizardLocalPath::localPath() const
{
    return QDir::fromNativeSeparators(_ui->localFolderLineEdit->text());
}

bool FolderWizardLocalPath::isComplete() const
{
    const QString path = localPath();
    const QUuid uuid = folderWizardPrivate()->accountUuid();
    const auto *folderMan = FolderMan::instance();
    QString error = folderMan ? folderMan->checkPathValidityForNewFolder(path, FolderMan::NewFolderType::SpacesSyncRoot, uuid)
                              : FolderMan::checkPathValidityRecursive(path, FolderMan::NewFolderType::SpacesSyncRoot, uuid);
    // Runs only for a path that passed the first check, so the label shows one error at a time.
    if (error.isEmpty()) {
        const auto &vfs = VfsPluginManager::instance();
        if (const auto prepared = vfs.prepare(path, uuid, vfs.bestAvailableVfsMode()); !prepared) {
            error = prepared.error();
        }
    }
    _ui->warnLabel->setWordWrap(true);
    if (error.isEmpty()) {
        _ui->warnLabel->hide();
        _ui->warnLabel->clear();
        return true;
    }
    _ui->warnLabel->setText(formatWarnings({error}));
    _ui->warnLabel->show();
    return false;
}

void FolderWizardLocalPath::slotChooseLocalFolder()
{
    QString start = QDir::homePath();
    const QStringList subfolders =
        QDir(start).entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    // The dialog starts in the first subfolder by name, for example "Desktop" beside "Music", or
    // in the home folder itself when it has none.
    if (!subfolders.isEmpty()) {
        start += QLatin1Char('/') + subfolders.first();
    }
    auto *dialog = new QFileDialog(this, tr("Select the Spaces root folder"), start);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setModal(true);
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty()) {
            _ui->localFolderLineEdit->setText(QDir::toNativeSeparators(chosen.first()));
        }
        // Setting the same text emits no textChanged, and the folder may have changed on disk
        // while the dialog was open, so the check is asked for again, even after a cancel.
        Q_EMIT completeChanged();
    });
    DialogRunner::open(dialog);
}

}
