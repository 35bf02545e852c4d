#pragma once

#include "veltaroguilib.h"

#include "syncresult/syncresult.h"

namespace HVX {

class Folder;

// The state of several folders at once, as the tray shows it: the worst status and the problems of all.
class HVX_GUI_EXPORT TrayOverallStatusResult
{
public:
    void addResult(Folder *folder);
    const SyncResult &overallStatus() const { return _overallStatus; }

private:
    SyncResult _overallStatus;
};

}
