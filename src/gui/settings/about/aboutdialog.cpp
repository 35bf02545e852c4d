/*
 * Fills the form with the texts and icon that the theme supplies, and sends link clicks from both
 * text widgets through one method to the browser.
 */
#include "settings/about/aboutdialog.h"
#include "ui_aboutdialog.h"

#include "guiutility/guiutility.h"
#include "theme/theme.h"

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
    Utility::openBrowser(QUrl(link, QUrl::TolerantMode), this);
}

// QTextBrowser reports a clicked link as a QUrl while QLabel reports text, so this slot turns the
// URL into text and joins the label's path.
void AboutDialog::openBrowserFromUrl(const QUrl &url)
{
    openBrowser(url.toString());
}

}
