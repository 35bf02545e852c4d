#pragma once

#include "veltaroguilib.h"

#include "common/result/optional.h"
#include "ordivo/ordivo.h"

#include <QtCore/QFileSystemWatcher>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <chrono>

class QMenu;

namespace HVX {

class AccountState;
class Folder;
class JsonJob;

namespace GraphApi {
    class Space;
}

// The Ordivo side of one account. It keeps the account's three group folders (the shared folders in the sync
// root, "Progetti", "Progetti futuri") in step with the account's spaces and with what Ordivo says about them:
// one sync folder per space in its group, folders that follow their space to another group, protected folders
// put back when a user renames, moves or deletes them. It turns folders that a user makes in a group folder
// into future projects or shared folders on Ordivo, publishes future projects, opens Ordivo's pages and hands
// the protected folders to Explorer.
//
// Two passes carry everything: reconcile, after every Ordivo answer and every listing of the spaces, and scan,
// a moment after the last change in a group folder. One per account state, which owns it; the process-wide
// list finds the organizer of a path.
class HVX_GUI_EXPORT OrdivoOrganizer : public QObject
{
    Q_OBJECT
public:
    // What the server said last about the Ordivo spaces.
    enum class SpacesState : qint32 {
        NoAnswer = 0,
        Loaded = 1, // 200: _spaces holds it
        NotFound = 2, // 404: this server has no Ordivo
    };
    Q_ENUM(SpacesState)

    // How long after the last change in a group folder the scan runs; read by each new organizer.
    static std::chrono::milliseconds ScanDelay;
    // An unchanged list of spaces asks Ordivo again only when its last answer is older than this.
    static std::chrono::milliseconds SpacesAnswerMaxAge;
    // How long a folder just created on the server waits to be linked to its space.
    static std::chrono::milliseconds RecentlyCreatedLifetime;

    explicit OrdivoOrganizer(AccountState *accountState);
    ~OrdivoOrganizer() override;

    // The live organizers in creation order.
    static const QList<OrdivoOrganizer *> &all();
    // The first organizer whose sync root is the path or holds it; null when none does.
    static OrdivoOrganizer *forPath(const QString &path);
    // The entries of every organizer, in the order of all: what the tray adds to its menu.
    static void addAllMenuEntries(QMenu *menu);

    // Local paths kept from syncing, each with the reason shown to the user.
    const QHash<QString, QString> &blockedItems() const { return _blockedItems; }
    SpacesState spacesState() const { return _spacesState; }

    // A submenu of Ordivo pages and, while some exist, one of the blocked items.
    void addMenuEntries(QMenu *menu);
    // Opens in the browser the Ordivo page of the space that holds the path.
    void openInOrdivo(const QString &path);
    // Publishes the future project whose sync folder lies at the path (the copy hook's hand-over).
    void publishFromShell(const QString &path);

private:
    // ----- the organizer (ordivoorganizer.cpp) -----
    QString syncRoot() const;
    QList<Folder *> accountFolders() const;
    Folder *folderAtPath(const QString &path) const;
    Folder *folderForSpace(const QString &spaceId) const;
    void onSpacesUpdated();
    void refreshSpaces();
    void onSpacesAnswer(JsonJob *job);
    void reconcile();
    void scan();
    void scheduleScan();
    void updateWatcher();
    void writeShellRegistration();
    // The account is gone for good: Explorer stops protecting its folders.
    void onAccountDeleted(AccountState *accountState);
    // An Ordivo request of the account with the organizer as parent, not started yet: a GET without a body,
    // a POST with one. Null when the account state is gone.
    JsonJob *makeRequest(const QString &path, const Optional<QJsonObject> &body = {});

    // ----- group layout and protected folders (ordivoorganizerlayout.cpp) -----
    void ensureGroupFolders();
    void addMissingSpaces();
    void addSpace(GraphApi::Space *space, const QString &localPath);
    // Marks the folders of the account with their space, so that a folder renamed or moved is told by its
    // mark, not only by a journal that every folder has.
    void markSpaceFolders();
    void moveMisplacedFolders();
    void handleMissingRoots();
    // The directory below the group folders that carries the folder's journal and its space's mark; the one
    // with the folder's own name first. Empty when none does.
    QString findMovedFolder(Folder *folder) const;
    // The directory holds, under its own name and with its mark, the folder's space folder, whose group folder
    // went missing: that group folder under another name.
    bool holdsFolderOfMissingGroup(const QString &dir, Folder *folder) const;
    // The directory is a group folder of the account under another name: the missing roots put it back, it is
    // no new item.
    bool isRenamedGroupFolder(const QString &dir) const;

    // ----- new local folders (ordivoorganizernewitems.cpp) -----
    void handleNewItems();
    void handleNewItem(Ordivo::Group group, const QString &path, bool isDir);
    void retryPendingMoves(qint64 now);
    void askCreateFutureProject(const QString &path, Ordivo::Group group);
    void askCreateRootFolder(const QString &path);
    // Asks with a question box; on yes sends the creation request, on no blocks the path with the refusal.
    void askCreate(const QString &path, const QString &title, const QString &text, const QString &acceptText, const QString &requestPath,
        const QString &refusedText, const QString &failedText, const QString &targetDirectory);
    void createdOnServer(const QString &path, const QString &serverName, const QString &targetDirectory);
    void block(const QString &path, const QString &reason);
    void unblock(const QString &path);
    void notify(const QString &title, const QString &message, const QString &path);
    void moveBlockedElsewhere(const QString &path);
    void moveBack(const QString &from, const QString &to, const QString &message);

    // ----- publishing (ordivoorganizerpublish.cpp) -----
    void askPublish(Folder *folder, const QString &newPath);
    void publish(const QString &spaceId, const QString &currentPath, const QString &formerPath);
    void onPublished(JsonJob *job, const QString &spaceId, const QString &currentPath, const QString &formerPath);

    QPointer<AccountState> _accountState;
    Optional<Ordivo::SpacesInfo> _spaces;
    SpacesState _spacesState = SpacesState::NoAnswer;
    QFileSystemWatcher _watcher;
    QTimer _scanTimer;
    qint64 _lastRefresh = 0;
    QSet<QString> _knownSpaceIds;
    bool _refreshing = false;
    QSet<QString> _busyPaths;
    QHash<QString, QString> _blockedItems;
    QSet<QString> _awaitingName;
    QHash<QString, qint64> _recentlyCreated;
    QHash<QString, QString> _pendingMoves;
    // New folders whose question the user refused or whose creation failed: asked about again only under
    // another name, as their reason tells the user.
    QSet<QString> _refused;
    // Folders made for a space whose sync folder then failed to be set up: the program's, no new items; their
    // failure is told once.
    QSet<QString> _failedSetups;
    QSet<QString> _missingRoots;
};

}
