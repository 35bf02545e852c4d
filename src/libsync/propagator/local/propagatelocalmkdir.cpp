#include "propagator/local/propagatelocalmkdir.h"

#include "common/journal/syncjournaldb.h"
#include "filesystem/filesystem.h"
#include "platform/files.h"
#include "platform/winerror.h"
#include "propagator/halviopropagator.h"
#include "propagator/local/propagatelocalremove.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcLocalMkdir, "sync.propagator.localmkdir", QtInfoMsg)
}

namespace HVX {

void PropagateLocalMkdir::start()
{
    auto *p = propagator();
    if (p->_abortRequested) {
        return;
    }
    const QString newDirStr = QDir::toNativeSeparators(p->fullLocalPath(_item->localName()));
    bool isConflict = _item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_CONFLICT;

    const QFileInfo existing(newDirStr);
    if (existing.exists() && existing.isFile()) {
        if (_deleteExistingFile) {
            // Discovery found the file as the journal knows it. Saved since, it is a conflict with the server's
            // folder, as it would have been before discovery.
            const auto seen = SyncFileItem::fromSyncJournalFileRecord(p->_journal->getFileRecord(p->currentJournalPath(*_item)));
            isConflict = PropagateLocalRemove::changedSinceDiscovery(*p, newDirStr, *seen);
        }
        if (isConflict) {
            QString error;
            if (!p->createConflict(_item, _associatedComposite, &error)) {
                if (doneIfFolderNotAsListed(newDirStr, error)) {
                    return;
                }
                done(SyncFileItem::SoftError, error);
                return;
            }
        } else if (_deleteExistingFile) {
            qCDebug(lcLocalMkdir) << "deleting existing file" << newDirStr << "to replace it with a dir";
            QString removeError;
            FileSystem::Outcome outcome;
            if (!FileSystem::remove(newDirStr, &removeError, PlatformLayer::Folders::Access::Removal, &outcome)) {
                if (outcome.notAsListed) {
                    doneChangedHere(removeError);
                    return;
                }
                done(SyncFileItem::NormalError, tr("could not delete file »%1«, error: %2").arg(newDirStr, removeError));
                return;
            }
        }
    }

    const auto clash = p->localFileNameClash(_item->localName());
    if (clash) {
        qCWarning(lcLocalMkdir) << "New folder to create locally already exists with different case:" << _item->localName();
        done(SyncFileItem::NormalError,
            tr("Cannot create local folder »%1« because of a local file name clash with »%2«").arg(newDirStr, QDir::toNativeSeparators(*clash)));
        return;
    }

    // The folder above was made or found at discovery; gone now, the user moved or deleted it since, and
    // making it again would undo that.
    const qsizetype slash = _item->localName().lastIndexOf(QLatin1Char('/'));
    if (slash > 0) {
        const QFileInfo parent(p->fullLocalPath(_item->localName().left(slash)));
        if (!parent.isDir() || parent.isSymLink()) {
            p->_anotherSyncNeeded = true;
            done(SyncFileItem::SoftError,
                tr("The folder above »%1« is gone since the sync began; the next sync brings it where it went").arg(newDirStr));
            return;
        }
    }
    const QFileInfo made(newDirStr);
    if (!(made.isDir() && !made.isSymLink())) {
        // In the folder above as it is reached from the sync root: never through a link put in its place.
        const auto error = PlatformLayer::Files::makeFolder(FileSystem::toFilesystemPath(newDirStr), PlatformLayer::Folders::Access::NewFolder);
        if (error == PlatformLayer::WinError::FileInvalid) {
            doneChangedHere(FileSystem::notAsListedText(newDirStr));
            return;
        }
        if (error != PlatformLayer::WinError::Success) {
            done(SyncFileItem::NormalError, tr("Could not create folder »%1«").arg(newDirStr));
            return;
        }
    }

    // An invalid etag makes a later discovery list the folder again should the run stop before its contents.
    SyncFileItem newItem(*_item);
    newItem._etag = HalvioPropagator::invalidEtag();
    const auto result = p->updateMetadata(newItem);
    if (!result) {
        done(SyncFileItem::FatalError, tr("Error updating metadata: %1").arg(result.error()));
        return;
    }
    p->_journal->commit(QStringLiteral("localMkdir"));
    done(isConflict ? SyncFileItem::Conflict : SyncFileItem::Success);
}

}
