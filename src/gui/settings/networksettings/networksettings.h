#pragma once

#include "veltaroguilib.h"

#include <QtWidgets/QWidget>

namespace HVX {

namespace Ui {
    class NetworkSettings;
}

// The network options: pausing on metered connections and the download and upload limits. Every change is
// written at once and handed to the folders; there is no apply step.
class HVX_GUI_EXPORT NetworkSettings : public QWidget
{
    Q_OBJECT
public:
    explicit NetworkSettings(QWidget *parent = nullptr);
    ~NetworkSettings() override;

private Q_SLOTS:
    void saveBWLimitSettings();
    void saveMeteredSettings();

private:
    void loadBandwidthLimits();
    void loadMeteredSetting();

    Ui::NetworkSettings *_ui;
};

}
