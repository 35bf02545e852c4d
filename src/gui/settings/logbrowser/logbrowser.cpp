#include "settings/logbrowser/logbrowser.h"
#include "ui_logbrowser.h"

#include "configfile/configfile.h"
#include "logger/logger.h"
#include "logger/privatepath.h"
#include "resources/fonticons/fonticon.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QPushButton>

namespace HVX {

LogBrowser::LogBrowser(QWidget *parent)
    : QDialog(parent)
    , _ui(new Ui::LogBrowser)
{
    _ui->setupUi(this);
    _ui->warningIcon->setPixmap(Resources::FontIcon(QChar(0xF071), Resources::FontIcon::Size::Normal, QColor()).pixmap(_ui->warningIcon->size()));
    _ui->locationLabel->setText(Logger::instance()->temporaryFolderLogDirPath());

    // Every control shows the stored value before it is connected: opening the window writes nothing.
    ConfigFile config;
    _ui->enableLoggingButton->setChecked(config.automaticLogDir());
    connect(_ui->enableLoggingButton, &QCheckBox::toggled, this, &LogBrowser::togglePermanentLogging);

    _ui->httpLogButton->setChecked(config.logHttp());
    connect(_ui->httpLogButton, &QCheckBox::toggled, this, [](bool checked) { ConfigFile().configureHttpLogging(checked); });

    _ui->spinBox_numberOflogsToKeep->setValue(config.automaticDeleteOldLogs());
    connect(_ui->spinBox_numberOflogsToKeep, &QSpinBox::valueChanged, this, [](int count) {
        // Stored first: the logger never goes below the stored count, so the old one would hold.
        ConfigFile().setAutomaticDeleteOldLogs(count);
        Logger::instance()->setMaxLogFiles(count);
    });

    connect(_ui->openFolderButton, &QPushButton::clicked, this, [] {
        const QString path = Logger::instance()->temporaryFolderLogDirPath();
        // The folder the logger writes into, made under the same rule: a real folder of this user.
        PrivatePath::makeOwnDirectory(path);
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });

    connect(_ui->buttonBox->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &QWidget::close);

    config.restoreGeometry(this);
}

LogBrowser::~LogBrowser()
{
    delete _ui;
}

void LogBrowser::togglePermanentLogging(bool enabled)
{
    ConfigFile().setAutomaticLogDir(enabled);
    setupLoggingFromConfig();
}

void LogBrowser::setupLoggingFromConfig()
{
    ConfigFile config;
    auto *logger = Logger::instance();
    if (!config.automaticLogDir()) {
        logger->disableTemporaryFolderLogDir();
        return;
    }
    if (logger->isLoggingToFile()) {
        return;
    }
    logger->setupTemporaryFolderLogDir();
    logger->setMaxLogFiles(config.automaticDeleteOldLogs());
}

}
