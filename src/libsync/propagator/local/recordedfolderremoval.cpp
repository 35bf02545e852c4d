#include "propagator/local/recordedfolderremoval.h"

#include "common/journal/syncjournaldb.h"
#include "filesystem/filesystem.h"
#include "filesystem/folderwalk.h"
#include "propagator/halviopropagator.h"
#include "propagator/local/propagatelocalremove.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcRecordedFolderRemoval, "sync.propagator.recordedfolderremoval", QtInfoMsg)
}

namespace HVX {

RecordedFolderRemoval::RecordedFolderRemoval(HalvioPropagator *propagator, const QString &absolute, const QString &journalPath)
    : _propagator(propagator)
    , _absolute(absolute)
    , _journalPath(journalPath)
{
}

ContentChecks::Answer RecordedFolderRemoval::asRecorded(const QString &absolute)
{
    const QString below = absolute.mid(_absolute.size());
    const auto record = _propagator->_journal->getFileRecord(_journalPath + below);
    if (!record.isValid()) {
        return ContentChecks::Answer::Changed;
    }
    return PropagateLocalRemove::compareWithRecord(*_propagator, absolute, record, _checks);
}

ContentChecks::Answer RecordedFolderRemoval::holdsOnlyRecordedEntries()
{
    auto answer = ContentChecks::Answer::Same;
    bool notAsListed = false;
    const bool walked = WalkedFolder::walk(
        _absolute, PlatformLayer::Folders::Access::Walk,
        [&](const WalkedFolder::Entry &entry) {
            switch (asRecorded(entry.path)) {
            case ContentChecks::Answer::Same:
                return true;
            case ContentChecks::Answer::Changed:
                qCInfo(lcRecordedFolderRemoval) << _absolute << "stays:" << entry.path << "is not as recorded";
                answer = ContentChecks::Answer::Changed;
                return false;
            case ContentChecks::Answer::Pending:
                answer = ContentChecks::Answer::Pending;
                return true;
            }
            return true;
        },
        &notAsListed);
    if (!walked && answer != ContentChecks::Answer::Changed) {
        // A folder below is no longer the one listed, or could not be read: nothing of it is taken for recorded.
        qCInfo(lcRecordedFolderRemoval) << _absolute << "stays: it could not be read as listed" << notAsListed;
        return ContentChecks::Answer::Changed;
    }
    return answer;
}

void RecordedFolderRemoval::remove(QObject *context, std::function<void(bool removed)> then)
{
    const auto held = holdsOnlyRecordedEntries();
    if (held != ContentChecks::Answer::Pending) {
        then(held == ContentChecks::Answer::Same && removeNow());
        return;
    }
    _checks.run(*_propagator, context, [this, then = std::move(then)] {
        // Looked at again after the reads: each file read counts only while it is still as the read saw it.
        then(holdsOnlyRecordedEntries() == ContentChecks::Answer::Same && removeNow());
    });
}

bool RecordedFolderRemoval::removeNow()
{
    if (_propagator->syncOptions()._moveToTrash) {
        return FileSystem::moveToTrash(_absolute);
    }
    FileSystem::RemoveRules rules;
    // Looked at once more as each entry goes: the user may still be at work in the folder.
    rules.keep = [this](const FileSystem::RemoveEntry &entry) { return asRecorded(entry.path) != ContentChecks::Answer::Same; };
    QList<FileSystem::RemoveEntry> removed;
    QList<FileSystem::RemoveEntry> kept;
    QList<FileSystem::RemoveEntry> locked;
    QList<FileSystem::RemoveError> errors;
    if (FileSystem::removeRecursively(_absolute, rules, removed, kept, locked, errors)) {
        return true;
    }
    qCWarning(lcRecordedFolderRemoval) << _absolute << "was not removed completely:" << kept.size() << "kept," << locked.size() << "locked,"
                                       << errors.size() << "failed";
    return false;
}

}
