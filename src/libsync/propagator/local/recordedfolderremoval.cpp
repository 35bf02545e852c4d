#include "propagator/local/recordedfolderremoval.h"

#include "common/journal/syncjournaldb.h"
#include "filesystem/filesystem.h"
#include "propagator/halviopropagator.h"
#include "propagator/local/propagatelocalremove.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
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

bool RecordedFolderRemoval::asRecorded(const QString &absolute) const
{
    const QString below = absolute.mid(_absolute.size());
    const auto record = _propagator->_journal->getFileRecord(_journalPath + below);
    if (!record.isValid()) {
        return false;
    }
    return !PropagateLocalRemove::changedSinceRecord(*_propagator, absolute, record);
}

bool RecordedFolderRemoval::holdsOnlyRecordedEntries() const
{
    QDirIterator it(_absolute, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!asRecorded(it.filePath())) {
            qCInfo(lcRecordedFolderRemoval) << _absolute << "stays:" << it.filePath() << "is not as recorded";
            return false;
        }
    }
    return true;
}

bool RecordedFolderRemoval::remove()
{
    if (!holdsOnlyRecordedEntries()) {
        return false;
    }
    if (_propagator->syncOptions()._moveToTrash) {
        return QFile(_absolute).moveToTrash();
    }
    FileSystem::RemoveRules rules;
    // Looked at once more as each entry goes: the user may still be at work in the folder.
    rules.keep = [this](const FileSystem::RemoveEntry &entry) { return !asRecorded(entry.path); };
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
