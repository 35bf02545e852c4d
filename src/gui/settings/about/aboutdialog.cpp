#include "settings/about/aboutdialog.h"
#include "ui_aboutdialog.h"

#include "dialogs/dialogrunner.h"
#include "theme/theme.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QMessageBox>

namespace {
Q_LOGGING_CATEGORY(lcAbout, "gui.aboutdialog", QtInfoMsg)
}

namespace HVX {

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
    , _ui(new Ui::AboutDialog)
{
    _ui->setupUi(this);
    const Theme *theme = Theme::instance();
    _ui->aboutText->setText(theme->about());
    _ui->icon->setPixmap(theme->aboutIcon().pixmap(256, QIcon::Normal, QIcon::Off));
    _ui->versionInfo->setText(theme->aboutVersions(Theme::VersionFormat::RichText));

    connect(_ui->versionInfo, &QTextBrowser::anchorClicked, this, &AboutDialog::openBrowserFromUrl);
    connect(_ui->aboutText, &QLabel::linkActivated, this, &AboutDialog::openBrowser);

    // Nothing fills the update controls in this edition.
    _ui->updaterWidget->hide();
}

AboutDialog::~AboutDialog()
{
    delete _ui;
}

void AboutDialog::openBrowser(const QString &link)
{
    const QUrl url(link, QUrl::TolerantMode);
    if (QDesktopServices::openUrl(url)) {
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Could not open browser"),
        tr("There was an error when launching the browser to go to URL %1. Maybe no default browser is configured?").arg(url.toString()),
        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    DialogRunner::open(box);
    qCWarning(lcAbout) << "QDesktopServices::openUrl failed for" << url;
}

void AboutDialog::openBrowserFromUrl(const QUrl &url)
{
    openBrowser(url.toString());
}

}
