#pragma once

#include "veltarosynclib.h"

#include "syncfileitem/syncfileitem.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <set>

namespace HVX {

// Remembers between runs which local paths a partial local discovery must look at: touched paths, and the
// paths of items that failed, so that a failed run loses none of the paths it was given.
class HVX_SYNC_EXPORT LocalDiscoveryTracker : public QObject
{
    Q_OBJECT
public:
    LocalDiscoveryTracker();

    void addTouchedPath(const QString &relativePath);
    const std::set<QString> &localDiscoveryPaths() const { return _localDiscoveryPaths; }

    void startSyncFullDiscovery();
    void startSyncPartialDiscovery();

public Q_SLOTS:
    void slotItemCompleted(const SyncFileItemPtr &item);
    void slotSyncFinished(bool success);

private:
    std::set<QString> _localDiscoveryPaths;
    std::set<QString> _previousLocalDiscoveryPaths;
};

}
