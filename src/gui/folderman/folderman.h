#pragma once

#include "veltaroguilib.h"

#include "accountstate/accountstate.h"
#include "common/filesystembase/filesystembase.h"
#include "common/result/result.h"
#include "folder/folder.h"
#include "folderdefinition/folderdefinition.h"
#include "folderman/trayoverallstatusresult.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtCore/QVariantMap>

#include <memory>

namespace HVX {

class LockWatcher;
class SocketApi;
class SyncScheduler;

namespace GraphApi {
    class Space;
}

// Owns every sync folder of every account: loads them from the "Folders" array of the configuration file,
// adds, removes and relocates them, writes the array back after each change, and hands them to the scheduler
// when their account connects.
class HVX_GUI_EXPORT FolderMan : public QObject
{
    Q_OBJECT
public:
    // What the folder wizard asks for.
    struct SyncConnectionDescription
    {
        QUrl davUrl;
        QString spaceId;
        QString localPath;
        QString displayName;
        bool useVirtualFiles = false;
        uint32_t priority = 0;
        QSet<QString> selectiveSyncBlackList;
    };

    // What a new local path is tested for.
    enum class NewFolderType : uint8_t {
        SpacesSyncRoot = 0,
        SpaceFolder = 1,
    };
    Q_ENUM(NewFolderType)

    static std::unique_ptr<FolderMan> createInstance();
    // Null when there is none.
    static FolderMan *instance();
    ~FolderMan() override;

    const QList<Folder *> &folders() const { return _folders; }
    SyncScheduler *scheduler() const { return _scheduler; }
    SocketApi *socketApi() const { return _socketApi.get(); }
    LockWatcher *lockWatcher() const { return _lockWatcher.get(); }

    // Returns the number of folders loaded.
    qsizetype loadFolders();
    Folder *addFolder(const AccountStatePtr &accountState, const FolderDefinition &folderDefinition);
    Folder *addFolderFromWizard(const AccountStatePtr &accountState, FolderDefinition &&definition, bool useVfs);
    Folder *addFolderFromFolderWizardResult(const AccountStatePtr &accountState, const SyncConnectionDescription &config);
    void removeFolder(Folder *f);
    // Creates the folder anew at the new path, moving its contents there first when asked. Null, with the folder
    // back at its old path, when the move fails.
    Folder *relocateFolder(Folder *f, const QString &newPath, bool moveOnDisk);
    void unloadAndDeleteAllFolders();

    // True when no journal is left at the path: the user is asked to retry while another program holds it.
    static bool ensureJournalGone(const QString &journalDbFile);

    void scheduleAllFolders();
    void setSyncEnabled(bool enabled);
    bool isAnySyncRunning() const;
    bool isSpaceSynced(GraphApi::Space *space) const;
    bool ignoreHiddenFiles() const;
    void setIgnoreHiddenFiles(bool ignore);
    void setDirtyNetworkLimits();

    // The first folder whose root holds the path; the path relative to that root goes to relativePath.
    Folder *folderForPath(const QString &path, QString *relativePath = nullptr);

    // Empty when the path can hold a new sync folder, otherwise why not.
    QString checkPathValidityForNewFolder(const QString &path, NewFolderType folderType, const QUuid &accountUuid) const;
    static QString checkPathValidityRecursive(const QString &path, NewFolderType folderType, const QUuid &accountUuid);
    static QString findGoodPathForNewSyncFolder(const QString &basePath, const QString &newFolder, NewFolderType folderType, const QUuid &accountUuid);
    static QString suggestSyncFolder(NewFolderType folderType, const QUuid &accountUuid);
    static QString spaceParentPath(const QString &basePath, const QString &spaceName);
    Result<void, QString> unsupportedConfiguration(const QString &path) const;

    static TrayOverallStatusResult trayOverallStatus(const QList<Folder *> &folders);
    static QString trayTooltipStatusString(const SyncResult &result, bool paused);

Q_SIGNALS:
    void folderSyncStateChange(HVX::Folder *);
    void folderListChanged();
    void folderRemoved(HVX::Folder *folder);

public Q_SLOTS:
    void slotIsConnectedChanged();
    void slotSyncOnceFileUnlocks(const QString &path, HVX::FileSystem::LockMode mode);
    void slotReloadSyncOptions();
    void slotServerVersionChanged(HVX::Account *account);

private Q_SLOTS:
    void slotFolderCanSyncChanged();
    void slotRemoveFoldersForAccount(const HVX::AccountStatePtr &accountState);

private:
    FolderMan();

    Folder *addFolderInternal(FolderDefinition folderDefinition, const AccountStatePtr &accountState, std::unique_ptr<Vfs> vfs);
    void unloadFolder(Folder *f);
    // Aborts the folder's run when it is the one running, and lets the queue go on after it.
    void abortRunOf(Folder *f, const QString &reason);
    void saveFolders();
    void registerFolderWithSocketApi(Folder *folder);
    void refreshDefaultSyncRoots();
    void onFileUnlocked(const QString &path);
    static bool prepareFolder(const QString &folder);

    QList<Folder *> _folders;
    std::unique_ptr<LockWatcher> _lockWatcher;
    SyncScheduler *_scheduler;
    std::unique_ptr<SocketApi> _socketApi;
    mutable QMap<QString, Result<void, QString>> _unsupportedConfigurationError;
    // Elements of the "Folders" array that were not loaded, kept as they were so that saving does not lose them.
    QList<QVariantMap> _skippedDefinitions;

    static FolderMan *_instance;
};

}
