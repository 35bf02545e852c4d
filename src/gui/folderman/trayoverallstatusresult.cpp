/*
 * Folds one folder at a time into a running total: the conflict and error counts are summed, while
 * the status can only rise to a higher enum value.
 */
#include "folderman/trayoverallstatusresult.h"

#include "folder/folder.h"
#include "networkinformation/networkinformation.h"

namespace HVX {

void TrayOverallStatusResult::addResult(Folder *folder)
{
    const SyncResult result = folder->syncResult();
    _overallStatus.setNumNewConflictItems(_overallStatus.numNewConflictItems() + result.numNewConflictItems());
    _overallStatus.setNumErrorItems(_overallStatus.numErrorItems() + result.numErrorItems());
    _overallStatus.setNumBlacklistErrors(_overallStatus.numBlacklistErrors() + result.numBlacklistErrors());

    const auto *network = NetworkInformation::instance();
    SyncResult::Status status = result.status();
    if (folder->isSyncPaused() || network->isBehindCaptivePortal() || network->isMetered()) {
        status = SyncResult::Paused;
    }
    // Tested after the pause, so a paused folder with no result yet counts as Paused and not as
    // Problem.
    if (status == SyncResult::Undefined) {
        status = SyncResult::Problem;
    }
    if (status > _overallStatus.status()) {
        _overallStatus.setStatus(status);
    }
}

}
