#pragma once

#include "veltarosynclib.h"

#include "platform/folders.h"

#include <QtCore/QFileInfo>
#include <QtCore/QFlags>
#include <QtCore/QLoggingCategory>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <filesystem>

class QFile;

HVX_SYNC_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcFileSystem)

namespace HVX {

namespace FileSystem {
    Q_NAMESPACE_EXPORT(HVX_SYNC_EXPORT)

    // How isFileLocked opens the file.
    enum class LockMode {
        Shared = 0,
        Exclusive = 1,
        SharedRead = 2,
    };
    Q_ENUM_NS(LockMode)

    enum class ChildResult {
        IsNoChild = 0,
        IsChild = 1,
        IsEqual = 2,
        IsParentEmpty = 4,
    };
    Q_DECLARE_FLAGS(ChildResults, ChildResult)
    Q_FLAG_NS(ChildResults)

    HVX_SYNC_EXPORT QString longWinPath(const QString &inpath);
    HVX_SYNC_EXPORT std::filesystem::path toFilesystemPath(const QString &path);
    HVX_SYNC_EXPORT QString fromFilesystemPath(const std::filesystem::path &path);
    // Whether fromFilesystemPath names this path and no other: false for a name that is not valid UTF-8.
    HVX_SYNC_EXPORT bool survivesDecoding(const std::filesystem::path &path);
    // The path for messages, with each byte that is not part of UTF-8 written as \xHH.
    HVX_SYNC_EXPORT QString displayPath(const std::filesystem::path &path);

    HVX_SYNC_EXPORT ChildResults isChildPathOf2(QStringView child, QStringView parent);

    // A mark or override of the text direction: a file name with one shows otherwise than it is ("txt.exe").
    HVX_SYNC_EXPORT bool isDirectionControl(QChar c);
    // The name with separators, reserved characters and direction controls replaced: one entry of its own.
    HVX_SYNC_EXPORT QString pathEscape(const QString &s);
    HVX_SYNC_EXPORT QString createPortableFileName(const QString &path, const QString &fileName, qsizetype reservedSize = 0);

    HVX_SYNC_EXPORT bool isLnkFile(const QString &filename);
    HVX_SYNC_EXPORT bool fileExists(const QString &filename, const QFileInfo &fileInfo = QFileInfo());
    HVX_SYNC_EXPORT bool isJunction(const QString &filename);
    HVX_SYNC_EXPORT QString fileSystemForPath(const QString &path);

    HVX_SYNC_EXPORT bool isFileLocked(const QString &fileName, LockMode mode);

    // What a call on an entry below a sync root met besides its result: a folder on the way that is no longer the
    // one listed (a link, another entry), which the caller takes as a change since the entry was seen.
    struct Outcome
    {
        bool notAsListed = false;
    };

    HVX_SYNC_EXPORT bool rename(const QString &originFileName, const QString &destinationFileName, QString *errorString = nullptr,
        PlatformLayer::Folders::Access access = PlatformLayer::Folders::Access::Move, Outcome *outcome = nullptr);
    // Replaces the destination. The move is written through to the disk unless the caller makes the
    // destination's folder durable itself (PlatformLayer::Files::flushFolder), for instance for many files at once.
    HVX_SYNC_EXPORT bool uncheckedRenameReplace(const QString &originFileName, const QString &destinationFileName, QString *errorString,
        bool writeThrough = true, PlatformLayer::Folders::Access access = PlatformLayer::Folders::Access::Placement, Outcome *outcome = nullptr);
    HVX_SYNC_EXPORT bool remove(const QString &fileName, QString *errorString = nullptr,
        PlatformLayer::Folders::Access access = PlatformLayer::Folders::Access::Removal, Outcome *outcome = nullptr);
    // Moves the entry to the trash. The trash is reached by path: an entry whose folder is no longer the one listed is
    // left where it is (the outcome says so), as far as that can be seen right before.
    HVX_SYNC_EXPORT bool moveToTrash(const QString &fileName, Outcome *outcome = nullptr);
    // The error text of a call that met a folder no longer the one listed.
    HVX_SYNC_EXPORT QString notAsListedText(const QString &fileName);
    // Whether the folder of an entry below a sync root is no longer a folder of the root as listed (a link or another
    // entry in its place, or on the way): what tells a call that failed for that reason from others.
    HVX_SYNC_EXPORT bool folderNotAsListed(const QString &fileName);

    HVX_SYNC_EXPORT void setFileHidden(const QString &filename, bool hidden);
    HVX_SYNC_EXPORT bool isFileHidden(const QString &filename);
    HVX_SYNC_EXPORT void setFileReadOnly(const QString &filename, bool readonly);
    HVX_SYNC_EXPORT void setFileReadOnlyWeak(const QString &filename, bool readonly);
    HVX_SYNC_EXPORT void setFolderMinimumPermissions(const QString &filename);

    HVX_SYNC_EXPORT bool openAndSeekFileSharedRead(QFile *file, QString *error, qint64 seek);

    HVX_SYNC_EXPORT bool longPathsEnabledOnWindows();
}

namespace Utility {
    // Free bytes available to the user on the volume of the path, -1 on failure.
    HVX_SYNC_EXPORT qint64 freeDiskSpace(const QString &path);
}

}

Q_DECLARE_OPERATORS_FOR_FLAGS(HVX::FileSystem::ChildResults)
