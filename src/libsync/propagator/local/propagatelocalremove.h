#pragma once

#include "veltarosynclib.h"

#include "propagator/propagateitemjob.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

namespace HVX {

class SyncJournalFileRecord;

namespace FileSystem {
struct FileChangedInfo;
struct RemoveEntry;
}

// Deletes a local file or folder that the server removed, or moves it to the trash. Only what is still as
// discovery saw it goes: an entry changed or made since stays, and so do the folders above it.
class HVX_SYNC_EXPORT PropagateLocalRemove : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    // What discovery saw of an entry below the folder this job removes.
    void addEntryBelow(const SyncFileItemPtr &item);

    // True when the entry at that absolute path is not the one discovery saw (or saw none).
    static bool changedSinceDiscovery(const HalvioPropagator &propagator, const QString &absolute, const SyncFileItem &seen);
    // True when the entry at that absolute path is not the one the record describes.
    static bool changedSinceRecord(const HalvioPropagator &propagator, const QString &absolute, const SyncJournalFileRecord &record);

public Q_SLOTS:
    void start() override;

private:
    static bool changedSince(
        const HalvioPropagator &propagator, const QString &absolute, const SyncFileItem &seen, const FileSystem::FileChangedInfo &seenInfo);
    // False after it has reported the failure through done.
    bool removeRecursively(const QString &absolute);
    bool mustStay(const FileSystem::RemoveEntry &entry);
    // True when something below the folder must stay.
    bool holdsEntryToKeep(const QString &absolute);
    QString keptText(const QString &absolute) const;
    // Ends the job without deleting; the next run takes the entry up again.
    void keep(const QString &absolute);
    // Ends the job as a soft error without the folder's or file's record, so that the next run uploads what stayed.
    void endKept(const QString &message);

    bool _moveToTrash = false;
    QHash<QString, SyncFileItemPtr> _entriesBelow;
    // Folders met during the removal that go with all they hold, each ending in "/".
    QStringList _removableTrees;
};

}
