#pragma once

#include "veltaroguilib.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace HVX {

class IgnoreListEditor;

namespace Ui {
    class GeneralSettings;
}

// The "General" page of the settings window: language, start at log-in, hidden files, the crash reporter,
// moving remotely deleted files to the trash, the ignore-list editor and the log window, the network options
// and the about button. A control writes its setting when the user changes it; showing the page only reads.
class HVX_GUI_EXPORT GeneralSettings : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralSettings(QWidget *parent = nullptr);
    ~GeneralSettings() override;

Q_SIGNALS:
    // An option that the sync runs read was changed.
    void syncOptionsChanged();

protected:
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void saveMiscSettings();
    void slotToggleLaunchOnStartup(bool enable);
    void slotIgnoreFilesEditor();
    void loadMiscSettings();

private:
    void loadLanguageNamesIntoDropdown();
    void loadSyncAndStartupOptions();
    // The window that the page's dialogs open over.
    QWidget *dialogParent();

    Ui::GeneralSettings *_ui;
    QPointer<IgnoreListEditor> _ignoreEditor;
    bool _currentlyLoading = false;
};

}
