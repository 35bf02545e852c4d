#pragma once

#include "veltarosynclib.h"

#include "syncfileitem/syncfileitem.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <set>

namespace HVX {

// Remembers between runs which local paths a partial local discovery must look at: touched paths, and the
// paths of items that failed, so that a failed run loses none of the paths it was given. Likewise the paths
// seen written in place, whose content the next run looks at however full its discovery: they are kept until
// a run of their item went well.
class HVX_SYNC_EXPORT LocalDiscoveryTracker : public QObject
{
    Q_OBJECT
public:
    LocalDiscoveryTracker();

    void addTouchedPath(const QString &relativePath);
    const std::set<QString> &localDiscoveryPaths() const { return _localDiscoveryPaths; }

    // Touched as well.
    void addWrittenPath(const QString &relativePath);
    // The client's own download put a new file at the path: a write seen before was to the one it replaced.
    void forgetWrite(const QString &relativePath);
    // What the next run is to look at by content; a run start takes them over.
    const std::set<QString> &writtenPaths() const { return _writtenPaths; }

    void startSyncFullDiscovery();
    void startSyncPartialDiscovery();

public Q_SLOTS:
    void slotItemCompleted(const SyncFileItemPtr &item);
    void slotSyncFinished(bool success);

private:
    void takeOverWrittenPaths();

    std::set<QString> _localDiscoveryPaths;
    std::set<QString> _previousLocalDiscoveryPaths;
    std::set<QString> _writtenPaths;
    // Those the running run was given, minus those whose items went well since.
    std::set<QString> _previousWrittenPaths;
};

}
