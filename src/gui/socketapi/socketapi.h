#pragma once

#include "veltaroguilib.h"

#include "common/journal/syncjournalfilerecord.h"
#include "common/syncfilestatus/syncfilestatus.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtNetwork/QLocalServer>

#include <functional>

class QLocalSocket;

namespace HVX {

class Account;
class Folder;
class SocketApiJob;
class SocketApiJobV2;
class SocketListener;
using AccountPtr = QSharedPointer<Account>;

// The shell-integration server. Shell extensions connect to a per-user local socket and speak a line protocol:
// the server announces the sync roots, pushes file states to the clients that look at a directory and answers
// status, context-menu and item commands. The folder manager owns it; everything runs on the GUI thread.
class HVX_GUI_EXPORT SocketApi : public QObject
{
    Q_OBJECT
public:
    // What the server knows of one path the shell sent.
    struct HVX_GUI_EXPORT FileData
    {
        static FileData fromLocalPath(const QString &localPath);
        // The same for the item itself as it is on disk: every link on the way to it resolved, so that a path
        // through a link out of a folder is outside it. A link at the end stays the link. For what acts on items.
        static FileData fromItemOnDisk(const QString &localPath);

        // The folder journal's record; invalid when there is no folder or the item never reached the server.
        SyncJournalFileRecord fileRecord() const;
        // The status the shell shows: none while the folder cannot sync.
        SyncFileStatus shellStatus() const;
        FileData parentDirectory() const;

        Folder *folder = nullptr;
        // Cleaned, "/"-separated, without a trailing "/".
        QString localPath;
        // Empty for the folder's root and when no folder holds the path.
        QString relativePath;
    };

    // The longest request line, line feed not counted: far more than a long list of long paths. A client that
    // sends more without ending its line loses its connection.
    static constexpr qsizetype maxLineLength = 4 * 1024 * 1024;
    // The largest client icon, in pixels a side.
    static constexpr int maxIconSize = 1024;

    explicit SocketApi(QObject *parent = nullptr);
    ~SocketApi() override;

    // The local socket of this user: in the user's runtime folder, which only the user can enter.
    static QString socketPath();
    // Splits a path-list argument at every U+001E; empty parts stay.
    static QStringList splitFileList(const QString &argument);
    static QString buildRegisterPathMessage(const QString &path);

    void startShellIntegration();
    bool isListening() const { return _localServer.isListening(); }

    bool isRegistered(const Folder *folder) const;

public Q_SLOTS:
    void registerAccount(const AccountPtr &a);
    void unregisterAccount(const AccountPtr &a);
    void slotUpdateFolderView(HVX::Folder *f);
    void slotUnregisterPath(HVX::Folder *f);
    void slotRegisterPath(HVX::Folder *f);
    void broadcastStatusPushMessage(const QString &systemPath, HVX::SyncFileStatus fileStatus);

private Q_SLOTS:
    void slotNewConnection();
    void slotReadSocket();
    static void copyUrlToClipboard(const QUrl &link);
    static void emailPrivateLink(const QUrl &link);
    static void openPrivateLink(const QUrl &link);

private:
    void broadcastMessage(const QString &message, bool doWait = false);
    // The REGISTER_PATH lines of the folders that can sync, to one client.
    void announceFoldersTo(const SocketListener &listener) const;
    // Handles one received line, answering its errors.
    void dispatchLine(const QString &line, const QSharedPointer<SocketListener> &listener);
    void fetchPrivateLinkUrlHelper(const QString &localFile, const std::function<void(const QUrl &url)> &targetFun);
    void sendSharingContextMenuOptions(const FileData &fileData, SocketListener *listener);
    void sendAvailabilityMenuItems(const QStringList &files, SocketListener *listener);
    // The question before DELETE_ITEM and MOVE_ITEM act: null, after telling the user, for a path that is not
    // inside a sync folder.
    Folder *folderForItemCommand(const FileData &data);

    Q_INVOKABLE void command_RETRIEVE_FOLDER_STATUS(const QString &argument, SocketListener *listener);
    Q_INVOKABLE void command_RETRIEVE_FILE_STATUS(const QString &argument, SocketListener *listener);
    Q_INVOKABLE void command_VERSION(const QString &argument, SocketListener *listener);
    Q_INVOKABLE void command_SHARE_MENU_TITLE(const QString &argument, SocketListener *listener);
    Q_INVOKABLE void command_SHARE(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_COPY_PRIVATE_LINK(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_EMAIL_PRIVATE_LINK(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_OPEN_PRIVATE_LINK(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_OPEN_IN_ORDIVO(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_OPEN_PRIVATE_LINK_VERSIONS(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_MAKE_AVAILABLE_LOCALLY(const QString &filesArg, SocketListener *listener);
    Q_INVOKABLE void command_MAKE_ONLINE_ONLY(const QString &filesArg, SocketListener *listener);
    Q_INVOKABLE void command_DELETE_ITEM(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_MOVE_ITEM(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_OPEN_APP_LINK(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_V2_LIST_ACCOUNTS(const QSharedPointer<SocketApiJobV2> &job) const;
    Q_INVOKABLE void command_V2_HYDRATE_FILE(const QSharedPointer<SocketApiJobV2> &job) const;
    Q_INVOKABLE void command_V2_GET_CLIENT_ICON(const QSharedPointer<SocketApiJobV2> &job) const;
    Q_INVOKABLE void command_GET_STRINGS(const QString &argument, SocketListener *listener);
    Q_INVOKABLE void command_GET_MENU_ITEMS(const QString &argument, SocketListener *listener);

    QString _pipeName;
    QSet<const Folder *> _announcedFolders;
    QSet<AccountPtr> _announcedAccounts;
    QMap<const QLocalSocket *, QSharedPointer<SocketListener>> _listeners;
    QLocalServer _localServer;
};

}
