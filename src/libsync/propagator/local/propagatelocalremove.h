#pragma once

#include "veltarosynclib.h"

#include "filesystem/filesystem.h"
#include "propagator/local/contentchecks.h"
#include "propagator/propagateitemjob.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QStringList>

namespace HVX {

class SyncJournalFileRecord;

// Deletes a local file or folder that the server removed, or moves it to the trash. Only what is still as
// discovery saw it goes: an entry changed or made since stays, and so do the folders above it. Where only the
// content can tell, it is read on the propagator's pool while the job waits.
class HVX_SYNC_EXPORT PropagateLocalRemove : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    // What discovery saw of an entry below the folder this job removes.
    void addEntryBelow(const SyncFileItemPtr &item);

    // True when the entry at that absolute path is not the one discovery saw (or saw none), by its metadata:
    // discovery's item holds no checksum to read the content against.
    static bool changedSinceDiscovery(const HalvioPropagator &propagator, const QString &absolute, const SyncFileItem &seen);
    // Whether the entry at that absolute path is still the one the record describes; Pending until the checks
    // have read its content.
    static ContentChecks::Answer compareWithRecord(
        const HalvioPropagator &propagator, const QString &absolute, const SyncJournalFileRecord &record, ContentChecks &checks);

public Q_SLOTS:
    void start() override;

private:
    // Without checks the metadata decides alone.
    static ContentChecks::Answer compare(const HalvioPropagator &propagator, const QString &absolute, const SyncFileItem &seen,
        const FileSystem::FileChangedInfo &seenInfo, ContentChecks *checks);
    // Looks at the entry again and takes it away unless it changed since discovery; again after the reads.
    void removeIfAsSeen();
    void removeExisting(const QString &absolute);
    // Reads what waits for its content, then looks at the entry again.
    void readThenRemove();
    void finishRemoved();
    // False after it has reported the failure through done, or while it waits for reads.
    bool removeRecursively(const QString &absolute);
    // Same for an entry that may go, Changed for one that must stay, Pending for one whose content is to be read.
    ContentChecks::Answer entryBelow(const FileSystem::RemoveEntry &entry);
    // True when something below the folder must stay; entries whose content is to be read count only after the reads.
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
    ContentChecks _checks;
    // What a removal of a folder tree took away before it waited for reads.
    QList<FileSystem::RemoveEntry> _removed;
};

}
