#include "propagator/local/propagatelocalremove.h"

#include "common/journal/syncjournaldb.h"
#include "excludes/excludedfiles.h"
#include "filesystem/filechangedinfo.h"
#include "filesystem/filesystem.h"
#include "filesystem/folderwalk.h"
#include "propagator/halviopropagator.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QScopeGuard>

#include <filesystem>

namespace {
Q_LOGGING_CATEGORY(lcLocalRemove, "sync.propagator.localremove", QtInfoMsg)
}

namespace HVX {

void PropagateLocalRemove::addEntryBelow(const SyncFileItemPtr &item)
{
    _entriesBelow.insert(item->localName(), item);
}

void PropagateLocalRemove::start()
{
    auto *p = propagator();
    _moveToTrash = p->syncOptions()._moveToTrash;
    if (p->_abortRequested) {
        return;
    }
    const QString filename = p->fullLocalPath(_item->localName());
    qCDebug(lcLocalRemove) << filename;

    const auto clash = p->localFileNameClash(_item->localName());
    if (clash) {
        done(SyncFileItem::NormalError, tr("Could not remove »%1« because of a local file name clash with »%2«!")
                                            .arg(QDir::toNativeSeparators(filename), QDir::toNativeSeparators(*clash)));
        return;
    }
    removeIfAsSeen();
}

void PropagateLocalRemove::removeIfAsSeen()
{
    auto *p = propagator();
    const QString filename = p->fullLocalPath(_item->localName());
    if (!FileSystem::fileExists(filename)) {
        finishRemoved();
        return;
    }
    if (FileSystem::isFileLocked(filename, FileSystem::LockMode::Exclusive)) {
        Q_EMIT p->seenLockedFile(filename, FileSystem::LockMode::Exclusive);
        done(SyncFileItem::SoftError, tr("The file »%1« is currently in use").arg(QDir::toNativeSeparators(filename)));
        return;
    }
    // Saved again (or made anew) since discovery: the server's removal does not reach it.
    if (changedSinceDiscovery(*p, filename, *_item)) {
        keep(filename);
        return;
    }
    removeExisting(filename);
}

void PropagateLocalRemove::removeExisting(const QString &filename)
{
    bool wholeToTrash = _moveToTrash;
    if (_moveToTrash && _item->isDirectory()) {
        const bool keepSome = holdsEntryToKeep(filename);
        if (!keepSome && _checks.hasPending()) {
            readThenRemove();
            return;
        }
        wholeToTrash = !keepSome;
    }
    if (wholeToTrash) {
        FileSystem::Outcome outcome;
        if (!FileSystem::moveToTrash(filename, &outcome)) {
            if (outcome.notAsListed) {
                doneChangedHere(FileSystem::notAsListedText(filename));
                return;
            }
            done(SyncFileItem::NormalError, tr("Could not move »%1« to the trash bin").arg(filename));
            return;
        }
    } else if (_item->isDirectory()) {
        if (!removeRecursively(filename)) {
            return;
        }
    } else {
        QString removeError;
        FileSystem::Outcome outcome;
        if (!FileSystem::remove(filename, &removeError, PlatformLayer::Folders::Access::Removal, &outcome)) {
            if (outcome.notAsListed) {
                // Not the entry discovery saw: it stays with its record, and the next run looks at it afresh.
                doneChangedHere(removeError);
                return;
            }
            done(SyncFileItem::NormalError, removeError);
            return;
        }
    }
    finishRemoved();
}

void PropagateLocalRemove::readThenRemove()
{
    // The entry may change while the reads run: it is looked at again from the start.
    _checks.run(*propagator(), this, [this] { removeIfAsSeen(); });
}

void PropagateLocalRemove::finishRemoved()
{
    auto *p = propagator();
    p->reportProgress(*_item, 0);
    p->_journal->deleteFileRecord(p->currentJournalPath(*_item), _item->isDirectory());
    p->_journal->commit(QStringLiteral("Local remove"));
    done(SyncFileItem::Success);
}

bool PropagateLocalRemove::changedSinceDiscovery(const HalvioPropagator &propagator, const QString &absolute, const SyncFileItem &seen)
{
    return compare(propagator, absolute, seen, FileSystem::FileChangedInfo::fromSyncFileItem(seen), nullptr) != ContentChecks::Answer::Same;
}

ContentChecks::Answer PropagateLocalRemove::compareWithRecord(
    const HalvioPropagator &propagator, const QString &absolute, const SyncJournalFileRecord &record, ContentChecks &checks)
{
    return compare(propagator, absolute, *SyncFileItem::fromSyncJournalFileRecord(record), FileSystem::FileChangedInfo::fromSyncJournalFileRecord(record),
        &checks);
}

ContentChecks::Answer PropagateLocalRemove::compare(const HalvioPropagator &propagator, const QString &absolute, const SyncFileItem &seen,
    const FileSystem::FileChangedInfo &seenInfo, ContentChecks *checks)
{
    using Answer = ContentChecks::Answer;
    const auto path = FileSystem::toFilesystemPath(absolute);
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    if (seen.isDirectory()) {
        // A folder's own times change with what it holds; what it holds is looked at entry by entry.
        return std::filesystem::is_directory(status) ? Answer::Same : Answer::Changed;
    }
    if (std::filesystem::is_directory(status)) {
        return Answer::Changed;
    }
    const auto &vfs = propagator.syncOptions()._vfs;
    if ((seen._type == CSyncEnums::ItemTypeVirtualFile || seen._type == CSyncEnums::ItemTypeVirtualFileDownload) && vfs
        && vfs->isDehydratedPlaceholder(absolute)) {
        // Still a placeholder: it holds nothing of the user's.
        return Answer::Same;
    }
    if (checks) {
        return checks->check(absolute, seenInfo);
    }
    // Without a checksum the metadata decides.
    return FileSystem::compareMetadata(path, seenInfo).verdict == RecordedState::Verdict::Same ? Answer::Same : Answer::Changed;
}

ContentChecks::Answer PropagateLocalRemove::entryBelow(const FileSystem::RemoveEntry &entry)
{
    using Answer = ContentChecks::Answer;
    auto *p = propagator();
    const QString top = p->fullLocalPath(_item->localName());
    const QString below = entry.path.mid(top.size());
    for (const auto &tree : std::as_const(_removableTrees)) {
        if (entry.path.startsWith(tree)) {
            return Answer::Same;
        }
    }
    if (const auto *excludes = p->_excludedFiles.data()) {
        const QString relative = entry.path.mid(p->localPath().size());
        const auto type = entry.isDir ? CSyncEnums::ItemTypeDirectory : CSyncEnums::ItemTypeFile;
        if (excludes->traversalPatternMatch(relative, type) == CSYNC_EXCLUDE_AND_REMOVE) {
            // Discovery passes over these without a word and never looks inside; they never held a record.
            if (entry.isDir) {
                _removableTrees.append(entry.path + QLatin1Char('/'));
            }
            return Answer::Same;
        }
    }
    const auto seen = _entriesBelow.constFind(_item->localName() + below);
    if (seen != _entriesBelow.cend()) {
        return changedSinceDiscovery(*p, entry.path, **seen) ? Answer::Changed : Answer::Same;
    }
    // Below a folder whose contents discovery did not list, it compared with the journal.
    const auto record = p->_journal->getFileRecord(p->currentJournalPath(*_item) + below);
    if (!record.isValid()) {
        return Answer::Changed;
    }
    return compareWithRecord(*p, entry.path, record, _checks);
}

bool PropagateLocalRemove::holdsEntryToKeep(const QString &absolute)
{
    const auto forget = qScopeGuard([this] { _removableTrees.clear(); });
    bool keepSome = false;
    const bool walked = WalkedFolder::walk(absolute, PlatformLayer::Folders::Access::Walk, [&](const WalkedFolder::Entry &entry) {
        keepSome = entryBelow({entry.path, entry.isDir}) == ContentChecks::Answer::Changed;
        return !keepSome;
    });
    // What could not be read as listed is kept.
    return keepSome || !walked;
}

QString PropagateLocalRemove::keptText(const QString &absolute) const
{
    return tr("»%1« was changed or added after the sync began, so it was not removed; the next sync uploads it").arg(QDir::toNativeSeparators(absolute));
}

void PropagateLocalRemove::keep(const QString &absolute)
{
    qCInfo(lcLocalRemove) << "changed since discovery, kept:" << absolute;
    endKept(keptText(absolute));
}

void PropagateLocalRemove::endKept(const QString &message)
{
    auto *p = propagator();
    // Without the record the next run finds a new entry and uploads it.
    p->_journal->deleteFileRecord(p->currentJournalPath(*_item), _item->isDirectory());
    p->_journal->commit(QStringLiteral("Local remove"));
    p->_anotherSyncNeeded = true;
    // Nothing failed: nothing to wait for before the next try.
    finish(SyncFileItem::SoftError, message, false);
}

bool PropagateLocalRemove::removeRecursively(const QString &absolute)
{
    FileSystem::RemoveRules rules;
    // An entry whose content is to be read stays for now: it is taken after the reads, once confirmed.
    rules.keep = [this](const FileSystem::RemoveEntry &entry) { return entryBelow(entry) != ContentChecks::Answer::Same; };
    if (_moveToTrash) {
        rules.remove = [](const QString &path, QString *error) {
            if (FileSystem::moveToTrash(path)) {
                return true;
            }
            *error = tr("Could not move »%1« to the trash bin").arg(path);
            return false;
        };
    }
    QList<FileSystem::RemoveEntry> removed;
    QList<FileSystem::RemoveEntry> kept;
    QList<FileSystem::RemoveEntry> locked;
    QList<FileSystem::RemoveError> errors;
    const bool allRemoved = FileSystem::removeRecursively(absolute, rules, removed, kept, locked, errors);
    _removableTrees.clear();
    _removed.append(removed);
    if (allRemoved) {
        return true;
    }
    if (_checks.hasPending()) {
        readThenRemove();
        return false;
    }

    auto *p = propagator();
    if (errors.isEmpty() && locked.isEmpty()) {
        QStringList lines;
        for (const auto &entry : std::as_const(kept)) {
            lines.append(keptText(entry.path));
        }
        endKept(lines.join(QStringLiteral(", ")));
        return false;
    }

    const QString &localPath = p->localPath();
    QString folderTaken;
    for (const auto &entry : std::as_const(_removed)) {
        if (!entry.path.startsWith(localPath)) {
            continue;
        }
        // The recursive record deletion of a folder already covered what lay inside it; a sibling whose name
        // merely starts with the folder's name is not inside it.
        if (!folderTaken.isEmpty() && entry.path.startsWith(folderTaken)) {
            continue;
        }
        if (entry.isDir) {
            folderTaken = entry.path + QLatin1Char('/');
        }
        p->_journal->deleteFileRecord(entry.path.mid(localPath.size()), entry.isDir);
    }
    for (const auto &entry : std::as_const(kept)) {
        if (entry.path.startsWith(localPath)) {
            p->_journal->deleteFileRecord(entry.path.mid(localPath.size()), entry.isDir);
        }
    }

    QStringList lines;
    if (!errors.isEmpty()) {
        bool notAsListed = false;
        for (const auto &error : errors) {
            notAsListed = notAsListed || error.notAsListed;
            lines.append(tr("%1 failed with: %2").arg(QDir::toNativeSeparators(error.entry.path), error.error));
        }
        if (notAsListed) {
            // A folder below is not the one discovery saw: it stays with its records, and the next run looks at it
            // afresh.
            doneChangedHere(lines.join(QStringLiteral(", ")));
            return false;
        }
        done(SyncFileItem::NormalError, lines.join(QStringLiteral(", ")));
    } else {
        for (const auto &entry : locked) {
            Q_EMIT p->seenLockedFile(entry.path, FileSystem::LockMode::Exclusive);
            lines.append(tr("The file »%1« is currently in use").arg(QDir::toNativeSeparators(entry.path)));
        }
        for (const auto &entry : std::as_const(kept)) {
            lines.append(keptText(entry.path));
        }
        done(SyncFileItem::SoftError, lines.join(QStringLiteral(", ")));
    }
    return false;
}

}
