#include "discovery/movedfoldercheck.h"

#include "common/journal/syncjournaldb.h"
#include "discovery/localinfo.h"
#include "filesystem/filesystem.h"
#include "filesystem/recordedstate.h"

#include <filesystem>
#include <vector>

namespace HVX {

namespace fs = std::filesystem;

bool MovedFolderCheck::holdsRecordedFile(SyncJournalDb &journal, const QString &localDir, const QString &localPath, const QString &originalPath)
{
    if (const auto known = knownAnswer(journal, localPath, originalPath)) {
        return *known;
    }
    merge(walk(journal, localDir, localPath, originalPath));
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
    for (auto it = walk.answers.cbegin(); it != walk.answers.cend(); ++it) {
        _answers.insert(it.key(), *it);
    }
}

MovedFolderCheck::Walk MovedFolderCheck::walk(
    SyncJournalDb &journal, const QString &localDir, const QString &localPath, const QString &originalPath, const std::atomic<bool> *cancelled)
{
    Walk result;
    const auto isCancelled = [cancelled] { return cancelled && cancelled->load(); };
    // The walked folder and the folders down to the entry at hand, each with the old place of its inode.
    struct Folder
    {
        int depth;
        QString localPath;
        QString originalPath;
        bool holdsFile = false;
    };
    std::vector<Folder> folders{{0, localPath, originalPath}};
    const auto answer = [&result](const Folder &folder) {
        if (!folder.originalPath.isEmpty()) {
            result.answers.insert(folder.localPath, {folder.originalPath, folder.holdsFile});
        }
    };

    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(FileSystem::toFilesystemPath(localDir + localPath), fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (isCancelled()) {
            return {};
        }
        const int depth = it.depth();
        while (folders.back().depth > depth) {
            // Walked through.
            answer(folders.back());
            folders.pop_back();
        }
        std::error_code statusError;
        const auto status = it->symlink_status(statusError);
        if (statusError) {
            continue;
        }
        const QString path = FileSystem::fromFilesystemPath(it->path()).mid(localDir.size());
        if (fs::is_directory(status)) {
            const LocalInfo folder(*it, CSyncEnums::ItemTypeDirectory);
            const auto record = folder.isValid() ? journal.getFileRecordByInode(folder.inode()) : SyncJournalFileRecord();
            folders.push_back({depth + 1, path, record.isValid() && record.isDirectory() ? record.path() : QString()});
            continue;
        }
        if (!fs::is_regular_file(status)) {
            continue;
        }
        ++result.filesVisited;
        const LocalInfo local(*it, CSyncEnums::ItemTypeFile);
        if (!local.isValid()) {
            continue;
        }
        const auto record = journal.getFileRecordByInode(local.inode());
        const bool knownInode = record.isValid() && !record.isDirectory();
        // Read at most once, and only where the place does not answer.
        std::optional<bool> asRecorded;
        const auto isAsRecorded = [&] {
            if (!asRecorded) {
                asRecorded = record.isVirtualFile()
                    || RecordedState::asRecorded(FileSystem::fromFilesystemPath(it->path()),
                        FileSystem::FileChangedInfo::fromSyncJournalFileRecord(record), FileSystem::FileChangedInfo::fromLocalInfo(local), cancelled);
            }
            return *asRecorded;
        };
        for (auto &folder : folders) {
            if (folder.holdsFile || folder.originalPath.isEmpty()) {
                continue;
            }
            // A file at its own place below the old path shows the folder whatever its inode: an editor that
            // saves by rename gives each save a new one. Elsewhere below, the inode may be a freed number too,
            // so only a file as recorded counts.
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
            // The rest of the walk is not needed; what it found stands.
            for (const auto &folder : folders) {
                if (folder.holdsFile) {
                    answer(folder);
                }
            }
            result.holdsFile = true;
            return result;
        }
    }
    if (isCancelled()) {
        return {};
    }
    if (ec) {
        // What was walked through stands; the folder itself is not answered.
        result.holdsFile.reset();
        return result;
    }
    for (const auto &folder : folders) {
        answer(folder);
    }
    result.holdsFile = folders.front().holdsFile;
    return result;
}

}
