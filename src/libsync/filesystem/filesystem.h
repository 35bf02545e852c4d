#pragma once

#include "veltarosynclib.h"

#include "common/filesystembase/filesystembase.h"
#include "filesystem/filechangedinfo.h"

#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace HVX::FileSystem {

struct RemoveEntry
{
    QString path;
    bool isDir = false;
};

struct RemoveError
{
    RemoveEntry entry;
    QString error;
};

HVX_SYNC_EXPORT QString canonicalPath(const QString &path);
// In long-path form; a path whose tail does not exist yet gets its existing head resolved.
HVX_SYNC_EXPORT std::filesystem::path canonicalPath(const std::filesystem::path &path);

HVX_SYNC_EXPORT bool fileChanged(const std::filesystem::path &path, const FileChangedInfo &previousInfo);
HVX_SYNC_EXPORT bool fileEquals(const QString &fn1, const QString &fn2);

HVX_SYNC_EXPORT std::optional<quint64> getInode(const std::filesystem::path &filename);
// The change time as a local listing reads it.
HVX_SYNC_EXPORT std::optional<qint64> getChangeTime(const std::filesystem::path &filename);
// The current time when the file cannot be read.
HVX_SYNC_EXPORT qint64 getModTime(const std::filesystem::path &filename);
HVX_SYNC_EXPORT qint64 getSize(const std::filesystem::path &filename);
// As getSize, with nothing for a file that is not there: for a file the user may have removed or renamed since
// it was seen, which the caller handles.
HVX_SYNC_EXPORT std::optional<qint64> getSizeIfExists(const std::filesystem::path &filename);
HVX_SYNC_EXPORT qint64 getSize(const QFileInfo &info);
HVX_SYNC_EXPORT bool setModTime(const std::filesystem::path &filename, qint64 modTime);

HVX_SYNC_EXPORT qint64 fileTimeToTime_t(std::filesystem::file_time_type fileTime);
HVX_SYNC_EXPORT std::filesystem::file_time_type time_tToFileTime(qint64 time);

// Removes the folder with everything in it, depth first. Locked files stay and are listed; the folder is
// removed only when everything inside it was. Links and junctions are removed as entries, never followed.
HVX_SYNC_EXPORT bool removeRecursively(
    const QString &path, QList<RemoveEntry> &removed, QList<RemoveEntry> &locked, QList<RemoveError> &errors);

// What a removal of a folder tree leaves in place, and how it takes a file away.
struct RemoveRules
{
    // True for an entry that must stay; a folder kept is not entered, and the folders above a kept entry stay.
    std::function<bool(const RemoveEntry &entry)> keep;
    // Takes one file (or link) away; FileSystem::remove when not set.
    std::function<bool(const QString &path, QString *error)> remove;
};

// As above, with the entries the rules keep listed in kept.
HVX_SYNC_EXPORT bool removeRecursively(const QString &path, const RemoveRules &rules, QList<RemoveEntry> &removed,
    QList<RemoveEntry> &kept, QList<RemoveEntry> &locked, QList<RemoveError> &errors);

}
