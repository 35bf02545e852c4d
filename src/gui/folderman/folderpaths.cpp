/*
 * Decides whether a local directory can become a sync folder, and proposes one that can. A path is
 * compared with the folders already in _folders, then tested by itself, then by its first existing
 * parent, and last by the ownership marks on the way up to the root. These checks share one
 * convention: an empty string means acceptable, anything else is the reason to show.
 * findGoodPathForNewSyncFolder runs numbered candidates through them until one passes. The
 * remaining methods detect folders with several journals and build the tray status.
 */
#include "folderman/folderman.h"

#include "common/asserts/asserts.h"
#include "filesystem/filesystem.h"
#include "guiutility/syncroottags.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

// The category is defined in folderman.cpp; this only refers to it, so both log under the same
// name.
Q_DECLARE_LOGGING_CATEGORY(lcFolderMan)

namespace {
// The journals directly in the folder; one that can't be listed has none.
qsizetype journalCount(const QString &path)
{
    // Both name patterns start with a dot, so on Unix the listing would leave the journals out
    // without QDir::Hidden.
    return QDir(path).entryList({QStringLiteral(".sync_*.db"), QStringLiteral("._sync_*.db")}, QDir::Files | QDir::Hidden | QDir::System).size();
}

QString parentPath(const QString &path)
{
    // At the top the path is its own parent: "/" gives "/". Both upward walks below use this to
    // detect their end.
    return QFileInfo(path).path();
}

// The nearest marked directory decides and the search stops there; with no mark up to the root the
// path is free. A space folder may lie below a root of its own account, while a new sync root is
// refused below any mark, even one of the same account.
QString checkSyncRootMarks(const QString &path, HVX::FolderMan::NewFolderType folderType, const QUuid &accountUuid)
{
    QString current = path;
    while (true) {
        const auto [marker, markedUuid] = HVX::Utility::readSyncRootMarks(current);
        if (marker.isEmpty()) {
            const QString parent = parentPath(current);
            if (parent == current) {
                return {};
            }
            current = parent;
            continue;
        }
        // The application is compared before the account, since the account id only has a meaning
        // in a mark of this application.
        if (marker != HVX::Theme::instance()->orgDomainName()) {
            return HVX::FolderMan::tr("The folder »%1« is already in use by application %2!").arg(current, marker);
        }
        if (folderType == HVX::FolderMan::NewFolderType::SpaceFolder && markedUuid == accountUuid) {
            return {};
        }
        return HVX::FolderMan::tr("The folder »%1« is already in use by another account.").arg(current);
    }
}

// The path when it exists, else its first existing parent: a folder below it is made when the folder is added.
QString checkPathOrFirstExistingParent(const QString &path, HVX::FolderMan::NewFolderType folderType, const QUuid &accountUuid)
{
    using HVX::FolderMan;
    // Repeated at each level, but the first call sees the longest path, so the length of the path
    // as chosen is what counts.
    if (const auto length = HVX::Folder::checkPathLength(path); !length) {
        return length.error();
    }
    const QFileInfo info(path);
    if (info.exists()) {
        // Applies to the parent as well: a new folder is refused when the first existing directory
        // above it holds a journal.
        if (journalCount(path) > 0) {
            return FolderMan::tr("The folder »%1« is used in a folder sync connection!").arg(QDir::toNativeSeparators(path));
        }
        if (!info.isDir()) {
            return FolderMan::tr("The selected path is not a folder!");
        }
        if (!info.isWritable()) {
            return FolderMan::tr("You have no permission to write to the selected folder!");
        }
        return checkSyncRootMarks(path, folderType, accountUuid);
    }
    const QString parent = parentPath(path);
    if (parent == path) {
        return FolderMan::tr("The selected path does not exist!");
    }
    // If only "/home/a" exists, "/home/a/New/Sub" goes to "/home/a/New" and then to "/home/a",
    // whose write permission and marks decide for the whole path.
    return checkPathOrFirstExistingParent(parent, folderType, accountUuid);
}

// The folder name as one entry directly below the base: a name that would be no entry of its own (empty, "."
// or "..") or would leave the base gets its dots replaced.
QString portableChildPath(const QString &basePath, const QString &name)
{
    const QString base = QDir::cleanPath(basePath);
    const QString candidate = HVX::FileSystem::createPortableFileName(basePath, name, 6);
    const QString fileName = QFileInfo(candidate).fileName();
    // Checks the built path, not the given name. If ".." comes through unchanged, the file name is
    // ".." and the test fails; the replacement then turns it into "__". An empty or blank name
    // ends up as "_".
    if (QDir::cleanPath(parentPath(candidate)) == base && !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..")) {
        return candidate;
    }
    QString safeName = QString(name).replace(QLatin1Char('.'), QLatin1Char('_')).trimmed();
    if (safeName.isEmpty()) {
        safeName = QStringLiteral("_");
    }
    qCWarning(lcFolderMan) << "The folder name" << name << "is no name of its own below" << basePath << ", using" << safeName;
    return HVX::FileSystem::createPortableFileName(basePath, safeName, 6);
}
}

namespace HVX {

QString FolderMan::checkPathValidityForNewFolder(const QString &path, NewFolderType folderType, const QUuid &accountUuid) const
{
    if (path.isEmpty()) {
        return QStringLiteral("Passingg an empty path is not supported");
    }
    // Canonical paths on both sides make a symbolic link and its target count as the same
    // directory.
    const QString userDir = FileSystem::canonicalPath(path) + QLatin1Char('/');
    for (const auto *folder : _folders) {
        const QString folderDir = FileSystem::canonicalPath(folder->path()) + QLatin1Char('/');
        const auto folderInUserDir = FileSystem::isChildPathOf2(folderDir, userDir);
        if (folderInUserDir.testFlag(FileSystem::ChildResult::IsEqual)) {
            return tr("There is already a sync from the server to this local folder. Please pick another local folder!");
        }
        if (folderInUserDir.testFlag(FileSystem::ChildResult::IsChild)) {
            return tr("The local folder »%1« already contains a folder used in a folder sync connection. Please pick another local folder!")
                .arg(QDir::toNativeSeparators(path));
        }
        // The reverse direction of the test above: there an existing sync folder lies in the
        // chosen one, here the chosen one lies in an existing sync folder. Either way two syncs
        // would handle the same files.
        if (FileSystem::isChildPathOf2(userDir, folderDir).testFlag(FileSystem::ChildResult::IsChild)) {
            return tr("The local folder »%1« is already contained in a folder used in a folder sync connection. Please pick another local folder!")
                .arg(QDir::toNativeSeparators(path));
        }
    }
    const QString error = checkPathValidityRecursive(path, folderType, accountUuid);
    if (error.isEmpty()) {
        return {};
    }
    return tr("Please pick another local folder for »%1«.").arg(error);
}

QString FolderMan::checkPathValidityRecursive(const QString &path, NewFolderType folderType, const QUuid &accountUuid)
{
    if (path.isEmpty()) {
        return tr("No valid folder selected!");
    }
    // The chosen path only: the parents that the walk below reaches may well hold the settings.
    if (const auto ownOrSystem = Folder::checkNotSystemOrOwnFolder(path); !ownOrSystem) {
        return ownOrSystem.error();
    }
    return checkPathOrFirstExistingParent(path, folderType, accountUuid);
}

QString FolderMan::findGoodPathForNewSyncFolder(const QString &basePath, const QString &newFolder, NewFolderType folderType, const QUuid &accountUuid)
{
    // For a space folder the account id is compared with the one in the mark, and a null id would
    // match a mark whose id is null too.
    HV_ASSERT(!accountUuid.isNull() || folderType == FolderMan::NewFolderType::SpacesSyncRoot);
    const QString candidateBase = portableChildPath(basePath, newFolder);
    const QString canonicalBase = FileSystem::canonicalPath(candidateBase);

    auto *folderMan = instance();
    QString relativePath;
    // Inside an existing sync folder numbering can't help: "Docs (2)" lies in the same folder as
    // "Docs" and would be refused as well. The base is returned without further checks.
    if (folderMan && folderMan->folderForPath(canonicalBase, &relativePath) && !relativePath.isEmpty()) {
        return canonicalBase;
    }
    // Tries the plain name, then "Name (2)" up to "Name (99)". Existing directories are passed
    // over even if they are empty.
    for (int attempt = 1; attempt < 100; ++attempt) {
        const QString candidate = attempt == 1 ? candidateBase : QStringLiteral("%1 (%2)").arg(candidateBase).arg(attempt);
        if (QFileInfo::exists(candidate)) {
            continue;
        }
        // Without a manager there are no loaded folders to compare with, so only the checks on the
        // path itself run.
        const QString error =
            folderMan ? folderMan->checkPathValidityForNewFolder(candidate, folderType, accountUuid) : checkPathValidityRecursive(candidate, folderType, accountUuid);
        if (error.isEmpty()) {
            return FileSystem::canonicalPath(candidate);
        }
    }
    // Reached when no candidate passed. The returned path has not been accepted by the checks, so
    // callers still have to validate it.
    return canonicalBase;
}

QString FolderMan::suggestSyncFolder(NewFolderType folderType, const QUuid &accountUuid)
{
    return findGoodPathForNewSyncFolder(QDir::homePath(), Theme::instance()->appNameGUI(), folderType, accountUuid);
}

QString FolderMan::spaceParentPath(const QString &basePath, const QString &spaceName)
{
    const QString prefix = Theme::instance()->projectSpacePrefix();
    // Without a configured prefix, or for a space whose name lacks it, the base is returned
    // unchanged. Only prefixed names go into the extra subfolder.
    if (prefix.isEmpty() || !spaceName.startsWith(prefix)) {
        return basePath;
    }
    return QDir::cleanPath(basePath + QLatin1Char('/') + Theme::instance()->projectSpacesFolderName());
}

Result<void, QString> FolderMan::unsupportedConfiguration(const QString &path) const
{
    // Results are remembered per path, good ones included, so repeated calls do not list the
    // directory again. A journal that appears later does not change a remembered answer.
    if (const auto it = _unsupportedConfigurationError.constFind(path); it != _unsupportedConfigurationError.cend()) {
        return *it;
    }
    Result<void, QString> result;
    // One journal is the normal case and none is fine too; from two on, more than one sync has
    // used the folder.
    if (journalCount(path) > 1) {
        const QString error = tr("Multiple accounts are sharing the folder »%1«.\n"
                                 "This configuration is know to lead to dataloss and is no longer supported.\n"
                                 "Please consider removing this folder from the account and adding it again.")
                                  .arg(path);
        // When the theme turns the warning off, the result stays a success and the finding goes to
        // the log only.
        if (Theme::instance()->warnOnMultipleDb()) {
            qCWarning(lcFolderMan) << error;
            result = error;
        } else {
            qCWarning(lcFolderMan) << error << "this error is not displayed to the user as this is a branded"
                                   << "client and the error itself might be a false positive caused by a previous broken migration";
        }
    }
    _unsupportedConfigurationError.insert(path, result);
    return result;
}

TrayOverallStatusResult FolderMan::trayOverallStatus(const QList<Folder *> &folders)
{
    TrayOverallStatusResult result;
    for (auto *folder : folders) {
        result.addResult(folder);
    }
    return result;
}

QString FolderMan::trayTooltipStatusString(const SyncResult &result, bool paused)
{
    // Unresolved conflicts get their own text, as the plain status name would hide them. The
    // paused flag matters only in this branch; other results show just the name of their status.
    if ((result.status() == SyncResult::Success || result.status() == SyncResult::Problem) && result.hasUnresolvedConflicts()) {
        const QString text = tr("Sync was successful, unresolved conflicts.");
        return paused ? tr("%1 (Sync is paused)").arg(text) : text;
    }
    return Utility::enumToDisplayName(result.status());
}

}
