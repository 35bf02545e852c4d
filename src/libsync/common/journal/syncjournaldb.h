#pragma once

#include "veltarosynclib.h"

#include "common/checksums/checksumalgorithms.h"
#include "common/halsql/preparedsqlquerymanager.h"
#include "common/halsql/sqldatabase.h"
#include "common/journal/conflictrecord.h"
#include "common/journal/syncjournalerrorblacklistrecord.h"
#include "common/journal/syncjournalfilerecord.h"
#include "common/result/optional.h"
#include "common/result/result.h"
#include "platform/files.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QRecursiveMutex>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVector>

#include <functional>
#include <optional>
#include <source_location>
#include <vector>

namespace HVX {

// The journal of one synchronised folder: what is in sync, what failed, what can be resumed, which
// conflicts exist. Every public operation serialises on one recursive mutex and connects on demand.
class HVX_SYNC_EXPORT SyncJournalDb : public QObject
{
    Q_OBJECT

public:
    enum SelectiveSyncListType {
        SelectiveSyncBlackList = 1,
        SelectiveSyncWhiteList = 2,
        SelectiveSyncUndecidedList = 3,
    };
    Q_ENUM(SelectiveSyncListType)

    struct UploadInfo
    {
        bool _valid = false;
        qint64 _size = 0;
        qint64 _modtime = 0;
        QByteArray _contentChecksum;
        QUrl _url;
        QString _path;

        friend bool operator==(const UploadInfo &a, const UploadInfo &b)
        {
            return a._modtime == b._modtime && a._valid == b._valid && a._size == b._size
                && a._contentChecksum == b._contentChecksum;
        }
    };

    struct DownloadInfo
    {
        QString _tmpfile;
        QByteArray _etag;
        int _errorCount = 0;
        bool _valid = false;

        friend bool operator==(const DownloadInfo &a, const DownloadInfo &b)
        {
            return a._errorCount == b._errorCount && a._etag == b._etag && a._tmpfile == b._tmpfile
                && a._valid == b._valid;
        }
    };

    struct HasHydratedDehydrated
    {
        bool hasHydrated = false;
        bool hasDehydrated = false;
    };

    using RowCallback = std::function<void(const SyncJournalFileRecord &)>;

    explicit SyncJournalDb(const QString &dbFilePath, QObject *parent = nullptr);
    ~SyncJournalDb() override;

    static QString makeDbName(const QString &localPath, const QString &name);
    // Only a file with a name that makeDbName gives is the program's own journal, which it may replace when
    // it is broken; a file at any other path may be the user's.
    static SqlDatabase::BrokenFile brokenFileHandling(const QString &dbFilePath);
    static bool dbIsTooNewForClient(const QString &dbFilePath);

    QString databaseFilePath() const;
    bool exists();
    bool open();
    bool isOpen() const;
    // Why the last connection failed: the file is not a sync journal, cannot be written, is damaged, ...
    QString lastError() const;
    void close();
    void allowReopen();
    // When the file at the path is no longer the file of the open connection (it was deleted, replaced, or its
    // drive went away), closes the connection: the next operation opens the file at the path, or makes a new
    // one there. True when it closed one. The side files of the old connection are gone afterwards.
    bool reopenIfReplaced();

    void commit(const QString &context, bool startTrans = true);
    void commitIfNeededAndStartNewTransaction(const QString &context);
    void walCheckpoint();
    void clearEtagStorageFilter();
    void forceRemoteDiscoveryNextSync();

    // File records.
    SyncJournalFileRecord getFileRecord(const QString &filename);
    SyncJournalFileRecord getFileRecordByInode(quint64 inode);
    bool getFileRecordsByFileId(const QByteArray &fileId, const RowCallback &rowCallback);
    QVector<SyncJournalFileRecord> getFileRecordsWithDirtyPlaceholders() const;
    bool getFilesBelowPath(const QString &path, const RowCallback &rowCallback);
    // Whether the journal records any entry but a folder below the folder at path (not the root); nothing when
    // it cannot be read.
    Optional<bool> hasFileRecordsBelow(const QString &path);
    bool listFilesInPath(const QString &path, const RowCallback &rowCallback);
    Result<void, QString> setFileRecord(const SyncJournalFileRecord &record);
    bool deleteFileRecord(const QString &filename, bool recursively = false);
    // Gives every record below the folder `from` the same place below `to`; the folder's own record stays.
    // `moved`, when given, receives the new paths.
    bool moveFileRecordsBelow(const QString &from, const QString &to, QStringList *moved = nullptr);
    // Gives the record at `from`, as it is, the path `to` (replacing one there); nothing when there is none.
    bool moveFileRecord(const QString &from, const QString &to);
    bool updateFileRecordChecksum(const QString &filename, const QByteArray &contentChecksum, CheckSums::Algorithm contentChecksumType);
    bool clearFileTable();
    void avoidRenamesOnNextSync(const QString &path);
    void avoidRenamesOnNextSync(const QByteArray &path);
    void schedulePathForRemoteDiscovery(const QString &fileName);
    void schedulePathForRemoteDiscovery(const QByteArray &fileName);
    QByteArray getChecksumType(int checksumTypeId);

    // Error blacklist.
    SyncJournalErrorBlacklistRecord errorBlacklistEntry(const QString &file);
    void setErrorBlacklistEntry(const SyncJournalErrorBlacklistRecord &item);
    int wipeErrorBlacklist();
    void wipeErrorBlacklistCategory(SyncJournalErrorBlacklistRecord::Category category);
    void wipeErrorBlacklistEntry(const QString &file);
    void wipeErrorBlacklistEntry(const QString &relativeFile, SyncJournalErrorBlacklistRecord::Category category);
    int errorBlackListEntryCount();
    bool deleteStaleErrorBlacklistEntries(const QSet<QString> &keep);

    // Upload and download resume records.
    UploadInfo getUploadInfo(const QString &file);
    std::vector<UploadInfo> getUploadInfos();
    void setUploadInfo(const QString &file, const UploadInfo &info);
    bool deleteStaleUploadInfos(const QSet<QString> &keep);
    DownloadInfo getDownloadInfo(const QString &file);
    void setDownloadInfo(const QString &file, const DownloadInfo &info);
    QVector<DownloadInfo> getAndDeleteStaleDownloadInfos(const QSet<QString> &keep);
    // Every download record, by the path of its item; nothing when the table cannot be read.
    Optional<QMap<QString, DownloadInfo>> getDownloadInfos();
    int downloadInfoCount();
    // The temporary files the client made for downloads (paths below the root): each is recorded before the
    // file is created and forgotten once it is gone, so that only files the client made are ever removed as
    // left over. Nothing when the table cannot be read.
    void recordDownloadTmpFile(const QString &tmpfile);
    void forgetDownloadTmpFile(const QString &tmpfile);
    // The temporary files below a folder that moved go with it, so that they are still found where they are,
    // and so do the download records of the files below it: a resume goes on at the folder's new place.
    bool moveDownloadTmpFilesBelow(const QString &from, const QString &to);
    Optional<QStringList> downloadTmpFiles();

    // Selective-sync lists, conflict records, hydration state.
    QSet<QString> getSelectiveSyncList(SelectiveSyncListType type, bool *ok);
    void setSelectiveSyncList(SelectiveSyncListType type, const QSet<QString> &list);
    ConflictRecord conflictRecord(const QByteArray &path);
    void setConflictRecord(const ConflictRecord &record);
    void deleteConflictRecord(const QByteArray &path);
    QByteArrayList conflictRecordPaths();
    QString conflictFileBaseName(const QString &conflictName);
    Optional<HasHydratedDehydrated> hasHydratedOrDehydratedFiles(const QByteArray &filename);

private:
    static QByteArray defaultJournalMode(const QString &dbPath);

    int getFileRecordCount();
    bool moveFileRecords(const QString &from, const QString &to, bool below, QStringList *moved);
    bool checkConnect(std::source_location caller = std::source_location::current());
    bool sqlFail(const QString &log, const SqlQuery &query);
    void closeConnection();
    void startTransaction();
    void commitTransaction();
    void commitInternal(const QString &context, bool startTrans = true);

    QString foreignSchema(bool mayBeNew);
    bool createTables(bool *retryInDeleteMode);
    bool updateVersionRow(bool *forceRemoteDiscovery);
    bool prepareConnectionStatements();
    bool createUploadInfo();
    QByteArrayList tableColumns(const QByteArray &table);
    bool updateDatabaseStructure();
    bool updateMetadataTableStructure();
    bool updateErrorBlacklistTableStructure();
    void forceRemoteDiscoveryNextSyncLocked();

    int mapChecksumType(CheckSums::Algorithm checksumType);

    mutable SqlDatabase _db;
    QString _dbFile;
    mutable QRecursiveMutex _mutex;
    QMap<CheckSums::Algorithm, int> _checksumTypeCache;
    int _transaction = 0;
    bool _metadataTableIsEmpty = false;
    QByteArrayList _etagStorageFilter;
    QByteArray _journalMode;
    mutable PreparedSqlQueryManager _queryManager;
    bool _closed = false;
    bool _madeFile = false;
    // The file of the open connection, and the drive of the last file connected to: no new journal is made on
    // another drive, which is what an empty mount point left by a drive that went away is.
    std::optional<PlatformLayer::Files::FileId> _fileId;
    // The write-ahead log of the open connection, which keeps its number while the connection holds it open.
    std::optional<PlatformLayer::Files::FileId> _walId;
    std::optional<quint64> _fileVolume;
    QString _lastError;
};

}
