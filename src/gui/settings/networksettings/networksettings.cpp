/*
 * Shows the stored transfer limits and the metered switch, and saves them on each change. A
 * direction has two stored parts, a mode and a number; showMode and chosenMode translate between
 * the mode and three radio buttons, while a spin box holds the number. Each save writes to the
 * configuration first and then tells the folders through SettingsBridge.
 */
#include "settings/networksettings/networksettings.h"
#include "ui_networksettings.h"

#include "configfile/configfile.h"
#include "settings/settingsbridge/settingsbridge.h"

#include <optional>

namespace {

// The stored mode of one direction: 1 or more a manual limit, 0 none, below 0 automatic.
void showMode(int mode, QRadioButton *manual, QRadioButton *none, QRadioButton *automatic)
{
    if (mode >= 1) {
        manual->setChecked(true);
    } else if (mode == 0) {
        none->setChecked(true);
    } else {
        automatic->setChecked(true);
    }
}

// The mode the buttons show; none when no button is selected.
std::optional<int> chosenMode(const QRadioButton *manual, const QRadioButton *none, const QRadioButton *automatic)
{
    // Gives back 1, 0 or -1 only: a stored 5 is shown as manual and saved as 1, a stored -3 is
    // shown as automatic and saved as -1.
    if (manual->isChecked()) {
        return 1;
    }
    if (none->isChecked()) {
        return 0;
    }
    if (automatic->isChecked()) {
        return -1;
    }
    return {};
}

}

namespace HVX {

NetworkSettings::NetworkSettings(QWidget *parent)
    : QWidget(parent)
    , _ui(new Ui::NetworkSettings)
{
    _ui->setupUi(this);
    setFocusProxy(_ui->pauseSyncWhenMeteredCheckbox);

    // Loaded before anything is connected, so that showing the stored values writes nothing back.
    loadBandwidthLimits();
    loadMeteredSetting();

    // clicked is sent for the user's click and not for setChecked. toggled would come twice for
    // one switch, from the button that goes off and from the one that goes on.
    for (auto *button : {_ui->noDownloadLimitRadioButton, _ui->autoDownloadLimitRadioButton, _ui->downloadLimitRadioButton,
             _ui->noUploadLimitRadioButton, _ui->autoUploadLimitRadioButton, _ui->uploadLimitRadioButton}) {
        connect(button, &QAbstractButton::clicked, this, &NetworkSettings::saveBWLimitSettings);
    }
    connect(_ui->downloadSpinBox, &QSpinBox::valueChanged, this, &NetworkSettings::saveBWLimitSettings);
    connect(_ui->uploadSpinBox, &QSpinBox::valueChanged, this, &NetworkSettings::saveBWLimitSettings);
    connect(_ui->pauseSyncWhenMeteredCheckbox, &QAbstractButton::clicked, this, &NetworkSettings::saveMeteredSettings);
}

NetworkSettings::~NetworkSettings()
{
    delete _ui;
}

void NetworkSettings::loadBandwidthLimits()
{
    ConfigFile config;
    showMode(config.useDownloadLimit(), _ui->downloadLimitRadioButton, _ui->noDownloadLimitRadioButton, _ui->autoDownloadLimitRadioButton);
    _ui->downloadSpinBox->setValue(config.downloadLimit());
    showMode(config.useUploadLimit(), _ui->uploadLimitRadioButton, _ui->noUploadLimitRadioButton, _ui->autoUploadLimitRadioButton);
    _ui->uploadSpinBox->setValue(config.uploadLimit());
}

void NetworkSettings::loadMeteredSetting()
{
    _ui->pauseSyncWhenMeteredCheckbox->setChecked(ConfigFile().pauseSyncWhenMetered());
}

void NetworkSettings::saveBWLimitSettings()
{
    ConfigFile config;
    // The test asks whether there is a mode, not whether it is nonzero, so 0 for no limit is
    // stored too. With no button selected the stored mode stays.
    if (const auto mode = chosenMode(_ui->downloadLimitRadioButton, _ui->noDownloadLimitRadioButton, _ui->autoDownloadLimitRadioButton)) {
        config.setUseDownloadLimit(*mode);
    }
    // Saved in every mode, so the number is still there when the user goes back to a manual limit.
    config.setDownloadLimit(_ui->downloadSpinBox->value());
    if (const auto mode = chosenMode(_ui->uploadLimitRadioButton, _ui->noUploadLimitRadioButton, _ui->autoUploadLimitRadioButton)) {
        config.setUseUploadLimit(*mode);
    }
    config.setUploadLimit(_ui->uploadSpinBox->value());
    // Carries no values, so the configuration must be complete by now.
    SettingsBridge::instance().setDirtyNetworkLimits();
}

void NetworkSettings::saveMeteredSettings()
{
    const bool pause = _ui->pauseSyncWhenMeteredCheckbox->isChecked();
    ConfigFile().setPauseSyncWhenMetered(pause);
    SettingsBridge::instance().setPauseSyncWhenMetered(pause);
}

}
