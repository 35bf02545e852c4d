#include "discovery/movedfoldercheck.h"

#include "common/journal/syncjournaldb.h"
#include "discovery/localinfo.h"
#include "filesystem/filesystem.h"
#include "filesystem/recordedstate.h"
#include "platform/syncroots.h"
#include "platform/winerror.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace HVX {

bool MovedFolderCheck::holdsRecordedFile(
    SyncJournalDb &journal, const QString &localDir, const QString &localPath, const QString &originalPath, quint64 inode)
{
    if (const auto known = knownAnswer(journal, localPath, originalPath)) {
        return *known;
    }
    merge(walk(journal, localDir, localPath, originalPath, inode));
    return knownAnswer(journal, localPath, originalPath).value_or(false);
}

std::optional<bool> MovedFolderCheck::knownAnswer(SyncJournalDb &journal, const QString &localPath, const QString &originalPath) const
{
    const auto known = _answers.constFind(localPath);
    if (known == _answers.cend() || known->originalPath != originalPath) {
        return {};
    }
    if (known->holdsFile) {
        return true;
    }
    const auto recordedFiles = journal.hasFileRecordsBelow(originalPath);
    return recordedFiles && !*recordedFiles;
}

void MovedFolderCheck::merge(const Walk &walk)
{
    _filesVisited += walk.filesVisited;
    if (walk.notAsListed) {
        _notAsListed.insert(walk.localPath);
    }
    for (auto it = walk.answers.cbegin(); it != walk.answers.cend(); ++it) {
        _answers.insert(it.key(), *it);
    }
}

MovedFolderCheck::Walk MovedFolderCheck::walk(SyncJournalDb &journal, const QString &localDir, const QString &localPath,
    const QString &originalPath, quint64 inode, const std::atomic<bool> *cancelled)
{
    using namespace PlatformLayer;
    Walk result;
    result.localPath = localPath;
    const auto isCancelled = [cancelled] { return cancelled && cancelled->load(); };
    // The walked folder and the folders down to the entry at hand, each with the old place of its inode.
    struct Folder
    {
        QString localPath;
        QString originalPath;
        bool holdsFile = false;
    };
    std::vector<Folder> folders{{localPath, originalPath}};
    const auto answer = [&result](const Folder &folder) {
        if (!folder.originalPath.isEmpty()) {
            result.answers.insert(folder.localPath, {folder.originalPath, folder.holdsFile});
        }
    };
    enum class Step { Continue, Found, Stop };

    // The folder on top of the stack, reached beneath the root as the folder of that inode.
    std::function<Step(quint64)> walkFolder = [&](quint64 folderInode) -> Step {
        const auto folderPath = FileSystem::toFilesystemPath(localDir + folders.back().localPath);
        const auto reached = SyncRoots::folderToList(folderPath, folderInode, Folders::Access::Walk);
        if (reached.error == WinError::AccessDenied) {
            // As a folder that may not be read is passed over by the listing too.
            return Step::Continue;
        }
        if (reached.error != WinError::Success) {
            result.notAsListed = reached.error == WinError::FileInvalid || reached.error == WinError::FileNotFound
                || reached.error == WinError::PathNotFound;
            return Step::Stop;
        }
        const int handle = reached.folder.fd();
        const auto listing = Folders::list(handle);
        if (listing.error != WinError::Success) {
            return Step::Stop;
        }
        for (const auto &[name, kind] : listing.entries) {
            if (isCancelled()) {
                return Step::Stop;
            }
            const EntryInFolder entry{handle, name, folderPath / name};
            const auto type = LocalInfo::listedType(entry, kind);
            const QString path = folders.back().localPath + QLatin1Char('/') + FileSystem::fromFilesystemPath(name);
            if (type == CSyncEnums::ItemTypeDirectory) {
                const LocalInfo folder(entry, CSyncEnums::ItemTypeDirectory);
                if (!folder.isValid() || !folder.isDirectory()) {
                    continue;
                }
                const auto record = journal.getFileRecordByInode(folder.inode());
                folders.push_back({path, record.isValid() && record.isDirectory() ? record.path() : QString()});
                const Step step = walkFolder(folder.inode());
                if (step != Step::Continue) {
                    return step;
                }
                // Walked through.
                answer(folders.back());
                folders.pop_back();
                continue;
            }
            if (type != CSyncEnums::ItemTypeFile) {
                continue;
            }
            ++result.filesVisited;
            const LocalInfo local(entry, CSyncEnums::ItemTypeFile);
            if (!local.isValid() || local.type() != CSyncEnums::ItemTypeFile) {
                continue;
            }
            const auto record = journal.getFileRecordByInode(local.inode());
            const bool knownInode = record.isValid() && !record.isDirectory();
            // Read at most once, and only where the place does not answer.
            std::optional<bool> asRecorded;
            const auto isAsRecorded = [&] {
                if (!asRecorded) {
                    asRecorded = record.isVirtualFile()
                        || RecordedState::asRecorded(localDir + path, FileSystem::FileChangedInfo::fromSyncJournalFileRecord(record),
                            FileSystem::FileChangedInfo::fromLocalInfo(local), cancelled);
                }
                return *asRecorded;
            };
            for (auto &folder : folders) {
                if (folder.holdsFile || folder.originalPath.isEmpty()) {
                    continue;
                }
                // A file at its own place below the old path shows the folder whatever its inode: an editor that
                // saves by rename gives each save a new one. Elsewhere below, the inode may be a freed number
                // too, so only a file as recorded counts.
                const QString recordedPath = folder.originalPath + path.mid(folder.localPath.size());
                if (knownInode && record.path() == recordedPath) {
                    folder.holdsFile = true;
                    continue;
                }
                const auto atOwnPlace = journal.getFileRecord(recordedPath);
                folder.holdsFile = (atOwnPlace.isValid() && !atOwnPlace.isDirectory())
                    || (knownInode && record.path().startsWith(folder.originalPath + QLatin1Char('/')) && isAsRecorded());
            }
            if (folders.front().holdsFile) {
                return Step::Found;
            }
        }
        return Step::Continue;
    };

    switch (walkFolder(inode)) {
    case Step::Found:
        // The rest of the walk is not needed; what it found stands.
        for (const auto &folder : folders) {
            if (folder.holdsFile) {
                answer(folder);
            }
        }
        result.holdsFile = true;
        return result;
    case Step::Stop:
        if (isCancelled()) {
            return {};
        }
        // What was walked through stands; the folder itself is not answered.
        result.holdsFile.reset();
        return result;
    case Step::Continue:
        break;
    }
    if (isCancelled()) {
        return {};
    }
    for (const auto &folder : folders) {
        answer(folder);
    }
    result.holdsFile = folders.front().holdsFile;
    return result;
}

}
