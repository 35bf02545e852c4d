/*
 * Fills the page's controls from the configuration, the settings bridge and the platform, and
 * writes a value back when its control changes. The constructor loads before it connects, so the
 * values it shows at first cause no save. Hidden files, trash and start at log-in are read again
 * on each show; language and crash reporter come from loadMiscSettings alone. The ignore-list
 * editor and the log window open over the settings window, which is brought forward first.
 */
#include "settings/generalsettings/generalsettings.h"
#include "ui_generalsettings.h"

#include "common/utility/winutility.h"
#include "configfile/configfile.h"
#include "dialogs/dialogrunner.h"
#include "platform/package.h"
#include "resources/fonticons/fonticon.h"
#include "settings/ignorelisteditor/ignorelisteditor.h"
#include "settings/logbrowser/logbrowser.h"
#include "settings/settingsbridge/settingsbridge.h"
#include "theme/theme.h"
#include "translations/translations.h"
#include "widgets/fonticonmessagebox.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QSignalBlocker>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcGeneralSettings, "gui.generalsettings", QtInfoMsg)
}

namespace HVX {

GeneralSettings::GeneralSettings(QWidget *parent)
    : QWidget(parent)
    , _ui(new Ui::GeneralSettings)
{
    _ui->setupUi(this);

    loadSyncAndStartupOptions();
    loadMiscSettings();

    connect(_ui->crashreporterCheckBox, &QCheckBox::toggled, this, &GeneralSettings::saveMiscSettings);
    // activated comes only from a choice by the user, never from setCurrentIndex. It also comes
    // when the entry already shown is picked again, so the message appears then too.
    connect(_ui->languageDropdown, &QComboBox::activated, this, [this] {
        saveMiscSettings();
        auto *box = new FontIconMessageBox(Resources::FontIcon(Resources::FontIcon::DefaultGlyphes::Warning, Resources::FontIcon::Size::Normal, {}),
            tr("Warning"), tr("Language changes require a restart of this application to take effect."), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        DialogRunner::open(box);
    });
    // The box says "sync" while the bridge takes "ignore", so the value is turned round: a ticked
    // box hands over false.
    connect(_ui->syncHiddenFilesCheckBox, &QCheckBox::toggled, this,
        [](bool syncHidden) { SettingsBridge::instance().setIgnoreHiddenFiles(!syncHidden); });

    _ui->crashreporterCheckBox->setVisible(Theme::instance()->withCrashReporter());
    _ui->moveToTrashCheckBox->setVisible(Theme::instance()->enableMoveToTrash());
    // Stored before the signal goes out, so that a receiver that reads the configuration finds the
    // new value.
    connect(_ui->moveToTrashCheckBox, &QCheckBox::toggled, this, [this](bool moveToTrash) {
        ConfigFile().setMoveToTrash(moveToTrash);
        Q_EMIT syncOptionsChanged();
    });

    connect(_ui->ignoredFilesButton, &QPushButton::clicked, this, &GeneralSettings::slotIgnoreFilesEditor);
    connect(_ui->logSettingsButton, &QPushButton::clicked, this, [this] {
        auto *logBrowser = new LogBrowser(dialogParent());
        logBrowser->setAttribute(Qt::WA_DeleteOnClose);
        SettingsBridge::instance().showSettings();
        DialogRunner::open(logBrowser);
    });
    connect(_ui->about_pushButton, &QPushButton::clicked, this, [] { SettingsBridge::instance().showAbout(); });
}

GeneralSettings::~GeneralSettings()
{
    delete _ui;
}

void GeneralSettings::showEvent(QShowEvent *event)
{
    loadSyncAndStartupOptions();
    QWidget::showEvent(event);
}

QWidget *GeneralSettings::dialogParent()
{
    QWidget *settingsWindow = SettingsBridge::instance().settingsWindow();
    return settingsWindow ? settingsWindow : window();
}

void GeneralSettings::loadMiscSettings()
{
    // Set for the length of this method and put back on return. Once the box is connected,
    // setChecked can emit toggled, and saveMiscSettings would then store the language of a
    // dropdown that has yet to be set.
    const QScopedValueRollback loading(_currentlyLoading, true);
    const ConfigFile config;
    _ui->crashreporterCheckBox->setChecked(config.crashReporter());
    loadLanguageNamesIntoDropdown();
    const int index = _ui->languageDropdown->findData(config.uiLanguage(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored code with no entry in the list gives -1 and falls back to row 0, the default entry.
    _ui->languageDropdown->setCurrentIndex(index < 0 ? 0 : index);
}

void GeneralSettings::saveMiscSettings()
{
    if (_currentlyLoading) {
        return;
    }
    // Both values are written whichever control changed. The default entry carries no data, so its
    // currentData is an invalid QVariant and an empty string is stored as the language.
    ConfigFile config;
    config.setCrashReporter(_ui->crashreporterCheckBox->isChecked());
    config.setUiLanguage(_ui->languageDropdown->currentData().toString());
}

void GeneralSettings::loadLanguageNamesIntoDropdown()
{
    _ui->languageDropdown->clear();
    _ui->languageDropdown->addItem(tr("(use default)"));

    QStringList codes = Translations::listAvailableTranslations().values();
    std::sort(codes.begin(), codes.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString &code : std::as_const(codes)) {
        // For "de" the entry reads "Deutsch (de)" and carries "de" as its data, which is what
        // findData and saveMiscSettings work with.
        QString name = QLocale(code).nativeLanguageName();
        if (name.isEmpty()) {
            qCDebug(lcGeneralSettings) << "Warning: could not find native language name for locale" << code;
            name = tr("unknown (%1)").arg(code);
        }
        _ui->languageDropdown->addItem(QStringLiteral("%1 (%2)").arg(name, code), code);
    }
}

void GeneralSettings::loadSyncAndStartupOptions()
{
    {
        // Shown, not changed: only a click of the user hands a value to the folders.
        const QSignalBlocker hiddenFiles(_ui->syncHiddenFilesCheckBox);
        const QSignalBlocker moveToTrash(_ui->moveToTrashCheckBox);
        _ui->syncHiddenFilesCheckBox->setChecked(!SettingsBridge::instance().ignoreHiddenFiles());
        _ui->moveToTrashCheckBox->setChecked(ConfigFile().moveToTrash());
    }

    auto *autostart = _ui->autostartCheckBox;
    if (PlatformLayer::isPackagedApplication()) {
        // The package manages start at log-in.
        autostart->hide();
        return;
    }
    const QString appName = Theme::instance()->appName();
    if (Utility::hasSystemLaunchOnStartup(appName)) {
        autostart->setChecked(true);
        autostart->setDisabled(true);
        autostart->setToolTip(tr("You cannot disable autostart because system-wide autostart is enabled."));
        return;
    }
    const bool launchOnStartup = Utility::hasLaunchOnStartup(appName);
    // Rewritten with the path of the program that runs now, which may have moved since.
    slotToggleLaunchOnStartup(launchOnStartup);
    {
        // Once the box is connected to the slot, a change of its tick here would set autostart a
        // second time without the blocker.
        const QSignalBlocker blocker(autostart);
        autostart->setChecked(launchOnStartup);
    }
    autostart->setEnabled(true);
    autostart->setToolTip(QString());
    // This method runs on each show, and Qt::UniqueConnection keeps one connection instead of
    // adding one per run. It works for member functions but not for lambdas, so the slot has to
    // stay a member function.
    connect(autostart, &QCheckBox::toggled, this, &GeneralSettings::slotToggleLaunchOnStartup, Qt::UniqueConnection);
}

void GeneralSettings::slotToggleLaunchOnStartup(bool enable)
{
    const Theme *theme = Theme::instance();
    Utility::setLaunchOnStartup(theme->appName(), theme->appNameGUI(), enable);
}

void GeneralSettings::slotIgnoreFilesEditor()
{
    // The QPointer goes null when the closed dialog deletes itself, so a click does nothing while
    // the editor is open and makes a new one afterwards.
    if (_ignoreEditor) {
        return;
    }
    _ignoreEditor = new IgnoreListEditor(dialogParent());
    _ignoreEditor->setAttribute(Qt::WA_DeleteOnClose);
    SettingsBridge::instance().showSettings();
    DialogRunner::open(_ignoreEditor);
}

}
