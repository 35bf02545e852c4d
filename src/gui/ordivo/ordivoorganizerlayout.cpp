#include "ordivo/ordivoorganizer.h"

#include "account/account.h"
#include "accountstate/accountstate.h"
#include "common/filesystembase/filesystembase.h"
#include "common/journal/syncjournaldb.h"
#include "filesystem/tags.h"
#include "folder/folder.h"
#include "folderdefinition/folderdefinition.h"
#include "folderman/folderman.h"
#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"
#include "ordivo/ordivoorganizerhelpers.h"
#include "theme/theme.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>

#include <algorithm>

namespace HVX {

using namespace OrdivoHelpers;

namespace {
    // The mark of a space folder: the id of its space, stored with the folder itself, so that it goes where
    // the folder goes.
    const QString spaceTag = QStringLiteral("eu.veltaro.ordivo.space-id");

    std::optional<QString> spaceMark(const QString &path)
    {
        return FileSystem::Tags::get(FileSystem::toFilesystemPath(path), spaceTag);
    }

    // A directory that carries a sync folder's journal of that name and the mark of that space. Every
    // folder's journal has the same name: without the mark, another folder's journal would be opened over
    // this one's files.
    bool isFolderOfSpace(const QString &dir, const QString &journalName, const QString &spaceId)
    {
        return QFileInfo(dir + QLatin1Char('/') + journalName).isFile() && spaceMark(dir) == spaceId;
    }

    // The directory is the folder of another space, or a copy of one: its journal speaks of that space's files.
    bool isOtherSpacesFolder(const QString &dir, const QString &spaceId)
    {
        const auto mark = spaceMark(dir);
        return mark && *mark != spaceId;
    }

    QFileInfoList subdirectories(const QString &dir, QDir::Filters extra)
    {
        return QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | extra, QDir::NoSort);
    }
}

void OrdivoOrganizer::ensureGroupFolders()
{
    const QString root = syncRoot();
    QDir().mkpath(Ordivo::groupPath(root, Ordivo::Group::Projects));
    if (_spaces && _spaces->canPlan) {
        QDir().mkpath(Ordivo::groupPath(root, Ordivo::Group::FutureProjects));
    }
}

void OrdivoOrganizer::addMissingSpaces()
{
    const QString root = syncRoot();
    const QUuid uuid = _accountState->account()->uuid();
    const auto spaces = _accountState->account()->spacesManager()->spaces();
    for (auto *space : spaces) {
        if (space->disabled() || folderForSpace(space->id())) {
            continue;
        }
        const auto group = Ordivo::groupForSpace(space->id(), space->displayName(), _spaces);
        if (!group) {
            continue;
        }
        const QString groupDir = Ordivo::groupPath(root, *group);
        // groupForSpace gives no group to a name that cannot be one folder of it.
        const auto candidate = Ordivo::spaceFolderPath(root, *group, space->displayName());
        if (!candidate) {
            continue;
        }
        // Another space's folder is never linked: the sync would take that space's journal for this one's and
        // remove the files that this space lacks.
        if (!QFileInfo(*candidate).isDir() || folderAtPath(*candidate) || isOtherSpacesFolder(*candidate, space->id())) {
            addSpace(space,
                FolderMan::findGoodPathForNewSyncFolder(groupDir, space->displayName(), FolderMan::NewFolderType::SpaceFolder, uuid));
            continue;
        }
        if (_busyPaths.contains(*candidate)) {
            continue;
        }
        // Typically the folder that the user just had created on Ordivo: its content joins the space.
        qCInfo(lcOrdivoOrganizer) << "Collego la cartella" << *candidate << "allo spazio" << space->id();
        _recentlyCreated.remove(*candidate);
        unblock(*candidate);
        addSpace(space, *candidate);
    }
}

void OrdivoOrganizer::addSpace(GraphApi::Space *space, const QString &localPath)
{
    qCInfo(lcOrdivoOrganizer) << "Aggiungo lo spazio" << space->displayName() << "in" << localPath;
    FolderDefinition definition(_accountState->account()->uuid(), space->webdavUrl(), space->id(), space->displayName());
    definition.setLocalPath(localPath);
    const bool useVfs = VfsPluginManager::instance().bestAvailableVfsMode() != Vfs::Mode::Off;
    const QString path = QDir::cleanPath(localPath);
    if (auto *folder = FolderMan::instance()->addFolderFromWizard(_accountState, std::move(definition), useVfs)) {
        _failedSetups.remove(path);
        folder->setPriority(space->priority());
        markSpaceFolders();
        return;
    }
    // The folder manager may have made the directory already; every reconcile tries again, silently.
    if (QFileInfo(path).isDir() && !_failedSetups.contains(path)) {
        _failedSetups.insert(path);
        notify(tr("La cartella di «%1» non è pronta").arg(space->displayName()),
            tr("Non sono riuscito a prepararla per la sincronizzazione: i file di questo spazio per ora non arrivano sul PC. Se non si "
               "risolve, riavvia %1.")
                .arg(Theme::instance()->appNameGUI()),
            QString());
    }
}

void OrdivoOrganizer::markSpaceFolders()
{
    for (auto *folder : accountFolders()) {
        const QString path = folder->cleanPath();
        if (!QFileInfo(path).isDir()) {
            continue;
        }
        const QString spaceId = folder->definition().spaceId();
        const auto mark = spaceMark(path);
        if (mark == spaceId) {
            continue;
        }
        if (mark) {
            // Another space's folder lies where this one should: its mark stays, so that it is still told apart.
            qCWarning(lcOrdivoOrganizer) << "La cartella" << path << "porta il segno di un altro spazio:" << *mark;
            continue;
        }
        if (const auto set = FileSystem::Tags::set(FileSystem::toFilesystemPath(path), spaceTag, spaceId); !set) {
            qCWarning(lcOrdivoOrganizer) << "Non riesco a segnare la cartella" << path << set.error();
        }
    }
}

void OrdivoOrganizer::moveMisplacedFolders()
{
    const QString root = syncRoot();
    for (auto *folder : accountFolders()) {
        const auto *space = folder->space();
        if (!space) {
            continue;
        }
        const QString path = folder->cleanPath();
        if (_busyPaths.contains(path) || !QFileInfo(path).isDir()) {
            continue;
        }
        const auto want = Ordivo::groupForSpace(space->id(), space->displayName(), _spaces);
        const auto have = Ordivo::groupOfParent(root, parentDir(path));
        if (!want || !have || *want == *have) {
            continue;
        }
        const QString target = Ordivo::groupPath(root, *want) + QLatin1Char('/') + leafName(path);
        const QFileInfo occupant(target);
        if (occupant.exists() || occupant.isSymLink()) {
            qCWarning(lcOrdivoOrganizer) << "Non sposto" << path << ": c'è già" << target;
            continue;
        }
        qCInfo(lcOrdivoOrganizer) << "Lo spazio" << space->displayName() << "cambia gruppo:" << path << "->" << target;
        // The folder object is replaced: it must not be used after this.
        if (FolderMan::instance()->relocateFolder(folder, target, true)) {
            notify(tr("«%1» è in «%2»").arg(leafName(target), groupLabel(*want)),
                tr("Ordivo ha spostato la cartella. I file sono gli stessi, niente da scaricare di nuovo."), QString());
        }
    }
}

QString OrdivoOrganizer::findMovedFolder(Folder *folder) const
{
    const QString root = syncRoot();
    const QString name = leafName(folder->cleanPath());
    const QString journalName = QFileInfo(folder->journalDb()->databaseFilePath()).fileName();
    const QString spaceId = folder->definition().spaceId();
    QString found;
    for (const auto group : {Ordivo::Group::Projects, Ordivo::Group::FutureProjects, Ordivo::Group::SharedFolders}) {
        for (const auto &entry : subdirectories(Ordivo::groupPath(root, group), QDir::Hidden | QDir::System)) {
            const QString dir = QDir::cleanPath(entry.absoluteFilePath());
            if (folderAtPath(dir) || !isFolderOfSpace(dir, journalName, spaceId)) {
                continue;
            }
            if (found.isEmpty() || sameName(entry.fileName(), name)) {
                found = dir;
            }
        }
    }
    return found;
}

bool OrdivoOrganizer::holdsFolderOfMissingGroup(const QString &dir, Folder *folder) const
{
    const QString path = folder->cleanPath();
    if (QFileInfo::exists(path) || QFileInfo::exists(parentDir(path)) || folderAtPath(dir)) {
        return false;
    }
    const QString journalName = QFileInfo(folder->journalDb()->databaseFilePath()).fileName();
    return isFolderOfSpace(dir + QLatin1Char('/') + leafName(path), journalName, folder->definition().spaceId());
}

bool OrdivoOrganizer::isRenamedGroupFolder(const QString &dir) const
{
    const auto folders = accountFolders();
    return std::any_of(folders.cbegin(), folders.cend(), [&](Folder *folder) { return holdsFolderOfMissingGroup(dir, folder); });
}

void OrdivoOrganizer::handleMissingRoots()
{
    const QString root = syncRoot();
    QSet<QString> missingNow;
    for (auto *folder : accountFolders()) {
        const QString path = folder->cleanPath();
        if (_busyPaths.contains(path) || QFileInfo::exists(path) || !Ordivo::groupOfParent(root, parentDir(path))) {
            continue;
        }
        if (!_missingRoots.contains(path)) {
            // Acted upon only when two scans in a row find it missing: a rename in two steps, a folder put back.
            missingNow.insert(path);
            scheduleScan();
            continue;
        }
        const QString name = leafName(path);
        const QString found = findMovedFolder(folder);
        const auto *entry = _spaces ? _spaces->entry(folder->definition().spaceId()) : nullptr;

        if (!found.isEmpty()) {
            if (entry && entry->kind == Ordivo::SpaceKind::FutureProject
                && Ordivo::samePath(parentDir(found), Ordivo::groupPath(root, Ordivo::Group::Projects)) && leafName(found) == name) {
                askPublish(folder, found);
            } else {
                moveBack(found, path,
                    tr("Le cartelle dei progetti e le cartelle condivise non si rinominano e non si spostano: nome e posto li decide Ordivo. «%1» è "
                       "tornata al suo posto.")
                        .arg(name));
                // Its watcher may have given up on the root while it was away.
                folder->watchAgainIfRootIsBack();
            }
            continue;
        }

        const QString groupDir = parentDir(path);
        if (!QFileInfo::exists(groupDir)) {
            // The group folder itself went: look for it under another name by the folder it holds.
            bool groupFound = false;
            for (const auto &entry : subdirectories(root, {})) {
                const QString dir = QDir::cleanPath(entry.absoluteFilePath());
                if (holdsFolderOfMissingGroup(dir, folder)) {
                    moveBack(dir, groupDir, tr("«%1» non si rinomina: raccoglie le cartelle di Ordivo. È tornata com'era.").arg(leafName(groupDir)));
                    for (auto *inGroup : accountFolders()) {
                        inGroup->watchAgainIfRootIsBack();
                    }
                    groupFound = true;
                    break;
                }
            }
            if (groupFound) {
                continue;
            }
        }

        qCInfo(lcOrdivoOrganizer) << "Cartella dello spazio eliminata dal PC:" << path;
        notify(tr("«%1» è tornata").arg(name),
            tr("Le cartelle dei progetti e le cartelle condivise non si eliminano dal PC. I file sono ancora sul server: Pelmor Docs rimette la "
               "cartella."),
            QString());
        FolderMan::instance()->removeFolder(folder);
        QTimer::singleShot(0, this, &OrdivoOrganizer::reconcile);
    }
    _missingRoots = missingNow;
}

}
