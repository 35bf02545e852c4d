/*
 * Turns Ordivo's answers and the names on disk into decisions about folders. fromJson builds the
 * SpacesInfo that groupForSpace consults to place a space and actionForNewItem to judge a user's
 * new item; groupPath then maps a Group to its directory. Names from the server are tested with
 * isSafeFolderName before they become part of a path. futureProjectRequest, createdFolderName and
 * moveToServerName cover the request, the reply and the rename of a creation, and serverMessage
 * words a failure. No results are kept between calls.
 */
#include "ordivo/ordivo.h"

#include "common/filesystembase/filesystembase.h"
#include "common/utility/utility.h"
#include "networkjobs/jsonjob/jsonjob.h"
#include "theme/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtNetwork/QNetworkReply>

#include <cmath>
#include <limits>

namespace {
Q_LOGGING_CATEGORY(lcOrdivoRules, "gui.ordivo", QtInfoMsg)

using namespace HVX;

// Ignores case where the file system only preserves it, so "Progetti" and "progetti" are one
// folder there and two elsewhere. The name and path tests share this rule so that they cannot
// disagree about the same folder.
Qt::CaseSensitivity fsCase()
{
    return Utility::fsCasePreserving() ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// A whole JSON number that fits 32 bits; 0 otherwise.
qint32 int32Of(const QJsonValue &value)
{
    // An id sent as a string, such as "12", counts as missing and is not converted.
    if (!value.isDouble()) {
        return 0;
    }
    const double d = value.toDouble();
    // The range is tested before the cast because converting a double outside it to qint32 is
    // undefined. 12.5 fails the floor test and 3000000000 the upper limit, so both read as 0.
    if (std::floor(d) != d || d < std::numeric_limits<qint32>::min() || d > std::numeric_limits<qint32>::max()) {
        return 0;
    }
    return static_cast<qint32>(d);
}

// Adds one list of the answer to info. A missing key or a value that is not an array yields an
// empty list. The kind decides which numeric id is read; the other one stays 0.
void readArray(Ordivo::SpacesInfo &info, const QJsonObject &answer, const QString &key, Ordivo::SpaceKind kind)
{
    const auto list = answer.value(key).toArray();
    for (const auto &element : list) {
        const QJsonObject o = element.toObject();
        Ordivo::SpaceEntry e;
        e.spaceId = o.value(QLatin1String("space")).toString();
        // The space id is the hash key, so elements without one would share the empty key and
        // overwrite each other.
        if (e.spaceId.isEmpty()) {
            continue;
        }
        e.kind = kind;
        if (kind == Ordivo::SpaceKind::SharedFolder) {
            e.folderId = int32Of(o.value(QLatin1String("id")));
        } else {
            e.plantId = int32Of(o.value(QLatin1String("plant_id")));
        }
        e.name = o.value(QLatin1String("name")).toString();
        // Only the exact word "write" sets this; a missing or unknown access value reads as not
        // writable.
        e.writable = o.value(QLatin1String("access")).toString() == QLatin1String("write");
        info.entries.insert(e.spaceId, e);
    }
}

// Joins a surrogate pair before testing, because a digit outside the basic plane takes two UTF-16
// units and neither half is a digit by itself. An index past the end gives false, so a name that
// is just the prefix has no digit after it.
bool codePointIsDigit(QStringView text, qsizetype i)
{
    if (i >= text.size()) {
        return false;
    }
    char32_t c = text.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
    }
    return QChar::isDigit(c);
}
}

namespace HVX::Ordivo {

SpacesInfo SpacesInfo::fromJson(const QJsonObject &answer)
{
    SpacesInfo info;
    // toBool of anything but a JSON boolean is false.
    info.canPlan = answer.value(QLatin1String("can_plan")).toBool();
    info.canManageFolders = answer.value(QLatin1String("can_manage_folders")).toBool();
    // The order of these three calls settles a space named in several lists: insert replaces, so
    // one found under both "projects" and "folders" ends up as a shared folder.
    readArray(info, answer, QStringLiteral("projects"), SpaceKind::Project);
    readArray(info, answer, QStringLiteral("future_projects"), SpaceKind::FutureProject);
    readArray(info, answer, QStringLiteral("folders"), SpaceKind::SharedFolder);
    return info;
}

const SpaceEntry *SpacesInfo::entry(const QString &spaceId) const
{
    const auto it = entries.constFind(spaceId);
    return it == entries.cend() ? nullptr : &it.value();
}

// Walks the entries because they are indexed by id only. The hash has no fixed order, so when two
// spaces of a group share a name, callers can rely on getting a match but not on which one.
const SpaceEntry *SpacesInfo::entryByName(Group group, const QString &name) const
{
    for (const auto &e : entries) {
        if (groupForKind(e.kind) == group && QString::compare(e.name, name, fsCase()) == 0) {
            return &e;
        }
    }
    return nullptr;
}

QString spacesPath()
{
    return QStringLiteral("/api/docs/spaces");
}

QString futureProjectPath()
{
    return QStringLiteral("/api/plants/future");
}

QString sharedFolderPath()
{
    return QStringLiteral("/api/admin/docs/folders");
}

QString publishPath(qint32 plantId)
{
    return QStringLiteral("/api/plants/%1/publish").arg(plantId);
}

Group groupForKind(SpaceKind kind)
{
    switch (kind) {
    case SpaceKind::Project:
        return Group::Projects;
    case SpaceKind::FutureProject:
        return Group::FutureProjects;
    case SpaceKind::SharedFolder:
        break;
    }
    return Group::SharedFolders;
}

QString groupPath(const QString &syncRoot, Group group)
{
    // An empty root joined with a group's folder name would give a path such as "/Progetti", at
    // the top of the file system.
    if (syncRoot.isEmpty()) {
        return {};
    }
    switch (group) {
    case Group::SharedFolders:
        break;
    case Group::Projects:
        return QDir::cleanPath(syncRoot + QLatin1Char('/') + Theme::instance()->projectSpacesFolderName());
    case Group::FutureProjects:
        return QDir::cleanPath(syncRoot + QLatin1Char('/') + Theme::instance()->futureProjectSpacesFolderName());
    }
    return QDir::cleanPath(syncRoot);
}

Optional<Group> groupOfParent(const QString &syncRoot, const QString &directory)
{
    for (const auto group : {Group::SharedFolders, Group::Projects, Group::FutureProjects}) {
        const QString path = groupPath(syncRoot, group);
        // The empty path of a missing sync root is skipped, since samePath would match it with an
        // empty directory.
        if (!path.isEmpty() && samePath(path, directory)) {
            return group;
        }
    }
    return {};
}

// An entry in the answer outranks the name. Without an answer the prefix alone decides; with an
// answer that lacks the space, only a name without the prefix gets a group. With a prefix of "P-",
// an unlisted "P-12 Roof" goes to Projects while there is no answer and nowhere once there is one.
Optional<Group> groupForSpace(const QString &spaceId, const QString &spaceName, const Optional<SpacesInfo> &answer)
{
    const QString prefix = Theme::instance()->projectSpacePrefix();
    const bool projectName = !prefix.isEmpty() && spaceName.startsWith(prefix, Qt::CaseSensitive);
    Optional<Group> group;
    if (!answer) {
        group = projectName ? Group::Projects : Group::SharedFolders;
    } else if (const auto *e = answer->entry(spaceId)) {
        group = groupForKind(e->kind);
    } else if (!projectName) {
        group = Group::SharedFolders;
    }
    // The space's folder is named after the space: a name that would leave the group's folder, or take a
    // group folder's place, gives the space no place at all.
    if (group && !isUsableSpaceName(*group, spaceName)) {
        return {};
    }
    return group;
}

bool samePath(const QString &a, const QString &b)
{
    return QString::compare(QDir::cleanPath(a), QDir::cleanPath(b), fsCase()) == 0;
}

bool isIgnoredEntry(const QString &fileName)
{
    // The entries must be lower case, because the lookup lowers the file name first.
    static const QSet<QString> systemNames{
        QStringLiteral("desktop.ini"), QStringLiteral("thumbs.db"), QStringLiteral("icon\r"), QStringLiteral("$recycle.bin")};
    return fileName.isEmpty() || fileName.startsWith(QLatin1Char('.')) || fileName.startsWith(QLatin1String("~$"))
        || fileName.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive) || systemNames.contains(fileName.toLower());
}

bool isDefaultFolderName(const QString &name)
{
    // Anchored at both ends with an optional number: "New Folder (3)" and "nuova cartella 2"
    // match, "New folder plans" does not.
    static const QRegularExpression defaultName(
        QStringLiteral("^(nuova cartella|new folder|cartella senza titolo|untitled folder)( \\(?\\d+\\)?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return defaultName.match(name.trimmed()).hasMatch();
}

bool looksLikeProjectCode(const QString &name)
{
    const QString prefix = Theme::instance()->projectSpacePrefix();
    if (prefix.isEmpty()) {
        return false;
    }
    const QString trimmed = name.trimmed();
    // With a prefix of "P-", "p-104 Roof" matches and "P-Roof" does not. Case is ignored here,
    // unlike in groupForSpace, so a user's lower-case spelling of a code is caught as well.
    return trimmed.startsWith(prefix, Qt::CaseInsensitive) && codePointIsDigit(trimmed, prefix.size());
}

bool isGroupFolderName(const QString &name)
{
    const auto *theme = Theme::instance();
    return QString::compare(name, theme->projectSpacesFolderName(), fsCase()) == 0
        || QString::compare(name, theme->futureProjectSpacesFolderName(), fsCase()) == 0;
}

bool isSafeFolderName(const QString &name)
{
    // Starts as true so that an empty name, which skips the loop, is refused too.
    bool onlyDotsAndBlanks = true;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f || FileSystem::isDirectionControl(c)) {
            return false;
        }
        if (c != QLatin1Char('.') && !c.isSpace()) {
            onlyDotsAndBlanks = false;
        }
    }
    return !onlyDotsAndBlanks;
}

bool isUsableSpaceName(Group group, const QString &name)
{
    // Only shared folders lie beside the group folders in the sync root, so a space named like a
    // group folder is acceptable inside the other two groups.
    return isSafeFolderName(name) && !(group == Group::SharedFolders && isGroupFolderName(name));
}

Optional<QString> spaceFolderPath(const QString &syncRoot, Group group, const QString &name)
{
    const QString dir = groupPath(syncRoot, group);
    if (dir.isEmpty() || !isUsableSpaceName(group, name)) {
        return {};
    }
    const QString path = QDir::cleanPath(dir + QLatin1Char('/') + name);
    // Tests the finished path as well as the name: after cleaning, its parent must still be the
    // group's folder.
    if (!samePath(QFileInfo(path).path(), dir)) {
        return {};
    }
    return path;
}

// The order of the tests decides which result wins. A name already on the server is recognised
// before permissions are looked at, so it is not reported as forbidden, and permissions come
// before the name tests, so nobody waits for a better name on a folder they may not create. In
// FutureProjects with canPlan set, an unlisted "New folder (2)" gives WaitForName and "Roof" gives
// CreateFutureProject.
LocalAction actionForNewItem(Group group, bool isDirectory, const QString &name, const SpacesInfo &answer)
{
    if (!isDirectory) {
        return LocalAction::RejectFile;
    }
    if (answer.entryByName(group, name)) {
        return LocalAction::AlreadyOnServer;
    }
    switch (group) {
    case Group::SharedFolders:
        if (!answer.canManageFolders) {
            return LocalAction::RejectTopLevelFolder;
        }
        break;
    case Group::Projects:
        if (!answer.canPlan) {
            return LocalAction::RejectInProjects;
        }
        break;
    case Group::FutureProjects:
        if (!answer.canPlan) {
            return LocalAction::RejectFutureProject;
        }
        break;
    }
    if (looksLikeProjectCode(name)) {
        return LocalAction::RejectProjectCode;
    }
    if (isDefaultFolderName(name)) {
        return LocalAction::WaitForName;
    }
    // A folder made in Projects by someone who may plan also becomes a future project.
    return group == Group::SharedFolders ? LocalAction::CreateSharedFolder : LocalAction::CreateFutureProject;
}

Optional<QString> createdFolderName(int httpStatus, const QJsonObject &answer)
{
    if (httpStatus != 201) {
        return {};
    }
    const QString name = answer.value(QLatin1String("name")).toString();
    // The group is not known here, so a group folder's name is refused whatever the group, which
    // is stricter than isUsableSpaceName.
    if (!name.isEmpty() && (!isSafeFolderName(name) || isGroupFolderName(name))) {
        qCWarning(lcOrdivoRules) << "Ordivo ha dato alla cartella un nome che non si può usare:" << name;
        return {};
    }
    return name;
}

QJsonObject futureProjectRequest(const QString &folderName)
{
    return {{QStringLiteral("name"), folderName.trimmed()}};
}

MoveResult moveToServerName(const QString &folderPath, const QString &targetDirectory, const QString &serverName)
{
    const QString cleaned = QDir::cleanPath(folderPath);
    QString name = serverName;
    if (!name.isEmpty() && !isSafeFolderName(name)) {
        qCWarning(lcOrdivoRules) << "Nome del server non usabile, la cartella tiene il suo:" << name;
        name.clear();
    }
    if (name.isEmpty()) {
        name = QFileInfo(cleaned).fileName();
    }
    const QString target = QDir::cleanPath(targetDirectory) + QLatin1Char('/') + name;
    // Compared exactly, so a difference in case alone is not taken as done and goes on to the
    // rename.
    if (cleaned == target) {
        return MoveResult::Moved;
    }
    const QFileInfo occupant(target);
    // When case is ignored, renaming "roof" to "Roof" finds the folder itself at the target, and
    // samePath lets that through. isSymLink is needed because exists follows links and is false
    // for a dangling one, which still occupies the name.
    if (samePath(target, cleaned) || (!occupant.exists() && !occupant.isSymLink())) {
        return FileSystem::rename(folderPath, target) ? MoveResult::Moved : MoveResult::MoveFailed;
    }
    return MoveResult::NameTaken;
}

QUrl siteUrl(const QUrl &base, const SpaceEntry &entry, const QString &pathInSpace)
{
    const QString path = pathInSpace.isEmpty() ? QStringLiteral("/") : pathInSpace;
    QUrl url = base;
    // A plant id of 0 means that the answer gave no usable one, and such a project falls back to
    // the documents page. With id 42 and the space's root the path is /impianti/42.
    if (entry.kind != SpaceKind::SharedFolder && entry.plantId > 0 && path == QLatin1String("/")) {
        url.setPath(QStringLiteral("/impianti/%1").arg(entry.plantId));
        return url;
    }
    url.setPath(QStringLiteral("/documenti"));
    // Each value is encoded by itself so that an "&" or "=" inside it cannot split the query; "/"
    // is left as it is in the path. "/a & b" becomes percorso=/a%20%26%20b, and StrictMode below
    // takes that text as already encoded.
    QByteArray query = "spazio=" + QUrl::toPercentEncoding(entry.spaceId);
    if (path != QLatin1String("/")) {
        query += "&percorso=" + QUrl::toPercentEncoding(path, "/");
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QString serverMessage(const JsonJob &job)
{
    QString message = job.data().value(QLatin1String("message")).toString().trimmed();
    QNetworkReply *reply = job.reply();
    const int status = reply ? job.httpStatusCode() : 0;
    // The network layer reports 4xx and 5xx answers as errors and leaves their body unread: a refusal's reason
    // is in there.
    if (message.isEmpty() && job.data().isEmpty() && status >= 400) {
        // The reply exists here, since without one the status is 0. peek leaves the body in place
        // for later readers. A body that is not JSON parses to an empty object, so an HTML page
        // with status 502 ends in the text naming error 502.
        const QByteArray body = reply->peek(reply->bytesAvailable());
        message = QJsonDocument::fromJson(body).object().value(QLatin1String("message")).toString().trimmed();
        if (message.isEmpty()) {
            return QCoreApplication::translate("Ordivo", "Ordivo ha rifiutato la richiesta (errore %1).").arg(status);
        }
    }
    if (message.isEmpty()) {
        return QCoreApplication::translate("Ordivo", "Ordivo non ha risposto. Controlla la connessione e riprova.");
    }
    return message;
}

}
