#pragma once

#include "veltaroguilib.h"

#include "common/result/optional.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace HVX {

class JsonJob;

// The rules of the Ordivo integration that hold apart from any account: the Ordivo spaces answer, the three
// local group folders, what becomes of a folder a user makes, the name tests, and the formats of Ordivo's REST
// calls and web links. Stateless; everything runs on the GUI thread.
namespace Ordivo {
    Q_NAMESPACE_EXPORT(HVX_GUI_EXPORT)

    // Which list of the spaces answer an entry came from.
    enum class SpaceKind : qint32 {
        Project = 0, // "projects"
        FutureProject = 1, // "future_projects"
        SharedFolder = 2, // "folders"
    };
    Q_ENUM_NS(SpaceKind)

    // The local group folders of one account.
    enum class Group : qint32 {
        SharedFolders = 0, // the sync root itself
        Projects = 1, // "Progetti" in the sync root
        FutureProjects = 2, // "Progetti futuri" in the sync root
    };
    Q_ENUM_NS(Group)

    // What to do with an item that a user made directly in a group folder.
    enum class LocalAction : qint32 {
        CreateFutureProject = 0,
        CreateSharedFolder = 1,
        WaitForName = 2,
        AlreadyOnServer = 3,
        RejectInProjects = 4,
        RejectFutureProject = 5,
        RejectTopLevelFolder = 6,
        RejectProjectCode = 7,
        RejectFile = 8,
    };
    Q_ENUM_NS(LocalAction)

    enum class MoveResult : qint32 {
        Moved = 0, // the folder has the target path now, or had it already
        NameTaken = 1, // another item has the target path; nothing changed
        MoveFailed = 2, // the rename failed
    };
    Q_ENUM_NS(MoveResult)

    // One space of the Ordivo answer.
    struct HVX_GUI_EXPORT SpaceEntry
    {
        QString spaceId;
        SpaceKind kind = SpaceKind::SharedFolder;
        qint32 plantId = 0; // projects and future projects
        qint32 folderId = 0; // shared folders
        QString name;
        bool writable = false;
    };

    // The answer of the Ordivo spaces request.
    struct HVX_GUI_EXPORT SpacesInfo
    {
        bool canPlan = false;
        bool canManageFolders = false;
        // By space id, exact.
        QHash<QString, SpaceEntry> entries;

        // Never fails: what is missing or of the wrong type reads as the default, elements without a space id
        // are dropped, and a space listed twice keeps its last entry.
        static SpacesInfo fromJson(const QJsonObject &answer);

        // The pointers stay valid until this answer changes.
        const SpaceEntry *entry(const QString &spaceId) const;
        const SpaceEntry *entryByName(Group group, const QString &name) const;
    };

    // The paths of the REST calls, below the account's server URL.
    HVX_GUI_EXPORT QString spacesPath();
    HVX_GUI_EXPORT QString futureProjectPath();
    HVX_GUI_EXPORT QString sharedFolderPath();
    HVX_GUI_EXPORT QString publishPath(qint32 plantId);

    HVX_GUI_EXPORT Group groupForKind(SpaceKind kind);
    // The cleaned path of a group's folder; empty without a sync root.
    HVX_GUI_EXPORT QString groupPath(const QString &syncRoot, Group group);
    // The group whose folder the directory is.
    HVX_GUI_EXPORT Optional<Group> groupOfParent(const QString &syncRoot, const QString &directory);
    // Where a space belongs locally; none for a space that looks like a project but is not in the answer, and
    // for one whose name cannot be a folder of that group (see isUsableSpaceName).
    HVX_GUI_EXPORT Optional<Group> groupForSpace(const QString &spaceId, const QString &spaceName, const Optional<SpacesInfo> &answer);

    // Cleaned paths compared by the file system's case rule.
    HVX_GUI_EXPORT bool samePath(const QString &a, const QString &b);

    HVX_GUI_EXPORT bool isIgnoredEntry(const QString &fileName);
    HVX_GUI_EXPORT bool isDefaultFolderName(const QString &name);
    HVX_GUI_EXPORT bool looksLikeProjectCode(const QString &name);
    // "Progetti" or "Progetti futuri", by the file system's case rule.
    HVX_GUI_EXPORT bool isGroupFolderName(const QString &name);
    // A name from the server can be one folder's name: not empty, no separator, control character or text
    // direction control, not made of dots and blanks only (".", ".." and what Windows turns into them).
    HVX_GUI_EXPORT bool isSafeFolderName(const QString &name);
    // A safe name that, in the sync root, does not take the place of a group folder.
    HVX_GUI_EXPORT bool isUsableSpaceName(Group group, const QString &name);
    // The folder of a space of that name directly inside the group's folder; none when the name is not usable
    // there.
    HVX_GUI_EXPORT Optional<QString> spaceFolderPath(const QString &syncRoot, Group group, const QString &name);

    HVX_GUI_EXPORT LocalAction actionForNewItem(Group group, bool isDirectory, const QString &name, const SpacesInfo &answer);

    // The name Ordivo gave a created folder: only for a 201 answer; empty when the answer names none (the local
    // name stays); none as well for a name that is no safe folder name or is a group folder's name.
    HVX_GUI_EXPORT Optional<QString> createdFolderName(int httpStatus, const QJsonObject &answer);
    // The body of both creation requests.
    HVX_GUI_EXPORT QJsonObject futureProjectRequest(const QString &folderName);
    // Renames the folder to the server's name inside the target directory; a server name that is no safe
    // folder name counts as none, so the folder keeps its own.
    HVX_GUI_EXPORT MoveResult moveToServerName(const QString &folderPath, const QString &targetDirectory, const QString &serverName);

    // The Ordivo page of a place inside a space: the plant page for the root of a project, the documents page
    // otherwise.
    HVX_GUI_EXPORT QUrl siteUrl(const QUrl &base, const SpaceEntry &entry, const QString &pathInSpace);

    // The text for the user of a failed Ordivo request: the answer's "message", also from the body of a refusal
    // (4xx, 5xx); else a text that tells a refusal from no answer at all.
    HVX_GUI_EXPORT QString serverMessage(const JsonJob &job);
}
}
