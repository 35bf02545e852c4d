/*
 * Moves an entry on the server to its renamed path and brings the journal after it. start() skips
 * the request when an earlier folder move already settled the item or put it in place; otherwise
 * slotMoveJobFinished() takes the answer, and only a 201 leads to finalize(). That moves the
 * journal record, refreshes it and, for a folder, also re-keys the records and block-list entries
 * below it. The propagator's shared _remoteMoveSources and _renamedDirectories keep what has moved
 * for the rest of the run.
 */
#include "propagator/remote/propagateremotemove.h"

#include "common/asserts/asserts.h"
#include "common/journal/syncjournaldb.h"
#include "common/journal/syncjournalfilerecord.h"
#include "propagator/halviopropagator.h"
#include "propagator/networkerrorstatus.h"
#include "propagator/remote/movejob.h"
#include "propagator/remote/remotereply.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPropagateRemoteMove, "sync.propagator.remotemove", QtInfoMsg)
}

namespace HVX {

void PropagateRemoteMove::start()
{
    auto *p = propagator();
    if (p->_abortRequested) {
        return;
    }
    if (p->finishedWithFolderMove(*_item)) {
        done(SyncFileItem::Success);
        return;
    }
    // With "A" already moved to "B" in this run, the item "A/x.txt" with target "B/x.txt" starts
    // from "B/x.txt", which equals the target, so no request is sent.
    const QString origin = p->adjustRenamedPath(_item->localName());
    qCDebug(lcPropagateRemoteMove) << origin << _item->_renameTarget;
    if (origin == _item->_renameTarget) {
        // A parent folder moved in this run has already put the entry in place.
        finalize();
        return;
    }

    const QString source = p->fullRemotePath(origin);
    // cleanPath drops a doubled slash that can arise where the two parts meet. The path stays
    // decoded here, as MoveJob encodes it for the header.
    const QString destination = QDir::cleanPath(p->webDavUrl().path(QUrl::FullyDecoded) + p->fullRemotePath(_item->_renameTarget));
    const auto itype = _item->_type;
    HV_ASSERT(itype != CSyncEnums::ItemTypeVirtualFileDownload && itype != CSyncEnums::ItemTypeVirtualFileDehydration);
    _job = new MoveJob(p->account(), p->webDavUrl(), source, destination, {}, this);
    connect(_job.data(), &AbstractNetworkJob::finishedSignal, this, &PropagateRemoteMove::slotMoveJobFinished);
    p->_activeJobList.append(this);
    _job->start();
}

void PropagateRemoteMove::slotMoveJobFinished()
{
    auto *p = propagator();
    p->_activeJobList.removeOne(this);
    HV_ASSERT(_job);
    const RemoteReply reply(_job.data(), *_item);
    if (reply.error != QNetworkReply::NoError) {
        if (_item->_httpErrorCode == 404) {
            // The source went by another hand, perhaps with a folder above it moved: the next run lists the
            // folders above it again.
            p->_journal->schedulePathForRemoteDiscovery(p->currentJournalPath(*_item));
        }
        done(statusForNetworkError(reply.error, _item->_httpErrorCode, &p->_anotherSyncNeeded), _job->errorString());
        return;
    }
    if (_item->_httpErrorCode != 201) {
        done(SyncFileItem::NormalError, reply.wrongStatusText(201));
        return;
    }
    // Entered before finalize(), which adds a folder to _renamedDirectories. RemoteEntryRemoval
    // reads this set to recognise a folder whose ETag changed through the run's own moves.
    p->_remoteMoveSources.insert(p->adjustRenamedPath(_item->localName()));
    finalize();
}

void PropagateRemoteMove::finalize()
{
    auto *p = propagator();
    const QString journalPath = p->currentJournalPath(*_item);
    // Read before the record moves, while it can still be found under the old path.
    const auto oldRecord = p->_journal->getFileRecord(journalPath);
    // The record goes to the new place as it is, then takes what the entry there shows: an entry that the user
    // moved or removed meanwhile keeps its last synced state for the next run to follow.
    if (!p->_journal->moveFileRecord(journalPath, _item->_renameTarget)) {
        done(SyncFileItem::FatalError, tr("Error writing metadata to the database"));
        return;
    }

    SyncFileItem newItem(*_item);
    if (_item->isDirectory()) {
        // The server's ETag is the folder's once what it holds is done too; the folder's job writes it then.
        newItem._etag = oldRecord.isValid() ? oldRecord.etag() : HalvioPropagator::invalidEtag();
    }
    if (oldRecord.isValid()) {
        // A MOVE uploads no content, so checksum and size are kept from the last sync: with 10
        // bytes in the journal and 12 in the item, 10 is written.
        newItem._checksumHeader = oldRecord.checksumHeader();
        if (newItem._size != oldRecord.size()) {
            qCWarning(lcPropagateRemoteMove) << "The file sizes differ on server vs sync journal: " << newItem._size << oldRecord.size();
            newItem._size = oldRecord.size();
        }
    }
    const auto result = p->updateMetadata(newItem);
    if (result.isError()) {
        done(SyncFileItem::FatalError, tr("Error updating metadata: %1").arg(result.error()));
        return;
    }
    if (_item->isDirectory()) {
        p->_renamedDirectories.insert(_item->localName(), _item->_renameTarget);
        // The block list is left alone when the records cannot be moved, as || stops at the first
        // failure.
        if (!p->moveRecordsWithFolder(*_item) || !adjustSelectiveSync(p->_journal, _item->localName(), _item->_renameTarget)) {
            done(SyncFileItem::FatalError, tr("Error writing metadata to the database"));
            return;
        }
    }
    p->_journal->commit(QStringLiteral("Remote Rename"));
    done(SyncFileItem::Success);
}

bool PropagateRemoteMove::adjustSelectiveSync(SyncJournalDb *journal, const QString &fromArg, const QString &toArg)
{
    bool ok = false;
    const QSet<QString> list = journal->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok);
    if (!ok) {
        return false;
    }
    HV_ASSERT(!fromArg.endsWith(QLatin1Char('/')));
    HV_ASSERT(!toArg.endsWith(QLatin1Char('/')));
    // With the slash, moving "A" to "B/A" turns "A/x/" into "B/A/x/" but leaves "AB/" alone.
    const QString from = fromArg + QLatin1Char('/');
    const QString to = toArg + QLatin1Char('/');

    QSet<QString> newList;
    bool changed = false;
    for (const QString &entry : list) {
        if (entry.startsWith(from)) {
            newList.insert(to + entry.mid(from.size()));
            changed = true;
        } else {
            newList.insert(entry);
        }
    }
    if (changed) {
        journal->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, newList);
    }
    return true;
}

}
