#pragma once

#include "veltaroguilib.h"

#include <QtWidgets/QSystemTrayIcon>

#include <functional>

class QMenu;

namespace HVX {

// The application's icon in the notification area: icon and tool tip sum up the accounts and the folders' last
// syncs; a click shows the settings window; the menu pauses and resumes all syncing.
class HVX_GUI_EXPORT Systray : public QSystemTrayIcon
{
    Q_OBJECT
public:
    explicit Systray(QObject *parent = nullptr);
    ~Systray() override;

    void slotUpdateStatus();
    void setStatusToolTip(const QString &text);

    // Adds the Ordivo entries of every account to the menu at each showing of the context menu; set by the
    // Ordivo integration.
    static std::function<void(QMenu *menu)> addOrdivoMenuEntries;

private:
    void computeContextMenu();
    void addDebugMenu(QMenu *menu);
};

}
