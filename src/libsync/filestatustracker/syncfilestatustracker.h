/*
 * Declares the QObject that answers fileStatus() for a path relative to the synced folder and
 * announces changes through fileStatusChanged(). Its private slots take in the item set before
 * propagation, each finished item, the end of a sync and changes of the engine's running state.
 * What they gather is kept in three members: problems by path, touched paths, and a count per path
 * that has its own increment and decrement methods.
 */
#pragma once

#include "veltarosynclib.h"

#include "common/syncfilestatus/syncfilestatus.h"
#include "syncfileitem/syncfileitem.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <map>

namespace HVX {

class SyncEngine;

// The shell state of every path of one folder, pushed on every change.
class HVX_SYNC_EXPORT SyncFileStatusTracker : public QObject
{
    Q_OBJECT
public:
    enum SharedFlag {
        UnknownShared = 0,
        NotShared = 1,
        Shared = 2,
    };
    enum PathKnownFlag {
        PathUnknown = 0,
        PathKnown = 1,
    };

    // Case-insensitive where the file system is case-preserving; chosen once per process.
    struct PathComparator
    {
        // std::map needs a strict weak ordering here: paths of which neither sorts before the
        // other share one entry in _problems.
        bool operator()(const QString &a, const QString &b) const;
    };

    explicit SyncFileStatusTracker(SyncEngine *engine);

    SyncFileStatus fileStatus(const QString &relativePath);

public Q_SLOTS:
    void slotPathTouched(const QString &fileName);
    void slotAddSilentlyExcluded(const QString &folderPath);

Q_SIGNALS:
    // Carries a system file name, whereas fileStatus() takes a relative path.
    void fileStatusChanged(const QString &systemFileName, SyncFileStatus fileStatus);

private Q_SLOTS:
    void slotAboutToPropagate(const SyncFileItemSet &items);
    void slotItemCompleted(const SyncFileItemPtr &item);
    void slotSyncFinished();
    void slotSyncEngineRunningChanged();

private:
    using ProblemsMap = std::map<QString, SyncFileStatus::SyncFileStatusTag, PathComparator>;

    // Callers that leave out the last argument vouch that the path is known.
    SyncFileStatus resolveSyncAndErrorStatus(const QString &relativePath, SharedFlag sharedFlag, PathKnownFlag isPathKnown = PathKnown);
    SyncFileStatus::SyncFileStatusTag lookupProblem(const QString &pathToMatch, const ProblemsMap &problemMap) const;
    void incSyncCountAndEmitStatusChanged(const QString &relativePath, SharedFlag sharedFlag);
    void decSyncCountAndEmitStatusChanged(const QString &relativePath, SharedFlag sharedFlag);
    void invalidateParentPaths(const QString &path);
    QString getSystemDestination(const QString &relativePath) const;

    SyncEngine *_engine;
    ProblemsMap _problems;
    QSet<QString> _touchedPaths;
    QHash<QString, int> _syncCount;
    Qt::CaseSensitivity _pathCaseSensitivity;
};

}
